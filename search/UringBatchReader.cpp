#include "UringBatchReader.h"

#include "BatchReader.h"

#ifdef ORVANE_HAVE_URING

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace orvane {

namespace {

// Room for a part's requests: at most a read and a close a file.
constexpr unsigned kMaxFiles = 64;
constexpr unsigned kQueueDepth = 2 * kMaxFiles;
// Room for a few readers' batches and everything else the program holds open.
constexpr rlim_t kDescriptorsWanted = 8 * kMaxFiles;

// What an answer is for.
enum Step : std::uint64_t { Open, Read, Close };

std::uint64_t tag(Step step, std::size_t file)
{
    return (static_cast<std::uint64_t>(file) << 2) | step;
}

bool supportsAll(io_uring& ring)
{
    io_uring_probe* probe = io_uring_get_probe_ring(&ring);
    if (!probe)
        return false;
    bool all = true;
    for (int op : {IORING_OP_OPENAT, IORING_OP_READ, IORING_OP_CLOSE})
        all = all && io_uring_opcode_supported(probe, op);
    io_uring_free_probe(probe);
    return all;
}

// Descriptors open now; a program may be handed hundreds by the one that started it.
rlim_t openDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;  // without /proc the limit alone decides
    rlim_t count = 0;
    while (const dirent* entry = ::readdir(dir))
        count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

}

std::unique_ptr<UringBatchReader> UringBatchReader::create(std::size_t sizeLimit)
{
    // A part holds up to kMaxFiles descriptors open at once on each reader; under a low limit
    // on them that could leave none for the caller's own reads, where files one by one hold one.
    // What counts is the room left under the limit, not the limit.
    rlimit descriptors {};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur < kDescriptorsWanted
        || descriptors.rlim_cur - kDescriptorsWanted < openDescriptors())
        return nullptr;
    auto ring = std::make_unique<io_uring>();
    // One thread submits and reaps, so the kernel may run completions only when it is asked
    // for them instead of interrupting the thread; older kernels take the plain ring.
    int error = io_uring_queue_init(kQueueDepth, ring.get(),
                                    IORING_SETUP_SUBMIT_ALL | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN);
    if (error == -EINVAL)
        error = io_uring_queue_init(kQueueDepth, ring.get(), 0);
    if (error < 0)
        return nullptr;
    if (!supportsAll(*ring)) {
        io_uring_queue_exit(ring.get());
        return nullptr;
    }
    return std::unique_ptr<UringBatchReader>(new UringBatchReader(std::move(ring), sizeLimit));
}

UringBatchReader::UringBatchReader(std::unique_ptr<io_uring> ring, std::size_t sizeLimit)
    : m_ring(std::move(ring))
    , m_sizeLimit(sizeLimit)
    , m_offsets(kMaxFiles)
    , m_sizes(kMaxFiles)
    , m_opened(kMaxFiles)
    , m_got(kMaxFiles)
{
}

UringBatchReader::~UringBatchReader()
{
    if (m_pending == 0)
        io_uring_queue_exit(m_ring.get());
}

bool UringBatchReader::completeAll()
{
    while (m_pending != 0) {
        // Submits whatever is still queued too: a kernel without IORING_SETUP_SUBMIT_ALL stops
        // submitting at a request that fails at once (an empty name, say).
        const int result = io_uring_submit_and_wait(m_ring.get(), m_pending);
        if (result == -EINTR || result == -EAGAIN || result == -EBUSY)
            continue;
        if (result < 0)
            return false;
        io_uring_cqe* cqe;
        unsigned head;
        unsigned seen = 0;
        io_uring_for_each_cqe(m_ring.get(), head, cqe)
        {
            const std::uint64_t data = cqe->user_data;
            const std::size_t file = data >> 2;
            switch (static_cast<Step>(data & 3)) {
            case Open:
                m_opened[file] = cqe->res;
                break;
            case Read:
                m_got[file] = cqe->res;
                break;
            case Close:
                break;
            }
            ++seen;
        }
        io_uring_cq_advance(m_ring.get(), seen);
        m_pending -= seen;
    }
    return true;
}

