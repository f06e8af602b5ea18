/*
 * Detects a file's encoding from its byte-order mark and converts between UTF-16 and the UTF-8 the
 * scanner reads. Decoding goes through decodeUtf16, which turns code units into UTF-8 with putUtf8
 * and stops at the first zero unit. Encoding and the UTF-8 checks go the other way through
 * sequenceAt, which validates one sequence at a time. utf16Units and afterUtf16Units count UTF-16
 * positions in decoded text by lead bytes alone, so they agree with decode's output, where a lone
 * surrogate also takes a single lead byte. shown maps UTF-8 to the run's code page for display.
 */
#include "TextEncoding.h"

#include "CaseTables.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVANE_X86 1
#endif

namespace orvane {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

template <bool BigEndian>
inline unsigned unitAt(const unsigned char* p)
{
    // Builds one 16-bit code unit from two bytes in the given order: bytes 41 00 give 0x0041
    // little-endian and 0x4100 big-endian.
    return BigEndian ? (unsigned(p[0]) << 8 | p[1]) : (unsigned(p[1]) << 8 | p[0]);
}

inline unsigned unitAt(bool bigEndian, const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return bigEndian ? unitAt<true>(u) : unitAt<false>(u);
}

inline bool isHighSurrogate(unsigned u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

inline bool isLowSurrogate(unsigned u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Writes cp as one to four UTF-8 bytes and returns the position after them. Surrogates are not
// rejected, so 0xD800 becomes ED A0 80, which decodeUtf16 relies on for lone surrogates.
inline char* putUtf8(char* out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The length of the UTF-8 sequence at p and its code point; 0 when it is malformed. With
// `surrogates`, the three bytes of a lone surrogate (as decode writes them) count as one.
int sequenceAt(const unsigned char* p, std::size_t avail, bool surrogates, char32_t& cp)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int length = 0;
    // low and high bound only the second byte. They shut out overlong forms (C0, C1, E0 80..9F, F0
    // 80..8F), code points past U+10FFFF (F4 90 and up) and, unless `surrogates` is set, ED
    // A0..BF. For example, ED A0 80 passes as U+D800 with `surrogates` and fails without it.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED && !surrogates ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // avail is checked before any byte after p[0] is read, so a sequence cut off at the end of the
    // view counts as malformed instead of being read past.
    if (avail < std::size_t(length) || p[1] < low || p[1] > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    return length;
}

template <bool BigEndian>
std::size_t decodeUtf16(const unsigned char* raw, std::size_t size, char* out, std::size_t& used)
{
    const std::size_t units = size / 2;
    std::size_t i = 0;
    char* o = out;
    while (i < units) {
#if ORVANE_X86
        // Eight code units at a time while they are ASCII and not NUL: most text in most files.
        const __m128i zero = _mm_setzero_si128();
        const __m128i limit = _mm_set1_epi16(0x80);
        while (i + 8 <= units) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 2 * i));
            if (BigEndian)
                v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            // The compares are signed: a unit counts as ASCII only when 0 < v < 0x80. Units of
            // 0x8000 and up are negative, and a zero unit fails too, so a NUL also leaves the fast
            // loop.
            const __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, limit));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
            // The output has room for 8 bytes here: three for each code unit left.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
            if (mask != 0xFFFF) {
                // The ASCII before the first other code unit is in place already.
                const std::size_t prefix = static_cast<std::size_t>(__builtin_ctz(~mask)) / 2;
                o += prefix;
                i += prefix;
                break;
            }
            o += 8;
            i += 8;
        }
#endif
        // One character at a time, a few of them before the fast loop is tried again.
        for (const std::size_t stop = std::min(units, i + 4); i < stop;) {
            const unsigned u = unitAt<BigEndian>(raw + 2 * i);
            // A zero unit ends the text: used stops before it, telling the caller how many raw
            // bytes became text.
            if (u == 0) {
                used = 2 * i;
                return static_cast<std::size_t>(o - out);
            }
            if (u < 0x80) {
                *o++ = static_cast<char>(u);
                ++i;
            } else if (isHighSurrogate(u) && i + 1 < units && isLowSurrogate(unitAt<BigEndian>(raw + 2 * i + 2))) {
                const unsigned low = unitAt<BigEndian>(raw + 2 * i + 2);
                o = putUtf8(o, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
            } else {
                // A lone surrogate too: its three bytes bring it back unchanged.
                o = putUtf8(o, u);
                ++i;
            }
        }
    }
    // An odd last byte is no whole unit and is left out of used.
    used = 2 * units;
    return static_cast<std::size_t>(o - out);
}

void putUnit(std::string& out, unsigned u, bool bigEndian)
{
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

}

TextEncoding TextEncoding::ofStart(const char* data, std::size_t size)
{
    // Clamped to three bytes: on a shorter start, substr yields a shorter view that cannot equal a
    // whole mark.
    const std::string_view start(data, std::min<std::size_t>(size, 3));
    if (start.substr(0, 3) == kUtf8Mark)
        return Kind::Utf8;
    if (start.substr(0, 2) == kUtf16LeMark)
        return Kind::Utf16Le;
    if (start.substr(0, 2) == kUtf16BeMark)
        return Kind::Utf16Be;
    return Kind::Plain;
}

std::string_view TextEncoding::mark() const
{
    switch (m_kind) {
    case Kind::Utf8:
        return kUtf8Mark;
    case Kind::Utf16Le:
        return kUtf16LeMark;
    case Kind::Utf16Be:
        return kUtf16BeMark;
    case Kind::Plain:
        break;
    }
    return {};
}

