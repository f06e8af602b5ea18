#pragma once

#include "LineScanner.h"
#include "RegexReplacement.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// What a hit is replaced with: the replace text as typed, or, when the find text is a regular
// expression, that text with the match's groups put in.
class ReplacementText {
public:
    ReplacementText(std::string_view text, const LineScanner& scanner);

    // Why the text cannot be used with the scanner's pattern: it names a group that is not there.
    const std::optional<std::string>& trouble() const { return m_trouble; }

    // The text for `hit`, valid until the next call.
    std::string_view textFor(const ScanHit& hit);

private:
    std::string m_text;
    std::optional<RegexReplacement> m_groups;
    std::optional<std::string> m_trouble;
    std::string m_made;
};

}