bool UringBatchReader::read(const std::vector<std::string>& entries, FileBatch& batch)
{
    // Batches larger than the ring holds are read in parts.
    std::size_t used = 0;
    for (std::size_t part = 0; part < batch.count; part += kMaxFiles)
        if (!readPart(entries, batch, part, std::min<std::size_t>(kMaxFiles, batch.count - part), used))
            return false;
    return true;
}

bool UringBatchReader::readPart(const std::vector<std::string>& entries, FileBatch& batch, std::size_t part,
                                std::size_t count, std::size_t& used)
{
    // Opened as the one-by-one read opens them: O_NONBLOCK keeps a pipe from blocking the open.
    for (std::size_t i = 0; i < count; ++i) {
        m_opened[i] = -1;
        m_got[i] = -1;
        io_uring_sqe* sqe = io_uring_get_sqe(m_ring.get());
        io_uring_prep_openat(sqe, AT_FDCWD, entries[batch.first + part + i].c_str(),
                             O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
        io_uring_sqe_set_data64(sqe, tag(Open, i));
        ++m_pending;
    }
    if (!completeAll())
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchedFile& file = batch.files[part + i];
        const int fd = m_opened[i];
        if (fd == -ENOENT || fd == -ENOTDIR)
            file.status = ReadStatus::Missing;
        // Any other failure is left to the caller, who will tell why.
        if (fd < 0)
            continue;
        // The open file itself says what it is: a pipe's data must never be taken from its
        // reader, and a device may never end. Only a regular file that fits is read.
        struct stat info {};
        const bool known = ::fstat(fd, &info) == 0;
        if (known && S_ISDIR(info.st_mode))
            file.status = ReadStatus::Missing;  // as is a folder among the files
        m_sizes[i] = static_cast<std::size_t>(info.st_size);
        // One byte more than the size tells whether the file grew since.
        const bool wanted = known && S_ISREG(info.st_mode) && m_sizes[i] != 0 && m_sizes[i] <= m_sizeLimit
            && m_sizes[i] + 1 <= batch.capacity - used;
        io_uring_sqe* sqe;
        if (wanted) {
            m_offsets[i] = used;
            used += m_sizes[i] + 1;
            // Hard link: the close runs whatever the read did, so no descriptor stays open.
            sqe = io_uring_get_sqe(m_ring.get());
            io_uring_prep_read(sqe, fd, batch.bytes() + m_offsets[i], static_cast<unsigned>(m_sizes[i] + 1), 0);
            io_uring_sqe_set_data64(sqe, tag(Read, i));
            sqe->flags |= IOSQE_IO_HARDLINK;
            ++m_pending;
        }
        sqe = io_uring_get_sqe(m_ring.get());
        io_uring_prep_close(sqe, fd);
        io_uring_sqe_set_data64(sqe, tag(Close, i));
        ++m_pending;
    }
    if (!completeAll())
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchedFile& file = batch.files[part + i];
        // Read whole only when its size came back exactly (a short read may be a file system
        // handing it out in pieces): all else is the caller's to read again.
        if (file.status == ReadStatus::Deferred && m_got[i] >= 0 && static_cast<std::size_t>(m_got[i]) == m_sizes[i])
            takeContent(file, batch.bytes() + m_offsets[i], m_sizes[i]);
    }
    return true;
}

}

#else

// Built without liburing: files are read one by one, and this is never made. Its members'
// types need only be whole for its destructor.
struct io_uring {};

namespace orvane {

std::unique_ptr<UringBatchReader> UringBatchReader::create(std::size_t)
{
    return nullptr;
}

UringBatchReader::~UringBatchReader() = default;

bool UringBatchReader::read(const std::vector<std::string>&, FileBatch&)
{
    return false;
}

}

#endif
