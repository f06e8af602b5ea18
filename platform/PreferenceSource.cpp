/*
 * Turns texts from any PreferenceSource into strings, integers and flags, falling back to a
 * default when a value is missing or unreadable. Each ReadPref call asks the virtual storedText
 * once. Integers go through readPrefInteger, and a flag is an integer read with 0 or 1 as its
 * default.
 */
#include "PreferenceSource.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orvane {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    // Called only after isHexDigit, where OR-ing 0x20 makes a letter small, so 'B' gives 11.
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

}

std::string PreferenceSource::ReadPrefString(std::string_view section, std::string_view name, std::string_view defaultValue) const
{
    // A stored empty text is returned as it is; only a missing value gives the default.
    return storedText(section, name).value_or(std::string(defaultValue));
}

int PreferenceSource::ReadPrefInteger(std::string_view section, std::string_view name, int defaultValue) const
{
    const std::optional<std::string> text = storedText(section, name);
    return text ? parsePrefInteger(*text, defaultValue) : defaultValue;
}

bool PreferenceSource::ReadPrefBool(std::string_view section, std::string_view name, bool defaultValue) const
{
    // Any nonzero integer is true, such as "-1" or "$10". "true" is no integer, so the default
    // decides.
    return ReadPrefInteger(section, name, defaultValue ? 1 : 0) != 0;
}

bool readPrefInteger(std::string_view stored, int& value)
{
    std::string text(stored);
    // "0x" counts only at the very start, before blanks are skipped, so " 0x1F" is no integer; a
    // bare "0x" is left as it is and fails.
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
        text = '$' + text.substr(2);
    std::string_view rest = text;
    // Only spaces before the number are skipped, so a trailing blank makes the text no integer.
    while (rest.starts_with(' '))
        rest.remove_prefix(1);
    if (rest.starts_with('$')) {
        rest.remove_prefix(1);
        // Hexadecimal gives the 32-bit pattern: $FFFFFFFF is -1. Leading zeros count for nothing.
        if (rest.empty() || !std::all_of(rest.begin(), rest.end(), isHexDigit))
            return false;
        std::uint32_t pattern = 0;
        for (const char c : rest) {
            // A ninth significant digit would shift bits out, so "$100000000" fails at its last
            // digit.
            if (pattern > 0x0FFFFFFF)
                return false;
            pattern = pattern << 4 | std::uint32_t(hexValue(c));
        }
        value = static_cast<int>(pattern);
        return true;
    }
    const bool negative = rest.starts_with('-');
    if (negative || rest.starts_with('+'))
        rest.remove_prefix(1);
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), isDigit))
        return false;
    // The magnitude of the smallest int is one more than that of the largest.
    const std::int64_t limit = std::int64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    std::int64_t magnitude = 0;
    for (const char c : rest) {
        magnitude = magnitude * 10 + (c - '0');
        // Checking after every digit keeps magnitude far inside 64 bits. "-2147483648" passes and
        // "2147483648" fails.
        if (magnitude > limit)
            return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

int parsePrefInteger(std::string_view text, int defaultValue)
{
    int value = 0;
    return readPrefInteger(text, value) ? value : defaultValue;
}

}
