// What a stop signal does once taken, the same on Linux and Windows.
#include "StopSignals.h"

#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace orvane {

void StopSignals::setNotices(std::function<void()> beforeEnd, std::function<void()> onIgnored)
{
    const std::lock_guard lock(m_noticeMutex);
    m_beforeEnd = std::move(beforeEnd);
    m_onIgnored = std::move(onIgnored);
}

void StopSignals::take(int signal)
{
    int first = 0;
    if (m_taken.compare_exchange_strong(first, signal)) {
        m_stop.request_stop();
        return;
    }
    const std::lock_guard lock(m_noticeMutex);
    if (m_endAtOnce.load()) {
        if (m_beforeEnd)
            m_beforeEnd();
        // No destructor may run while the main thread is still at work: leave at once.
        ::_exit(128 + signal);
    }
    if (m_onIgnored)
        m_onIgnored();
}

}
