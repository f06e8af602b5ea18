#pragma once

#include "FileBatch.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// Reads the next entries of a run on other threads while the current one is scanned, so that
// opening and reading small files (which costs more than scanning them) overlaps the scan and
// uses every core. Entries come out strictly in list order, and go between the threads in
// batches of consecutive entries: a hand-over costs a lock and at times a wake-up, more than
// reading a small file. Only files up to a size limit are read ahead, as long as their batch's
// buffer holds them, so memory stays at a few buffers; any other entry comes out Deferred and
// is read by the caller itself.
//
// Read-ahead suits a find only: a replace must read a file after every earlier entry was
// written, since an entry may be listed twice.
class FilePrefetcher {
public:
    struct Options {
        std::size_t batchFiles = 32;
        std::size_t batchBytes = 1 << 20;
        std::size_t sizeLimit = 256 * 1024;
        unsigned readers = 0;  // 0: one core fewer than the machine has (the scan takes one)
        // False: read file by file, as also when ORVANE_NO_URING is set (a way round a file
        // system that serves io_uring badly, and a way to compare).
        bool useUring = uringWanted();
    };

    static bool uringWanted();

    explicit FilePrefetcher(const std::vector<std::string>& entries);
    FilePrefetcher(const std::vector<std::string>& entries, Options options);
    ~FilePrefetcher();

    FilePrefetcher(const FilePrefetcher&) = delete;
    FilePrefetcher& operator=(const FilePrefetcher&) = delete;

    // The next entry as read ahead; waits until it has been read. It stays valid until the
    // next call.
    const PrefetchedFile& next();

private:
    // Reader `first` reads batches first, first + step, first + 2 * step ...
    void readAhead(std::size_t first, std::size_t step);

    const std::vector<std::string>& m_entries;
    Options m_options;
    std::size_t m_batchCount;
    std::vector<FileBatch> m_batches;  // a ring of batches in the making or in use
    std::size_t m_taken = 0;           // entries handed out (the caller's position)
    std::size_t m_released = 0;        // batches the caller has given back
    bool m_stopping = false;
    // Each side wakes the other only when it sleeps.
    unsigned m_readersWaiting = 0;
    bool m_callerWaits = false;
    std::mutex m_mutex;
    std::condition_variable m_slotFreed;
    std::condition_variable m_batchFilled;
    std::vector<std::thread> m_threads;
};

}
