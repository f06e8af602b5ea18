#include "StreamedReplace.h"

#include <cerrno>

namespace orvane {

namespace {

// Pieces go to the file in writes of about this size, however many hits cut them up.
constexpr std::size_t kOutputChunk = 1 << 20;

}

StreamedReplace::StreamedReplace(RunScanners& scanners)
    : m_scanners(scanners)
{
}

bool StreamedReplace::write(int oldFd, const SafeFileWriter::Put& put, std::stop_token stop)
{
    m_stopped = false;
    if (m_reader.open(oldFd) != ReadStatus::Read) {
        errno = EIO;
        return false;
    }
    m_out.clear();
    // Pieces gather in m_out and go to the file about a chunk at a time.
    const auto pass = [&] {
        if (m_out.size() < kOutputChunk)
            return true;
        const bool written = put(m_out);
        m_out.clear();
        return written;
    };
    bool written = true;
    bool marked = false;
    while (written && m_reader.next(m_lines)) {
        if (!marked) {
            m_out.append(m_lines.encoding().mark());
            marked = true;
        }
        const LineScanner* scanner = m_scanners.scanner(m_lines.encoding());
        ReplacementText& replacement = m_scanners.replacement(m_lines.encoding());
        std::size_t copied = 0;
        bool encoded = true;
        std::optional<std::string> trouble;
        if (scanner) {
            trouble = m_lines.scan(*scanner, [&](const ScanHit& hit) {
                if (!written || !encoded)
                    return;
                m_lines.appendKept(m_out, copied, hit.offset);
                encoded = m_lines.appendEncoded(m_out, replacement.textFor(hit));
                copied = hit.offset + hit.length;
                written = pass();
            });
        }
        if (trouble || !encoded) {
            errno = EIO;
            return false;
        }
        if (!written)
            return false;
        m_lines.appendKept(m_out, copied);
        written = pass();
        if (written && stop.stop_requested()) {
            m_stopped = true;
            errno = EINTR;
            return false;
        }
    }
    if (!written)
        return false;
    // A text that now ends early (read failed, or a NUL appeared since the first pass) would
    // drop the rest of the file.
    if (m_reader.failed() || m_reader.endedAtNul()) {
        errno = m_reader.failed() ? EIO : SafeFileWriter::ContentChanged;
        return false;
    }
    // A file that is no more than its mark.
    if (!marked)
        m_out.append(m_reader.encoding().mark());
    return m_out.empty() || put(m_out);
}

}
