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
    readers = static_cast<unsigned>(std::min<std::size_t>(readers, std::max<std::size_t>(m_batchCount, 1)));
    // Two batches per reader: one being read while the caller works through the other.
    for (unsigned i = 0; i < 2 * readers; ++i)
        m_batches.emplace_back(m_options.batchFiles, m_options.batchBytes);
    for (unsigned first = 0; first < readers; ++first)
        m_threads.emplace_back([this, first, readers] { readAhead(first, readers); });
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

void FilePrefetcher::readAhead(std::size_t first, std::size_t step)
{
    // Made here: a ring belongs to the thread that submits to it.
    BatchReader reader(m_options.sizeLimit, m_options.useUring);
    for (std::size_t index = first; index < m_batchCount; index += step) {
        FileBatch& batch = m_batches[index % m_batches.size()];
        {
            // The slot is free once the caller has moved past the batch that used it last.
            std::unique_lock lock(m_mutex);
            ++m_readersWaiting;
            m_slotFreed.wait(lock, [&] { return m_stopping || index < m_released + m_batches.size(); });
            --m_readersWaiting;
            if (m_stopping)
                return;
        }
        batch.first = index * m_options.batchFiles;
        batch.count = std::min(m_options.batchFiles, m_entries.size() - batch.first);
        const std::size_t next = (index + step) * m_options.batchFiles;
        reader.read(m_entries, batch, next, next < m_entries.size() ? std::min(m_options.batchFiles, m_entries.size() - next) : 0);
        bool wake;
        {
            std::lock_guard lock(m_mutex);
            batch.ready = true;
            wake = m_callerWaits;
        }
        if (wake)
            m_batchFilled.notify_one();
    }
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
        if (!batch.ready) {
            m_callerWaits = true;
            m_batchFilled.wait(lock, [&] { return batch.ready; });
            m_callerWaits = false;
        }
    }
    return batch.files[m_taken++ % m_options.batchFiles];
}

}
