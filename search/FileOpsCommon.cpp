// The calls of a save that are the same on every system: on Windows the POSIX names they use
// come from the platform layer (search/platform/win32/PosixCalls).
#include "FileOps.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

bool FileOps::writeAt(int fd, const char* data, std::size_t size, off_t offset)
{
    // A write may take fewer bytes than asked (a full disk takes what fits); the rest is asked
    // again, so that only a real error ends it.
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, offset);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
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

bool FileOps::changeOwner(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group) == 0;
}

bool FileOps::changeMode(int fd, mode_t mode)
{
    return ::fchmod(fd, mode) == 0;
}

bool FileOps::copyTimes(int fd, const struct stat& from)
{
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    return ::futimens(fd, times) == 0;
}

bool FileOps::close(int fd)
{
    return ::close(fd) == 0;
}

bool FileOps::link(const std::string& from, const std::string& to)
{
    return ::link(from.c_str(), to.c_str()) == 0;
}

}
