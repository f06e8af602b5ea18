/*
 * Checks a regex run before it starts: compiles the find text, then, when replacing, parses the
 * replace text against it, and reports the first failure with its place as a character count.
 */
#include "PatternCheck.h"

#include "RegexPattern.h"
#include "RegexReplacement.h"

namespace orvane {

namespace {

// Where the trouble is, counted in characters from 1, as the user sees the text.
std::size_t place(std::string_view text, std::size_t offset, CodePage codePage)
{
    offset = std::min(offset, text.size());
    std::size_t characters = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        // UTF-8 continuation bytes start no character: before offset 2 in "é" (C3 A9) only one is
        // counted, so the place is 2.
        if (codePage != CodePage::Utf8 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++characters;
    }
    return characters + 1;
}

}

std::string PatternTrouble::sentence() const
{
    return (inReplaceText ? "The Replace Text cannot be used with the regular expression: "
                          : "The Find Text is not a valid regular expression: ")
        + reason + " (at character " + std::to_string(character) + ")";
}

std::optional<PatternTrouble> patternTrouble(const RunRequest& request, bool replacing)
{
    if (!request.regex)
        return std::nullopt;
    auto compiled = RegexPattern::compile(request.findText, request.matchCase, request.codePage);
    if (const auto* error = std::get_if<RegexPattern::Error>(&compiled))
        return PatternTrouble{false, error->message, place(request.findText, error->offset, request.codePage)};
    if (!replacing)
        return std::nullopt;
    RegexReplacement::Error error;
    // Compilation succeeded here, so the pattern is taken from the variant and the replace text is
    // checked against it.
    if (!RegexReplacement::parse(request.replaceText, *std::get<std::shared_ptr<const RegexPattern>>(compiled), &error))
        return PatternTrouble{true, error.message, place(request.replaceText, error.offset, request.codePage)};
    return std::nullopt;
}

}
