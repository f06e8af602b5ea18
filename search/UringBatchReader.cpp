#include "UringBatchReader.h"

#include "BatchReader.h"

#ifdef ORVANE_HAVE_URING

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>

namespace orvane {

namespace {

// Room for the chains of a whole batch: open, read and close for each file.
constexpr unsigned kMaxFiles = 64;
constexpr unsigned kQueueDepth = 4 * kMaxFiles;

enum Step : std::uint64_t { Facts, Open, Read, Close };

std::uint64_t tag(std::size_t file, Step step)
{
    return (static_cast<std::uint64_t>(file) << 2) | step;
}

bool supportsAll(io_uring& ring)
{
    io_uring_probe* probe = io_uring_get_probe_ring(&ring);
    if (!probe)
        return false;
    bool all = true;
    for (int op : {IORING_OP_STATX, IORING_OP_OPENAT, IORING_OP_READ, IORING_OP_CLOSE})
        all = all && io_uring_opcode_supported(probe, op);
    io_uring_free_probe(probe);
    return all;
}

}

std::unique_ptr<UringBatchReader> UringBatchReader::create(std::size_t sizeLimit)
{
    auto ring = std::make_unique<io_uring>();
    // One thread submits and reaps, so the kernel may run completions only when it is asked
    // for them instead of interrupting the thread; older kernels take the plain ring.
    int error = io_uring_queue_init(kQueueDepth, ring.get(),
                                    IORING_SETUP_SUBMIT_ALL | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN);
    if (error == -EINVAL)
        error = io_uring_queue_init(kQueueDepth, ring.get(), 0);
    if (error < 0)
        return nullptr;
    // Direct descriptors need a table of them (kernel 5.15 and later).
    if (!supportsAll(*ring) || io_uring_register_files_sparse(ring.get(), kMaxFiles) < 0) {
        io_uring_queue_exit(ring.get());
        return nullptr;
    }
    return std::unique_ptr<UringBatchReader>(new UringBatchReader(std::move(ring), sizeLimit));
}

UringBatchReader::UringBatchReader(std::unique_ptr<io_uring> ring, std::size_t sizeLimit)
    : m_ring(std::move(ring))
    , m_sizeLimit(sizeLimit)
    , m_facts(kMaxFiles)
    , m_offsets(kMaxFiles)
    , m_opened(kMaxFiles)
    , m_got(kMaxFiles)
{
}

UringBatchReader::~UringBatchReader()
{
    io_uring_queue_exit(m_ring.get());
}

template <class OnDone>
bool UringBatchReader::complete(unsigned expected, OnDone&& onDone)
{
    while (expected > 0) {
        // Submits whatever is still queued too: a kernel without IORING_SETUP_SUBMIT_ALL stops
        // submitting at a request that fails at once (an empty name, say).
        const int result = io_uring_submit_and_wait(m_ring.get(), expected);
        if (result == -EINTR || result == -EAGAIN || result == -EBUSY)
            continue;
        if (result < 0)
            return false;
        io_uring_cqe* cqe;
        unsigned head;
        unsigned seen = 0;
        io_uring_for_each_cqe(m_ring.get(), head, cqe)
        {
            onDone(cqe->user_data, cqe->res);
            ++seen;
        }
        io_uring_cq_advance(m_ring.get(), seen);
        expected -= std::min(seen, expected);
    }
    return true;
}

bool UringBatchReader::read(const std::vector<std::string>& entries, FileBatch& batch)
{
    // Batches larger than the ring holds are read in parts.
    const std::size_t count = batch.count;
    for (std::size_t part = 0; part < count; part += kMaxFiles) {
        const std::size_t n = std::min<std::size_t>(kMaxFiles, count - part);
        std::fill_n(m_opened.begin(), n, -1);
        std::fill_n(m_got.begin(), n, -1);
        // First what each file is: only regular files are opened, since opening and reading a
        // pipe would take another program's data. A missing name needs nothing more.
        for (std::size_t i = 0; i < n; ++i) {
            io_uring_sqe* sqe = io_uring_get_sqe(m_ring.get());
            io_uring_prep_statx(sqe, AT_FDCWD, entries[batch.first + part + i].c_str(), 0, STATX_TYPE | STATX_SIZE,
                                &m_facts[i]);
            io_uring_sqe_set_data64(sqe, tag(i, Facts));
        }
        const bool asked = complete(static_cast<unsigned>(n), [&](std::uint64_t data, int result) {
            const std::size_t i = data >> 2;
            if (result == -ENOENT || result == -ENOTDIR)
                batch.files[part + i].status = ReadStatus::Missing;
            else if (result < 0)
                m_facts[i].stx_mode = 0;  // left to the caller, who will tell why
        });
        if (!asked)
            return false;

        std::size_t used = 0;
        unsigned chains = 0;
        for (std::size_t i = 0; i < n; ++i) {
            PrefetchedFile& file = batch.files[part + i];
            const struct statx& facts = m_facts[i];
            if (file.status == ReadStatus::Missing)
                continue;
            if (S_ISDIR(facts.stx_mode)) {
                file.status = ReadStatus::Missing;  // a folder among the files is skipped
                continue;
            }
            // One byte more than the size tells whether the file grew since.
            const std::size_t size = facts.stx_size;
            if (!S_ISREG(facts.stx_mode) || size == 0 || size > m_sizeLimit || size + 1 > batch.capacity - used)
                continue;
            m_offsets[i] = used;
            used += size + 1;
            // Hard links: the close runs whatever came before it, so no descriptor stays open.
            io_uring_sqe* sqe = io_uring_get_sqe(m_ring.get());
            io_uring_prep_openat_direct(sqe, AT_FDCWD, entries[batch.first + part + i].c_str(), O_RDONLY | O_NONBLOCK,
                                        0, static_cast<unsigned>(i));
            io_uring_sqe_set_data64(sqe, tag(i, Open));
            sqe->flags |= IOSQE_IO_HARDLINK;
            sqe = io_uring_get_sqe(m_ring.get());
            io_uring_prep_read(sqe, static_cast<int>(i), batch.bytes() + m_offsets[i], static_cast<unsigned>(size + 1), 0);
            io_uring_sqe_set_data64(sqe, tag(i, Read));
            sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            sqe = io_uring_get_sqe(m_ring.get());
            io_uring_prep_close_direct(sqe, static_cast<unsigned>(i));
            io_uring_sqe_set_data64(sqe, tag(i, Close));
            chains += 3;
        }
        if (chains == 0)
            continue;
        const bool read = complete(chains, [&](std::uint64_t data, int result) {
            const std::size_t i = data >> 2;
            if ((data & 3) == Open)
                m_opened[i] = result;
            else if ((data & 3) == Read)
                m_got[i] = result;
        });
        if (!read)
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            PrefetchedFile& file = batch.files[part + i];
            // Read whole only when opened and its size came back exactly (a short read may be
            // a file system handing it out in pieces): all else is the caller's to read again.
            if (file.status == ReadStatus::Deferred && m_opened[i] >= 0 && m_got[i] >= 0
                && static_cast<std::uint64_t>(m_got[i]) == m_facts[i].stx_size && S_ISREG(m_facts[i].stx_mode)
                && m_facts[i].stx_size > 0)
                takeContent(file, batch.bytes() + m_offsets[i], static_cast<std::size_t>(m_got[i]));
        }
    }
    return true;
}

}

#else

// Built without liburing: files are read one by one. No reader is ever made; its members'
// types need only be whole for its destructor.
struct io_uring {};
#ifdef _WIN32
struct statx {};
#endif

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
