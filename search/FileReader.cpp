#include "FileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace orvane {

std::string systemErrorText(int errorNumber)
{
    return std::strerror(errorNumber);
}

ReadStatus openListedFile(const std::string& path, int& fd, struct stat& info, std::string& error)
{
    error.clear();
    // Opening first and asking the open file saves a lookup per file; O_NONBLOCK keeps a pipe
    // from blocking the open, and changes nothing for regular files.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int openError = errno;
        if (openError == ENOENT || openError == ENOTDIR)
            return ReadStatus::Missing;
        // A folder that may not be read is still a folder: skipped, like any other.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return ReadStatus::Missing;
        error = systemErrorText(openError);
        return ReadStatus::Failed;
    }
    ReadStatus status = ReadStatus::Read;
    if (::fstat(fd, &info) != 0) {
        error = systemErrorText(errno);
        status = ReadStatus::Failed;
    } else if (S_ISDIR(info.st_mode)) {
        status = ReadStatus::Missing;
    } else if (!S_ISREG(info.st_mode)) {
        // A pipe or a device would block or never end.
        error = "Not a regular file";
        status = ReadStatus::Failed;
    }
    if (status != ReadStatus::Read) {
        ::close(fd);
        fd = -1;
    }
    return status;
}

void FileReader::reserve(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    // new char[] leaves the bytes uninitialised, which matters for large files; growing to the
    // size asked for keeps a run's memory at its largest file.
    const std::size_t grown = std::max<std::size_t>(capacity, 64 * 1024);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (m_size)
        std::memcpy(bigger.get(), m_buffer.get(), m_size);
    m_buffer = std::move(bigger);
    m_capacity = grown;
}

FileReader::Status FileReader::read(const std::string& path, std::size_t sizeLimit)
{
    m_size = 0;
    m_text.take(TextEncoding(), m_buffer.get(), 0);
    int fd = -1;
    const Status opened = openListedFile(path, fd, m_info, m_error);
    if (opened != Status::Read)
        return opened;
    const auto closeWith = [fd](Status status) {
        ::close(fd);
        return status;
    };
    if (static_cast<std::size_t>(m_info.st_size) > sizeLimit)
        return closeWith(Status::Deferred);
    try {
        // One byte more than the size tells at once whether the file grew since.
        reserve(static_cast<std::size_t>(m_info.st_size) + 1);
    } catch (const std::bad_alloc&) {
        m_error = systemErrorText(ENOMEM);
        return closeWith(Status::Failed);
    }
    for (;;) {
        if (m_size == m_capacity) {
            try {
                reserve(m_capacity * 2);  // the file grew while being read
            } catch (const std::bad_alloc&) {
                m_error = systemErrorText(ENOMEM);
                m_size = 0;
                return closeWith(Status::Failed);
            }
        }
        const std::size_t wanted = m_capacity - m_size;
        const ssize_t got = ::read(fd, m_buffer.get() + m_size, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_error = systemErrorText(errno);
            m_size = 0;
            return closeWith(Status::Failed);
        }
        m_size += static_cast<std::size_t>(got);
        // A short read ends the file only once its whole size is in: some file systems (FUSE,
        // network shares) hand out a large file in pieces. A size of 0 says nothing (/proc,
        // some FUSE files hold text all the same): such a file is read to its end.
        if (got == 0
            || (static_cast<std::size_t>(got) < wanted && m_info.st_size > 0
                && m_size >= static_cast<std::size_t>(m_info.st_size)))
            break;
    }
    // Found (and UTF-16 decoded) here, while the bytes are still in the cache, and on the
    // read-ahead thread, where an exception would end the program.
    try {
        m_text.takeFile(m_buffer.get(), m_size);
    } catch (const std::bad_alloc&) {
        m_error = systemErrorText(ENOMEM);
        m_size = 0;
        m_text.take(TextEncoding(), m_buffer.get(), 0);
        return closeWith(Status::Failed);
    }
    return closeWith(Status::Read);
}

LineChunkReader::LineChunkReader(std::size_t chunkSize)
    : m_chunkSize(std::max<std::size_t>(chunkSize, 4))  // room for the longest mark
{
}

LineChunkReader::~LineChunkReader()
{
    close();
}

void LineChunkReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void LineChunkReader::reset()
{
    m_filled = m_consumed = 0;
    m_atEnd = m_endedAtNul = m_markTaken = false;
    m_encoding = TextEncoding();
}

