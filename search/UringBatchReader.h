#pragma once

#include "FileBatch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct io_uring;
struct statx;

namespace orvane {

// The io_uring half of BatchReader. A batch takes two steps: the type and size of every file
// are asked for, then those worth reading are opened, read and closed, each file's three steps
// linked. The kernel answers the first step on its own worker threads, so it is asked for the
// next batch while this one is read, and is usually answered by the time it is needed.
// The files are opened as the ring's own descriptors, so the process's descriptor table (which
// every thread shares and locks) is never touched.
class UringBatchReader {
public:
    // Nothing where the kernel or its policy refuses what this needs; then files are read one
    // by one. Must be made on the thread that reads with it.
    static std::unique_ptr<UringBatchReader> create(std::size_t sizeLimit);
    // Waits for whatever the kernel is still doing into this object's memory.
    ~UringBatchReader();

    UringBatchReader(const UringBatchReader&) = delete;
    UringBatchReader& operator=(const UringBatchReader&) = delete;

    // Fills what it can; an entry it cannot read stays Deferred. [nextFirst, nextFirst +
    // nextCount) are the entries this reader will be asked for next, if any. False when the
    // ring failed, which a kernel does not do for a ring set up as here: requests may then
    // still be under way into the batch's buffer and into this object, so the caller must let
    // go of both without freeing them.
    bool read(const std::vector<std::string>& entries, FileBatch& batch, std::size_t nextFirst = 0,
              std::size_t nextCount = 0);

private:
    // The type and size of a run of entries, asked for or known.
    struct Facts {
        std::vector<struct statx> of;
        std::vector<int> result;
        std::size_t first = 0;
        std::size_t count = 0;  // 0: holds nothing
        unsigned pending = 0;   // answers still to come
    };

    UringBatchReader(std::unique_ptr<io_uring> ring, std::size_t sizeLimit);
    void ask(Facts& facts, const std::vector<std::string>& entries, std::size_t first, std::size_t count);
    // Submits what is queued and takes answers until remaining() tells that none are awaited.
    template <class Remaining>
    bool completeUntil(Remaining&& remaining);
    bool readPart(const std::vector<std::string>& entries, FileBatch& batch, std::size_t part, std::size_t count,
                  std::size_t aheadFirst, std::size_t aheadCount);

    std::unique_ptr<io_uring> m_ring;
    std::size_t m_sizeLimit;
    Facts m_facts[2];
    unsigned m_chainsPending = 0;
    std::vector<std::size_t> m_offsets;  // where each file's bytes go in the batch
    std::vector<int> m_opened;           // each chain's outcome: open, then read
    std::vector<int> m_got;
};

}
