/*
 * Reads and edits INI text in the dialect QSettings writes, keeping the file's bytes exactly as
 * given. The constructor's parse() walks the bytes with nextLine. For each "name=value" line it
 * records byte offsets along with the unescaped section and name, and it records where each
 * section's latest line ends. value() takes the last matching entry and decodes the bytes between
 * its offsets with unescapedValue and then storedText. withValue() copies the bytes and splices in
 * a line built by escapedName and escapedValue. Names match with ASCII case folded on Windows and
 * exactly elsewhere.
 */
#include "IniFile.h"

#include <algorithm>

namespace orvane {

namespace {

#ifdef _WIN32
// On Windows, names match whatever their ASCII case and lines this code adds end in CR LF;
// elsewhere, names must match exactly and lines end in LF.
constexpr bool kNamesIgnoreCase = true;
constexpr char kLineEnd[] = "\r\n";
#else
constexpr bool kNamesIgnoreCase = false;
constexpr char kLineEnd[] = "\n";
#endif

char16_t asciiLower(char16_t c)
{
    // Adding 32 turns an ASCII capital into its small letter: 'A' (0x41) gives 'a' (0x61).
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Case is folded for ASCII letters only: every name the program stores is ASCII.
bool sameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // The four-iterator std::equal gives false for texts of different lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return asciiLower(x) == asciiLower(y); });
}

bool sameName(std::u16string_view a, std::u16string_view b)
{
    return kNamesIgnoreCase ? sameIgnoringCase(a, b) : a == b;
}

bool isIniSpace(char c)
{
    // nextLine, trimmed and escapedUnit all rely on this set of blanks.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Gives 0 to 15 for a hexadecimal digit of either case and -1 otherwise; escapedValue uses the
// sign alone to spot hex digits.
int hexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// UTF-8 read as the store has always read it (QString::fromUtf8): a byte-order mark at the
// start dropped, each byte that is not part of a well-formed sequence one U+FFFD.
void appendUtf8(std::u16string& out, std::string_view bytes)
{
    // Only a mark at the very start of the given bytes is dropped, so a caller decoding piece by
    // piece drops one at the start of each piece.
    std::size_t i = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += char16_t(lead);
            ++i;
            continue;
        }
        // The lead byte sets the length: 0xC0–0xDF gives two, 0xE0–0xEF three and 0xF0–0xF7 four.
        // A stray continuation byte (0x80–0xBF) or a byte of 0xF8 and above gets 0, which marks it
        // ill-formed.
        const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // Keeps the lead byte's payload bits: for length 2 the mask is 0x1F, so 0xC3 contributes
        // 0x03.
        char32_t code = lead & (0x7F >> length);
        bool wellFormed = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            wellFormed = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        // kShortest rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Only the lead
        // byte is consumed, so each following continuation byte becomes a U+FFFD of its own, and
        // E2 82 at the end gives two.
        if (!wellFormed || code < kShortest[length] || code > 0x10FFFF || isSurrogate(code)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // 0xD7C0 + (code >> 10) equals 0xD800 + ((code − 0x10000) >> 10); for U+1F600 this
            // gives 0xD83D, and the next line gives 0xDE00.
            out += char16_t(0xD7C0 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
        i += length;
    }
}

std::u16string utf16(std::string_view bytes)
{
    std::u16string out;
    appendUtf8(out, bytes);
    return out;
}

// As QString::toUtf8 writes it: a surrogate without its partner becomes '?'.
std::string utf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isSurrogate(c)) {
            // A low half first, a high half at the end, or a high half not followed by a low one
            // becomes '?'.
            if (c >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                out += '?';
                continue;
            }
            // Joins the pair and steps past the low half: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isIniSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isIniSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameAsciiIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(char16_t(x)) == asciiLower(char16_t(y)); });
}

// A section or value name as QSettings writes it: "%XX" or "%UXXXX" for other characters
// than letters, digits, '_', '-' and '.'.
std::string escapedName(std::u16string_view name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char16_t c : name) {
        // Other units up to 0xFF take two uppercase hex digits, and wider ones take four after
        // "%U": "a b" gives "a%20b", '/' gives "%2F" and U+4E2D gives "%U4E2D".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 15];
        }
    }
    return out;
}

