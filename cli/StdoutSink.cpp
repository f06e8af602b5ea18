/*
 * Collects report text in memory and writes it to standard output once 64 KiB gather, at each
 * flush and at destruction; a failed write marks the sink broken, asks the run to stop, and every
 * later flush discards its buffer unwritten.
 */
#include "StdoutSink.h"

#include "ProgressLine.h"

#include <cerrno>
#include <optional>
#include <unistd.h>

namespace orvane {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

StdoutSink::StdoutSink(std::stop_source stop)
    : m_stop(std::move(stop))
{
}

StdoutSink::~StdoutSink()
{
    flush();
}

void StdoutSink::write(std::string_view lines)
{
    m_buffer += lines;
    if (m_buffer.size() >= kBufferSize)
        flush();
}

bool StdoutSink::flush()
{
    // While the buffer is written the pause holds the progress line's lock and keeps the line
    // erased, only when there is something to write.
    std::optional<ProgressLine::Pause> pause;
    if (m_line && !m_buffer.empty())
        pause.emplace(*m_line);
    std::size_t done = 0;
    while (m_ok && done < m_buffer.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, m_buffer.data() + done, m_buffer.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            m_ok = false;
            m_stop.request_stop();
        } else {
            done += static_cast<std::size_t>(wrote);
        }
    }
    m_buffer.clear();
    return m_ok;
}

}
