#include "FileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

std::string systemErrorText(int errorNumber)
{
    return std::strerror(errorNumber);
}

FileReader::Status FileReader::fail(int errorNumber)
{
    m_error = systemErrorText(errorNumber);
    return Status::Failed;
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
    m_error.clear();
    // Opening first and asking the open file saves a lookup per file; O_NONBLOCK keeps a pipe
    // from blocking the open, and changes nothing for regular files.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Status::Missing;
        // A folder that may not be read is still a folder: skipped, like any other.
        const int error = errno;
        if (::stat(path.c_str(), &m_info) == 0 && S_ISDIR(m_info.st_mode))
            return Status::Missing;
        return fail(error);
    }
    const auto closeWith = [fd](Status status) {
        ::close(fd);
        return status;
    };
    if (::fstat(fd, &m_info) != 0)
        return closeWith(fail(errno));
    if (S_ISDIR(m_info.st_mode))
        return closeWith(Status::Missing);
    if (!S_ISREG(m_info.st_mode)) {
        // A pipe or a device would block or never end.
        m_error = "Not a regular file";
        return closeWith(Status::Failed);
    }
    if (static_cast<std::size_t>(m_info.st_size) > sizeLimit)
        return closeWith(Status::Deferred);
    // One byte more than the size tells at once whether the file grew since.
    const std::size_t expected = static_cast<std::size_t>(m_info.st_size) + 1;
    reserve(expected);
    for (;;) {
        if (m_size == m_capacity)
            reserve(m_capacity * 2);  // the file grew while being read
        const std::size_t wanted = m_capacity - m_size;
        const ssize_t got = ::read(fd, m_buffer.get() + m_size, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            m_size = 0;
            return closeWith(fail(error));
        }
        m_size += static_cast<std::size_t>(got);
        // A regular file reads short only at its end.
        if (got == 0 || static_cast<std::size_t>(got) < wanted)
            break;
    }
    return closeWith(Status::Read);
}

}
