#include "BatchReader.h"

#include "UringBatchReader.h"

#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

void takeContent(PrefetchedFile& file, const char* bytes, std::size_t size)
{
    // Found (and UTF-16 decoded) on the reading thread while the bytes are still in the cache;
    // an exception there would end the program.
    try {
        file.text.takeFile(bytes, size);
        file.status = ReadStatus::Read;
    } catch (const std::bad_alloc&) {
        file.status = ReadStatus::Failed;
        file.error = systemErrorText(ENOMEM);
        file.text.take(TextEncoding(), bytes, 0);
    }
}

BatchReader::BatchReader(std::size_t sizeLimit, bool useUring)
    : m_sizeLimit(sizeLimit)
{
    if (useUring)
        m_uring = UringBatchReader::create(sizeLimit);
}

BatchReader::~BatchReader() = default;

void BatchReader::read(const std::vector<std::string>& entries, FileBatch& batch, std::size_t nextFirst,
                       std::size_t nextCount)
{
    for (std::size_t i = 0; i < batch.count; ++i) {
        batch.files[i].status = ReadStatus::Deferred;
        batch.files[i].error.clear();
    }
    if (m_uring && !m_uring->read(entries, batch, nextFirst, nextCount)) {
        // Never reached on a sound kernel; what the ring may still write to is left to it.
        (void)m_uring.release();
        (void)batch.buffer.release();
        return;
    }
    if (!m_uring)
        readOneByOne(entries, batch);
}

void BatchReader::readOneByOne(const std::vector<std::string>& entries, FileBatch& batch)
{
    std::size_t used = 0;
    for (std::size_t i = 0; i < batch.count; ++i) {
        PrefetchedFile& file = batch.files[i];
        int fd = -1;
        struct stat info {};
        std::string error;
        const ReadStatus opened = openListedFile(entries[batch.first + i], fd, info, error);
        if (opened == ReadStatus::Missing)
            file.status = ReadStatus::Missing;
        if (opened != ReadStatus::Read)
            continue;  // failures are reported by the caller's own read
        const auto size = static_cast<std::size_t>(info.st_size);
        // One byte more than the size tells at once whether the file grew since.
        if (size == 0 || size > m_sizeLimit || size + 1 > batch.capacity - used) {
            ::close(fd);
            continue;
        }
        char* into = batch.bytes() + used;
        std::size_t got = 0;
        bool whole = false;
        for (;;) {
            const ssize_t n = ::read(fd, into + got, size + 1 - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                whole = n == 0 && got == size;
                break;
            }
            got += static_cast<std::size_t>(n);
            // Some file systems (FUSE, network shares) hand a file out in pieces: a short read
            // ends it only once its whole size is in.
            if (got >= size) {
                whole = got == size;
                break;
            }
        }
        ::close(fd);
        if (whole) {
            takeContent(file, into, size);
            used += size;
        }
    }
}

}
