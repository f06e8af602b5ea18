#pragma once

#include "Crypt.h"

namespace orvane {

class PreferenceSource;

// The cipher as list files use it: no password, and the key and seed kept in the preference
// store (section "Settings", "ListKey" and "ListSeed"), the build's values when none are stored.
TCryptFile listFileCipher(const PreferenceSource& store);

}
