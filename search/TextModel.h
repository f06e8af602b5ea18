#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace orvane {

// The 67 word characters: ' - / 0-9 @ A-Z _ a-z. Every other byte, 128 to 255 included,
// is a delimiter for whole-word matching.
inline constexpr std::array<bool, 256> WordChars = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (char c : {'\'', '-', '/', '@', '_'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

inline bool isWordChar(char c)
{
    return WordChars[static_cast<unsigned char>(c)];
}

// The text of a file ends at its first NUL byte.
inline const char* textEnd(const char* begin, std::size_t size)
{
    const void* nul = size ? std::memchr(begin, 0, size) : nullptr;
    return nul ? static_cast<const char*>(nul) : begin + size;
}

}
