#include "ListFileCipher.h"

#include "ListFileText.h"
#include "PreferenceSource.h"

namespace orvane {

TCryptFile listFileCipher(const PreferenceSource& store)
{
    TCryptFile cipher;
    // A stored key the cipher refuses (0 or -1) leaves the build's key in place.
    if (!cipher.setIntKey(store.ReadPrefInteger("Settings", "ListKey", ListFileIntKey)))
        cipher.setIntKey(ListFileIntKey);
    cipher.setEmptyPasswordSeed(static_cast<std::uint32_t>(
        store.ReadPrefInteger("Settings", "ListSeed", static_cast<int>(ListFileSeed))));
    return cipher;
}

}
