#pragma once

#include "NameMasks.h"
#include "WalkProgress.h"

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct FolderWalkOptions {
    NameMasks include;  // on file names; none: every file
    NameMasks exclude;  // on file and folder names; an excluded folder is not entered
    // Hidden items (names starting with '.') and version-control folders (.git, .svn, .hg,
    // .bzr, CVS, _darcs) too; one switch, as one rarely wants the one without the other.
    bool hidden = false;
    // Symbolic links too: a link to a file by its own path, a link to a folder walked. Off by
    // default, as in grep -r and ripgrep: a link planted in a shared or downloaded tree would
    // lead a replace to files far outside the folder the user chose.
    bool followLinks = false;
    // Called on the walking thread as each folder is entered, before its entries are read.
    std::function<void(const std::string& folder)> onFolder;
};

// A part of a walk that could not be read: a folder that could not be opened or read to the
// end, a file whose start could not be read.
struct WalkProblem {
    std::string path;
    std::string reason;
};

struct FolderWalk {
    std::vector<std::string> files;  // in walk order (FolderWalker::pathBefore), each once
    std::vector<WalkProblem> problems;  // in the same order
    bool stopped = false;  // a stop request cut the walk short; `files` holds what was found
};

// Lists the text files under a folder, at any depth: regular files that the masks let through
// and whose first bytes hold no NUL, unless they begin with a UTF-16 byte-order mark. With
// followLinks, links to files are listed by their own paths and links to folders are followed,
// except into a folder already entered, so a loop of links ends; a folder's own path wins over
// a link to it. Dangling links, pipes, devices and sockets are left out. What could not be
// read is reported and skipped; a folder that vanishes during the walk is skipped without a
// word.
class FolderWalker {
public:
    explicit FolderWalker(FolderWalkOptions options);

    // Walks the folder at `root` (which is entered whatever its name), stopping at once when
    // asked. The paths start with `root` as given.
    FolderWalk walk(const std::string& root, std::stop_token stop = {}, WalkProgress* progress = nullptr) const;

    // The walk's order: paths compared name by name, each name byte by byte, so that a folder's
    // files come together, in name order, where the folder's name sorts among its neighbours.
    static bool pathBefore(std::string_view a, std::string_view b);
    static bool isVersionControlFolder(std::string_view name);

private:
    bool skipsFolder(std::string_view name) const;
    bool skipsFile(std::string_view name) const;

    FolderWalkOptions m_options;
};

}
