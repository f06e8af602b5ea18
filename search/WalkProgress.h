#pragma once

#include <atomic>
#include <cstddef>

namespace orvane {

// How far a folder walk has got, for a window or a terminal to show while it goes. Written by
// the walking thread, read by any other at any time; relaxed, as each is only a figure to show.
struct WalkProgress {
    std::atomic<std::size_t> folders{0};  // folders entered
    std::atomic<std::size_t> files{0};    // files listed
};

}
