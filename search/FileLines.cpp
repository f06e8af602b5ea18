/*
 * Walks a file's lines through one 64 KiB window that is refilled with pread at whatever offset is
 * asked for, so memory stays fixed for a file of any size. open resets every field, opens the
 * file, and reads up to three bytes to find a byte-order mark; the first line starts after the
 * mark. next chooses a byte scan or a UTF-16 code-unit scan. Each fills in a Line and moves m_next
 * past the line break. seek only moves forward through next. read takes a line's bytes straight
 * from the file and leaves the window alone.
 */
#include "FileLines.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvane {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}

FileLines::FileLines()
    : m_buffer(new char[kBufferSize])
{
}

FileLines::~FileLines()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ReadStatus FileLines::open(const std::string& path)
{
    // Everything is reset so that reopening starts afresh; a window size of zero makes the next
    // byteAt refill.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_bufferSize = 0;
    m_next = 0;
    m_number = 0;
    m_ended = false;
    m_encoding = TextEncoding();
    const ReadStatus status = openListedFile(path, m_fd, m_info, m_error);
    if (status != ReadStatus::Read)
        return status;
    char start[3];
    std::size_t size = 0;
    // Stops early in a file shorter than three bytes. These reads leave the window filled from
    // offset 0, so the first line is usually scanned without another pread.
    for (int byte; size < sizeof start && (byte = byteAt(size)) >= 0; ++size)
        start[size] = static_cast<char>(byte);
    // byteAt gives -1 both at the end and on a failed read; only m_error tells the two apart.
    if (!m_error.empty())
        return ReadStatus::Failed;
    m_encoding = TextEncoding::ofStart(start, size);
    // A UTF-8 mark of three bytes, for example, puts the first line at offset 3.
    m_next = m_encoding.mark().size();
    return status;
}

// Retries on EINTR. It returns false with an empty window both at the end of the file (a read of
// 0) and on an error, which sets m_error.
bool FileLines::fill(std::uint64_t offset)
{
    m_bufferOffset = offset;
    m_bufferSize = 0;
    for (;;) {
        const ssize_t got = ::pread(m_fd, m_buffer.get(), kBufferSize, static_cast<off_t>(offset));
        if (got >= 0) {
            m_bufferSize = static_cast<std::size_t>(got);
            return got > 0;
        }
        if (errno != EINTR) {
            m_error = systemErrorText(errno);
            return false;
        }
    }
}

int FileLines::byteAt(std::uint64_t offset)
{
    if (offset < m_bufferOffset || offset >= m_bufferOffset + m_bufferSize)
        if (m_fd < 0 || !fill(offset))
            return -1;
    return static_cast<unsigned char>(m_buffer[offset - m_bufferOffset]);
}

int FileLines::unitAt(std::uint64_t offset)
{
    const int first = byteAt(offset);
    const int second = first < 0 ? -1 : byteAt(offset + 1);
    if (second < 0)
        return -1;
    // Little-endian bytes 0A 00, for example, give 0x000A, an LF.
    return m_encoding.kind() == TextEncoding::Kind::Utf16Be ? first << 8 | second : second << 8 | first;
}

