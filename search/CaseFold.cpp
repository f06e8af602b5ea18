/*
 * Upper-cases text for case-insensitive search, either Windows-1252 through a 256-entry byte table
 * or UTF-8 through a sorted table of code-point pairs. Folding never changes the byte length:
 * malformed UTF-8 bytes are left as they are, and a mapping whose encoding would change length is
 * skipped. So folded text lines up byte for byte with the original, which foldedMatchAt and
 * preimages rely on when the search compares or scans at a single byte position.
 */
#include "CaseFold.h"

#include "CaseTables.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

char32_t simpleUpper(char32_t cp)
{
    const auto* end = kUtf8UpperPairs + kUtf8UpperPairCount;
    // The binary search needs kUtf8UpperPairs sorted by from. A code point with no pair maps to
    // itself.
    const auto* it = std::lower_bound(kUtf8UpperPairs, end, cp,
                                      [](const CasePair& pair, char32_t value) { return pair.from < value; });
    return it != end && it->from == cp ? it->to : cp;
}

// Out must hold four bytes. The length follows the value: for example, U+00E9 becomes C3 A9, two
// bytes.
int encodeUtf8(char32_t cp, unsigned char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}

CaseFold::CaseFold(CodePage codePage)
    : m_codePage(codePage)
{
    // Outside Windows-1252 only ASCII a–z are mapped, so bytes above 0x7F are left to the
    // code-point path.
    for (int b = 0; b < 256; ++b) {
        if (codePage == CodePage::Windows1252)
            m_byteTable[b] = kWindows1252Upper[b];
        else
            m_byteTable[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
}

// Returns the length of the sequence at p, or 0 when it is not well formed: a lead byte from 0x80
// to 0xC1 or above 0xF4, a sequence cut short by avail, a missing continuation byte, an overlong
// form (E0 80 80 decodes to 0, below 0x800), a value above U+10FFFF, or a surrogate.
int CaseFold::wellFormedLength(const unsigned char* p, std::size_t avail)
{
    const unsigned char c = p[0];
    int len;
    char32_t min;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (avail < static_cast<std::size_t>(len))
        return 0;
    // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if (!isContinuation(p[k]))
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Expects len as wellFormedLength gave it, and always writes exactly len bytes to out.
void CaseFold::foldSequence(const unsigned char* p, int len, unsigned char* out) const
{
    if (len == 1) {
        out[0] = m_byteTable[p[0]];
        return;
    }
    char32_t cp = p[0] & (0x7F >> len);
    for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (p[k] & 0x3F);
    // The table holds only same-length mappings, so the encoding fits.
    if (encodeUtf8(simpleUpper(cp), out) != len)
        std::memcpy(out, p, static_cast<std::size_t>(len));
}

std::string CaseFold::fold(std::string_view text) const
{
    std::string out(text);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    if (m_codePage == CodePage::Windows1252) {
        for (auto& b : out)
            b = static_cast<char>(m_byteTable[static_cast<unsigned char>(b)]);
        return out;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const int len = wellFormedLength(in + i, text.size() - i);
        // A malformed byte is stepped over one at a time and stays as copied, so the output is as
        // long as the input.
        if (len == 0) {
            ++i;
            continue;
        }
        foldSequence(in + i, len, bytes + i);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// In UTF-8, only an all-ASCII key can be matched byte by byte through the table, since multi-byte
// sequences hold no ASCII bytes and fold to the same length.
bool CaseFold::byteTableSuffices(std::string_view foldedKey) const
{
    if (m_codePage == CodePage::Windows1252)
        return true;
    return std::all_of(foldedKey.begin(), foldedKey.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Compares text at pos, folding it on the way, against a key that is already folded; n bytes from
// pos are read, so they must lie before end.
bool CaseFold::foldedMatchAt(const char* start, const char* pos, const char* end, std::string_view foldedKey) const
{
    const auto* s = reinterpret_cast<const unsigned char*>(start);
    const auto* p = reinterpret_cast<const unsigned char*>(pos);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    const auto* key = reinterpret_cast<const unsigned char*>(foldedKey.data());
    const std::size_t n = foldedKey.size();
    if (m_codePage == CodePage::Windows1252) {
        for (std::size_t i = 0; i < n; ++i)
            if (m_byteTable[p[i]] != key[i])
                return false;
        return true;
    }
    // Back up to the start of a sequence that covers pos, if any: only continuation bytes
    // can lie inside one, and a lead byte stands at most three bytes before.
    const unsigned char* q = p;
    // Because the search works byte by byte, pos can fall inside a sequence: with C3 A9 and pos on
    // A9, back reaches C3, its length of 2 covers pos, and folding starts there.
    if (isContinuation(*p)) {
        const std::size_t reach = std::min<std::size_t>(3, static_cast<std::size_t>(p - s));
        std::size_t back = 1;
        while (back <= reach && isContinuation(*(p - back)))
            ++back;
        if (back <= reach) {
            const unsigned char* lead = p - back;
            const int len = wellFormedLength(lead, static_cast<std::size_t>(e - lead));
            if (len > 0 && lead + len > p)
                q = lead;
        }
    }
    unsigned char folded[4];
    const unsigned char* keyEnd = p + n;
    // Folded bytes before pos, or past the key's end within the last sequence, are produced but
    // not compared. Malformed bytes are compared raw.
    while (q < keyEnd) {
        int len = wellFormedLength(q, static_cast<std::size_t>(e - q));
        if (len == 0) {
            len = 1;
            folded[0] = *q;
        } else {
            foldSequence(q, len, folded);
        }
        for (int k = 0; k < len; ++k) {
            const unsigned char* at = q + k;
            if (at >= p && at < keyEnd && folded[k] != key[at - p])
                return false;
        }
        q += len;
    }
    return true;
}

// Lists every byte whose fold can be the key's byte at index, so a scan for one byte finds all
// candidates. In Windows-1252, or for an ASCII target, these are the byte-table preimages.
std::vector<unsigned char> CaseFold::preimages(std::string_view foldedKey, std::size_t index) const
{
    const auto target = static_cast<unsigned char>(foldedKey[index]);
    std::vector<unsigned char> out;
    if (m_codePage == CodePage::Windows1252 || target < 0x80) {
        for (int b = 0; b < 256; ++b)
            if (m_byteTable[b] == target)
                out.push_back(static_cast<unsigned char>(b));
        return out;
    }
    // A lead byte or a stray byte: the lead bytes of the sequences folding onto this lead.
    out.push_back(target);
    if (isContinuation(target))
        return {};  // the caller filters on another byte
    for (std::size_t i = 0; i < kUtf8UpperPairCount; ++i) {
        unsigned char from[4], to[4];
        encodeUtf8(kUtf8UpperPairs[i].from, from);
        encodeUtf8(kUtf8UpperPairs[i].to, to);
        // A lead byte C3 in the key keeps C3 and adds the lead byte of each pair's from whose to
        // starts with C3, each only once.
        if (to[0] == target && std::find(out.begin(), out.end(), from[0]) == out.end())
            out.push_back(from[0]);
    }
    return out;
}

}
