#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Masks on file and folder names, such as "*.txt": '*' stands for any run of characters, '?'
// for one, "[a-z]" or "[!0-9]" for one of (or none of) a set, and '\' takes the next character
// as it is. A character is one UTF-8 sequence, or one byte where the name is not UTF-8. ASCII
// letters match in either case, as the Add dialog's filters do. The matcher is our own, not
// fnmatch(3): the same masks then pick the same files in every locale and on every system, and
// no mask can make a match take more than (mask length × name length) steps.
class NameMasks {
public:
    NameMasks() = default;
    explicit NameMasks(std::vector<std::string> masks);

    // "*.txt; *.htm" as masks: split at ';', blanks around each taken off, empty ones dropped.
    static std::vector<std::string> split(std::string_view text);
    // A mask holding '/' could never match a name; empty when the mask is sound, else why not.
    static std::string problem(std::string_view mask);

    bool empty() const { return m_masks.empty(); }
    const std::vector<std::string>& masks() const { return m_masks; }
    // True when any mask matches the whole name.
    bool matches(std::string_view name) const;

    static bool matches(std::string_view mask, std::string_view name);

private:
    std::vector<std::string> m_masks;
};

}