bool FileLines::nextUtf16(Line& line)
{
    const std::uint64_t start = m_next;
    // The end of the file, an odd final byte or a U+0000 ends the text.
    if (unitAt(start) <= 0) {
        m_ended = true;
        return false;
    }
    const bool bigEndian = m_encoding.kind() == TextEncoding::Kind::Utf16Be;
    std::uint64_t at = start;
    for (;;) {
        // Through the buffer while whole code units lie in it.
        if (at >= m_bufferOffset && at + 1 < m_bufferOffset + m_bufferSize) {
            const auto* buffer = reinterpret_cast<const unsigned char*>(m_buffer.get());
            const unsigned char* p = buffer + (at - m_bufferOffset);
            // `last` stops one byte short of the window's end, so p[1] is always inside it.
            const unsigned char* last = buffer + m_bufferSize - 1;
            for (; p < last; p += 2) {
                const unsigned u = bigEndian ? unsigned(p[0]) << 8 | p[1] : unsigned(p[1]) << 8 | p[0];
                if (u == 0 || u == '\n' || u == '\r')
                    break;
            }
            at = m_bufferOffset + static_cast<std::uint64_t>(p - buffer);
            // If p reached `last`, no break was found in the window; unitAt below refills it at
            // `at`, and the next pass scans the new window.
            if (p < last)
                break;
        }
        const int unit = unitAt(at);
        if (unit < 0 || unit == 0 || unit == '\n' || unit == '\r')
            break;
        at += 2;
    }
    line = {++m_number, start, at - start};
    const int ending = unitAt(at);
    if (ending == '\n') {
        m_next = at + 2;
    } else if (ending == '\r') {
        // CR LF is taken as one break (4 bytes); a lone CR takes 2.
        m_next = at + (unitAt(at + 2) == '\n' ? 4 : 2);
    } else {
        m_ended = true;  // the end of the file, a U+0000 or a failed read
    }
    // A line ended by the end of the file still counts; false only when a read failed.
    return !(ending < 0 && !m_error.empty());
}

bool FileLines::next(Line& line)
{
    if (m_ended || m_fd < 0)
        return false;
    if (m_encoding.utf16())
        return nextUtf16(line);
    const std::uint64_t start = m_next;
    // The text ends at the end of the file or at a NUL; a break at its very end begins no line.
    const int first = byteAt(start);
    if (first <= 0) {
        m_ended = true;
        return false;
    }
    std::uint64_t at = start;
    for (;;) {
        // Through the buffer a run of bytes at a time: a line may be gigabytes long.
        if (at >= m_bufferOffset + m_bufferSize && byteAt(at) < 0)
            break;
        const char* from = m_buffer.get() + (at - m_bufferOffset);
        const char* end = m_buffer.get() + m_bufferSize;
        // memchr runs at memory speed; a line of 100 MB is walked in milliseconds.
        const char* stop = end;
        // Each search looks only up to the earliest break found so far, so `stop` ends at the
        // first of the three.
        for (const char c : {'\n', '\r', '\0'})
            if (const void* found = std::memchr(from, c, std::size_t(stop - from)))
                stop = static_cast<const char*>(found);
        at += static_cast<std::uint64_t>(stop - from);
        // stop == end means there was no break in the window, so the loop refills from `at` and
        // goes on.
        if (stop < end)
            break;
    }
    line = {++m_number, start, at - start};
    const int ending = byteAt(at);
    if (ending == '\n') {
        m_next = at + 1;
    } else if (ending == '\r') {
        // For "a\r\nb" the line "a" has offset 0 and length 1, and the next line starts at 3.
        m_next = at + (byteAt(at + 1) == '\n' ? 2 : 1);
    } else {
        m_ended = true;  // the end of the file, a NUL or a failed read
    }
    return !(ending < 0 && !m_error.empty());
}

bool FileLines::seek(std::uint64_t number, Line& line)
{
    // Lines are counted from m_next, so one that has already been passed cannot be reached again.
    if (number <= m_number)
        return false;
    while (next(line))
        if (line.number == number)
            return true;
    return false;
}

std::string FileLines::read(const Line& line, std::uint64_t from, std::size_t size) const
{
    std::string bytes;
    if (m_fd < 0 || from >= line.length)
        return bytes;
    // For a line of length 10, from 4 and size 100, this reads 6 bytes.
    const std::uint64_t wanted = std::min<std::uint64_t>(size, line.length - from);
    bytes.resize(static_cast<std::size_t>(wanted));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(m_fd, bytes.data() + got, bytes.size() - got,
                                  static_cast<off_t>(line.offset + from + got));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ended sooner than the line said, for example because it shrank; the
        // loop stops with what it has.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}
