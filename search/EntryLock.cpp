#include "EntryLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane {

EntryLock& EntryLock::operator=(EntryLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void EntryLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool EntryLock::describes(const struct stat& info) const
{
    struct stat now {};
    if (m_fd < 0)
        return true;
    return ::fstat(m_fd, &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino
        && now.st_size == info.st_size && now.st_mtim.tv_sec == info.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
}

EntryLock EntryLock::take(FileOps& ops, const std::string& path, const std::function<void()>& beforeWaiting,
                          std::stop_token stop)
{
    bool waited = false;
    // A run that held the lock may have given the name new content: then that file is locked.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Only a regular file is opened: opening some devices already does something. Opened
        // for writing, which the lock needs: a file this user may not write is not replaced.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
            return {};
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};
        struct stat locked {};
        if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
            ::close(fd);
            return {};
        }
        bool held = ops.tryLock(fd);
        // A run of ours holds a write lock; a read lock is anyone's who may read the file, and
        // is no reason to wait.
        if (!held && errno == EWOULDBLOCK && FileOps::lockedForWriting(fd)) {
            if (!waited && beforeWaiting)
                beforeWaiting();
            waited = true;
            // Another run saves a file in milliseconds; one that holds it longer is stuck (or
            // stopped), and the save's own checks must do.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!(held = ops.tryLock(fd)) && errno == EWOULDBLOCK && !stop.stop_requested()
                   && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!held) {
            ::close(fd);
            return {};
        }
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            return EntryLock(fd);
        ::close(fd);
    }
    return {};
}

}
