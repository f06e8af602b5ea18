#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// What one line of a find or replace report stands for.
struct ReportSpot {
    enum class Kind {
        Other,  // the header, the totals, a blank line, a line that is no report's
        File,   // a file's "Seaching : " line, or a note under it
        Hit,
    };
    Kind kind = Kind::Other;
    bool replace = false;          // a hit line of a replace report
    std::size_t fileLine = 0;      // the report line that names the spot's file
    std::string shownPath;         // the file as the report shows it: control characters are '?'
    std::uint64_t line = 0;        // Hit: the line in the file, from 1
    std::uint64_t position = 0;    // Hit: as reported, bytes since the previous candidate in the line
    std::size_t lineHitsBegin = 0; // Hit: the report lines of all hits in that line of the file,
    std::size_t lineHitsEnd = 0;   //      [begin, end); the spot's own is among them
    // More hits in that line than are looked at (kMaxLineHits on either side): [begin, end)
    // is only part of them.
    bool lineHitsCut = false;
};

// Reads a report back from its lines: which file a line belongs to, and where a hit line's hit
// is. It trusts nothing in the lines: an edited or foreign line is Other, never an error.
class ReportLocator {
public:
    // The report's lines without their line breaks, as the run wrote them (in the code page).
    using LineAt = std::function<std::string_view(std::size_t index)>;

    ReportLocator(std::size_t count, LineAt lineAt);

    // A caret that moves over a report of millions of hits in one line reads no more than this
    // many lines on either side.
    static constexpr std::size_t kMaxLineHits = std::size_t(1) << 20;

    ReportSpot locate(std::size_t index) const;

    // A hit line's line number and position; nothing for any other line.
    struct Hit {
        bool replace = false;
        std::uint64_t line = 0;
        std::uint64_t position = 0;
    };
    static std::optional<Hit> parseHit(std::string_view text);

    // The positions of the hits in the spot's line of the file, in order, at most `limit`.
    std::vector<std::uint64_t> linePositions(const ReportSpot& spot, std::size_t limit = std::size_t(1) << 20) const;

    // The entry a file line stands for. The report shows control characters of a name as '?',
    // so the run's entries (in list order) decide; without them, or when none fits, the name
    // as shown. When several entries show alike, the report's order tells them apart.
    std::string entryFor(const ReportSpot& spot, const std::vector<std::string>& entries) const;

    // An entry as the report shows it.
    static std::string shown(std::string_view entry);

private:
    std::size_t m_count;
    LineAt m_lineAt;
};

}
