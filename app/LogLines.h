#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The log's text as the run wrote it: bytes in the code page, whole lines, with an index of
// where each line begins. Each appended group is copied once into large blocks that are never
// moved or grown, so a report of a million lines costs little more memory than its text.
class TLogLines {
public:
    // Appends whole lines, each ended by '\n' (a missing last '\n' is supplied); returns how
    // many lines there were.
    qsizetype append(std::string_view lines);
    void clear();

    qsizetype count() const { return m_count; }
    // The length of the longest line, in bytes.
    qsizetype widest() const { return m_widest; }
    // A line without its '\n'.
    std::string_view line(qsizetype index) const;
    // The lines joined by '\n'.
    std::string joined() const;

private:
    struct Block {
        char* data = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    struct BlockDeleter {
        void operator()(char* data) const;
    };
    // One appended group: whole lines, each followed by '\n'.
    struct Chunk {
        const char* text = nullptr;
        std::size_t size = 0;
        std::vector<quint32> starts;   // where each line begins in text
        qsizetype firstLine = 0;
    };
    char* reserve(std::size_t size);

    std::vector<std::unique_ptr<char, BlockDeleter>> m_blockData;
    Block m_block;                     // the block being filled
    std::vector<Chunk> m_chunks;
    qsizetype m_count = 0;
    qsizetype m_widest = 0;
};
