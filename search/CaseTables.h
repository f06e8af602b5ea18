#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

struct CasePair {
    std::uint32_t from;
    std::uint32_t to;
};

// Upper-case counterpart of every windows-1252 byte (itself where none exists in the code page).
extern const unsigned char kWindows1252Upper[256];

// The Unicode character of every windows-1252 byte.
extern const std::uint16_t kWindows1252ToUnicode[256];

// Code points above U+007F whose simple upper case is another code point of the same
// UTF-8 length, sorted by `from`.
extern const CasePair kUtf8UpperPairs[];
extern const std::size_t kUtf8UpperPairCount;

}
