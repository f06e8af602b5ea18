#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The preferences as far as they are read: what the list-file cipher and the undo limit need,
// from the window's store or, in orvane-cli, from a reader without Qt. Texts are UTF-8.
class PreferenceSource {
public:
    virtual ~PreferenceSource() = default;

    // The stored text, or nothing for a missing value or one of another type.
    virtual std::optional<std::string> storedText(std::string_view section, std::string_view name) const = 0;

    std::string ReadPrefString(std::string_view section, std::string_view name, std::string_view defaultValue) const;
    int ReadPrefInteger(std::string_view section, std::string_view name, int defaultValue) const;
    bool ReadPrefBool(std::string_view section, std::string_view name, bool defaultValue) const;

protected:
    PreferenceSource() = default;
    PreferenceSource(const PreferenceSource&) = default;
    PreferenceSource& operator=(const PreferenceSource&) = default;
};

// A stored integer as the store reads it: optional leading blanks, then decimal digits with an
// optional sign, or "$" (or "0x"/"0X") and hexadecimal digits, to the end of the text, within
// 32 bits (leading zeros do not count); anything else gives the default.
int parsePrefInteger(std::string_view text, int defaultValue);

// The same rules without a default: false when the text is no integer.
bool readPrefInteger(std::string_view text, int& value);

}
