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

    // Hands what has been written so far to the sink.
    void flush();

private:
    void endLine();
    void note(std::string_view what, std::string_view reason);
    std::string stamp() const;

    ReportSink& m_sink;
    Kind m_kind;
    ReportClock m_clock;
    std::string m_timeSeparator;
    std::string m_group;
    unsigned m_groupLines = 0;
    std::chrono::steady_clock::time_point m_lastFlush;
};

}
