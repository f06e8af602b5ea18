/*
 * Runs jobs one at a time on one worker thread, which the first start() creates. The pending job
 * and the busy and ending flags share one mutex and one condition variable. start() waits out the
 * previous job before handing over the next, and when no thread can be made it runs the job on the
 * caller's thread. Exceptions from a job are swallowed either way.
 */
#include "BackgroundJob.h"

#include <system_error>
#include <utility>

namespace orvane {

BackgroundJob::~BackgroundJob()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundJob::start(std::function<void()> job)
{
    wait();
    if (!m_thread.joinable() && !m_noThread) {
        try {
            m_thread = std::thread([this] { serve(); });
        } catch (const std::system_error&) {
            // No thread to be had (a limit on them, say): each job is the caller's wait then.
            m_noThread = true;
        }
    }
    if (m_noThread) {
        try {
            job();
        } catch (...) {
        }
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_job = std::move(job);
        m_busy = true;
    }
    m_changed.notify_all();
}

bool BackgroundJob::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_busy;
}

void BackgroundJob::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void BackgroundJob::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The worker returns only when no job is pending, so a job handed over before the
        // destructor set m_ending still runs.
        m_changed.wait(lock, [this] { return m_ending || m_job; });
        if (!m_job)
            return;
        std::function<void()> job = std::move(m_job);
        m_job = nullptr;
        lock.unlock();
        try {
            job();
        } catch (...) {
        }
        lock.lock();
        // Clearing busy and notifying under the lock wakes wait() and the next start().
        m_busy = false;
        m_changed.notify_all();
    }
}

}
