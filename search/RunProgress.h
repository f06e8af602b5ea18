#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orvane {

// How far a run has got, for a window or a terminal to show while it goes. Written by the
// run's thread, read by any other at any time. Relaxed atomics: each counter is a figure to
// show, none orders anything else.
struct RunProgress {
    std::atomic<std::size_t> filesDone{0};  // entries finished, whatever their outcome
    std::atomic<std::int64_t> hits{0};      // hits found (find) or replaced so far (replace)
    std::atomic<std::size_t> current{0};    // index into entries of the file in hand
};

}
