#pragma once

#include "RegexPattern.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A replacement text for a regular expression: $0 to $9 and ${name} (or ${number}) stand for
// the match and its groups, $$ for a dollar sign; any other $ is itself. Groups are checked
// against the pattern once, before a run, so that no file is half done when one is missing.
class RegexReplacement {
public:
    struct Error {
        std::string message;
        std::size_t offset = 0;
    };

    // Nothing but an error in `error`, when one is given and the text names a group the
    // pattern does not have.
    static std::optional<RegexReplacement> parse(std::string_view text, const RegexPattern& pattern,
                                                 Error* error = nullptr);

    // Appends the replacement for the last match of `matcher` in `subject`.
    void appendTo(std::string& out, const RegexMatcher& matcher, const char* subject) const;

private:
    struct Piece {
        std::string text;  // put as it is, when group < 0
        int group = -1;
    };
    std::vector<Piece> m_pieces;
};

}
