#include "FileReader.h"

#include "TextModel.h"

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
    m_textEnd = m_buffer.get();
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
    // Found here, while the bytes are still in the cache (and on the read-ahead thread).
    m_textEnd = orvane::textEnd(m_buffer.get(), m_size);
    return closeWith(Status::Read);
}

LineChunkReader::LineChunkReader(std::size_t chunkSize)
    : m_chunkSize(chunkSize)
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

ReadStatus LineChunkReader::open(const std::string& path)
{
    close();
    m_filled = m_consumed = 0;
    m_atEnd = m_endedAtNul = false;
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
    m_filled = m_consumed = 0;
    m_atEnd = m_endedAtNul = false;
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

bool LineChunkReader::next(const char*& begin, const char*& end)
{
    // The part of a line that did not fit last time moves to the front.
    if (m_consumed > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_consumed, m_filled - m_consumed);
        m_filled -= m_consumed;
        m_consumed = 0;
    }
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
            // A line longer than the buffer: the buffer grows to hold it.
            std::unique_ptr<char[]> bigger(new char[m_capacity * 2]);
            std::memcpy(bigger.get(), m_buffer.get(), m_filled);
            m_buffer = std::move(bigger);
            m_capacity *= 2;
        }
        char* fresh = m_buffer.get() + m_filled;
        const ssize_t got = ::read(m_fd, fresh, m_capacity - m_filled);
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
        if (const void* nul = std::memchr(fresh, 0, static_cast<std::size_t>(got))) {
            // The text ends here; nothing after it is read.
            m_filled = static_cast<std::size_t>(static_cast<const char*>(nul) - m_buffer.get());
            m_atEnd = m_endedAtNul = true;
            close();
            continue;
        }
        m_filled += static_cast<std::size_t>(got);
        // Cut after the last line break whose kind is known: a CR at the very end may yet be
        // followed by an LF.
        const char* text = m_buffer.get();
        const auto* lf = static_cast<const char*>(::memrchr(text, '\n', m_filled));
        const auto* cr = static_cast<const char*>(::memrchr(text, '\r', m_filled - 1));
        const char* lastBreak = !lf ? cr : !cr ? lf : std::max(lf, cr);
        if (lastBreak) {
            begin = text;
            end = lastBreak + 1;
            m_consumed = static_cast<std::size_t>(end - text);
            return true;
        }
    }
}

}
