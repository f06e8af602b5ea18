#pragma once

#include <string>

namespace orvane {

// The preferences orvane-cli reads on Windows, without Qt: the values of the registry key
// HKEY_CURRENT_USER\Software\Orvane\<section>, each kept as text (REG_SZ), where the window
// keeps them. Nothing is cached. Read only: orvane-cli writes no preference.
// TODO: one reader for both systems once orvane-cli's Qt-free preference reader is in.
class PreferenceStore {
public:
    PreferenceStore() = default;

    std::string ReadPrefString(const std::string& section, const std::string& name,
                               const std::string& defaultValue) const;
    int ReadPrefInteger(const std::string& section, const std::string& name, int defaultValue) const;
    bool ReadPrefBool(const std::string& section, const std::string& name, bool defaultValue) const;
};

// A stored integer as the store reads it: optional leading blanks, then decimal digits with an
// optional sign, or "$" (or "0x"/"0X") and hexadecimal digits, to the end of the text, within
// 32 bits; anything else gives the default.
int parsePrefInteger(const std::string& text, int defaultValue);

}
