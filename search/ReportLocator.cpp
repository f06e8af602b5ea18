/*
 * Reads a find or replace report back through a line callback, recognising file lines, notes and
 * hit lines by fixed prefixes. locate walks up from a line over hits and notes to its file line,
 * then for a hit widens over neighbouring hits of the same file line, capped at kMaxLineHits each
 * way; linePositions reuses that range. entryFor maps a shown name back to the run's entries.
 */
#include "ReportLocator.h"

#include <charconv>

namespace orvane {

namespace {

// Prefixes are matched byte for byte, so a line counts only when it begins exactly like this.
constexpr std::string_view kFileLine = "Seaching : ";
constexpr std::string_view kFound = "    ****** Found in line ";
constexpr std::string_view kReplaced = "    ****** Replaced in line ";
constexpr std::string_view kPosition = " @ Position ";
constexpr std::string_view kNotFound = "           Not found";
constexpr std::string_view kNote = "       -=  ";
constexpr std::string_view kStopped = "       -=  Run stopped =-";

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Decimal digits only, as the report writes them: no sign, no blanks, no overflow.
std::optional<std::uint64_t> number(std::string_view digits)
{
    // More than 20 digits cannot fit in 64 bits; from_chars also rejects overflowing values, and
    // the end check rejects any trailing non-digit.
    if (digits.empty() || digits.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// A line a file's group holds under its "Seaching : " line, hit lines aside.
bool isNote(std::string_view text)
{
    // The stop line starts with the note prefix, so it is excluded to keep it out of a file's
    // group.
    return text == kNotFound || (startsWith(text, kNote) && text != kStopped);
}

}

ReportLocator::ReportLocator(std::size_t count, LineAt lineAt)
    : m_count(count)
    , m_lineAt(std::move(lineAt))
{
}

std::optional<ReportLocator::Hit> ReportLocator::parseHit(std::string_view text)
{
    Hit hit;
    if (startsWith(text, kFound)) {
        text.remove_prefix(kFound.size());
    } else if (startsWith(text, kReplaced)) {
        text.remove_prefix(kReplaced.size());
        hit.replace = true;
    } else {
        return std::nullopt;
    }
    const std::size_t at = text.find(kPosition);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto line = number(text.substr(0, at));
    const auto position = number(text.substr(at + kPosition.size()));
    if (!line || !position || *line == 0)
        return std::nullopt;
    hit.line = *line;
    hit.position = *position;
    return hit;
}

ReportSpot ReportLocator::locate(std::size_t index) const
{
    ReportSpot spot;
    if (index >= m_count)
        return spot;
    const std::string_view text = m_lineAt(index);
    const std::optional<Hit> hit = parseHit(text);
    // Headers, totals and foreign lines are Other and need no upward walk.
    if (!hit && !isNote(text) && !startsWith(text, kFileLine))
        return spot;

    // Up through the file's hits and notes to the line that names it.
    std::size_t fileLine = index;
    // 0 find, 1 replace, -1 not known yet
    int replace = hit ? int(hit->replace) : -1;
    while (!startsWith(m_lineAt(fileLine), kFileLine)) {
        if (fileLine == 0)
            return spot;
        --fileLine;
        const std::string_view above = m_lineAt(fileLine);
        if (const auto other = parseHit(above)) {
            // A report is all finds or all replaces: a mix was put together by hand.
            if (replace >= 0 && replace != int(other->replace))
                return spot;
            replace = int(other->replace);
        } else if (!isNote(above) && !startsWith(above, kFileLine)) {
            return spot;
        }
    }
    spot.fileLine = fileLine;
    spot.shownPath = std::string(m_lineAt(fileLine).substr(kFileLine.size()));
    spot.kind = ReportSpot::Kind::File;
    if (!hit)
        return spot;

    spot.kind = ReportSpot::Kind::Hit;
    spot.replace = hit->replace;
    spot.line = hit->line;
    spot.position = hit->position;
    // A neighbour counts as a hit in the same file line only when both line number and kind match.
    const auto sameLine = [&](std::size_t i) {
        const auto other = parseHit(m_lineAt(i));
        return other && other->line == hit->line && other->replace == hit->replace;
    };
    spot.lineHitsBegin = index;
    // The walk stops at fileLine + 1 so it never crosses the file line, and goes at most
    // kMaxLineHits lines up before marking the range cut.
    while (spot.lineHitsBegin > fileLine + 1 && sameLine(spot.lineHitsBegin - 1)) {
        if (index - spot.lineHitsBegin >= kMaxLineHits) {
            spot.lineHitsCut = true;
            break;
        }
        --spot.lineHitsBegin;
    }
    spot.lineHitsEnd = index + 1;
    // Downward the same cap holds, so [begin, end) spans at most 2^21 lines.
    while (spot.lineHitsEnd < m_count && sameLine(spot.lineHitsEnd)) {
        if (spot.lineHitsEnd - index >= kMaxLineHits) {
            spot.lineHitsCut = true;
            break;
        }
        ++spot.lineHitsEnd;
    }
    return spot;
}

std::vector<std::uint64_t> ReportLocator::linePositions(const ReportSpot& spot, std::size_t limit) const
{
    std::vector<std::uint64_t> positions;
    if (spot.kind != ReportSpot::Kind::Hit)
        return positions;
    for (std::size_t i = spot.lineHitsBegin; i < spot.lineHitsEnd && positions.size() < limit; ++i)
        if (const auto hit = parseHit(m_lineAt(i)))
            positions.push_back(hit->position);
    return positions;
}

std::string ReportLocator::shown(std::string_view entry)
{
    std::string text(entry);
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 except tab, and 0x7F, become '?'; "a\nb" shows as "a?b".
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            c = '?';
    }
    return text;
}

std::string ReportLocator::entryFor(const ReportSpot& spot, const std::vector<std::string>& entries) const
{
    if (spot.kind == ReportSpot::Kind::Other)
        return {};
    // `only` is the first entry that shows as the path; `alike` stays true while every later such
    // entry equals it.
    const std::string* only = nullptr;
    bool alike = true;
    for (const std::string& entry : entries) {
        if (shown(entry) != spot.shownPath)
            continue;
        if (only && *only != entry)
            alike = false;
        if (!only)
            only = &entry;
    }
    if (!only)
        return spot.shownPath;
    if (alike)
        return *only;
    // Entries that show alike but differ: the report names the files in list order, each once.
    std::size_t next = 0;
    // Pairs each file line from the top with the next entry that shows as its name; with entries
    // "a\x01" and "a\x02", both shown "a?", the second "a?" file line maps to "a\x02".
    for (std::size_t i = 0; i <= spot.fileLine && i < m_count; ++i) {
        const std::string_view text = m_lineAt(i);
        if (!startsWith(text, kFileLine))
            continue;
        const std::string_view name = text.substr(kFileLine.size());
        while (next < entries.size() && shown(entries[next]) != name)
            ++next;
        // Running out of entries means the report and the list disagree, so the shown name is
        // used.
        if (next == entries.size())
            return spot.shownPath;
        if (i == spot.fileLine)
            return entries[next];
        ++next;
    }
    return spot.shownPath;
}

}
