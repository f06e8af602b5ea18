/*
 * Parses the replace text once against any regex pattern, then builds each hit's replacement in
 * one reused buffer.
 */
#include "ReplacementText.h"

namespace orvane {

ReplacementText::ReplacementText(std::string_view text, const LineScanner& scanner)
    : m_text(text)
{
    if (!scanner.pattern())
        return;
    RegexReplacement::Error error;
    m_groups = RegexReplacement::parse(text, *scanner.pattern(), &error);
    if (!m_groups)
        m_trouble = error.message;
}

std::string_view ReplacementText::textFor(const ScanHit& hit)
{
    // Without parsed groups or a match, the typed text is used as is.
    if (!m_groups || !hit.match)
        return m_text;
    m_made.clear();
    m_groups->appendTo(m_made, *hit.match, hit.lineStart);
    return m_made;
}

}
