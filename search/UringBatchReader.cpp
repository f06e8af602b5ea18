#include "UringBatchReader.h"

#include "BatchReader.h"

#ifdef ORVANE_HAVE_URING

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace orvane {

namespace {

// Room for a whole batch's requests, and the look-ahead's: at most a read and a close a file.
constexpr unsigned kMaxFiles = 64;
constexpr unsigned kQueueDepth = 4 * kMaxFiles;
// Room for a few readers' batches and everything else the program holds open.
constexpr rlim_t kDescriptorsWanted = 8 * kMaxFiles;

// What an answer is for: the step, which Facts, which file.
enum Step : std::uint64_t { AskFacts, Open, Read, Close };

std::uint64_t tag(Step step, std::size_t facts, std::size_t file)
{
    return (static_cast<std::uint64_t>(file) << 3) | (facts << 2) | step;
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
    // A batch holds up to kMaxFiles descriptors open at once on each reader; under a low limit
    // on them that could leave none for the caller's own reads, where files one by one hold one.
    rlimit descriptors {};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur < kDescriptorsWanted)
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
    , m_opened(kMaxFiles)
    , m_got(kMaxFiles)
{
    for (Facts& facts : m_facts) {
        facts.of.resize(kMaxFiles);
        facts.result.resize(kMaxFiles);
    }
}

UringBatchReader::~UringBatchReader()
{
    // A look-ahead nobody needed (a stopped run) may still be writing into m_facts.
    if (completeUntil([this] { return m_facts[0].pending + m_facts[1].pending + m_chainsPending; }))
        io_uring_queue_exit(m_ring.get());
}

void UringBatchReader::ask(Facts& facts, const std::vector<std::string>& entries, std::size_t first, std::size_t count)
{
    const std::size_t which = &facts == &m_facts[0] ? 0 : 1;
    facts.first = first;
    facts.count = count;
    facts.pending = static_cast<unsigned>(count);
    for (std::size_t i = 0; i < count; ++i) {
        io_uring_sqe* sqe = io_uring_get_sqe(m_ring.get());
        io_uring_prep_statx(sqe, AT_FDCWD, entries[first + i].c_str(), 0, STATX_TYPE | STATX_SIZE, &facts.of[i]);
        io_uring_sqe_set_data64(sqe, tag(AskFacts, which, i));
    }
}

template <class Remaining>
bool UringBatchReader::completeUntil(Remaining&& remaining)
{
    while (const unsigned wanted = remaining()) {
        // Submits whatever is still queued too: a kernel without IORING_SETUP_SUBMIT_ALL stops
        // submitting at a request that fails at once (an empty name, say).
        const int result = io_uring_submit_and_wait(m_ring.get(), wanted);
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
            const std::size_t file = data >> 3;
            switch (static_cast<Step>(data & 3)) {
            case AskFacts: {
                Facts& facts = m_facts[(data >> 2) & 1];
                facts.result[file] = cqe->res;
                --facts.pending;
                break;
            }
            case Open:
                m_opened[file] = cqe->res;
                --m_chainsPending;
                break;
            case Read:
                m_got[file] = cqe->res;
                --m_chainsPending;
                break;
            case Close:
                --m_chainsPending;
                break;
            }
            ++seen;
        }
        io_uring_cq_advance(m_ring.get(), seen);
    }
    return true;
}

bool UringBatchReader::read(const std::vector<std::string>& entries, FileBatch& batch, std::size_t nextFirst,
                            std::size_t nextCount)
{
    // Batches larger than the ring holds are read in parts; each part asks ahead for the next.
    for (std::size_t part = 0; part < batch.count; part += kMaxFiles) {
        const std::size_t count = std::min<std::size_t>(kMaxFiles, batch.count - part);
        const bool last = part + kMaxFiles >= batch.count;
        const std::size_t aheadFirst = last ? nextFirst : batch.first + part + kMaxFiles;
        const std::size_t aheadCount = std::min<std::size_t>(kMaxFiles, last ? nextCount : batch.count - part - kMaxFiles);
        if (!readPart(entries, batch, part, count, aheadFirst, aheadCount))
            return false;
    }
    return true;
}

bool UringBatchReader::readPart(const std::vector<std::string>& entries, FileBatch& batch, std::size_t part,
                                std::size_t count, std::size_t aheadFirst, std::size_t aheadCount)
{
    const std::size_t first = batch.first + part;
    Facts* facts = nullptr;
    for (Facts& known : m_facts)
        if (known.count == count && known.first == first)
            facts = &known;
    if (!facts) {
        // Not asked ahead: asked now, in a free Facts (one still answering a look-ahead that
        // was not needed is left to finish).
        facts = m_facts[0].pending == 0 ? &m_facts[0] : &m_facts[1];
        if (facts->pending != 0 && !completeUntil([&] { return facts->pending; }))
            return false;
        ask(*facts, entries, first, count);
    }
    Facts& other = facts == &m_facts[0] ? m_facts[1] : m_facts[0];
    if (aheadCount > 0 && other.pending == 0 && !(other.first == aheadFirst && other.count == aheadCount))
        ask(other, entries, aheadFirst, aheadCount);
    // First what each file is: only regular files are opened, since opening and reading a
    // pipe would take another program's data. A missing name needs nothing more.
    if (!completeUntil([&] { return facts->pending; }))
        return false;

    std::fill_n(m_opened.begin(), count, -1);
    std::fill_n(m_got.begin(), count, -1);
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchedFile& file = batch.files[part + i];
        const struct statx& of = facts->of[i];
        const int result = facts->result[i];
        if (result == -ENOENT || result == -ENOTDIR || (result == 0 && S_ISDIR(of.stx_mode))) {
            file.status = ReadStatus::Missing;  // as is a folder among the files
            continue;
        }
        // Anything else that failed is left to the caller, who will tell why. One byte more
        // than the size tells whether the file grew since.
        const std::size_t size = of.stx_size;
        if (result != 0 || !S_ISREG(of.stx_mode) || size == 0 || size > m_sizeLimit || size + 1 > batch.capacity - used)
            continue;
        m_offsets[i] = used;
        used += size + 1;
        io_uring_sqe* sqe = io_uring_get_sqe(m_ring.get());
        io_uring_prep_openat(sqe, AT_FDCWD, entries[first + i].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
        io_uring_sqe_set_data64(sqe, tag(Open, 0, i));
        ++m_chainsPending;
    }
    if (!completeUntil([this] { return m_chainsPending; }))
        return false;
    // The name may have been given to a pipe or a device since its type was asked for (the
    // look-ahead makes that a long while): the open file itself must be a regular file of that
    // size before anything is read from it, or a pipe's data would be taken from its reader.
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = m_opened[i];
        if (fd < 0)
            continue;
        struct stat info {};
        const bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
            && static_cast<std::uint64_t>(info.st_size) == facts->of[i].stx_size;
        io_uring_sqe* sqe;
        if (same) {
            // Hard link: the close runs whatever the read did, so no descriptor stays open.
            sqe = io_uring_get_sqe(m_ring.get());
            io_uring_prep_read(sqe, fd, batch.bytes() + m_offsets[i], static_cast<unsigned>(info.st_size + 1), 0);
            io_uring_sqe_set_data64(sqe, tag(Read, 0, i));
            sqe->flags |= IOSQE_IO_HARDLINK;
            ++m_chainsPending;
        }
        sqe = io_uring_get_sqe(m_ring.get());
        io_uring_prep_close(sqe, fd);
        io_uring_sqe_set_data64(sqe, tag(Close, 0, i));
        ++m_chainsPending;
    }
    if (!completeUntil([this] { return m_chainsPending; }))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchedFile& file = batch.files[part + i];
        // Read whole only when opened and its size came back exactly (a short read may be a
        // file system handing it out in pieces): all else is the caller's to read again.
        if (file.status == ReadStatus::Deferred && m_opened[i] >= 0 && m_got[i] >= 0
            && static_cast<std::uint64_t>(m_got[i]) == facts->of[i].stx_size)
            takeContent(file, batch.bytes() + m_offsets[i], static_cast<std::size_t>(m_got[i]));
    }
    facts->count = 0;  // used up
    return true;
}

}

#else

// Built without liburing: files are read one by one, and this is never made. Its members'
// types need only be whole for its destructor.
struct io_uring {};
#ifdef __linux__
#include <sys/stat.h>
#else
struct statx {};
#endif

namespace orvane {

std::unique_ptr<UringBatchReader> UringBatchReader::create(std::size_t)
{
    return nullptr;
}

UringBatchReader::~UringBatchReader() = default;

bool UringBatchReader::read(const std::vector<std::string>&, FileBatch&, std::size_t, std::size_t)
{
    return false;
}

}

#endif
