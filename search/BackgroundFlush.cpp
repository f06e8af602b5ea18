/*
 * Runs flush functions one at a time on a single worker thread, created on the first start(). One
 * mutex guards the pending function and the busy and ending flags, and one condition variable
 * wakes both the worker and any waiter. Because start() first waits for the previous flush, at
 * most one flush is pending or running, and exceptions thrown by a flush are swallowed.
 */
#include "BackgroundFlush.h"

#include <system_error>
#include <utility>

namespace orvane {

BackgroundFlush::~BackgroundFlush()
{
    {
        const std::lock_guard lock(m_mutex);
        // Ending stops the worker only once nothing is pending; a flush handed over before this
        // still runs before join returns.
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundFlush::start(std::function<void()> flush)
{
    wait();
    if (!m_thread.joinable() && !m_noThread) {
        try {
            m_thread = std::thread([this] { serve(); });
        } catch (const std::system_error&) {
            // No thread to be had (a limit on them, say): each flush is the caller's wait then.
            m_noThread = true;
        }
    }
    if (m_noThread) {
        try {
            flush();
        } catch (...) {
        }
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_flush = std::move(flush);
        // Busy is set under the lock together with the function, so a wait() right after start()
        // blocks until serve() clears it.
        m_busy = true;
    }
    m_changed.notify_all();
}

bool BackgroundFlush::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_busy;
}

void BackgroundFlush::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void BackgroundFlush::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || m_flush; });
        if (!m_flush)
            return;
        std::function<void()> flush = std::move(m_flush);
        m_flush = nullptr;
        lock.unlock();
        try {
            flush();
        } catch (...) {
        }
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

}
