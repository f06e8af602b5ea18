#pragma once

#include "FileOps.h"

#include <functional>
#include <stop_token>
#include <string>
#include <sys/stat.h>

namespace orvane {

// A lock our runs take on a file from reading it until its new content has its name, so that
// two runs never both rewrite it from the same old content: the second waits, then reads what
// the first saved. Programs that take no locks are caught by the check before saving instead.
class EntryLock {
public:
    EntryLock() = default;
    EntryLock(EntryLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    EntryLock& operator=(EntryLock&& other) noexcept;
    ~EntryLock() { release(); }

    // Locks the file the path names now. `beforeWaiting` runs once before any wait: a run
    // holding locks of its own must give them up first, or two runs could wait for each other.
    // Without a lock (no file, a file system without locks, a read lock in the way, a stop
    // asked for, or after waiting long) the run goes on and relies on the check.
    static EntryLock take(FileOps& ops, const std::string& path, const std::function<void()>& beforeWaiting,
                          std::stop_token stop);
    void release();
    // Whether the file locked is the one `info` describes, as it was read: a run that held the
    // lock meanwhile may have saved it anew. True without a lock: the save's checks decide then.
    bool describes(const struct stat& info) const;

private:
    explicit EntryLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}
