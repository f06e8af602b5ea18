/*
 * Adds context to a report while it streams through. write splits the incoming text into whole
 * lines. take copies each one on, follows the file named by each file line, and gathers the
 * positions of consecutive hits on one line of that file. When a report line arrives that is not
 * another hit on that same line, addContext reads the file forward to it and writes the lines
 * around it. finish does the same for the hits of the last line once the report has ended.
 */
#include "HitContext.h"

#include "ReportLocator.h"

#include <algorithm>

namespace orvane {

namespace {

constexpr std::string_view kFileLine = "Seaching : ";

}

// Picks what the hit line shows: the searched text for a find, the replaced text for a replace,
// and for a dry run the line as it is with the replace beside it.
HitContext::HitContext(ReportSink& out, const RunRequest& run, bool replacing, unsigned around)
    : m_out(out)
    , m_run(run)
    , m_holds(!replacing ? HitExcerpt::Holds::Searched
                         : run.dryRun ? HitExcerpt::Holds::Unreplaced : HitExcerpt::Holds::Replaced)
    , m_around(around)
{
}

// A report line may arrive split across calls. The unended piece waits in m_partial and is joined
// to the first line of the next write, and each call passes its output on in a single write.
void HitContext::write(std::string_view lines)
{
    std::string out;
    out.reserve(lines.size());
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        if (end == std::string_view::npos) {
            m_partial.append(lines);
            break;
        }
        if (m_partial.empty()) {
            take(lines.substr(0, end), out);
        } else {
            m_partial.append(lines.substr(0, end));
            const std::string line = std::move(m_partial);
            m_partial.clear();
            take(line, out);
        }
        lines.remove_prefix(end + 1);
    }
    if (!out.empty())
        m_out.write(out);
}

void HitContext::finish()
{
    std::string out;
    addContext(out);
    if (!out.empty())
        m_out.write(out);
}

void HitContext::take(std::string_view line, std::string& out)
{
    const auto hit = ReportLocator::parseHit(line);
    // A hit on another line number, or any line that is not a hit, closes the waiting hits. Their
    // context thus comes after the last hit of that line and before the next report line.
    if (!(hit && hit->line == m_hitLine))
        addContext(out);
    if (hit) {
        m_hitLine = hit->line;
        m_positions.push_back(hit->position);
    } else if (line.substr(0, kFileLine.size()) == kFileLine) {
        // The report names the files in list order, control characters shown as '?'.
        const std::string_view shown = line.substr(kFileLine.size());
        // The search starts after the last entry matched, so a name listed twice maps to its
        // entries in order. A name that is not found keeps the shown text as its path and leaves
        // m_nextEntry where it was.
        std::size_t at = m_nextEntry;
        while (at < m_run.entries.size() && ReportLocator::shown(m_run.entries[at]) != shown)
            ++at;
        m_path = at < m_run.entries.size() ? m_run.entries[at] : std::string(shown);
        m_nextEntry = at < m_run.entries.size() ? at + 1 : m_nextEntry;
        // A new file is opened only at its first hit, and the lines kept from the previous file
        // are dropped.
        m_opened = false;
        m_recent.clear();
    }
    out.append(line);
    out += '\n';
}

bool HitContext::reach(std::uint64_t number)
{
    while (m_recent.empty() || m_recent.back().number < number) {
        FileLines::Line line;
        if (!m_file.next(line))
            return false;
        m_recent.push_back(line);
        if (m_recent.size() > 2 * std::size_t(m_around) + 1)
            m_recent.pop_front();
    }
    return true;
}

void HitContext::addContext(std::string& out)
{
    if (m_positions.empty())
        return;
    const std::uint64_t number = m_hitLine;
    // The hits are taken out and reset first, so every early return still leaves the next line's
    // hits a clean start.
    const std::vector<std::uint64_t> positions = std::move(m_positions);
    m_positions.clear();
    m_hitLine = 0;
    // A file is opened at most once. A failed open is remembered, so every later hit in that file
    // gets the same note.
    if (!m_opened) {
        m_status = m_file.open(m_path);
        m_opened = true;
    }
    if (m_status != ReadStatus::Read) {
        out += "        |  (the file cannot be read now)\n";
        return;
    }
    reach(number + m_around);
    if (!m_file.error().empty()) {
        out += "        |  (the file cannot be read now: " + ReportLocator::shown(m_file.error()) + ")\n";
        return;
    }
    bool found = false;
    for (const FileLines::Line& line : m_recent) {
        // The kept lines may reach further back than around, so only lines within around of the
        // hit line are shown.
        if (line.number + m_around < number || line.number > number + m_around)
            continue;
        if (line.number != number) {
            addLine(out, ' ', line.number, HitExcerpt::plain(m_file, line, m_run.codePage));
            continue;
        }
        found = true;
        const HitExcerpt hit = HitExcerpt::of(m_run, m_holds, m_file, line, positions, 0);
        // A replacement holding a line break moves the lines after it, so line numbers no longer
        // match the file.
        if (hit.status == HitExcerpt::Status::Unplaceable) {
            out += "        |  (the replacement holds a line break: the lines have moved)\n";
        } else if (m_holds == HitExcerpt::Holds::Unreplaced && hit.other) {
            addLine(out, '-', line.number, hit.now);
            addLine(out, '+', line.number, *hit.other);
        } else {
            addLine(out, '>', line.number, hit.now);
        }
    }
    if (!found)
        out += "        |  (line " + std::to_string(number) + " is not in the file now)\n";
}

void HitContext::addLine(std::string& out, char mark, std::uint64_t number, const ExcerptText& text) const
{
    out += "        |";
    out += mark;
    out += ' ';
    out += std::to_string(number);
    out += ": ";
    if (text.cutBefore)
        out += "...";
    out += ReportLocator::shown(text.bytes);
    if (text.cutAfter)
        out += "...";
    out += '\n';
}

}
