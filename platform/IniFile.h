#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// The text of an INI file in the dialect QSettings writes, read and edited without QSettings:
// QSettings reads an unquoted value with commas as a list of texts (a placement typed by hand
// read as nothing), and it keeps a change it could not write in a cache the whole process
// shares. Here a comma is just a character, and nothing outlives the object.
// Plain C++, so that the window's store and orvane-cli read one dialect the same way.
class IniFile {
public:
    explicit IniFile(std::string bytes = {});

    const std::string& bytes() const { return m_bytes; }

    // The text stored under the name, or nothing for a missing value or one QSettings marked
    // as another type ("@Variant(...)"). A name given twice: the last one counts.
    // Names and texts are UTF-16 because the dialect's escapes ("%UXXXX" in names, "\xXXXX"
    // in values) stand for UTF-16 code units: two of them may make one character.
    std::optional<std::u16string> value(std::u16string_view section, std::u16string_view name) const;
    // The same in UTF-8; a lone surrogate a hand-typed escape made reads as '?'.
    std::optional<std::string> value(std::string_view section, std::string_view name) const;

    // The file's bytes with the value set: its own line replaced, else a line added to its
    // section, else the section added at the end. Every other byte stays, comments and
    // hand-typed lines too.
    std::string withValue(std::u16string_view section, std::u16string_view name, std::u16string_view text) const;

private:
    // One "name=value" line, as byte offsets.
    struct Entry {
        std::u16string section;
        std::u16string name;
        std::size_t start = 0;
        std::size_t valueStart = 0;
        std::size_t end = 0;  // before a comment and the blanks that set it off
    };

    void parse();
    const Entry* find(std::u16string_view section, std::u16string_view name) const;

    std::string m_bytes;
    std::vector<Entry> m_entries;
    // Each section, where its last line ends, comment included.
    std::vector<std::pair<std::u16string, std::size_t>> m_sectionEnds;
};

}
