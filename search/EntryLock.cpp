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

EntryLock EntryLock::take(FileOps& ops, const std::string& path, const std::function<void()>& beforeWaiting,
                          std::stop_token stop)
{
    bool waited = false;
    // A run that held the lock may have given the name new content: then that file is locked.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};
        struct stat locked {};
        if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
            ::close(fd);
            return {};
        }
        bool held = ops.tryLock(fd);
        if (!held && errno == EWOULDBLOCK) {
            if (!waited && beforeWaiting)
                beforeWaiting();
            waited = true;
            // Another run saves a file in milliseconds; one that holds it longer is stuck.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!(held = ops.tryLock(fd)) && errno == EWOULDBLOCK && !stop.stop_requested()
                   && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!held) {
            ::close(fd);
            return {};
        }
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            return EntryLock(fd);
        ::close(fd);
    }
    return {};
}

}