// The code unit of a name's "%XX" or "%UXXXX", its digits read as the store has always read
// them (QString::toUShort): blanks around them, a '+' and a "0x" before them pass too.
std::optional<char16_t> escapedUnit(std::u16string_view digits)
{
    const auto blank = [](char16_t c) { return c < 0x80 && isIniSpace(char(c)); };
    while (!digits.empty() && blank(digits.front()))
        digits.remove_prefix(1);
    while (!digits.empty() && blank(digits.back()))
        digits.remove_suffix(1);
    if (digits.starts_with(u'+'))
        digits.remove_prefix(1);
    if (digits.starts_with(u"0x") || digits.starts_with(u"0X"))
        digits.remove_prefix(2);
    // With the prefixes gone, no digit left means no escape. At most four digits reach here, so
    // "+0x4" as the four units after "%U" gives U+0004.
    if (digits.empty())
        return std::nullopt;
    char16_t code = 0;
    for (const char16_t c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        code = char16_t(code * 16 + digit);
    }
    return code;
}

std::u16string unescapedName(std::string_view raw)
{
    // The bytes are decoded from UTF-8 first, so escapes yield UTF-16 units.
    const std::u16string text = utf16(raw);
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        // A backslash in a stored name stands for '/'.
        if (text[i] == '\\') {
            out += '/';
            ++i;
            continue;
        }
        const std::size_t digits = i + 1 < text.size() && text[i + 1] == 'U' ? 4 : 2;
        const std::size_t first = i + 1 + (digits == 4 ? 1 : 0);
        const std::optional<char16_t> code = text[i] == '%' && first + digits <= text.size()
                                                 ? escapedUnit(std::u16string_view(text).substr(first, digits))
                                                 : std::nullopt;
        // An escape that does not parse or that runs past the end leaves the '%' as a plain
        // character, and scanning resumes right after it: "%zz" stays "%zz", while "a%20b" gives
        // "a b".
        if (!code) {
            out += text[i++];
            continue;
        }
        out += *code;
        i = first + digits;
    }
    return out;
}

// A value's text: blanks around it dropped, unless quoted; a quoted part kept as it is; the
// escapes \a \b \f \n \r \t \v \" \' \? \\, \x (hexadecimal) and \0 (octal); a backslash at a
// line's end joins the next line. Unlike QSettings, a comma is just a character.
std::u16string unescapedValue(std::string_view raw)
{
    std::u16string text;
    std::size_t i = 0;
    std::size_t kept = 0;  // blanks before this are not trailing ones
    bool quoted = false;
    bool inQuotes = false;
    // Skips unquoted spaces and tabs and protects all text so far from the final trimming; called
    // at the start and after each closing quote, so `"a"  b` reads as "ab".
    const auto skipBlanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
        kept = text.size();
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i];
        // Quote marks never reach the text, and a single quote anywhere turns off the final
        // trimming for the whole value.
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
            continue;
        }
        if (c != '\\') {
            std::size_t end = i + 1;
            while (end < raw.size() && raw[end] != '\\' && raw[end] != '"')
                ++end;
            // Each run on its own, as the store has always decoded it: a mark at its start goes.
            appendUtf8(text, raw.substr(i, end - i));
            i = end;
            continue;
        }
        // A backslash as the last byte is dropped.
        if (++i >= raw.size()) {
            kept = text.size();
            break;
        }
        const char code = raw[i++];
        // Holds pairs of an escape letter and the character it stands for, scanned two at a time
        // up to the terminating NUL.
        static const char simple[] = "a\ab\bf\fn\nr\rt\tv\v\"\"''??\\\\";
        const char* found = nullptr;
        for (const char* p = simple; *p; p += 2) {
            if (*p == code) {
                found = p;
                break;
            }
        }
        if (found) {
            text += char16_t(found[1]);
        } else if (code == 'x' || (code >= '0' && code <= '7')) {
            const int base = code == 'x' ? 16 : 8;
            char16_t value = code == 'x' ? 0 : char16_t(code - '0');
            bool any = code != 'x';
            int digit = 0;
            while (i < raw.size() && (digit = hexDigit(char16_t(static_cast<unsigned char>(raw[i])))) >= 0 && digit < base) {
                value = char16_t(value * base + digit);
                any = true;
                ++i;
            }
            if (any)
                text += value;
        } else if (code == '\n' || code == '\r') {
            if (i < raw.size() && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != code)
                ++i;
        }
        // Text an escape made is never trimmed, so a trailing "\t" or "\x20" stays.
        kept = text.size();
    }
    // Trailing spaces and tabs after the last protected position go: raw "a b  " gives "a b".
    if (!quoted) {
        std::size_t end = text.size();
        while (end > kept && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;
        text.resize(end);
    }
    return text;
}

