#pragma once

#include "ReportBatch.h"

#include <QtGlobal>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The log's text as the run wrote it: bytes in the code page, whole lines, with an index of
// where each line begins. A run's lines come as the chunks its worker copied them into, kept as
// they are, so a report of a million lines is copied once and costs little more memory than
// its text.
class TLogLines {
public:
    // Appends whole lines, each ended by '\n' (a missing last '\n' is supplied); returns how
    // many lines there were.
    qsizetype append(std::string_view lines);
    // Appends the lines of chunks taken from a batch; returns how many lines there were.
    qsizetype append(const orvane::ReportBatch::Chunks& chunks);
    void clear();

    qsizetype count() const { return m_count; }
    // The length of the longest line, in bytes.
    qsizetype widest() const { return m_widest; }
    // A line without its '\n'.
    std::string_view line(qsizetype index) const;
    // The lines joined by '\n'.
    std::string joined() const;

private:
    struct Entry {
        std::shared_ptr<const orvane::ReportBatch::Chunk> chunk;
        qsizetype firstLine = 0;
    };

    orvane::ReportBatch m_own;   // lines appended here rather than by a run
    std::vector<Entry> m_entries;
    qsizetype m_count = 0;
    qsizetype m_widest = 0;
};
