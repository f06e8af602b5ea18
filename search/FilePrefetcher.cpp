#include "FilePrefetcher.h"

#include <algorithm>

namespace orvane {

FilePrefetcher::FilePrefetcher(const std::vector<std::string>& entries, std::size_t slots, std::size_t sizeLimit,
                               unsigned readers)
    : m_entries(entries)
    , m_sizeLimit(sizeLimit)
    , m_slots(std::max<std::size_t>(slots, 1))
{
    if (readers == 0)
        readers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    readers = static_cast<unsigned>(std::min<std::size_t>(readers, std::max<std::size_t>(entries.size(), 1)));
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
    for (std::size_t index = first; index < m_entries.size(); index += step) {
        Slot& slot = m_slots[index % m_slots.size()];
        {
            // The slot is free once the caller has moved past the entry that used it last.
            std::unique_lock lock(m_mutex);
            ++m_readersWaiting;
            m_slotFreed.wait(lock, [&] { return m_stopping || index < m_released + m_slots.size(); });
            --m_readersWaiting;
            if (m_stopping)
                return;
        }
        const FileReader::Status status = slot.reader.read(m_entries[index], m_sizeLimit);
        bool wake;
        {
            std::lock_guard lock(m_mutex);
            slot.status = status;
            slot.ready = true;
            wake = m_callerWaits;
        }
        if (wake)
            m_slotFilled.notify_one();
    }
}

FileReader& FilePrefetcher::next(FileReader::Status& status)
{
    std::unique_lock lock(m_mutex);
    if (m_taken > 0) {
        // The caller is done with the previous entry: its slot may be refilled. Readers are
        // woken once half the slots are free, not for every one.
        m_slots[(m_taken - 1) % m_slots.size()].ready = false;
        m_released = m_taken;
        if (m_readersWaiting && m_released % std::max<std::size_t>(1, m_slots.size() / 2) == 0)
            m_slotFreed.notify_all();
    }
    Slot& slot = m_slots[m_taken % m_slots.size()];
    if (!slot.ready) {
        m_callerWaits = true;
        if (m_readersWaiting)
            m_slotFreed.notify_all();
        m_slotFilled.wait(lock, [&] { return slot.ready; });
        m_callerWaits = false;
    }
    ++m_taken;
    status = slot.status;
    return slot.reader;
}

}
