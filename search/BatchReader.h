#pragma once

#include "FileBatch.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

class UringBatchReader;

// Reads a batch of small files on one thread. Where the kernel offers io_uring, a batch costs
// two system calls instead of four per file (open, fstat, read, close): on virtual machines a
// system call is dear, often more than reading a small file from the cache. Where io_uring is
// missing or refused (seccomp, a sysctl, old kernels), files are read one by one.
//
// Only regular files of 1 byte up to `sizeLimit` are read, and only while the batch's buffer
// holds them; anything else, and anything that looks odd (a file that grew or shrank while read,
// any error but a missing name), is Deferred to the caller, whose own read then reports it.
class BatchReader {
public:
    explicit BatchReader(std::size_t sizeLimit, bool useUring = true);
    ~BatchReader();

    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    // [nextFirst, nextFirst + nextCount): the entries this reader will be asked for next.
    void read(const std::vector<std::string>& entries, FileBatch& batch, std::size_t nextFirst = 0,
              std::size_t nextCount = 0);

    bool usesUring() const { return m_uring != nullptr; }

private:
    void readOneByOne(const std::vector<std::string>& entries, FileBatch& batch);

    std::size_t m_sizeLimit;
    std::unique_ptr<UringBatchReader> m_uring;
};

// Takes a file's whole content as read into `bytes`, decoding it where its mark says so.
void takeContent(PrefetchedFile& file, const char* bytes, std::size_t size);

}
