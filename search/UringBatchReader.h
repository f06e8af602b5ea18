#pragma once

#include "FileBatch.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct io_uring;
struct statx;

namespace orvane {

// The io_uring half of BatchReader: a batch in two submissions, one that asks the type and
// size of every file, one that opens, reads and closes those worth reading, each chain linked.
// The files are opened as the ring's own descriptors, so the process's descriptor table (which
// every thread shares and locks) is never touched.
class UringBatchReader {
public:
    // Nothing where the kernel or its policy refuses what this needs; then files are read one
    // by one. Must be made on the thread that reads with it.
    static std::unique_ptr<UringBatchReader> create(std::size_t sizeLimit);
    ~UringBatchReader();

    UringBatchReader(const UringBatchReader&) = delete;
    UringBatchReader& operator=(const UringBatchReader&) = delete;

    // Fills what it can; an entry it cannot read stays Deferred. False when the ring failed,
    // which a kernel does not do for a ring set up as here: requests may then still be under
    // way into the batch's buffer and into this object, so the caller must let go of both
    // without freeing them.
    bool read(const std::vector<std::string>& entries, FileBatch& batch);

private:
    UringBatchReader(std::unique_ptr<io_uring> ring, std::size_t sizeLimit);
    // Submits what is queued and hands every one of `expected` completions to `onDone`.
    template <class OnDone>
    bool complete(unsigned expected, OnDone&& onDone);

    std::unique_ptr<io_uring> m_ring;
    std::size_t m_sizeLimit;
    std::vector<struct statx> m_facts;
    std::vector<std::size_t> m_offsets;  // where each file's bytes go in the batch
    std::vector<int> m_opened;           // each chain's outcome: open, then read
    std::vector<int> m_got;
};

}
