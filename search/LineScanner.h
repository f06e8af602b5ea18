#pragma once

#include "CaseFold.h"
#include "SubstringSearch.h"
#include "TextModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

struct ScanHit {
    std::size_t offset;      // of the hit in the text
    std::uint64_t line;      // counted from 1
    std::uint64_t position;  // bytes since the end of the previous candidate in the line, or its start
};

// The one place where the scan of a text for the find text lives; find and replace runs
// both use it. Hits never overlap; the search resumes after every candidate, rejected ones
// too, and text never matches across a line break (CR LF, lone LF, lone CR).
//
// The whole text is searched at once: line breaks are counted only up to each hit, and the
// positions equal those of scanning line by line on the shrinking rest of each line.
class LineScanner {
public:
    // findText: bytes in the code page, as typed (folded here when case is ignored).
    LineScanner(std::string_view findText, bool wholeWords, bool matchCase, CodePage codePage);

    std::size_t keyLength() const { return m_key.size(); }
    const std::string& key() const { return m_key; }

    // Calls onHit(const ScanHit&) for each accepted hit of [begin, end), in order. An onHit
    // that returns a bool ends the scan by returning false: a run asked to stop.
    template <class OnHit>
    void scan(const char* begin, const char* end, OnHit&& onHit) const;

    // Line breaks in [from, to) of a text that ends at `end`, and in *lineStart (when given and
    // there is a break) where the line after the last of them begins.
    static std::uint64_t countBreaks(const char* from, const char* to, const char* end,
                                     const char** lineStart = nullptr);

private:
    CaseFold m_fold;
    std::string m_key;
    SubstringSearch m_search;
    bool m_wholeWords;
    bool m_neverMatches;
};

template <class OnHit>
void LineScanner::scan(const char* begin, const char* end, OnHit&& onHit) const
{
    if (m_neverMatches)
        return;
    const std::size_t n = m_key.size();
    const char* previousEnd = begin;  // end of the previous candidate, where the rest of its line starts
    const char* counted = begin;      // line breaks are counted up to here
    std::uint64_t line = 1;
    const char* from = begin;
    while (const char* q = m_search.find(from, end)) {
        if (m_search.check() == SubstringSearch::Check::Caller && !m_fold.foldedMatchAt(previousEnd, q, end, m_key)) {
            from = q + 1;
            continue;
        }
        // The neighbours tested are those of the unfolded rest of the line; a byte before
        // previousEnd belongs to the previous candidate, and a line break is a delimiter.
        const bool accepted = !m_wholeWords
            || !((q > previousEnd && isWordChar(q[-1])) || (q + n < end && isWordChar(q[n])));
        if (accepted) {
            const char* lineStart = nullptr;
            line += countBreaks(counted, q, end, &lineStart);
            counted = q;
            const char* restStart = lineStart && lineStart > previousEnd ? lineStart : previousEnd;
            const ScanHit hit{static_cast<std::size_t>(q - begin), line, static_cast<std::uint64_t>(q - restStart)};
            if constexpr (std::is_same_v<std::invoke_result_t<OnHit&, const ScanHit&>, bool>) {
                if (!onHit(hit))
                    return;
            } else {
                onHit(hit);
            }
        }
        previousEnd = from = q + n;
    }
}

}
