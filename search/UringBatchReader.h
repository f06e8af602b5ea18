#pragma once

#include "FileBatch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct io_uring;

namespace orvane {

// The io_uring half of BatchReader. A batch is read in two rounds: every file is opened, then
// each open file that fstat shows to be a regular file that fits is read and closed, the others
// only closed. Opens and reads of cached files are done at once in the kernel, so a batch costs
// about two io_uring_enter calls and an fstat a file.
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
    // Submits what is queued and takes every answer still awaited.
    bool completeAll();
    bool readPart(const std::vector<std::string>& entries, FileBatch& batch, std::size_t part, std::size_t count,
                  std::size_t& used);

    std::unique_ptr<io_uring> m_ring;
    std::size_t m_sizeLimit;
    unsigned m_pending = 0;              // answers still to come
    std::vector<std::size_t> m_offsets;  // where each file's bytes go in the batch
    std::vector<std::size_t> m_sizes;    // each file's size when opened
    std::vector<int> m_opened;           // each file's descriptor (or the open's error)
    std::vector<int> m_got;              // and what its read got
};

}