// QSettings marks a value that is no text with '@' ("@Variant(...)", "@ByteArray(...)") and
// doubles an '@' that starts a text.
std::optional<std::u16string> storedText(std::u16string value)
{
    // "@String(a)" gives "a" by skipping eight units and taking size − 9. Any of the listed kinds,
    // or "@Invalid()", gives nothing. "@@x" gives "@x", and any other text starting with '@' is
    // returned whole.
    if (!value.starts_with(u'@'))
        return value;
    if (value.ends_with(u')')) {
        if (value.starts_with(u"@String("))
            return value.substr(8, value.size() - 9);
        for (const std::u16string_view kind : {u"@ByteArray(", u"@Variant(", u"@DateTime(", u"@Rect(", u"@Size(", u"@Point("}) {
            if (value.starts_with(kind))
                return std::nullopt;
        }
        if (value == u"@Invalid()")
            return std::nullopt;
    }
    if (value.starts_with(u"@@"))
        return value.substr(1);
    return value;
}

std::string escapedValue(std::u16string_view original)
{
    std::u16string text(original);
    // Doubling a leading '@' makes storedText read it back as text.
    if (text.starts_with(u'@'))
        text.insert(text.begin(), u'@');
    std::string out;
    bool needsQuotes = false;
    bool hexBefore = false;  // a hex digit after "\x.." must be escaped too
    std::size_t plain = 0;   // where the characters not yet written start
    // Writes the units from plain up to upTo as UTF-8, then skips the one at upTo, which the
    // caller writes escaped.
    const auto writePlain = [&](std::size_t upTo) {
        out += utf8(std::u16string_view(text).substr(plain, upTo - plain));
        plain = upTo + 1;
    };
    const auto writeHex = [&](char16_t c) {
        static const char hex[] = "0123456789abcdef";
        out += "\\x";
        // Uses as few lowercase digits as the unit needs: 0x1B gives "\x1b" and 0x5 gives "\x5".
        const int top = c >= 0x1000 ? 12 : c >= 0x100 ? 8 : c >= 0x10 ? 4 : 0;
        for (int shift = top; shift >= 0; shift -= 4)
            out += hex[(c >> shift) & 15];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A ';' would start a comment on reading, so this character and the other two listed quote
        // the whole value.
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        const bool isHex = hexDigit(c) >= 0;
        // After "\x.." or "\0", a hex digit would read as more digits of that escape, so it gets
        // its own escape, and so does each one after it: U+0001 followed by "ab" gives
        // "\x1\x61\x62".
        if (hexBefore && isHex) {
            writePlain(i);
            writeHex(c);
            continue;
        }
        hexBefore = false;
        // Printable units are written unchanged, including non-ASCII ones and 0x7F.
        if (c > 0x1F && c != '"' && c != '\\')
            continue;
        writePlain(i);
        switch (c) {
        case '\0': out += "\\0"; hexBefore = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            writeHex(c);
            hexBefore = true;
        }
    }
    writePlain(text.size());
    // A leading or trailing space would be trimmed on reading, so it needs quotes; tabs are
    // already escaped.
    if (needsQuotes || out.starts_with(' ') || out.ends_with(' '))
        return '"' + out + '"';
    return out;
}

// The next line as QSettings reads one: a quoted part may hold line ends, a backslash escapes
// the next character, ';' starts a comment.
// `equals`: where the first '=' outside quotes is, or npos.
bool nextLine(std::string_view data, std::size_t& pos, std::size_t& start, std::size_t& end, std::size_t& equals)
{
    const std::size_t size = data.size();
    bool inQuotes = false;
    equals = std::string_view::npos;
    start = pos;
    // Skips blank lines and the blanks before the line.
    while (start < size && isIniSpace(data[start]))
        ++start;
    std::size_t i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals == std::string_view::npos)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {  // a comment line
                // The comment and the blanks after it are skipped, and reading restarts from
                // there, so comment lines never reach the caller.
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isIniSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    end = i;
    // Returns false once only blanks and comments remain, which ends parse.
    return end > start;
}

}

