#pragma once

#include "ReportClock.h"
#include "ReportSink.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Formats the lines of a find or replace report and hands them to a sink in groups: at the
// end of each file, and within a file at least every 1,000 lines or 50 ms, so that a reader
// sees progress without a round trip per line.
class ReportWriter {
public:
    enum class Kind { Find, Replace };

    ReportWriter(ReportSink& sink, Kind kind, ReportClock clock, std::string timeSeparator);

    void header(std::size_t entryCount, std::string_view findText, std::string_view replaceText = {});
    void fileLine(std::string_view entry);
    void hit(std::uint64_t line, std::uint64_t position);
    void notFound();
    void readOnly();
    void binaryFile();
    void cannotRead(std::string_view reason);
    void cannotWrite(std::string_view reason);
    void cannotBackup(std::string_view reason);
    void cannotSearch(std::string_view reason);
    // A stop cut the run short: said once, after the last file's lines and before the totals.
    void runStopped();
    // The replace changed files that Undo Last Replace cannot give back: said once, before the totals.
    void cannotUndo(std::string_view reason);
    void totals(std::int64_t text, std::int64_t files);

    // Hands what has been written so far to the sink (unless held).
    void flush();

    // While held, lines gather and none reach the sink, so that lines already written can
    // still be taken back: a file whose save failed keeps only its failure note. Positions are
    // mark()s, taken as the lines were written.
    void hold() { m_held = true; }
    void release();
    // Hands the lines before `at` over and goes on holding the rest, which then starts at 0.
    void releaseUpTo(std::size_t at);
    // Drops the held lines from `from` on: a file that is read again.
    void discardHeld(std::size_t from);
    std::size_t mark() const { return m_group.size(); }
    std::size_t groupLines() const { return m_groupLines; }
    std::chrono::steady_clock::duration sinceFlush() const { return std::chrono::steady_clock::now() - m_lastFlush; }

    enum class Note { CannotRead, CannotWrite, CannotBackup, CannotSearch, Binary };
    // Puts the note in place of the held lines [from, to); returns how far the lines after
    // them moved.
    std::ptrdiff_t replaceHeld(std::size_t from, std::size_t to, Note note, std::string_view reason);

private:
    void endLine();
    void note(std::string_view what, std::string_view reason);
    static std::string noteText(std::string_view what, std::string_view reason);
    std::string stamp() const;

    ReportSink& m_sink;
    Kind m_kind;
    ReportClock m_clock;
    std::string m_timeSeparator;
    std::string m_group;
    unsigned m_groupLines = 0;
    bool m_held = false;
    std::chrono::steady_clock::time_point m_lastFlush;
};

}
