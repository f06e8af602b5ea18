#pragma once

#include "CodePage.h"
#include "FileLines.h"
#include "HitExcerpt.h"
#include "TextEncoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A line of a file with a byte-order mark, read back for its hits: its text as the scan read
// it (UTF-16 as UTF-8), a piece of a UTF-16 line too long to hold, and an excerpt as the run's
// code page shows it.
class MarkedLine {
public:
    // The UTF-8 of a line's own UTF-16 bytes.
    static std::string text(TextEncoding encoding, std::string_view raw);
    // A piece of a UTF-16 line around the hit at offsets[selected] (or from the line's start,
    // without one), in UTF-8: `offsets` and `spanUnits` count code units, which place a hit
    // exactly in the line's bytes.
    static ExcerptText window(TextEncoding encoding, const FileLines& file, const FileLines::Line& line,
                              const std::vector<std::size_t>& offsets, std::size_t spanUnits,
                              std::optional<std::size_t> selected);
    // An excerpt of UTF-8 text in the run's code page, its marks moved along.
    static ExcerptText shown(const ExcerptText& text, CodePage codePage);
};

}
