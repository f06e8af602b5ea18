#include "FilePrefetcher.h"

#include "BatchReader.h"

#include <algorithm>
#include <cstdlib>

namespace orvane {

bool FilePrefetcher::uringWanted()
{
    return std::getenv("ORVANE_NO_URING") == nullptr;
}

FilePrefetcher::FilePrefetcher(const std::vector<std::string>& entries)
    : FilePrefetcher(entries, Options())
{
}

FilePrefetcher::FilePrefetcher(const std::vector<std::string>& entries, Options options)
    : m_entries(entries)
    , m_options(options)
{
    m_options.batchFiles = std::max<std::size_t>(m_options.batchFiles, 1);
    m_batchCount = (entries.size() + m_options.batchFiles - 1) / m_options.batchFiles;
    unsigned readers = m_options.readers;
    if (readers == 0)
        readers = std::clamp(std::thread::hardware_concurrency(), 2u, 5u) - 1;
    // The caller reads a batch itself rather than wait, so a run of one batch needs no reader:
    // its thread and ring would only add to the start.
    readers = static_cast<unsigned>(std::min<std::size_t>(readers, m_batchCount > 0 ? m_batchCount - 1 : 0));
    // Two batches per reader: one being read while the caller works through the other.
    for (unsigned i = 0; i < std::max(2 * readers, 1u); ++i)
        m_batches.emplace_back(m_options.batchFiles, m_options.batchBytes);
    for (unsigned i = 0; i < readers; ++i)
        m_threads.emplace_back([this] { readAhead(); });
}

FilePrefetcher::~FilePrefetcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_slotFreed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool FilePrefetcher::claimable() const
{
    // A batch's slot is free once the caller has moved past the batch that used it last.
    return m_claimed < m_batchCount && m_claimed < m_released + m_batches.size();
}

void FilePrefetcher::readAhead()
{
    // Made here: a ring belongs to the thread that submits to it.
    BatchReader reader(m_options.sizeLimit, m_options.useUring);
    for (;;) {
        std::size_t index;
        {
            std::unique_lock lock(m_mutex);
            ++m_readersWaiting;
            m_slotFreed.wait(lock, [&] { return m_stopping || m_claimed >= m_batchCount || claimable(); });
            --m_readersWaiting;
            if (m_stopping || m_claimed >= m_batchCount)
                return;
            index = m_claimed++;
        }
        fill(reader, index);
    }
}

void FilePrefetcher::fill(BatchReader& reader, std::size_t index)
{
    FileBatch& batch = m_batches[index % m_batches.size()];
    batch.first = index * m_options.batchFiles;
    batch.count = std::min(m_options.batchFiles, m_entries.size() - batch.first);
    reader.read(m_entries, batch);
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        batch.ready = true;
        wake = m_callerWaits;
    }
    if (wake)
        m_batchFilled.notify_one();
}

const PrefetchedFile& FilePrefetcher::next()
{
    const std::size_t index = m_taken / m_options.batchFiles;
    FileBatch& batch = m_batches[index % m_batches.size()];
    // Within a batch the caller needs no lock: the batch is its own until it gives it back.
    if (m_taken % m_options.batchFiles == 0) {
        std::unique_lock lock(m_mutex);
        if (index > 0) {
            m_batches[(index - 1) % m_batches.size()].ready = false;
            m_released = index;
            if (m_readersWaiting)
                m_slotFreed.notify_all();
        }
        while (!batch.ready) {
            if (claimable()) {
                // Rather than wait, the caller reads a batch of its own: where the scan is
                // quick, reading is the run's work, and so it is shared among all cores.
                const std::size_t own = m_claimed++;
                lock.unlock();
                if (!m_ownReader)
                    m_ownReader = std::make_unique<BatchReader>(m_options.sizeLimit, m_options.useUring);
                fill(*m_ownReader, own);
                lock.lock();
                continue;
            }
            // Only a reader can make it ready now: the caller alone frees slots.
            m_callerWaits = true;
            m_batchFilled.wait(lock, [&] { return batch.ready; });
            m_callerWaits = false;
        }
    }
    return batch.files[m_taken++ % m_options.batchFiles];
}

}
