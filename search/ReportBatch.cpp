#include "ReportBatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace orvane {

namespace {

// Line starts are 32-bit offsets into their chunk.
constexpr std::size_t kMaxChunk = std::numeric_limits<std::uint32_t>::max();

}

char* ReportBatch::reserve(std::size_t size)
{
    if (m_blockSize - m_used >= size) {
        char* at = m_block.get() + m_used;
        m_used += size;
        return at;
    }
    // Blocks grow from 64 KiB to 8 MiB, so a short report stays small and a long one takes
    // huge pages where the system offers them: far fewer page faults than a byte array growing.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    const std::size_t grown = m_blockSize ? std::min<std::size_t>(m_blockSize * 2, 4 * kHuge) : 64 * 1024;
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
    m_block.reset(memory, [](char* data) { std::free(data); });
    m_blockSize = blockSize;
    m_used = size;
    return memory;
}

std::size_t ReportBatch::append(std::string_view lines)
{
    if (lines.empty())
        return 0;
    const bool closed = lines.back() == '\n';
    const std::size_t size = lines.size() + (closed ? 0 : 1);
    if (size > kMaxChunk)
        throw std::length_error("report lines too long");
    char* text = reserve(size);
    std::memcpy(text, lines.data(), lines.size());
    if (!closed)
        text[lines.size()] = '\n';

    // Lines that follow the last chunk in its block join it: one chunk per block and take.
    Chunk* chunk = m_chunks.empty() ? nullptr : m_chunks.back().get();
    if (!chunk || chunk->block != m_block || chunk->text + chunk->size != text || chunk->size + size > kMaxChunk) {
        auto fresh = std::make_shared<Chunk>();
        fresh->block = m_block;
        fresh->text = text;
        m_chunks.push_back(std::move(fresh));
        chunk = m_chunks.back().get();
    }
    const std::size_t before = chunk->starts.size();
    const char* end = text + size;
    for (const char* p = text; p < end;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        chunk->starts.push_back(std::uint32_t(p - chunk->text));
        chunk->widest = std::max(chunk->widest, std::size_t(nl - p));
        p = nl + 1;
    }
    chunk->size += size;
    return chunk->starts.size() - before;
}

ReportBatch::Chunks ReportBatch::take()
{
    Chunks taken(m_chunks.begin(), m_chunks.end());
    m_chunks.clear();
    return taken;
}

}
