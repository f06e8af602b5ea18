#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

// One flush at a time on a thread of its own, so that a replace goes on reading and writing the
// next files while the disk puts the last ones in place: a flush waits for the disk, not for
// the processor. The thread is made with the first flush and serves the run's others; where no
// thread can be had, a flush runs on the caller's.
class BackgroundFlush {
public:
    BackgroundFlush() = default;
    // Waits for the flush under way.
    ~BackgroundFlush();
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Starts `flush` once the one before has ended. What it touches is the caller's to leave
    // alone until wait() returns; it marks beforehand what a flush that throws leaves undone.
    void start(std::function<void()> flush);
    // Whether a flush is still under way.
    bool busy() const;
    // Returns once no flush is under way; what the last one wrote is then the caller's to read.
    void wait();

private:
    void serve();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_flush;  // waiting for the thread
    bool m_busy = false;
    bool m_ending = false;
    bool m_noThread = false;
    std::thread m_thread;
};

}
