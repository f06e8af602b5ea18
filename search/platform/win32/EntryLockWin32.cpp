// The entry lock on Windows. A file cannot take a new name while anyone holds it open, so the
// lock is not held on the file itself: it is a semaphore of the session named after the file's
// volume and file index, which every run of ours asks for. A run that dies gives it up with its
// handles; one that hangs is waited for five seconds, as on POSIX.

#include "EntryLock.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <windows.h>

namespace orvane {

namespace {

struct Held {
    HANDLE semaphore;
    std::string path;
};

// The locks held, by the number an EntryLock keeps.
std::mutex g_mutex;
std::map<int, Held> g_held;
int g_next = 0;

std::wstring lockName(const struct stat& info)
{
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\Orvane.entry.%llx.%llx", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    return name;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}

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
    if (m_fd < 0)
        return;
    const std::lock_guard lock(g_mutex);
    const auto held = g_held.find(m_fd);
    if (held != g_held.end()) {
        ::ReleaseSemaphore(held->second.semaphore, 1, nullptr);
        ::CloseHandle(held->second.semaphore);
        g_held.erase(held);
    }
    m_fd = -1;
}

bool EntryLock::describes(const struct stat& info) const
{
    if (m_fd < 0)
        return true;
    std::string path;
    {
        const std::lock_guard lock(g_mutex);
        const auto held = g_held.find(m_fd);
        if (held == g_held.end())
            return true;
        path = held->second.path;
    }
    struct stat now {};
    return ::stat(path.c_str(), &now) == 0 && sameFile(now, info) && now.st_size == info.st_size
        && now.st_mtim.tv_sec == info.st_mtim.tv_sec && now.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
}

EntryLock EntryLock::take(FileOps&, const std::string& path, const std::function<void()>& beforeWaiting,
                          std::stop_token stop)
{
    bool waited = false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A file this user may not write is not replaced: no lock for it.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
            return {};
        const int probe = ::open(path.c_str(), O_RDWR);
        if (probe < 0)
            return {};
        ::close(probe);
        const HANDLE semaphore = ::CreateSemaphoreW(nullptr, 1, 1, lockName(named).c_str());
        if (!semaphore)
            return {};
        bool held = ::WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0;
        if (!held) {
            if (!waited && beforeWaiting)
                beforeWaiting();
            waited = true;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!(held = ::WaitForSingleObject(semaphore, 2) == WAIT_OBJECT_0) && !stop.stop_requested()
                   && std::chrono::steady_clock::now() < giveUp) {
            }
        }
        if (!held) {
            ::CloseHandle(semaphore);
            return {};
        }
        // A run that held the lock may have given the name new content: then that file is locked.
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && sameFile(now, named)) {
            const std::lock_guard lock(g_mutex);
            const int id = g_next++;
            g_held.emplace(id, Held{semaphore, path});
            return EntryLock(id);
        }
        ::ReleaseSemaphore(semaphore, 1, nullptr);
        ::CloseHandle(semaphore);
    }
    return {};
}

}
