#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

// One job at a time on a thread of its own, so that a replace goes on reading and writing the
// next files while the last ones are flushed and renamed: a flush waits for the disk, not for
// the processor, and two threads get through the system calls of a save sooner than one. The
// thread is made with the first job and serves the run's others; where no thread can be had,
// a job runs on the caller's.
class BackgroundJob {
public:
    BackgroundJob() = default;
    // Waits for the job under way.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts `job` once the one before has ended. What it touches is the caller's to leave
    // alone until wait() returns; it catches what it throws itself.
    void start(std::function<void()> job);
    // Whether a job is still under way.
    bool busy() const;
    // Returns once no job is under way; what the last one wrote is then the caller's to read.
    void wait();

private:
    void serve();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;  // waiting for the thread
    bool m_busy = false;
    bool m_ending = false;
    bool m_noThread = false;
    std::thread m_thread;
};

}
