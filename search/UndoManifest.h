#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// What the journal of a replace says: the run, and for every file it changed, where its
// previous content is kept and how the file looked once the run had saved it. Written as text
// in which every path and typed text carries its length, so that no byte of it (a line break
// included) can forge a record.
struct UndoManifest {
    struct Entry {
        std::string target;  // the file changed, from the root
        std::string name;    // its previous content, in the run's folder: digits only
        bool linked = false;  // the previous file itself under a second name, else a copy
        // The file as the run left it: one that differs has been changed since.
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        struct timespec modified {};
        // The previous content's size and dates, given back with it.
        std::int64_t oldSize = 0;
        struct timespec oldAccessed {};
        struct timespec oldModified {};
    };

    std::int64_t when = 0;  // the run's start, seconds since the epoch
    std::string findText;
    std::string replaceText;
    // Set: the replace changed files but cannot be undone, and this says why.
    std::string refusal;
    std::vector<Entry> entries;

    std::string text() const;
    // Nothing when the text is not a whole manifest, or names anything outside the run's folder.
    static std::optional<UndoManifest> parse(std::string_view text);
};

}
