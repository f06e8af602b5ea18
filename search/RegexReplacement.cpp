/*
 * Turns a replacement text into pieces once, checking every group it names against the pattern,
 * then rebuilds the replacement for each match from those pieces. parse walks the text byte by
 * byte, gathering plain bytes into a literal that is closed off whenever a group reference comes.
 * appendTo joins the literals and the matched group texts in order.
 */
#include "RegexReplacement.h"

namespace orvane {

std::optional<RegexReplacement> RegexReplacement::parse(std::string_view text, const RegexPattern& pattern,
                                                        Error* error)
{
    RegexReplacement result;
    std::string literal;
    const auto fail = [&](std::string message, std::size_t at) -> std::optional<RegexReplacement> {
        if (error)
            *error = Error{std::move(message), at};
        return std::nullopt;
    };
    const auto addGroup = [&](int group) {
        if (!literal.empty())
            result.m_pieces.push_back({std::move(literal), -1});
        literal.clear();
        result.m_pieces.push_back({{}, group});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Only a $ before $, { or a digit is special; "$x" or a $ ending the text stays literal,
        // next being '\0' there.
        if (c != '$' || !(next == '$' || next == '{' || (next >= '0' && next <= '9'))) {
            literal += c;
            continue;
        }
        if (next == '$') {
            literal += '$';
            ++i;
        } else if (next != '{') {
            // One digit only: "$12" is group 1 followed by the literal "2".
            const int group = next - '0';
            if (group > pattern.groupCount())
                return fail("the pattern has no group " + std::string(1, next), i);
            addGroup(group);
            ++i;
        } else {
            // The search starts past "${", so "${}" gives an empty name, which is refused below.
            const std::size_t close = text.find('}', i + 2);
            if (close == std::string_view::npos)
                return fail("${ is not closed by }", i);
            const std::string_view name = text.substr(i + 2, close - i - 2);
            int group = -1;
            if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) {
                // Digit names over four bytes are refused before stoi could overflow; "${0012}" is
                // group 12.
                group = name.size() <= 4 ? std::stoi(std::string(name)) : -1;
                if (group > pattern.groupCount())
                    group = -1;
            } else if (!name.empty()) {
                group = pattern.groupNumber(name);
            }
            if (group < 0)
                return fail("the pattern has no group named \"" + std::string(name) + "\"", i);
            addGroup(group);
            // i lands on the }, and the loop's ++i steps past it.
            i = close;
        }
    }
    if (!literal.empty())
        result.m_pieces.push_back({std::move(literal), -1});
    return result;
}

void RegexReplacement::appendTo(std::string& out, const RegexMatcher& matcher, const char* subject) const
{
    for (const Piece& piece : m_pieces) {
        // A group that took no part adds nothing, group() giving an empty view for it.
        if (piece.group < 0)
            out += piece.text;
        else
            out += matcher.group(subject, piece.group);
    }
}

}
