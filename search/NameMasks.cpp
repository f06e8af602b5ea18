#include "NameMasks.h"

#include <algorithm>
#include <cstdint>

namespace orvane {

namespace {

// The character at `at`, and where the next one starts. A byte that begins no well-formed
// UTF-8 sequence is a character of its own, kept apart from every code point.
char32_t nextChar(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    }
    if (length != 0 && at + length <= text.size()) {
        bool wellFormed = true;
        for (std::size_t k = 1; k < length && wellFormed; ++k) {
            wellFormed = (byte(at + k) & 0xC0) == 0x80;
            value = (value << 6) | (byte(at + k) & 0x3F);
        }
        const bool shortest = (length == 3 && value >= 0x800) || (length == 4 && value >= 0x10000) || length == 2;
        if (wellFormed && shortest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
            at += length;
            return value;
        }
    }
    ++at;
    return 0x80000000u | lead;
}

char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
char32_t upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// A set "[...]" starting at mask[at]: whether it holds c, and where the mask goes on after it.
// False in `complete` when no ']' closes it; the '[' is then an ordinary character.
bool inSet(std::string_view mask, std::size_t& at, char32_t c, bool& complete)
{
    std::size_t i = at + 1;
    const bool negated = i < mask.size() && (mask[i] == '!' || mask[i] == '^');
    if (negated)
        ++i;
    bool found = false;
    bool first = true;
    while (i < mask.size() && (first || mask[i] != ']')) {
        first = false;
        if (mask[i] == '\\' && i + 1 < mask.size())
            ++i;
        const char32_t from = nextChar(mask, i);
        char32_t to = from;
        if (i + 1 < mask.size() && mask[i] == '-' && mask[i + 1] != ']') {
            ++i;
            if (mask[i] == '\\' && i + 1 < mask.size())
                ++i;
            to = nextChar(mask, i);
        }
        for (const char32_t candidate : {c, lower(c), upper(c)})
            found = found || (candidate >= from && candidate <= to);
    }
    complete = i < mask.size();
    if (complete)
        at = i + 1;
    return found != negated;
}

// Whether the mask's character at `at` (not a '*') matches c; `at` moves past it.
bool matchesOne(std::string_view mask, std::size_t& at, char32_t c)
{
    if (mask[at] == '?') {
        ++at;
        return true;
    }
    if (mask[at] == '[') {
        bool complete = false;
        const bool found = inSet(mask, at, c, complete);
        if (complete)
            return found;
    }
    if (mask[at] == '\\' && at + 1 < mask.size())
        ++at;
    return lower(nextChar(mask, at)) == lower(c);
}

}

NameMasks::NameMasks(std::vector<std::string> masks)
    : m_masks(std::move(masks))
{
}

std::vector<std::string> NameMasks::split(std::string_view text)
{
    std::vector<std::string> masks;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view mask = text.substr(start, end - start);
        while (!mask.empty() && (mask.front() == ' ' || mask.front() == '\t'))
            mask.remove_prefix(1);
        while (!mask.empty() && (mask.back() == ' ' || mask.back() == '\t'))
            mask.remove_suffix(1);
        if (!mask.empty())
            masks.emplace_back(mask);
        start = end + 1;
    }
    return masks;
}

std::string NameMasks::problem(std::string_view mask)
{
    if (mask.find('/') != std::string_view::npos)
        return "a mask matches names, not paths: '" + std::string(mask) + "' holds a '/'";
    return {};
}

bool NameMasks::matches(std::string_view name) const
{
    return std::any_of(m_masks.begin(), m_masks.end(), [name](const std::string& mask) { return matches(mask, name); });
}

bool NameMasks::matches(std::string_view mask, std::string_view name)
{
    // Left to right; on a mismatch, the last '*' takes one more character and the rest is
    // tried again from there. Earlier stars never need to: the last one can take any run.
    std::size_t m = 0, n = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            while (m < mask.size() && mask[m] == '*')
                ++m;
            starMask = m;
            starName = n;
            continue;
        }
        if (m < mask.size()) {
            std::size_t nextName = n;
            const char32_t c = nextChar(name, nextName);
            std::size_t nextMask = m;
            if (matchesOne(mask, nextMask, c)) {
                m = nextMask;
                n = nextName;
                continue;
            }
        }
        if (starMask == std::string_view::npos)
            return false;
        m = starMask;
        nextChar(name, starName);
        n = starName;
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

}
