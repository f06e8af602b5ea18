/*
 * Reads preferences as text from the current user's registry key Software\Orvane\<section>,
 * turning names into UTF-16 and the value back into UTF-8. Integer and boolean reads parse that
 * text, and any failed read falls back to the caller's default. parsePrefInteger takes decimal or
 * hexadecimal text, and undoLimit turns a stored count of mebibytes into bytes.
 */
#include "PreferenceStore.h"

#include "UndoLimit.h"
#include "UndoRecorder.h"
#include "WidePath.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <windows.h>

namespace orvane {

std::string PreferenceStore::ReadPrefString(const std::string& section, const std::string& name,
                                            const std::string& defaultValue) const
{
    const std::wstring key = L"Software\\Orvane\\" + win32::wideText(section);
    const std::wstring value = win32::wideText(name);
    // With no buffer, this first call only reports the value's size in bytes, terminator included;
    // the second call fills a buffer of that many wide characters and returns the default if it
    // does not succeed.
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size)
        != ERROR_SUCCESS)
        return defaultValue;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size)
        != ERROR_SUCCESS)
        return defaultValue;
    // Size now holds the bytes actually written. Trailing nulls are dropped so the terminator
    // never reaches the UTF-8 text.
    text.resize(std::min<std::size_t>(text.size(), size / sizeof(wchar_t)));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return win32::utf8Text(text);
}

int PreferenceStore::ReadPrefInteger(const std::string& section, const std::string& name, int defaultValue) const
{
    // An absent value reads as empty text, and parsePrefInteger gives the default for it.
    return parsePrefInteger(ReadPrefString(section, name, std::string()), defaultValue);
}

bool PreferenceStore::ReadPrefBool(const std::string& section, const std::string& name, bool defaultValue) const
{
    // Any non-zero integer is true; a missing or unreadable value gives defaultValue back through
    // its 1 or 0.
    return ReadPrefInteger(section, name, defaultValue ? 1 : 0) != 0;
}

int parsePrefInteger(const std::string& stored, int defaultValue)
{
    std::string text = stored;
    // "0x1F" becomes "$1F", so both hexadecimal spellings take one path. A bare "0x" is left to
    // the decimal path, where it fails.
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
        text = '$' + text.substr(2);
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return defaultValue;
    if (text[i] == '$') {
        // Hexadecimal gives the 32-bit pattern: $FFFFFFFF is -1. Leading zeros count for nothing.
        const std::string digits = text.substr(i + 1);
        const std::size_t first = digits.find_first_not_of('0');
        // With at most eight significant digits, stoull cannot overflow: "$00000000FF" passes, but
        // "$100000000" has nine and gives the default, and so does a lone "$".
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); })
            || (first != std::string::npos && digits.size() - first > 8))
            return defaultValue;
        return static_cast<int>(static_cast<std::uint32_t>(std::stoull(digits, nullptr, 16)));
    }
    const std::string number = text.substr(i);
    const std::size_t start = number[0] == '+' || number[0] == '-' ? 1 : 0;
    // The 12-digit cap keeps stoll in range. The check after it rejects, for example,
    // "3000000000", which fits a long long but not an int. Trailing blanks fail isdigit and give
    // the default.
    if (start == number.size() || number.size() - start > 12
        || !std::all_of(number.begin() + std::ptrdiff_t(start), number.end(), [](unsigned char c) { return std::isdigit(c); }))
        return defaultValue;
    const long long wide = std::stoll(number);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(wide);
}

std::uint64_t undoLimit(const PreferenceStore& store)
{
    constexpr int kDefaultMiB = int(UndoRecorder::DefaultLimit >> 20);
    const int mib = store.ReadPrefInteger("Settings", "UndoLimit", kDefaultMiB);
    // A negative count falls back to the default. Widening before the shift keeps 4096 MiB at
    // 4294967296 bytes instead of overflowing 32 bits.
    return std::uint64_t(mib < 0 ? kDefaultMiB : mib) << 20;
}

}
