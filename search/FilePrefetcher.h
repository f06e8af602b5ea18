#pragma once

#include "FileReader.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// Reads the next entries of a run on other threads while the current one is scanned, so that
// opening and reading small files (which costs more than scanning them) overlaps the scan and
// uses every core. Entries come out strictly in list order. Only files up to a size limit are read ahead, so memory stays
// at the largest file plus a few small buffers; a larger file comes out Deferred and is read by
// the caller itself.
//
// Read-ahead suits a find only: a replace must read a file after every earlier entry was
// written, since an entry may be listed twice.
class FilePrefetcher {
public:
    FilePrefetcher(const std::vector<std::string>& entries, std::size_t slots = 32,
                   std::size_t sizeLimit = 256 * 1024, unsigned readers = 0);
    ~FilePrefetcher();

    FilePrefetcher(const FilePrefetcher&) = delete;
    FilePrefetcher& operator=(const FilePrefetcher&) = delete;

    // The reader holding the next entry, and its status; waits until it has been read. The
    // reader stays valid until the next call.
    FileReader& next(FileReader::Status& status);

private:
    struct Slot {
        FileReader reader;
        FileReader::Status status = FileReader::Status::Missing;
        bool ready = false;
    };

    // Reader `first` reads entries first, first + readers, first + 2 * readers ...
    void readAhead(std::size_t first, std::size_t step);

    const std::vector<std::string>& m_entries;
    std::size_t m_sizeLimit;
    std::vector<Slot> m_slots;
    std::size_t m_taken = 0;     // entries handed out (the caller's position)
    std::size_t m_released = 0;  // entries whose slot the caller has given back
    bool m_stopping = false;
    // Each side wakes the other only when it sleeps: a wake-up costs more than reading a small file.
    unsigned m_readersWaiting = 0;
    bool m_callerWaits = false;
    std::mutex m_mutex;
    std::condition_variable m_slotFreed;
    std::condition_variable m_slotFilled;
    std::vector<std::thread> m_threads;
};

}