ReadStatus LineChunkReader::open(const std::string& path)
{
    close();
    reset();
    const ReadStatus status = openListedFile(path, m_fd, m_info, m_error);
    if (status == ReadStatus::Read && !m_buffer) {
        m_buffer.reset(new char[m_chunkSize]);
        m_capacity = m_chunkSize;
    }
    return status;
}

ReadStatus LineChunkReader::open(int fd)
{
    close();
    reset();
    m_error.clear();
    m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0 || ::fstat(m_fd, &m_info) != 0) {
        m_error = systemErrorText(errno);
        close();
        return ReadStatus::Failed;
    }
    if (!m_buffer) {
        m_buffer.reset(new char[m_chunkSize]);
        m_capacity = m_chunkSize;
    }
    return ReadStatus::Read;
}

void LineChunkReader::endAtNul(std::size_t from)
{
    // A UTF-16 code unit may have been cut by the last read: it is looked at whole now.
    const std::size_t start = m_encoding.utf16() ? from & ~std::size_t(1) : from;
    const std::size_t size = m_filled - start;
    const std::size_t whole = m_encoding.utf16() ? size & ~std::size_t(1) : size;
    const std::size_t text = m_encoding.textSize(m_buffer.get() + start, size);
    if (text < whole) {
        // The text ends here; nothing after it is read.
        m_filled = start + text;
        m_atEnd = m_endedAtNul = true;
        close();
    }
}

bool LineChunkReader::takeMark()
{
    // The longest mark is three bytes, read alone so that the first run is cut from the first
    // chunk as any other; a read may hand out fewer than asked for.
    while (!m_atEnd && m_filled < 3) {
        const ssize_t got = ::read(m_fd, m_buffer.get() + m_filled, 3 - m_filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_error = systemErrorText(errno);
            close();
            return false;
        }
        if (got == 0) {
            m_atEnd = true;
            close();
        }
        m_filled += static_cast<std::size_t>(got);
    }
    m_encoding = TextEncoding::ofStart(m_buffer.get(), m_filled);
    const std::size_t mark = m_encoding.mark().size();
    std::memmove(m_buffer.get(), m_buffer.get() + mark, m_filled - mark);
    m_filled -= mark;
    m_markTaken = true;
    endAtNul(0);
    return true;
}

bool LineChunkReader::next(const char*& begin, const char*& end)
{
    // The part of a line that did not fit last time moves to the front.
    if (m_consumed > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_consumed, m_filled - m_consumed);
        m_filled -= m_consumed;
        m_consumed = 0;
    }
    if (!m_markTaken && m_fd >= 0 && !takeMark())
        return false;
    for (;;) {
        if (m_atEnd) {
            if (m_filled == 0)
                return false;
            begin = m_buffer.get();
            end = begin + m_filled;
            m_consumed = m_filled;
            return true;
        }
        if (m_filled == m_capacity) {
            // A line longer than the buffer: the buffer grows to hold it, or the file cannot
            // be read (an exception here would end the run, or the program).
            std::unique_ptr<char[]> bigger(new (std::nothrow) char[m_capacity * 2]);
            if (!bigger) {
                m_error = systemErrorText(ENOMEM);
                close();
                return false;
            }
            std::memcpy(bigger.get(), m_buffer.get(), m_filled);
            m_buffer = std::move(bigger);
            m_capacity *= 2;
        }
        const ssize_t got = ::read(m_fd, m_buffer.get() + m_filled, m_capacity - m_filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_error = systemErrorText(errno);
            close();
            return false;
        }
        if (got == 0) {
            m_atEnd = true;
            close();
            continue;
        }
        const std::size_t fresh = m_filled;
        m_filled += static_cast<std::size_t>(got);
        endAtNul(fresh);
        if (m_atEnd)
            continue;
        if (const std::size_t whole = m_encoding.wholeLines(m_buffer.get(), m_filled)) {
            begin = m_buffer.get();
            end = begin + whole;
            m_consumed = whole;
            return true;
        }
    }
}

bool LineChunkReader::next(MarkedText& lines)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!next(begin, end))
        return false;
    try {
        lines.take(m_encoding, begin, static_cast<std::size_t>(end - begin));
    } catch (const std::bad_alloc&) {
        m_error = systemErrorText(ENOMEM);
        close();
        return false;
    }
    return true;
}

}
