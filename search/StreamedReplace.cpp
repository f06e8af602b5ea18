#include "StreamedReplace.h"

#include <cerrno>

namespace orvane {

namespace {

// Small pieces gather into writes of about this size, however many hits cut them up; a larger
// piece goes to the file from where it lies. Gathering them all in a buffer of a MiB or more
// cost more in first touches of its memory than the writes it saved.
constexpr std::size_t kOutputChunk = 256 << 10;

}

StreamedReplace::StreamedReplace(RunScanners& scanners)
    : m_scanners(scanners)
{
}

bool StreamedReplace::write(int oldFd, const SafeFileWriter::Put& put, std::stop_token stop, const OnHit& onHit)
{
    m_stopped = false;
    m_searchTrouble.reset();
    if (m_reader.open(oldFd) != ReadStatus::Read) {
        errno = EIO;
        return false;
    }
    m_out.clear();
    m_out.reserve(kOutputChunk);
    // Pieces gather in m_out and go to the file about a chunk at a time.
    const auto pass = [&] {
        if (m_out.size() < kOutputChunk)
            return true;
        const bool written = put(m_out);
        m_out.clear();
        return written;
    };
    const auto keep = [&](std::string_view piece) {
        if (m_out.size() + piece.size() <= kOutputChunk) {
            m_out.append(piece);
            return pass();
        }
        const bool written = (m_out.empty() || put(m_out)) && put(piece);
        m_out.clear();
        return written;
    };
    bool written = true;
    bool marked = false;
    std::uint64_t linesBefore = 0;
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
                if (onHit)
                    onHit(linesBefore + hit.line, hit.position);
                if (!written || !encoded)
                    return;
                written = keep(m_lines.kept(copied, hit.offset));
                encoded = m_lines.appendEncoded(m_out, replacement.textFor(hit));
                copied = hit.offset + hit.length;
                written = written && pass();
            });
        }
        if (trouble || !encoded) {
            m_searchTrouble = std::move(trouble);
            errno = EIO;
            return false;
        }
        if (!written)
            return false;
        written = keep(m_lines.kept(copied));
        if (onHit)
            linesBefore += LineScanner::countBreaks(m_lines.begin(), m_lines.end(), m_lines.end());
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
