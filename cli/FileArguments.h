#pragma once

#include "CommandLine.h"
#include "FolderWalker.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The files a command line names besides its list files: the names read from each
// --files-from source, then the FILE arguments; with -r, each folder among them gives the text
// files under it in its place. Any other name stays as given.
class FileArguments {
public:
    explicit FileArguments(const CommandLine& line);

    // Appends the names to `entries`. False when a --files-from source could not be read;
    // error() then says why. A stop request ends a walk at once, keeping what it found.
    bool collect(std::vector<std::string>& entries, std::stop_token stop);
    const std::string& error() const { return m_error; }
    // What the walks could not read, each as one line for standard error.
    std::vector<std::string> problemLines() const;
    bool hasProblems() const { return !m_problems.empty(); }

    // The names in a --files-from text: separated by NUL bytes when it holds one (any name can
    // be written so), else one a line, a CR before the line break taken off. Empty ones are
    // dropped.
    static std::vector<std::string> namesIn(std::string_view text);

private:
    bool read(const std::string& source, std::vector<std::string>& names, std::stop_token stop);

    const CommandLine& m_line;
    FolderWalker m_walker;
    std::string m_error;
    std::vector<WalkProblem> m_problems;
};

}
