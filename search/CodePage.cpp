/*
 * Maps the program's two code pages to and from names and the locale, and converts text between
 * them. On builds other than Windows, localeCodePage reads the character set of the environment's
 * locale, and systemCodePage falls back to UTF-8 when that gives nothing. convertText widens
 * windows-1252 byte by byte through kWindows1252ToUnicode. Going the other way, it decodes UTF-8
 * strictly and looks up each code point in the same table to find its byte, giving nothing on
 * malformed input or an unmapped character.
 */
#include "CodePage.h"

#include "CaseTables.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

namespace orvane {

namespace {

// Each char goes through unsigned char, so bytes from 128 up reach std::tolower as valid values.
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Writes one code point in one to four bytes by range; for example U+00E9 (below 0x800) gives C3
// A9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Strict decoding: nothing for malformed input, so no byte is silently changed.
std::optional<std::u32string> decodeUtf8(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte sets the length; a continuation byte (80–BF) or F8–FF as a lead gives 0
        // and fails.
        int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > text.size())
            return std::nullopt;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point each length may carry: an overlong form such as C0 80 decodes to
        // 0, below 0x80, and is refused, as are surrogates and anything past U+10FFFF.
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out += cp;
        i += len;
    }
    return out;
}

}

#ifndef _WIN32
std::optional<CodePage> localeCodePage()
{
    // Ask the environment's locale without changing the process's own. A locale that is not
    // installed fails here, and the C library then runs in the C locale too.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        return std::nullopt;
    // The codeset string belongs to `loc`, so it is copied before freelocale below.
    const std::string codeset = lowerAscii(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    if (codeset == "utf-8" || codeset == "utf8")
        return CodePage::Utf8;
    // windows-1252 is Latin-1 with printable characters in place of the C1 controls.
    if (codeset == "iso-8859-1" || codeset == "cp1252" || codeset == "windows-1252")
        return CodePage::Windows1252;
    return std::nullopt;
}

CodePage systemCodePage()
{
    // UTF-8 whenever the locale names no code page of ours.
    return localeCodePage().value_or(CodePage::Utf8);
}
#endif

std::optional<CodePage> codePageFromName(std::string_view name)
{
    const std::string lower = lowerAscii(name);
    if (lower == "utf-8" || lower == "utf8")
        return CodePage::Utf8;
    if (lower == "windows-1252" || lower == "cp1252")
        return CodePage::Windows1252;
    return std::nullopt;
}

std::string_view codePageName(CodePage codePage)
{
    // Any value but Utf8 is named windows-1252.
    return codePage == CodePage::Utf8 ? "utf-8" : "windows-1252";
}

std::optional<std::string> convertText(std::string_view text, CodePage from, CodePage to)
{
    // Equal code pages return the bytes unchecked, even malformed UTF-8.
    if (from == to)
        return std::string(text);
    std::string out;
    if (from == CodePage::Windows1252) {
        // Every byte has a table entry, so this direction never fails.
        for (unsigned char c : text)
            appendUtf8(out, kWindows1252ToUnicode[c]);
        return out;
    }
    const auto decoded = decodeUtf8(text);
    if (!decoded)
        return std::nullopt;
    for (char32_t cp : *decoded) {
        // A linear search through the 256 entries; the position of the match is the byte, and the
        // first match wins.
        const auto* hit = std::find(std::begin(kWindows1252ToUnicode), std::end(kWindows1252ToUnicode), cp);
        if (hit == std::end(kWindows1252ToUnicode))
            return std::nullopt;
        out += static_cast<char>(hit - std::begin(kWindows1252ToUnicode));
    }
    return out;
}

}
