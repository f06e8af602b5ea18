#pragma once

#include "CodePage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The straightforward scan, line by line on the shrinking rest of each line with a fresh fold
// every time, kept to check the engine's fast scan against.
namespace reference {

struct Line {
    std::size_t offset;  // of the line's first byte in the file
    std::string text;
};

struct Hit {
    std::size_t offset;
    std::uint64_t line;
    std::uint64_t position;
    bool operator==(const Hit&) const = default;
};

// Lines at CR LF, lone LF and lone CR; the text ends at the first NUL; a final break adds no line.
std::vector<Line> splitLines(std::string_view file);

std::vector<Hit> scan(std::string_view file, std::string_view findText, bool wholeWords, bool matchCase,
                      orvane::CodePage codePage);

// The file with each of the hits replaced, every other byte kept.
std::string applyHits(std::string_view file, const std::vector<Hit>& hits, std::size_t keyLength,
                      std::string_view replaceText);

// The file with every hit replaced, every other byte kept.
std::string replace(std::string_view file, std::string_view findText, std::string_view replaceText, bool wholeWords,
                    bool matchCase, orvane::CodePage codePage);

}
