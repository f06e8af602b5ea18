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
    void totals(std::int64_t text, std::int64_t files);

    // Hands what has been written so far to the sink (unless held).
    void flush();

    // While held, lines gather and none reach the sink, so that a note can still be put after
    // lines written earlier: at mark(), taken when they were written, plus what was put in
    // before it. release() ends the hold and hands everything over.
    void hold() { m_held = true; }
    void release();
    std::size_t mark() const { return m_group.size(); }
    std::size_t groupLines() const { return m_groupLines; }
    std::chrono::steady_clock::duration sinceFlush() const { return std::chrono::steady_clock::now() - m_lastFlush; }
    // Returns the length put in.
    std::size_t insertCannotWrite(std::size_t at, std::string_view reason);
    std::size_t insertCannotBackup(std::size_t at, std::string_view reason);

private:
    void endLine();
    void note(std::string_view what, std::string_view reason);
    static std::string noteText(std::string_view what, std::string_view reason);
    std::size_t insertLine(std::size_t at, const std::string& line);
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
