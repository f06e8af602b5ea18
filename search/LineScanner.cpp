#include "LineScanner.h"

#include "RequiredLiteral.h"

#include <algorithm>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define ORVANE_X86 1
#endif

namespace orvane {

namespace {

// \A, \z, \Z and \G hold at the ends of the subject, a look behind sees the line before, and a
// leading (*...) may change what ends a line: for such patterns a search through many lines at
// once could pass over lines that a search of each line alone matches.
bool anchorsToSubject(std::string_view pattern)
{
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            const char next = pattern[++i];
            if (next == 'A' || next == 'z' || next == 'Z' || next == 'G')
                return true;
        } else if (pattern.compare(i, 4, "(?<=") == 0 || pattern.compare(i, 4, "(?<!") == 0
                   || pattern.compare(i, 2, "(*") == 0) {
            return true;
        }
    }
    return false;
}

}

LineScanner::LineScanner(std::string_view findText, bool wholeWords, bool matchCase, CodePage codePage)
    : m_fold(codePage)
    , m_key(matchCase ? std::string(findText) : m_fold.fold(findText))
    , m_search(matchCase ? SubstringSearch::exact(m_key) : SubstringSearch::folded(m_key, m_fold))
    , m_wholeWords(wholeWords)
    // No line holds a break, and the text ends at the first NUL.
    , m_neverMatches(m_key.empty() || m_key.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
{
}

LineScanner::LineScanner(std::shared_ptr<const RegexPattern> pattern, bool wholeWords)
    : m_fold(pattern->codePage())
    , m_search(SubstringSearch::exact(m_key))
    , m_wholeWords(wholeWords)
    , m_neverMatches(false)
    , m_pattern(std::move(pattern))
{
    findCandidatesBy(*m_pattern);
}

namespace {

std::shared_ptr<const RegexPattern> compiled(const RunRequest& request, std::optional<std::string>& trouble)
{
    if (!request.regex)
        return nullptr;
    auto result = RegexPattern::compile(request.findText, request.matchCase, request.codePage);
    if (auto* error = std::get_if<RegexPattern::Error>(&result)) {
        trouble = error->message;
        return nullptr;
    }
    return std::get<std::shared_ptr<const RegexPattern>>(std::move(result));
}

}

LineScanner::LineScanner(const RunRequest& request)
    : LineScanner(request.findText, request.wholeWords, request.matchCase, request.codePage)
{
    m_pattern = compiled(request, m_trouble);
    if (m_pattern)
        findCandidatesBy(*m_pattern);
    else if (m_trouble)
        m_neverMatches = true;
}

void LineScanner::findCandidatesBy(const RegexPattern& pattern)
{
    m_searchAcrossLines = !anchorsToSubject(pattern.source());
    std::string required = RequiredLiteral::of(pattern.source(), pattern.codePage());
    if (required.empty())
        return;
    if (pattern.matchCase()) {
        m_required = SubstringSearch::exact(required);
        return;
    }
    // Ignoring case, UTF-8 patterns match some letters the literal fold leaves alone (the
    // Kelvin sign for k, the long s for s, and others beyond ASCII): the longest part free of
    // such letters picks the lines.
    if (pattern.codePage() == CodePage::Utf8) {
        const auto unsure = [](char c) {
            return static_cast<unsigned char>(c) >= 0x80 || c == 'k' || c == 'K' || c == 's' || c == 'S';
        };
        std::string longest;
        for (auto from = required.begin(); from != required.end();) {
            const auto to = std::find_if(from, required.end(), unsure);
            if (to - from > static_cast<std::ptrdiff_t>(longest.size()))
                longest.assign(from, to);
            from = to == required.end() ? to : to + 1;
        }
        if (longest.empty())
            return;
        required = std::move(longest);
    }
    m_key = m_fold.fold(required);
    m_required = SubstringSearch::folded(m_key, m_fold);
}

const char* LineScanner::lineEnd(const char* from, const char* end)
{
    for (const char* p = from; p < end; ++p) {
        if (*p == '\n' || *p == '\r')
            return p;
    }
    return end;
}

const char* LineScanner::afterBreak(const char* at, const char* end)
{
    if (at < end && *at == '\r') {
        ++at;
        if (at < end && *at == '\n')
            ++at;
    } else if (at < end && *at == '\n') {
        ++at;
    }
    return at;
}

const char* LineScanner::nextCandidateLine(RegexMatcher& matcher, const char* begin, const char* from,
                                           const char* end, std::optional<std::string>& trouble) const
{
    if (m_required) {
        // Candidates only: a folded search may let through what the fold would not.
        const char* at = m_required->find(from, end);
        if (!at)
            return nullptr;
        while (at > from && at[-1] != '\n' && at[-1] != '\r')
            --at;
        return at;
    }
    if (!m_searchAcrossLines)
        return from;
    // The first match through all the lines left starts on the first line that has one, or
    // before it, in a match that runs across a line break.
    switch (matcher.find(begin, static_cast<std::size_t>(end - begin), static_cast<std::size_t>(from - begin))) {
    case RegexMatcher::Result::None:
        return nullptr;
    case RegexMatcher::Result::TooCostly:
        trouble = matcher.trouble();
        return nullptr;
    case RegexMatcher::Result::Found:
        break;
    }
    const char* at = begin + matcher.start();
    while (at > from && at[-1] != '\n' && at[-1] != '\r')
        --at;
    return at;
}

namespace {

// A CR LF pair counts once, at its LF; a CR counts when no LF follows it.
std::uint64_t countBreaksScalar(const char* p, const char* to, const char* end, const char*& last)
{
    std::uint64_t count = 0;
    for (; p < to; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) {
            ++count;
            last = p + 1;
        }
    }
    return count;
}

#if ORVANE_X86

std::uint64_t countBreaksSse2(const char* p, const char* to, const char* end, const char*& last)
{
    std::uint64_t count = 0;
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; to - p >= 16 && end - p >= 17; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, lf),
                                            _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr)));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(breaks));
        if (mask) {
            // Counting bit by bit avoids a library call where the popcnt instruction is missing.
            last = p + (32 - __builtin_clz(mask));
            for (; mask; mask &= mask - 1)
                ++count;
        }
    }
    return count + countBreaksScalar(p, to, end, last);
}

__attribute__((target("avx2,popcnt"))) std::uint64_t countBreaksAvx2(const char* p, const char* to, const char* end,
                                                                    const char*& last)
{
    std::uint64_t count = 0;
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    for (; to - p >= 32 && end - p >= 33; p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(v, lf),
                                               _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(v, cr)));
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(breaks));
        if (mask) {
            count += static_cast<unsigned>(_mm_popcnt_u32(mask));
            last = p + (32 - __builtin_clz(mask));
        }
    }
    return count + countBreaksSse2(p, to, end, last);
}

const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");

#endif

}

std::uint64_t LineScanner::countBreaks(const char* from, const char* to, const char* end, const char** lineStart)
{
    const char* last = nullptr;
#if ORVANE_X86
    const std::uint64_t count = hasAvx2 ? countBreaksAvx2(from, to, end, last) : countBreaksSse2(from, to, end, last);
#else
    const std::uint64_t count = countBreaksScalar(from, to, end, last);
#endif
    if (lineStart && last)
        *lineStart = last;
    return count;
}

}
