#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace orvane {

// Report lines copied once, as they are written, into large blocks that never move, with an
// index of where each line begins. Whoever takes the lines keeps the blocks alive by the
// chunks: the window's log stores what a run's worker built, without copying the text again.
class ReportBatch {
public:
    // Whole lines, each followed by '\n', in one block. Not changed once taken.
    struct Chunk {
        std::shared_ptr<const char> block;  // holds text
        const char* text = nullptr;
        std::size_t size = 0;
        std::vector<std::uint32_t> starts;  // where each line begins in text
        std::size_t widest = 0;             // the longest line's length in bytes, without '\n'
    };
    using Chunks = std::vector<std::shared_ptr<const Chunk>>;

    // Appends whole lines, each ended by '\n' (a missing last '\n' is supplied); returns how
    // many lines there were.
    std::size_t append(std::string_view lines);
    // The chunks appended since the last take, in order; later lines go to new chunks.
    Chunks take();
    bool empty() const { return m_chunks.empty(); }

private:
    char* reserve(std::size_t size);

    std::shared_ptr<char> m_block;  // the block being filled
    std::size_t m_blockSize = 0;
    std::size_t m_used = 0;
    std::vector<std::shared_ptr<Chunk>> m_chunks;
};

}