IniFile::IniFile(std::string bytes)
    : m_bytes(std::move(bytes))
{
    parse();
}

void IniFile::parse()
{
    const std::string_view data = m_bytes;
    std::size_t pos = data.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::u16string section;
    std::size_t start = 0, end = 0, equals = 0;
    while (nextLine(data, pos, start, end, equals)) {
        std::size_t lineEnd = end;  // past a comment that follows
        while (lineEnd < data.size() && data[lineEnd] != '\n' && data[lineEnd] != '\r')
            ++lineEnd;
        // lineEnd passes end only when a comment follows. Blanks before the comment are then taken
        // off end, so replacing the value leaves "  ; note" as it was. A blank preceded by a
        // backslash stays.
        if (lineEnd > end) {
            while (end > start && (data[end - 1] == ' ' || data[end - 1] == '\t') && data[end - 2] != '\\')
                --end;
        }
        if (data[start] == '[') {
            std::size_t close = data.find(']', start);
            // A header with no ']' on its line runs to the line's end.
            if (close == std::string_view::npos || close >= end)
                close = end;
            const std::string_view raw = trimmed(data.substr(start + 1, close - start - 1));
            // "[General]" holds the values outside any section; a section of that name is "%General".
            if (sameAsciiIgnoringCase(raw, "general"))
                section.clear();
            else if (sameAsciiIgnoringCase(raw, "%general"))
                section = utf16(raw.substr(1));
            else
                section = unescapedName(raw);
        } else if (equals != std::string_view::npos) {
            m_entries.push_back({section, unescapedName(trimmed(data.substr(start, equals - start))), start, equals + 1, end});
        } else {
            // Lines with neither '[' nor '=' are skipped and do not move their section's end.
            continue;
        }
        // Headers and entries both record their line's end, so even an empty section marks where
        // withValue adds a line.
        m_sectionEnds.emplace_back(section, lineEnd);
    }
}

const IniFile::Entry* IniFile::find(std::u16string_view section, std::u16string_view name) const
{
    // A name given twice: the last one counts, as for QSettings.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (sameName(entry->section, section) && sameName(entry->name, name))
            return &*entry;
    }
    return nullptr;
}

std::optional<std::u16string> IniFile::value(std::u16string_view section, std::u16string_view name) const
{
    const Entry* entry = find(section, name);
    if (!entry)
        return std::nullopt;
    // Only the bytes between valueStart and end are decoded, so a trailing comment never joins the
    // value.
    return storedText(unescapedValue(std::string_view(m_bytes).substr(entry->valueStart, entry->end - entry->valueStart)));
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view name) const
{
    // Invalid UTF-8 in the section or name becomes U+FFFD before matching.
    const std::optional<std::u16string> text = value(utf16(section), utf16(name));
    if (!text)
        return std::nullopt;
    return utf8(*text);
}

std::string IniFile::withValue(std::u16string_view section, std::u16string_view name, std::u16string_view text) const
{
    const std::string line = escapedName(name) + '=' + escapedValue(text);
    std::string bytes = m_bytes;
    // Only [start, end) is replaced, so a following comment and the line end stay.
    if (const Entry* entry = find(section, name))
        return bytes.replace(entry->start, entry->end - entry->start, line);
    // Searching from the back picks the section's latest occurrence. The new line goes after
    // kLineEnd at the end of that occurrence's last line.
    for (auto sectionEnd = m_sectionEnds.rbegin(); sectionEnd != m_sectionEnds.rend(); ++sectionEnd) {
        if (sameName(sectionEnd->first, section))
            return bytes.insert(sectionEnd->second, kLineEnd + line);
    }
    // A file not ending in '\n' gets a line end, then a blank line sets the new section off: "a=1"
    // gives "a=1\n\n[S]\nk=v\n" on Linux.
    if (!bytes.empty() && !bytes.ends_with('\n'))
        bytes += kLineEnd;
    if (!bytes.empty())
        bytes += kLineEnd;
    // "[General]" would read back as the values outside any section, so a section named general is
    // written as "%General". An empty section gives "[]", which parse reads back as the empty
    // section.
    const std::string header = sameIgnoringCase(section, u"general") ? "%General" : escapedName(section);
    return bytes + '[' + header + ']' + kLineEnd + line + kLineEnd;
}

}
