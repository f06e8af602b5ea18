#pragma once

#include "CodePage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// How a file's bytes are text, as its first bytes say: a byte-order mark of UTF-8 (EF BB BF),
// UTF-16 LE (FF FE) or UTF-16 BE (FE FF), or none, when the bytes are text in the run's code
// page. The one place where text is decoded and encoded.
//
// UTF-16 is read as UTF-8 so that one scanner serves every file. The reading loses nothing: a
// surrogate without its partner becomes the three bytes its code point would take (as WTF-8
// does), which no well-formed text or find text holds; a U+0000 code unit becomes a NUL byte,
// which ends the text as a NUL ends the text of an 8-bit file.
class TextEncoding {
public:
    enum class Kind : unsigned char { Plain, Utf8, Utf16Le, Utf16Be };

    constexpr TextEncoding(Kind kind = Kind::Plain)
        : m_kind(kind)
    {
    }
    // The encoding the first bytes of a file name by their mark. A file may be shorter than a
    // mark: only marks that are there whole count.
    static TextEncoding ofStart(const char* data, std::size_t size);

    Kind kind() const { return m_kind; }
    bool marked() const { return m_kind != Kind::Plain; }
    bool utf16() const { return m_kind == Kind::Utf16Le || m_kind == Kind::Utf16Be; }
    // The mark's bytes: the file's first bytes, which are no text.
    std::string_view mark() const;
    std::string_view name() const;
    bool operator==(const TextEncoding&) const = default;

    // Bytes of text in [raw, raw + size), the bytes after the mark: up to the first NUL byte,
    // or for UTF-16 up to the first U+0000 code unit or the last whole code unit.
    std::size_t textSize(const char* raw, std::size_t size) const;
    // Where the whole lines of [raw, raw + size) end: just after the last line break whose kind
    // is known (a CR at the very end may yet be followed by an LF); 0 when there is none.
    std::size_t wholeLines(const char* raw, std::size_t size) const;

    // UTF-16 only: the UTF-8 of the whole code units of [raw, raw + size) up to the first
    // U+0000, written to `out`, which holds room for maxDecoded(size) bytes. Returns the bytes
    // written; `used` receives the raw bytes they came from.
    std::size_t decode(const char* raw, std::size_t size, char* out, std::size_t& used) const;
    static std::size_t maxDecoded(std::size_t rawSize) { return rawSize / 2 * 3; }
    // Appends `utf8` as this encoding writes it; false, with nothing appended, when it is not
    // well-formed UTF-8 (UTF-16 cannot hold it). Text of 8-bit files is appended as it is.
    bool encode(std::string_view utf8, std::string& out) const;

    // UTF-16 code units of the UTF-8 (as decode() writes it) in [begin, end).
    static std::uint64_t utf16Units(const char* begin, const char* end);
    // Where the text `units` UTF-16 code units after `begin` starts; nullptr when that is past
    // `end` or inside a character.
    static const char* afterUtf16Units(const char* begin, const char* end, std::uint64_t units);
    // Whether the bytes are well-formed UTF-8: text that UTF-16 can hold.
    static bool isUnicodeText(std::string_view utf8);
    // UTF-8 text as the run's code page shows it: a character that code page lacks, or bytes
    // that are no character (a lone surrogate), show as '?' (windows-1252) or U+FFFD (UTF-8).
    static std::string shown(std::string_view utf8, CodePage codePage);

private:
    Kind m_kind;
};

}
