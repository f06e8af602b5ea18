#include "LogLines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef __linux__
#include <sys/mman.h>
#endif

void TLogLines::BlockDeleter::operator()(char* data) const
{
    std::free(data);
}

char* TLogLines::reserve(std::size_t size)
{
    if (m_block.size - m_block.used >= size) {
        char* at = m_block.data + m_block.used;
        m_block.used += size;
        return at;
    }
    // Blocks grow from 64 KiB to 8 MiB, so a short report stays small and a long one takes
    // huge pages where the system offers them: far fewer page faults than a byte array growing.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    const std::size_t grown = m_block.size ? std::min<std::size_t>(m_block.size * 2, 4 * kHuge) : 64 * 1024;
    std::size_t blockSize = std::max(grown, size);
    if (blockSize >= kHuge)
        blockSize = (blockSize + kHuge - 1) / kHuge * kHuge;
    char* memory = nullptr;
#ifdef __linux__
    if (blockSize >= kHuge) {
        memory = static_cast<char*>(std::aligned_alloc(kHuge, blockSize));
        if (memory)
            madvise(memory, blockSize, MADV_HUGEPAGE);
    }
#endif
    if (!memory)
        memory = static_cast<char*>(std::malloc(blockSize));
    if (!memory)
        throw std::bad_alloc();
    m_blockData.emplace_back(memory);
    m_block = {memory, blockSize, size};
    return memory;
}

qsizetype TLogLines::append(std::string_view lines)
{
    if (lines.empty())
        return 0;
    const bool closed = lines.back() == '\n';
    Chunk chunk;
    chunk.size = lines.size() + (closed ? 0 : 1);
    char* text = reserve(chunk.size);
    std::memcpy(text, lines.data(), lines.size());
    if (!closed)
        text[lines.size()] = '\n';
    chunk.text = text;
    chunk.firstLine = m_count;
    const char* end = text + chunk.size;
    for (const char* p = text; p < end;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        chunk.starts.push_back(quint32(p - text));
        m_widest = std::max(m_widest, qsizetype(nl - p));
        p = nl + 1;
    }
    const qsizetype added = qsizetype(chunk.starts.size());
    m_count += added;
    m_chunks.push_back(std::move(chunk));
    return added;
}

void TLogLines::clear()
{
    m_chunks.clear();
    m_blockData.clear();
    m_block = {};
    m_count = 0;
    m_widest = 0;
}

std::string_view TLogLines::line(qsizetype index) const
{
    const auto chunk = std::upper_bound(m_chunks.begin(), m_chunks.end(), index,
                                        [](qsizetype line, const Chunk& c) { return line < c.firstLine; }) - 1;
    const std::size_t j = std::size_t(index - chunk->firstLine);
    const quint32 start = chunk->starts[j];
    const quint32 next = j + 1 < chunk->starts.size() ? chunk->starts[j + 1] : quint32(chunk->size);
    return std::string_view(chunk->text + start, next - start - 1);
}

std::string TLogLines::joined() const
{
    std::string all;
    for (const Chunk& chunk : m_chunks)
        all.append(chunk.text, chunk.size);
    if (!all.empty())
        all.pop_back();
    return all;
}
