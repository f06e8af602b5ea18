#include "UndoLimit.h"

#include "PreferenceStore.h"
#include "UndoRecorder.h"

namespace orvane {

std::uint64_t undoLimit(const PreferenceStore& store)
{
    constexpr int kDefaultMiB = int(UndoRecorder::DefaultLimit >> 20);
    const int mib = store.ReadPrefInteger(QStringLiteral("Settings"), QStringLiteral("UndoLimit"), kDefaultMiB);
    // A value no one could mean (a negative size) is as good as none.
    return std::uint64_t(mib < 0 ? kDefaultMiB : mib) << 20;
}

}
