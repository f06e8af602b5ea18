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
    // Grow geometrically; new char[] leaves the bytes uninitialised, which matters for large files.
    const std::size_t grown = std::max(capacity, m_capacity + m_capacity / 2);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (m_size)
        std::memcpy(bigger.get(), m_buffer.get(), m_size);
    m_buffer = std::move(bigger);
    m_capacity = grown;
}

FileReader::Status FileReader::read(const std::string& path)
{
    m_size = 0;
    m_error.clear();
    if (::stat(path.c_str(), &m_info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Status::Missing : fail(errno);
    if (S_ISDIR(m_info.st_mode))
        return Status::Missing;
    if (!S_ISREG(m_info.st_mode)) {
        // A pipe or a device would block or never end.
        m_error = "Not a regular file";
        return Status::Failed;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    m_info = opened;
    // One byte more than the size tells at once whether the file grew since.
    reserve(static_cast<std::size_t>(opened.st_size) + 1);
    for (;;) {
        if (m_size == m_capacity)
            reserve(m_capacity * 2);
        const ssize_t got = ::read(fd, m_buffer.get() + m_size, m_capacity - m_size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            m_size = 0;
            return fail(error);
        }
        if (got == 0)
            break;
        m_size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return Status::Read;
}

}
