#pragma once

#include "CodePage.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The command line of orvane-cli, parsed. Options may stand anywhere before "--"; everything
// after it is a text or a file, even when it begins with a dash.
class CommandLine {
public:
    enum class Action { Find, Replace, Undo, Help, Version };

    static CommandLine parse(const std::vector<std::string>& args);

    static std::string usage();

    // Empty when the command line is sound; otherwise what is wrong with it.
    const std::string& error() const { return m_error; }

    Action action = Action::Help;
    bool wholeWords = false;
    bool matchCase = false;
    bool backup = false;
    bool regex = false;
    bool quiet = false;  // no progress line
    std::optional<unsigned> context;  // lines shown around each hit's line (-C)
    bool dryRun = false;               // a replace that writes nothing
    bool noUndo = false;  // the replace keeps no undo journal
    std::optional<CodePage> codePage;
    std::optional<std::string> findText;
    std::optional<std::string> replaceText;
    std::vector<std::string> listFiles;  // their entries come before the files
    std::vector<std::string> files;
    // Folders among the files (and the names read from filesFrom) are walked for their text
    // files, through masks on the names, hidden and version-control items left out unless asked.
    bool recursive = false;
    bool hidden = false;
    bool followLinks = false;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    std::vector<std::string> filesFrom;  // files that name more files; "-" is standard input

private:
    std::string m_error;
};

}
