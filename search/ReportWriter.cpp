/*
 * Builds report text in one pending group string and hands that group to the sink on flush. Each
 * output method appends its text and calls endLine, which counts the line and calls flush once
 * 1,000 lines have gathered or, checked on every 64th line, 50 ms have passed since the last
 * hand-over. While held, flush returns at once, so a caller can take positions with mark() and
 * later pass on a prefix, drop a tail or swap a span for a one-line note. Each of those keeps
 * m_groupLines in step by counting the '\n' it removes. totals closes the report and flushes.
 */
#include "ReportWriter.h"

#include <algorithm>
#include <charconv>

namespace orvane {

namespace {

constexpr unsigned kMaxGroupLines = 1000;
constexpr auto kMaxGroupDelay = std::chrono::milliseconds(50);

void appendNumber(std::string& out, std::uint64_t value)
{
    // 24 bytes hold any 64-bit value: at most 20 digits, or 19 and a sign, so to_chars cannot run
    // out of room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendNumber(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// A name or text as one line of the report: a line break or other control character in it
// (a file may be named so) would forge lines or drive a terminal, so it shows as '?'.
void appendShown(std::string& out, std::string_view text)
{
    const std::size_t from = out.size();
    out += text;
    // Only the bytes just appended are checked, from `from` on; tab is the one control character
    // kept.
    for (std::size_t i = from; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            out[i] = '?';
    }
}

}

// m_lastFlush starts at construction, so the first 50 ms check measures from here.
ReportWriter::ReportWriter(ReportSink& sink, Kind kind, ReportClock clock, std::string timeSeparator)
    : m_sink(sink)
    , m_kind(kind)
    , m_clock(std::move(clock))
    , m_timeSeparator(std::move(timeSeparator))
    , m_lastFlush(std::chrono::steady_clock::now())
{
}

std::string ReportWriter::stamp() const
{
    return formatReportStamp(m_clock(), m_timeSeparator);
}

void ReportWriter::endLine()
{
    m_group += '\n';
    // Looking at the clock costs more than a line: do it every few lines only.
    if (++m_groupLines >= kMaxGroupLines
        || (m_groupLines % 64 == 0 && std::chrono::steady_clock::now() - m_lastFlush >= kMaxGroupDelay))
        flush();
}

void ReportWriter::release()
{
    m_held = false;
    flush();
}

// Writes even while held. `at` is a mark, so it ends on a line break. Example: a 300-byte group
// with at = 120 spanning 4 lines: the sink gets 120 bytes, 180 stay held, the count drops by 4,
// and every later mark moves 120 down.
void ReportWriter::releaseUpTo(std::size_t at)
{
    const std::string_view released(m_group.data(), at);
    if (!released.empty())
        m_sink.write(released);
    m_groupLines -= static_cast<unsigned>(std::count(released.begin(), released.end(), '\n'));
    m_group.erase(0, at);
    m_lastFlush = std::chrono::steady_clock::now();
}

void ReportWriter::discardHeld(std::size_t from)
{
    // Counted before the erase, which would otherwise leave nothing to count.
    m_groupLines -= static_cast<unsigned>(std::count(m_group.begin() + static_cast<std::ptrdiff_t>(from), m_group.end(), '\n'));
    m_group.erase(from);
}

// Example: held lines [10, 70) swapped for a 30-byte note return -30, so marks taken after 70 must
// move 30 earlier.
std::ptrdiff_t ReportWriter::replaceHeld(std::size_t from, std::size_t to, Note note, std::string_view reason)
{
    std::string line;
    switch (note) {
    case Note::CannotRead:
        line = noteText("Cannot Read File: ", reason);
        break;
    case Note::CannotWrite:
        line = noteText("Cannot Write File: ", reason);
        break;
    case Note::CannotBackup:
        line = noteText("Cannot Make Backup: ", reason);
        break;
    case Note::CannotSearch:
        line = noteText("Cannot Search File: ", reason);
        break;
    case Note::Binary:
        // The same text as binaryFile(), with its line break, because no endLine follows here.
        line = "       -=  Binary File! =-\n";
        break;
    }
    m_groupLines -= static_cast<unsigned>(std::count(m_group.begin() + static_cast<std::ptrdiff_t>(from),
                                                     m_group.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
    m_group.replace(from, to - from, line);
    // The note is one line ending in '\n', whatever it replaced.
    ++m_groupLines;
    return static_cast<std::ptrdiff_t>(line.size()) - static_cast<std::ptrdiff_t>(to - from);
}

void ReportWriter::flush()
{
    if (m_held)
        return;
    if (!m_group.empty())
        m_sink.write(m_group);
    m_group.clear();
    m_groupLines = 0;
    // Reset even when nothing was written, so the 50 ms interval restarts.
    m_lastFlush = std::chrono::steady_clock::now();
}

void ReportWriter::header(std::size_t entryCount, std::string_view findText, std::string_view replaceText)
{
    m_group += m_kind == Kind::Find ? "Report Log Begin: " : "Report Log : ";
    m_group += stamp();
    endLine();
    // The second endLine leaves an empty line under the heading.
    endLine();
    m_group += "File(s) : ";
    appendNumber(m_group, static_cast<std::uint64_t>(entryCount));
    endLine();
    if (m_kind == Kind::Find) {
        m_group += "Status  : (Find Text) ";
        appendShown(m_group, findText);
    } else {
        m_group += "Status  : (Replace) ";
        appendShown(m_group, findText);
        m_group += " -> ";
        appendShown(m_group, replaceText);
    }
    endLine();
    endLine();
}

void ReportWriter::fileLine(std::string_view entry)
{
    // Leading endLine puts an empty line before each file's entry.
    endLine();
    m_group += "Seaching : ";
    appendShown(m_group, entry);
    endLine();
}

void ReportWriter::hit(std::uint64_t line, std::uint64_t position)
{
    m_group += m_kind == Kind::Find ? "    ****** Found in line " : "    ****** Replaced in line ";
    appendNumber(m_group, line);
    m_group += " @ Position ";
    appendNumber(m_group, position);
    endLine();
}

void ReportWriter::notFound()
{
    m_group += "           Not found";
    endLine();
}

void ReportWriter::readOnly()
{
    m_group += "       -=  Read-Only File! =-";
    endLine();
}

void ReportWriter::binaryFile()
{
    m_group += "       -=  Binary File! =-";
    endLine();
}

// Ends in '\n' so replaceHeld can insert it whole; note() strips it and calls endLine instead, so
// the line is counted and may trigger a flush.
std::string ReportWriter::noteText(std::string_view what, std::string_view reason)
{
    std::string text = "       -=  ";
    text += what;
    text += reason;
    text += " =-\n";
    return text;
}

void ReportWriter::note(std::string_view what, std::string_view reason)
{
    std::string text = noteText(what, reason);
    text.pop_back();
    m_group += text;
    endLine();
}

void ReportWriter::cannotRead(std::string_view reason)
{
    note("Cannot Read File: ", reason);
}

void ReportWriter::cannotWrite(std::string_view reason)
{
    note("Cannot Write File: ", reason);
}

void ReportWriter::cannotBackup(std::string_view reason)
{
    note("Cannot Make Backup: ", reason);
}

void ReportWriter::cannotSearch(std::string_view reason)
{
    note("Cannot Search File: ", reason);
}

void ReportWriter::runStopped()
{
    m_group += "       -=  Run stopped =-";
    endLine();
}

void ReportWriter::cannotUndo(std::string_view reason)
{
    note("This replace cannot be undone: ", reason);
}

void ReportWriter::totals(std::int64_t text, std::int64_t files)
{
    endLine();
    endLine();
    m_group += m_kind == Kind::Find ? "Total Text Found  : " : "Total Text Replaced  : ";
    appendNumber(m_group, text);
    endLine();
    m_group += m_kind == Kind::Find ? "Total Files Found : " : "Total Files Replaced : ";
    appendNumber(m_group, files);
    endLine();
    endLine();
    m_group += "Report Log End: ";
    m_group += stamp();
    endLine();
    // Hands over the closing lines unless the writer is still held.
    flush();
}

}
