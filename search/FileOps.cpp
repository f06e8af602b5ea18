#include "FileOps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace orvane {

int FileOps::createUnnamed(const std::string& folder)
{
#ifdef O_TMPFILE
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int FileOps::createExclusive(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool FileOps::linkUnnamed(int fd, const std::string& path)
{
    // Through /proc, as AT_EMPTY_PATH would need a privilege a user does not have.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int FileOps::openForRewrite(const std::string& path)
{
    // Not blocking: a pipe put under the name must not hold the run (the caller then sees it
    // is not the file read).
    // Read too: what another program appends meanwhile is read back.
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// The names of a file's extended attributes that travel with its content.
std::vector<std::string> carriedAttributes(const std::string& path)
{
    std::vector<std::string> names;
    if (path.empty())
        return names;
    std::vector<char> list(4096);
    for (;;) {
        const ssize_t size = ::listxattr(path.c_str(), list.data(), list.size());
        if (size >= 0) {
            list.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno != ERANGE)
            return names;
        list.resize(list.size() * 4);
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        // Security labels and trusted attributes are the system's to set, not ours to copy.
        if (name == kAccessList || name.starts_with("user."))
            names.push_back(name);
    }
    return names;
}

}

bool FileOps::copyExtendedAttributes(const std::string& from, int fd)
{
    bool hasList = false;
    for (const std::string& name : carriedAttributes(from)) {
        std::vector<char> value(256);
        ssize_t size;
        while ((size = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 4);
        if (size < 0)
            return false;
        if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0)
            return false;
        hasList = hasList || name == kAccessList;
    }
    if (!hasList && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP)
        return false;
    return true;
}

bool FileOps::hasAccessList(const std::string& path)
{
    return ::getxattr(path.c_str(), kAccessList, nullptr, 0) > 0;
}

bool FileOps::sync(int fd)
{
    return ::fsync(fd) == 0;
}

bool FileOps::startWriteback(int fd, off_t offset, off_t length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) == 0;
#else
    (void)fd;
    (void)offset;
    (void)length;
    errno = ENOSYS;
    return false;
#endif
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
        errno = ENOTSUP;
        return false;
    default:
        return ::syncfs(fd) == 0;
    }
}

bool FileOps::syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot flush a folder; their renames are as durable as they get.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

bool FileOps::rename(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool FileOps::exchange(const std::string& first, const std::string& second)
{
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

bool FileOps::remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool FileOps::tryLock(int fd)
{
    return takeWriteLock(fd);
}

bool FileOps::takeWriteLock(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EACCES || errno == EAGAIN) {
            errno = EWOULDBLOCK;
            return false;
        }
        if (errno != EINTR)
            return false;
    }
}

bool FileOps::lockedForWriting(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
}

FileOps& FileOps::system()
{
    static FileOps ops;
    return ops;
}

}
