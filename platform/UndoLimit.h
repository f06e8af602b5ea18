#pragma once

#include <cstdint>

namespace orvane {

class PreferenceSource;

// How much previous content a replace keeps for Undo Last Replace, in bytes: the store's
// Settings/UndoLimit, in MiB (1024 unless set; 0 keeps none). The window and orvane-cli both
// read it, so the one journal they share follows one limit.
std::uint64_t undoLimit(const PreferenceSource& store);

}
