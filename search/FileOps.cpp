#include "FileOps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace orvane {

int FileOps::createTemporary(std::string& pathTemplate)
{
    // mkostemp opens with O_CREAT | O_EXCL, which never follows a link planted under the name.
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
}

int FileOps::openForRewrite(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
}

bool FileOps::writeAt(int fd, const char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, offset);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
        offset += done;
    }
    return true;
}

bool FileOps::truncate(int fd, off_t size)
{
    return ::ftruncate(fd, size) == 0;
}

bool FileOps::copyAttributes(int fd, const struct stat& from)
{
    // Owner first: changing it clears set-user-ID bits, which the mode then restores.
    if (::fchown(fd, from.st_uid, from.st_gid) != 0 && errno != EPERM)
        return false;
    return ::fchmod(fd, from.st_mode & 07777) == 0;
}

bool FileOps::copyTimes(int fd, const struct stat& from)
{
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    return ::futimens(fd, times) == 0;
}

bool FileOps::sync(int fd)
{
    return ::fsync(fd) == 0;
}

bool FileOps::syncFileSystem(int fd)
{
    // Where a file system's own flush promises less than a file's (FUSE, network shares), it is
    // not used: each file is then flushed on its own.
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x65735546:  // FUSE
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
        return false;
    default:
        return ::syncfs(fd) == 0;
    }
}

bool FileOps::close(int fd)
{
    return ::close(fd) == 0;
}

bool FileOps::rename(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool FileOps::remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

FileOps& FileOps::system()
{
    static FileOps ops;
    return ops;
}

}
