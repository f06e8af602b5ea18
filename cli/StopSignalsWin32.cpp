// Ctrl+C, Ctrl+Break and a closing console on Windows. They come to a handler that the system
// calls on a thread of its own; it hands them to the watching thread, which treats them as the
// POSIX build treats SIGINT and SIGHUP.

#include "StopSignals.h"

#include <cstdlib>
#include <windows.h>

namespace orvane {

namespace {

HANDLE g_event = nullptr;        // set for each console event, and to end the watcher
std::atomic<int> g_pending{0};   // the signal the last event stands for

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        g_pending.store(SIGINT);
        ::SetEvent(g_event);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        g_pending.store(SIGHUP);
        ::SetEvent(g_event);
        // The system ends the process when this returns: a replace gets the seconds it allows
        // to finish the file in hand.
        ::Sleep(5000);
        return TRUE;
    default:
        return FALSE;
    }
}

}

StopSignals::StopSignals(std::stop_source stop)
    : m_stop(std::move(stop))
{
    g_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_thread = std::thread([this] { watch(); });
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    m_closing.store(true);
    ::SetEvent(g_event);
    m_thread.join();
    ::CloseHandle(g_event);
    g_event = nullptr;
}

void StopSignals::watch()
{
    for (;;) {
        ::WaitForSingleObject(g_event, INFINITE);
        if (m_closing.load())
            return;
        const int signal = g_pending.exchange(0);
        if (signal == 0)
            continue;
        take(signal);
    }
}

}
