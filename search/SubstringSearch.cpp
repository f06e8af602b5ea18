/*
 * Finds a key in a byte buffer by first testing each position against at most two small byte sets
 * taken from the key, then checking the whole key only where both match. The factories give each
 * key position a set of acceptable bytes: the exact byte, or every byte that folds to it.
 * chooseFilters keeps the rarest two sets of up to four bytes. find uses memchr for one-byte exact
 * keys and a scalar loop when no filter exists. Otherwise it uses an AVX2 or SSE2 scan that hands
 * its leftover positions to the next narrower scan, ending in the scalar loop.
 */
#include "SubstringSearch.h"

#include "CaseFold.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
// Vector code is chosen at compile time by this macro; whether AVX2 may run is checked once per
// object at run time.
#define ORVANE_X86 1
#endif

namespace orvane {

namespace {

// A rough share of each byte in prose and source code: the filter looks for the rarest bytes
// of the key, so that fewer positions reach the full check.
int byteFrequency(unsigned char b)
{
    if (b == ' ')
        return 1000;
    // The "&& b" is needed because strchr also finds the terminating NUL, which would otherwise
    // score byte 0 as a common letter.
    if (std::strchr("etaoinsrhl", b) && b)
        return 400;
    if (b >= 'a' && b <= 'z')
        return 150;
    if (b == '\n' || b == '\t' || b == '\r')
        return 100;
    if (std::strchr("()=;,._\"'{}-/*:", b) && b)
        return 80;
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
        return 50;
    if (b < 0x80)
        return 10;
    return 5;
}

// Summed rather than averaged, so a set of several bytes scores as more common than any one of
// them: {'q','Q'} gives 150 + 50 = 200.
int setFrequency(const std::vector<unsigned char>& set)
{
    int sum = 0;
    for (unsigned char b : set)
        sum += byteFrequency(b);
    return sum;
}

}

SubstringSearch::SubstringSearch(std::string_view key, Check check, const unsigned char* table)
    : m_key(key)
    , m_check(check)
    , m_table(table)
{
#if ORVANE_X86
    // A run-time check, so one binary uses AVX2 only on processors that have it; findAvx2 is
    // compiled for that target alone.
    m_useAvx2 = __builtin_cpu_supports("avx2");
#endif
}

SubstringSearch SubstringSearch::exact(std::string_view key)
{
    SubstringSearch search(key, Check::Exact, nullptr);
    std::vector<std::vector<unsigned char>> sets;
    for (char c : key)
        sets.push_back({static_cast<unsigned char>(c)});
    search.chooseFilters(sets);
    return search;
}

SubstringSearch SubstringSearch::folded(std::string_view foldedKey, const CaseFold& fold)
{
    // When the byte table alone decides folding, verify compares through it; otherwise find only
    // yields candidates for the caller to confirm.
    const bool byBytes = fold.byteTableSuffices(foldedKey);
    SubstringSearch search(foldedKey, byBytes ? Check::ByteTable : Check::Caller, fold.byteTable().data());
    std::vector<std::vector<unsigned char>> sets;
    for (std::size_t i = 0; i < foldedKey.size(); ++i)
        sets.push_back(fold.preimages(foldedKey, i));
    search.chooseFilters(sets);
    return search;
}

void SubstringSearch::chooseFilters(const std::vector<std::vector<unsigned char>>& sets)
{
    // An empty set means "anything may stand here"; sets of more than four bytes cost more
    // to test than they save.
    std::vector<std::size_t> usable;
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (!sets[i].empty() && sets[i].size() <= 4)
            usable.push_back(i);
    // Stable, so ties keep the earlier offset. Key "the x": t, h and e score 400, space 1000, x
    // 150, so x (offset 4) is taken, then t (offset 0).
    std::stable_sort(usable.begin(), usable.end(), [&](std::size_t a, std::size_t b) {
        return setFrequency(sets[a]) < setFrequency(sets[b]);
    });
    for (std::size_t i : usable) {
        if (m_filters.size() == 2)
            break;
        // A second filter on the same bytes tells little when they are next to each other.
        if (!m_filters.empty() && sets[i] == sets[m_filters[0].offset] && sets.size() > 2)
            continue;
        Filter filter;
        filter.offset = i;
        filter.count = static_cast<int>(sets[i].size());
        std::copy(sets[i].begin(), sets[i].end(), filter.bytes.begin());
        // Spare slots repeat the first byte, so the vector scans can compare against all four
        // broadcast bytes without looking at count. {'a','A'} becomes a, A, a, a.
        std::fill(filter.bytes.begin() + filter.count, filter.bytes.end(), sets[i][0]);
        m_filters.push_back(filter);
    }
    // Filters are kept in ascending offset order.
    if (m_filters.size() == 2 && m_filters[0].offset > m_filters[1].offset)
        std::swap(m_filters[0], m_filters[1]);
}

bool SubstringSearch::verify(const char* at) const
{
    switch (m_check) {
    case Check::Exact:
        return std::memcmp(at, m_key.data(), m_key.size()) == 0;
    case Check::ByteTable:
        // The table maps each text byte to its folded form, which must equal the folded key byte.
        for (std::size_t i = 0; i < m_key.size(); ++i)
            if (m_table[static_cast<unsigned char>(at[i])] != static_cast<unsigned char>(m_key[i]))
                return false;
        return true;
    case Check::Caller:
        // Caller check accepts every filtered position; confirming it is left to the caller.
        break;
    }
    return true;
}

const char* SubstringSearch::find(const char* from, const char* end) const
{
    const std::size_t n = m_key.size();
    // An empty key, or a buffer shorter than the key, has no match.
    if (n == 0 || end - from < static_cast<std::ptrdiff_t>(n))
        return nullptr;
    // Buffer of 10 bytes, key of 3: last is from + 7, so starts 0 to 7 are tried.
    const char* last = end - n;  // the last position a key can start at
    if (m_check == Check::Exact && n == 1)
        return static_cast<const char*>(std::memchr(from, m_key[0], static_cast<std::size_t>(last - from) + 1));
    // No filter exists when every set was empty or had more than four bytes; every position then
    // goes to verify.
    if (m_filters.empty())
        return findScalar(from, last);
#if ORVANE_X86
    return m_useAvx2 ? findAvx2(from, last) : findSse2(from, last);
#else
    return findScalar(from, last);
#endif
}

const char* SubstringSearch::findScalar(const char* from, const char* last) const
{
    for (const char* p = from; p <= last; ++p) {
        bool pass = true;
        for (const Filter& f : m_filters) {
            // The byte must be among the first count bytes of the set; padding is not consulted
            // here.
            const auto b = static_cast<unsigned char>(p[f.offset]);
            pass = pass && std::find(f.bytes.begin(), f.bytes.begin() + f.count, b) != f.bytes.begin() + f.count;
        }
        if (pass && verify(p))
            return p;
    }
    return nullptr;
}

#if ORVANE_X86

const char* SubstringSearch::findSse2(const char* from, const char* last) const
{
    const Filter& a = m_filters[0];
    // With a single filter, b is a itself and the second test repeats the first.
    const Filter& b = m_filters.size() > 1 ? m_filters[1] : m_filters[0];
    const __m128i a0 = _mm_set1_epi8(static_cast<char>(a.bytes[0])), a1 = _mm_set1_epi8(static_cast<char>(a.bytes[1]));
    const __m128i a2 = _mm_set1_epi8(static_cast<char>(a.bytes[2])), a3 = _mm_set1_epi8(static_cast<char>(a.bytes[3]));
    const __m128i b0 = _mm_set1_epi8(static_cast<char>(b.bytes[0])), b1 = _mm_set1_epi8(static_cast<char>(b.bytes[1]));
    const __m128i b2 = _mm_set1_epi8(static_cast<char>(b.bytes[2])), b3 = _mm_set1_epi8(static_cast<char>(b.bytes[3]));
    const char* p = from;
    // Positions p .. p+15 all lie at or before `last`, so every load stays inside the buffer.
    for (; last - p >= 15; p += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a.offset));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + b.offset));
        const __m128i ma = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(va, a0), _mm_cmpeq_epi8(va, a1)),
                                        _mm_or_si128(_mm_cmpeq_epi8(va, a2), _mm_cmpeq_epi8(va, a3)));
        const __m128i mb = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(vb, b0), _mm_cmpeq_epi8(vb, b1)),
                                        _mm_or_si128(_mm_cmpeq_epi8(vb, b2), _mm_cmpeq_epi8(vb, b3)));
        // Bit i is set when position p + i passes both filters. Taking the lowest bit with ctz and
        // clearing it with mask &= mask - 1 verifies candidates in order, so the first that
        // verifies is the earliest match.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ma, mb)));
        while (mask) {
            const char* candidate = p + __builtin_ctz(mask);
            if (verify(candidate))
                return candidate;
            mask &= mask - 1;
        }
    }
    // Fewer than 16 starts remain here; they are tried one at a time.
    return p <= last ? findScalar(p, last) : nullptr;
}

