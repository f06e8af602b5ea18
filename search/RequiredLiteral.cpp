#include "RequiredLiteral.h"

#include <cctype>
#include <vector>

namespace orvane {

namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Past the group or class that starts at `i`; npos when it is not closed.
std::size_t skipClass(std::string_view p, std::size_t i)
{
    ++i;  // '['
    if (i < p.size() && p[i] == '^')
        ++i;
    if (i < p.size() && p[i] == ']')
        ++i;  // a leading ] is a member
    while (i < p.size() && p[i] != ']') {
        if (p[i] == '\\')
            ++i;
        else if (p.compare(i, 2, "[:") == 0) {
            const std::size_t close = p.find(":]", i + 2);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            i = close + 1;
        }
        ++i;
    }
    return i < p.size() ? i + 1 : std::string_view::npos;
}

std::size_t skipGroup(std::string_view p, std::size_t i)
{
    int depth = 0;
    while (i < p.size()) {
        if (p[i] == '\\') {
            i += 2;
            continue;
        }
        if (p[i] == '[') {
            i = skipClass(p, i);
            if (i == std::string_view::npos)
                return i;
            continue;
        }
        if (p[i] == '(')
            ++depth;
        else if (p[i] == ')' && --depth == 0)
            return i + 1;
        ++i;
    }
    return std::string_view::npos;
}

// A counted repeat {n}, {n,} or {n,m} at `i`: its end, and whether it allows none.
bool countedRepeat(std::string_view p, std::size_t i, std::size_t& end, bool& allowsNone)
{
    std::size_t k = i + 1;
    const std::size_t digits = k;
    while (k < p.size() && std::isdigit(static_cast<unsigned char>(p[k])))
        ++k;
    if (k == digits)
        return false;
    allowsNone = p.substr(digits, k - digits).find_first_not_of('0') == std::string_view::npos;
    if (k < p.size() && p[k] == ',') {
        ++k;
        while (k < p.size() && std::isdigit(static_cast<unsigned char>(p[k])))
            ++k;
    }
    if (k >= p.size() || p[k] != '}')
        return false;
    end = k + 1;
    return true;
}

}

std::string RequiredLiteral::of(std::string_view p, CodePage codePage)
{
    std::vector<std::string> runs(1);
    std::size_t lastStart = 0;  // where the last character of the current run starts in it
    const auto endRun = [&] {
        if (!runs.back().empty())
            runs.emplace_back();
    };
    const auto add = [&](std::string_view character) {
        lastStart = runs.back().size();
        runs.back() += character;
    };
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        std::size_t next = i + 1;
        bool literal = false;
        if (c == '|' || p.compare(i, 2, "(*") == 0) {
            return {};
        } else if (c == '\\') {
            if (i + 1 >= p.size())
                return {};
            const auto e = static_cast<unsigned char>(p[i + 1]);
            if (e == 'Q' || e == 'E')
                return {};
            // \( \. \\ and the like stand for themselves; \w, \d, \x41 and the rest do not.
            literal = !std::isalnum(e);
            next = i + 2;
            if (literal && e >= 0x80 && codePage == CodePage::Utf8)
                while (next < p.size() && isContinuation(p[next]))
                    ++next;
            if (literal)
                add(p.substr(i + 1, next - i - 1));
            else
                endRun();
        } else if (c == '(') {
            // Options set inside the pattern change what the rest means.
            if (i + 2 < p.size() && p[i + 1] == '?' && std::string_view(":=!<>'P").find(p[i + 2]) == std::string_view::npos)
                return {};
            next = skipGroup(p, i);
            if (next == std::string_view::npos)
                return {};
            endRun();
        } else if (c == '[') {
            next = skipClass(p, i);
            if (next == std::string_view::npos)
                return {};
            endRun();
        } else if (c == '.' || c == '^' || c == '$' || c == ')') {
            endRun();
        } else if (c == '*' || c == '?' || c == '+' || c == '{') {
            std::size_t end = next;
            bool allowsNone = c != '+';
            if (c == '{' && !countedRepeat(p, i, end, allowsNone)) {
                add(p.substr(i, 1));  // a brace that repeats nothing is itself
                i = next;
                continue;
            }
            // The character repeated may be absent (or, repeated, is not followed by the same text).
            if (allowsNone && !runs.back().empty())
                runs.back().resize(lastStart);
            endRun();
            if (end < p.size() && (p[end] == '?' || p[end] == '+'))
                ++end;  // lazy or possessive
            next = end;
        } else {
            literal = true;
            if (static_cast<unsigned char>(c) >= 0x80 && codePage == CodePage::Utf8)
                while (next < p.size() && isContinuation(p[next]))
                    ++next;
            add(p.substr(i, next - i));
        }
        i = next;
    }
    std::string best;
    for (std::string& run : runs) {
        if (run.size() > best.size())
            best = std::move(run);
    }
    return best;
}

}