std::string_view TextEncoding::name() const
{
    switch (m_kind) {
    case Kind::Utf8:
        return "UTF-8";
    case Kind::Utf16Le:
        return "UTF-16 LE";
    case Kind::Utf16Be:
        return "UTF-16 BE";
    case Kind::Plain:
        break;
    }
    return "8-bit";
}

std::size_t TextEncoding::textSize(const char* raw, std::size_t size) const
{
    if (!utf16()) {
        const void* nul = size ? std::memchr(raw, 0, size) : nullptr;
        return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - raw) : size;
    }
    // An odd trailing byte is dropped, since text ends at the last whole code unit.
    const std::size_t whole = size & ~std::size_t(1);
    std::size_t i = 0;
    // Four code units at a time: a zero unit is the same two bytes in either byte order.
    for (; i + 8 <= whole; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, raw + i, 8);
        // The expression is nonzero only when one of the four units is zero, and always then; the
        // byte loop below finds which unit it is.
        if ((w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull)
            break;
    }
    for (; i < whole; i += 2)
        if (raw[i] == 0 && raw[i + 1] == 0)
            return i;
    return whole;
}

std::size_t TextEncoding::wholeLines(const char* raw, std::size_t size) const
{
    if (!utf16()) {
        if (size == 0)
            return 0;
        const auto* lf = static_cast<const char*>(::memrchr(raw, '\n', size));
        // The CR search stops one byte short, because a final CR may be the first half of a CRLF.
        // For 'a', CR, LF, 'b', CR, the LF is at 2 and the CR at 1, so 3 is returned and 'b', CR
        // wait.
        const auto* cr = static_cast<const char*>(::memrchr(raw, '\r', size - 1));
        const char* lastBreak = !lf ? cr : !cr ? lf : std::max(lf, cr);
        return lastBreak ? static_cast<std::size_t>(lastBreak - raw) + 1 : 0;
    }
    const bool bigEndian = m_kind == Kind::Utf16Be;
    const std::size_t whole = size & ~std::size_t(1);
    // at is the end of the unit being tested, so returning it keeps the break inside the whole
    // lines.
    for (std::size_t at = whole; at >= 2; at -= 2) {
        const unsigned u = unitAt(bigEndian, raw + at - 2);
        // Scanning back, a CR is met before its LF only when it is not followed by one.
        if (u == '\n' || (u == '\r' && at < whole))
            return at;
    }
    return 0;
}

std::size_t TextEncoding::decode(const char* raw, std::size_t size, char* out, std::size_t& used) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
    return m_kind == Kind::Utf16Be ? decodeUtf16<true>(bytes, size, out, used)
                                   : decodeUtf16<false>(bytes, size, out, used);
}

bool TextEncoding::encode(std::string_view utf8, std::string& out) const
{
    if (!utf16()) {
        out.append(utf8);
        return true;
    }
    const bool bigEndian = m_kind == Kind::Utf16Be;
    const std::size_t before = out.size();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const int length = sequenceAt(p + i, utf8.size() - i, false, cp);
        if (length == 0) {
            // Cuts back the UTF-16 already appended for earlier characters, leaving out exactly as
            // it was.
            out.resize(before);
            return false;
        }
        if (cp < 0x10000) {
            putUnit(out, cp, bigEndian);
        } else {
            // A code point above U+FFFF becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // giving D83D and then DE00.
            putUnit(out, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
            putUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
        }
        i += std::size_t(length);
    }
    return true;
}

std::uint64_t TextEncoding::utf16Units(const char* begin, const char* end)
{
    // Every character begins with a byte that is no continuation byte, and one of four bytes
    // takes two code units.
    std::uint64_t units = 0;
    for (const char* p = begin; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // For example, C3 A9 F0 9F 98 80 (é and U+1F600) counts 1 + 2 = 3 units.
        units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
    }
    return units;
}

const char* TextEncoding::afterUtf16Units(const char* begin, const char* end, std::uint64_t units)
{
    const char* p = begin;
    while (units > 0) {
        if (p >= end)
            return nullptr;
        const auto c = static_cast<unsigned char>(*p);
        // A four-byte lead stands for a surrogate pair. When only one unit is left, the count
        // would end inside that pair, so nullptr is returned.
        const std::uint64_t taken = c >= 0xF0 ? 2 : 1;
        if (taken > units)
            return nullptr;
        units -= taken;
        ++p;
        // Skipping the continuation bytes leaves p on the next lead byte or at end.
        while (p < end && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
            ++p;
    }
    return p;
}

bool TextEncoding::isUnicodeText(std::string_view utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const int length = sequenceAt(p + i, utf8.size() - i, false, cp);
        if (length == 0)
            return false;
        i += std::size_t(length);
    }
    return true;
}

std::string TextEncoding::shown(std::string_view utf8, CodePage codePage)
{
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        // With surrogates allowed, the three bytes decode wrote for a lone surrogate are taken as
        // one sequence and shown as one replacement, not three.
        const int length = sequenceAt(p + i, utf8.size() - i, true, cp);
        const bool character = length > 0 && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (codePage == CodePage::Utf8) {
            if (character)
                out.append(utf8.substr(i, std::size_t(length)));
            else
                out += "\xEF\xBF\xBD";
        } else {
            const auto* table = std::begin(kWindows1252ToUnicode);
            const auto* tableEnd = std::end(kWindows1252ToUnicode);
            const auto* found = character ? std::find(table, tableEnd, cp) : tableEnd;
            // The byte written is the character's index in the table; a character the table lacks,
            // or a malformed sequence, becomes '?'.
            out += found != tableEnd ? static_cast<char>(found - table) : '?';
        }
        // A malformed byte is stepped over alone, so each bad byte shows as its own replacement.
        i += length > 0 ? std::size_t(length) : 1;
    }
    return out;
}

}
