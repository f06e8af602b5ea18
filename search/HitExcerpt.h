#pragma once

#include "CodePage.h"
#include "FileLines.h"
#include "RunRequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A piece of one line of a file, with the hits in it marked.
struct ExcerptText {
    struct Span {
        std::size_t offset = 0;  // in bytes
        std::size_t length = 0;
    };
    std::string bytes;              // in the run's code page
    bool cutBefore = false;         // the line goes on before bytes, or after them
    bool cutAfter = false;
    std::vector<Span> spans;        // the hits that lie in bytes, in order
    std::optional<std::size_t> selected;  // which of them is the hit asked about
};

// A hit of a report looked up again in its file: where it is, for an editor (line and column),
// and its line, for a reader. Reads the file when asked, never more than its way to the line
// and a piece of the line around the hit; never trusts the report: a file changed since the
// run is said to be changed, not shown wrong.
struct HitExcerpt {
    // What the file holds, compared with the run that reported the hits.
    enum class Holds {
        Searched,    // what a find searched
        Replaced,    // the new text of a replace
        Unreplaced,  // what a replace that wrote nothing (a dry run) read: the new text is worked out
    };
    enum class Status {
        Shown,
        Missing,      // no file there now
        Unreadable,   // error says why
        NoLine,       // the file has fewer lines now
        Moved,        // the line no longer holds the reported hits
        Unplaceable,  // the replacement holds a line break: the lines have moved
        Crowded,      // the line has too many hits to look them all up
    };

    Status status = Status::Missing;
    std::string error;
    std::uint64_t line = 0;
    // The hit's column as editors count it: characters (UTF-8: code points) from 1 at the line's
    // start, in the file as it is now. 0 when not known.
    std::uint64_t column = 0;
    ExcerptText now;                   // the line as the file holds it
    // The line on the replace's other side: before it for Replaced (only when the old text is
    // known exactly), after it for Unreplaced.
    std::optional<ExcerptText> other;

    // `positions` are the report's positions of every hit in the line, in order; `selected`
    // is the one asked about.
    static HitExcerpt read(const RunRequest& run, Holds holds, const std::string& path, std::uint64_t line,
                           const std::vector<std::uint64_t>& positions, std::size_t selected);
    // The same for a line reached already.
    static HitExcerpt of(const RunRequest& run, Holds holds, const FileLines& file, const FileLines::Line& line,
                         const std::vector<std::uint64_t>& positions, std::size_t selected);

    // A line reached already, without hits: a piece from its start.
    static ExcerptText plain(const FileLines& file, const FileLines::Line& line, CodePage codePage);

    // Characters in the bytes as an editor counts them: UTF-8 code points (a byte of a malformed
    // sequence counts as one), or bytes in windows-1252.
    static std::uint64_t characters(std::string_view bytes, CodePage codePage);

    // How much of a line an excerpt shows at most, and how much of it before the hit.
    static constexpr std::size_t kWidth = 1024;
    static constexpr std::size_t kLead = 160;
    // Longer lines are not held whole: their hits are placed from the report's positions.
    static constexpr std::uint64_t kHoldLimit = 1 << 20;
};

}
