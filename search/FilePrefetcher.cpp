#include "FilePrefetcher.h"

namespace orvane {

FilePrefetcher::FilePrefetcher(const std::vector<std::string>& entries, std::size_t slots, std::size_t sizeLimit)
    : m_entries(entries)
    , m_sizeLimit(sizeLimit)
    , m_slots(slots)
    , m_thread([this] { readAhead(); })
{
}

FilePrefetcher::~FilePrefetcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_slotFreed.notify_all();
    m_thread.join();
}

void FilePrefetcher::readAhead()
{
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        Slot& slot = m_slots[index % m_slots.size()];
        {
            // The slot is free once the caller has moved past the entry that used it last.
            std::unique_lock lock(m_mutex);
            m_readerWaits = true;
            m_slotFreed.wait(lock, [&] { return m_stopping || index < m_released + m_slots.size(); });
            m_readerWaits = false;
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
        // The caller is done with the previous entry: its slot may be refilled. The reader is
        // woken once half the slots are free, not for every one.
        m_slots[(m_taken - 1) % m_slots.size()].ready = false;
        m_released = m_taken;
        if (m_readerWaits && m_released % (m_slots.size() / 2) == 0)
            m_slotFreed.notify_one();
    }
    Slot& slot = m_slots[m_taken % m_slots.size()];
    if (!slot.ready) {
        m_callerWaits = true;
        if (m_readerWaits)
            m_slotFreed.notify_one();
        m_slotFilled.wait(lock, [&] { return slot.ready; });
        m_callerWaits = false;
    }
    ++m_taken;
    status = slot.status;
    return slot.reader;
}

}
