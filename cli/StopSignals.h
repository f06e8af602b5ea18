#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orvane {

// Turns SIGINT, SIGTERM and SIGHUP into a stop request for the run. The signals are blocked and taken by
// sigwait() on a thread of their own: a signal handler may not touch a std::stop_source, and a
// blocked signal cannot cut a write short either.
class StopSignals {
public:
    // Blocks the signals in the calling thread, and so in every thread started after it:
    // construct it before any other thread exists.
    explicit StopSignals(std::stop_source stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal taken, or 0.
    int taken() const { return m_taken.load(); }

    // A second signal while the run stops ends the program at once when that loses nothing but
    // the end of the report (a find, or before any file is touched); otherwise it is told
    // through `onIgnored` and the run goes on stopping.
    void setEndAtOnce(bool atOnce) { m_endAtOnce.store(atOnce); }
    // Called on the watching thread: before the program ends at once, and for an ignored signal.
    void setNotices(std::function<void()> beforeEnd, std::function<void()> onIgnored);

private:
    void watch();
    // The first signal stops the run; a later one ends the program or is told, as set.
    void take(int signal);

    std::stop_source m_stop;
    sigset_t m_signals;
    std::atomic<int> m_taken{0};
    std::atomic<bool> m_endAtOnce{true};
    std::atomic<bool> m_closing{false};
    std::mutex m_noticeMutex;
    std::function<void()> m_beforeEnd;
    std::function<void()> m_onIgnored;
    std::thread m_thread;
};

}
