#include "LineScanner.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define ORVANE_X86 1
#endif

namespace orvane {

LineScanner::LineScanner(std::string_view findText, bool wholeWords, bool matchCase, CodePage codePage)
    : m_fold(codePage)
    , m_key(matchCase ? std::string(findText) : m_fold.fold(findText))
    , m_search(matchCase ? SubstringSearch::exact(m_key) : SubstringSearch::folded(m_key, m_fold))
    , m_wholeWords(wholeWords)
    // No line holds a break, and the text ends at the first NUL.
    , m_neverMatches(m_key.empty() || m_key.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
{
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
