#pragma once

#include "FileLines.h"
#include "HitExcerpt.h"
#include "ReportSink.h"
#include "RunRequest.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace orvane {

// Passes a report on unchanged, and after the hit lines of each line of a file adds that line
// and `around` lines on either side, read from the file as it is then; for a dry run, the line
// before and after the replace. Each added line begins with eight blanks and a bar, which no
// report line does:
//
//         |  11: a line around the hit
//         |> 12: the line with the hit (a replace: as the file now holds it)
//         |- 12: a dry run: the line as it is
//         |+ 12: a dry run: the line as the replace would leave it
//
// A line longer than HitExcerpt::kWidth bytes shows the piece around its first hit, "..."
// marking where it was cut; control characters show as '?'. Each file is read once, forward.
class HitContext : public ReportSink {
public:
    HitContext(ReportSink& out, const RunRequest& run, bool replacing, unsigned around);

    void write(std::string_view lines) override;
    // Adds what the last hits still wait for.
    void finish();

private:
    void take(std::string_view line, std::string& out);
    void addContext(std::string& out);
    void addLine(std::string& out, char mark, std::uint64_t number, const ExcerptText& text) const;
    bool reach(std::uint64_t number);

    ReportSink& m_out;
    RunRequest m_run;
    HitExcerpt::Holds m_holds;
    unsigned m_around;
    std::string m_partial;       // a line not yet ended
    std::size_t m_nextEntry = 0; // where the next file's entry is looked for
    std::string m_path;          // the file in hand
    bool m_opened = false;
    ReadStatus m_status = ReadStatus::Missing;
    FileLines m_file;
    std::deque<FileLines::Line> m_recent;  // the lines read last, at most 2 * around + 1
    // The hits of one line of the file, waiting for a line that is not theirs.
    std::uint64_t m_hitLine = 0;
    std::vector<std::uint64_t> m_positions;
};

}
