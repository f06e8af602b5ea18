#include "UndoLimit.h"

#include "PreferenceSource.h"
#include "UndoRecorder.h"

namespace orvane {

std::uint64_t undoLimit(const PreferenceSource& store)
{
    constexpr int kDefaultMiB = int(UndoRecorder::DefaultLimit >> 20);
    const int mib = store.ReadPrefInteger("Settings", "UndoLimit", kDefaultMiB);
    // A value no one could mean (a negative size) is as good as none.
    return std::uint64_t(mib < 0 ? kDefaultMiB : mib) << 20;
}

}