__attribute__((target("avx2"))) const char* SubstringSearch::findAvx2(const char* from, const char* last) const
{
    const Filter& a = m_filters[0];
    const Filter& b = m_filters.size() > 1 ? m_filters[1] : m_filters[0];
    const __m256i a0 = _mm256_set1_epi8(static_cast<char>(a.bytes[0])), a1 = _mm256_set1_epi8(static_cast<char>(a.bytes[1]));
    const __m256i a2 = _mm256_set1_epi8(static_cast<char>(a.bytes[2])), a3 = _mm256_set1_epi8(static_cast<char>(a.bytes[3]));
    const __m256i b0 = _mm256_set1_epi8(static_cast<char>(b.bytes[0])), b1 = _mm256_set1_epi8(static_cast<char>(b.bytes[1]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(b.bytes[2])), b3 = _mm256_set1_epi8(static_cast<char>(b.bytes[3]));
    // With one byte per filter, a single compare per filter replaces the four ORed ones.
    const bool oneByteEach = a.count == 1 && b.count == 1;
    const char* p = from;
    for (; last - p >= 31; p += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + a.offset));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b.offset));
        __m256i m;
        if (oneByteEach) {
            m = _mm256_and_si256(_mm256_cmpeq_epi8(va, a0), _mm256_cmpeq_epi8(vb, b0));
        } else {
            const __m256i ma = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(va, a0), _mm256_cmpeq_epi8(va, a1)),
                                               _mm256_or_si256(_mm256_cmpeq_epi8(va, a2), _mm256_cmpeq_epi8(va, a3)));
            const __m256i mb = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(vb, b0), _mm256_cmpeq_epi8(vb, b1)),
                                               _mm256_or_si256(_mm256_cmpeq_epi8(vb, b2), _mm256_cmpeq_epi8(vb, b3)));
            m = _mm256_and_si256(ma, mb);
        }
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(m));
        while (mask) {
            const char* candidate = p + __builtin_ctz(mask);
            if (verify(candidate))
                return candidate;
            mask &= mask - 1;
        }
    }
    // Fewer than 32 starts remain; findSse2 takes another 16 if it can, then goes scalar.
    return p <= last ? findSse2(p, last) : nullptr;
}

#else

// Without x86 vectors find never calls these, but they still need definitions; both just run the
// scalar loop.
const char* SubstringSearch::findSse2(const char* from, const char* last) const
{
    return findScalar(from, last);
}

const char* SubstringSearch::findAvx2(const char* from, const char* last) const
{
    return findScalar(from, last);
}

#endif

}
