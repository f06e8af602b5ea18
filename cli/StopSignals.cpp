#include "StopSignals.h"

#include <pthread.h>
#include <unistd.h>

namespace orvane {

namespace {

// Wakes the watcher at the end; a signal of its own, as the caller may ignore the others.
int wakeSignal()
{
    return SIGRTMIN + 1;
}

}

StopSignals::StopSignals(std::stop_source stop)
    : m_stop(std::move(stop))
{
    sigemptyset(&m_signals);
    // SIGHUP is the terminal closing: the run ends as cleanly as on Ctrl+C, not mid-rewrite.
    // A signal the caller ignores stays ignored (nohup, a background job in a script).
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&m_signals, signal);
    }
    ::signal(wakeSignal(), SIG_DFL);
    sigaddset(&m_signals, wakeSignal());
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    m_thread = std::thread([this] { watch(); });
}

StopSignals::~StopSignals()
{
    m_closing.store(true);
    pthread_kill(m_thread.native_handle(), wakeSignal());
    m_thread.join();
}

void StopSignals::watch()
{
    for (;;) {
        int signal = 0;
        if (sigwait(&m_signals, &signal) != 0)
            continue;
        if (m_closing.load())
            return;
        if (signal == wakeSignal())
            continue;
        take(signal);
    }
}

}
