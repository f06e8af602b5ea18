/*
 * Keeps the log as shared chunks of text with each chunk's line start offsets. Every entry records
 * the number of its chunk's first line, so line() finds any line by binary search without copying
 * text.
 */
#include "LogLines.h"

#include <algorithm>

qsizetype TLogLines::append(std::string_view lines)
{
    m_own.append(lines);
    // take() hands the own batch's chunks to the chunk overload, so both ways of appending count
    // lines alike.
    return append(m_own.take());
}

qsizetype TLogLines::append(const orvane::ReportBatch::Chunks& chunks)
{
    const qsizetype before = m_count;
    for (const auto& chunk : chunks) {
        // Chunks without lines add no entry, so every entry holds at least one line.
        if (chunk->starts.empty())
            continue;
        m_entries.push_back({chunk, m_count});
        m_count += qsizetype(chunk->starts.size());
        m_widest = std::max(m_widest, qsizetype(chunk->widest));
    }
    return m_count - before;
}

void TLogLines::clear()
{
    m_own = {};
    m_entries.clear();
    m_count = 0;
    m_widest = 0;
}

std::string_view TLogLines::line(qsizetype index) const
{
    const auto entry = std::upper_bound(m_entries.begin(), m_entries.end(), index,
                                        [](qsizetype line, const Entry& e) { return line < e.firstLine; }) - 1;
    const auto& chunk = *entry->chunk;
    const std::size_t j = std::size_t(index - entry->firstLine);
    const std::uint32_t start = chunk.starts[j];
    const std::size_t next = j + 1 < chunk.starts.size() ? chunk.starts[j + 1] : chunk.size;
    // The -1 drops the '\n' that ends every line; the last line's end is the chunk's size.
    return std::string_view(chunk.text + start, next - start - 1);
}

std::string TLogLines::joined() const
{
    std::string all;
    for (const Entry& entry : m_entries)
        all.append(entry.chunk->text, entry.chunk->size);
    // Only the final '\n' goes, so the lines are joined rather than ended.
    if (!all.empty())
        all.pop_back();
    return all;
}
