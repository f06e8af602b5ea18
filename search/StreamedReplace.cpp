#include "StreamedReplace.h"

#include <cerrno>

namespace orvane {

namespace {

// Pieces go to the file in writes of about this size, however many hits cut them up.
constexpr std::size_t kOutputChunk = 1 << 20;

}

StreamedReplace::StreamedReplace(const LineScanner& scanner, std::string_view replacement)
    : m_scanner(scanner)
    , m_replacement(replacement, scanner)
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
    const auto emit = [&](const char* from, std::size_t size) {
        m_out.append(from, size);
        if (m_out.size() < kOutputChunk)
            return true;
        const bool written = put(m_out);
        m_out.clear();
        return written;
    };
    const char* begin = nullptr;
    const char* end = nullptr;
    bool written = true;
    while (written && m_reader.next(begin, end)) {
        const char* copied = begin;
        const auto trouble = m_scanner.scan(begin, end, [&](const ScanHit& hit) {
            const char* at = begin + hit.offset;
            const std::string_view text = m_replacement.textFor(hit);
            written = written && emit(copied, static_cast<std::size_t>(at - copied)) && emit(text.data(), text.size());
            copied = at + hit.length;
        });
        if (trouble) {
            errno = EIO;
            return false;
        }
        written = written && emit(copied, static_cast<std::size_t>(end - copied));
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
    return m_out.empty() || put(m_out);
}

}
