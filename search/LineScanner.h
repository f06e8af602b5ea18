#pragma once

#include "CaseFold.h"
#include "RegexPattern.h"
#include "RunRequest.h"
#include "SubstringSearch.h"
#include "TextModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvane {

struct ScanHit {
    std::size_t offset;      // of the hit in the text
    std::uint64_t line;      // counted from 1
    std::uint64_t position;  // bytes since the end of the previous candidate in the line, or its start
    std::size_t length;      // of the hit's text
    // For a regular expression: the match, whose groups are in the line that starts at lineStart.
    const RegexMatcher* match = nullptr;
    const char* lineStart = nullptr;
};

// The one place where the scan of a text for the find text lives; find and replace runs
// both use it. Hits never overlap; the search resumes after every candidate, rejected ones
// too, and text never matches across a line break (CR LF, lone LF, lone CR).
//
// The whole text is searched at once: line breaks are counted only up to each hit, and the
// positions equal those of scanning line by line on the shrinking rest of each line.
//
// With a regular expression, the candidates are its matches within one line, left to right,
// none of them empty; whole words and positions are judged as for a literal text.
class LineScanner {
public:
    // findText: bytes in the code page, as typed (folded here when case is ignored).
    LineScanner(std::string_view findText, bool wholeWords, bool matchCase, CodePage codePage);
    LineScanner(std::shared_ptr<const RegexPattern> pattern, bool wholeWords);
    // The scanner a run asks for. A pattern that does not compile (the front ends check it
    // first) finds nothing, and says why for every text.
    explicit LineScanner(const RunRequest& request);
    const std::shared_ptr<const RegexPattern>& pattern() const { return m_pattern; }

    std::size_t keyLength() const { return m_key.size(); }
    const std::string& key() const { return m_key; }

    // Calls onHit(const ScanHit&) for each accepted hit of [begin, end), in order. An onHit
    // that returns a bool ends the scan by returning false: a run asked to stop. Returns why the
    // text could not be searched to its end: a regular expression too costly for a line.
    template <class OnHit>
    std::optional<std::string> scan(const char* begin, const char* end, OnHit&& onHit) const;

    // Line breaks in [from, to) of a text that ends at `end`, and in *lineStart (when given and
    // there is a break) where the line after the last of them begins.
    static std::uint64_t countBreaks(const char* from, const char* to, const char* end,
                                     const char** lineStart = nullptr);

private:
    template <class OnHit>
    std::optional<std::string> scanPattern(const char* begin, const char* end, OnHit&& onHit) const;
    // Where the next line that may hold a match starts, at or after `from` (a line's start);
    // nullptr when no line after it can.
    const char* nextCandidateLine(RegexMatcher& matcher, const char* begin, const char* from, const char* end,
                                  std::optional<std::string>& trouble) const;
    void findCandidatesBy(const RegexPattern& pattern);
    static const char* lineEnd(const char* from, const char* end);
    static const char* afterBreak(const char* at, const char* end);

    CaseFold m_fold;
    std::string m_key;
    SubstringSearch m_search;
    bool m_wholeWords;
    bool m_neverMatches;
    std::shared_ptr<const RegexPattern> m_pattern;
    // Whether a search through many lines at once finds every line a line-by-line search would
    // match: not so for patterns that anchor to the subject's ends or look behind.
    bool m_searchAcrossLines = true;
    // A text every match contains: the lines that hold it are the only ones matched.
    std::optional<SubstringSearch> m_required;
    std::optional<std::string> m_trouble;
};

template <class OnHit>
std::optional<std::string> LineScanner::scan(const char* begin, const char* end, OnHit&& onHit) const
{
    if (m_pattern)
        return scanPattern(begin, end, std::forward<OnHit>(onHit));
    if (m_neverMatches)
        return m_trouble;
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
            const ScanHit hit{static_cast<std::size_t>(q - begin), line, static_cast<std::uint64_t>(q - restStart), n};
            if constexpr (std::is_same_v<std::invoke_result_t<OnHit&, const ScanHit&>, bool>) {
                if (!onHit(hit))
                    return std::nullopt;
            } else {
                onHit(hit);
            }
        }
        previousEnd = from = q + n;
    }
    return std::nullopt;
}

template <class OnHit>
std::optional<std::string> LineScanner::scanPattern(const char* begin, const char* end, OnHit&& onHit) const
{
    RegexMatcher matcher(*m_pattern);
    std::optional<std::string> trouble;
    const char* counted = begin;
    std::uint64_t line = 1;
    const char* from = begin;
    while (from < end && (from = nextCandidateLine(matcher, begin, from, end, trouble))) {
        const char* lineStart = from;
        const char* stop = lineEnd(lineStart, end);
        const std::size_t length = static_cast<std::size_t>(stop - lineStart);
        const char* previousEnd = lineStart;
        std::size_t at = 0;
        for (;;) {
            const RegexMatcher::Result found = matcher.find(lineStart, length, at);
            if (found == RegexMatcher::Result::TooCostly)
                return matcher.trouble();
            if (found == RegexMatcher::Result::None)
                break;
            const char* q = lineStart + matcher.start();
            const std::size_t n = matcher.end() - matcher.start();
            const bool accepted = !m_wholeWords
                || !((q > previousEnd && isWordChar(q[-1])) || (q + n < stop && isWordChar(q[n])));
            if (accepted) {
                line += countBreaks(counted, q, end);
                counted = q;
                const ScanHit hit{static_cast<std::size_t>(q - begin), line, static_cast<std::uint64_t>(q - previousEnd),
                                  n, &matcher, lineStart};
                if constexpr (std::is_same_v<std::invoke_result_t<OnHit&, const ScanHit&>, bool>) {
                    if (!onHit(hit))
                        return std::nullopt;
                } else {
                    onHit(hit);
                }
            }
            previousEnd = q + n;
            at = matcher.end();
        }
        from = afterBreak(stop, end);
    }
    return trouble;
}

}
