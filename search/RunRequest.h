#pragma once

#include "CodePage.h"
#include "ReportClock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What a find or replace run works on: a copy taken when it starts.
struct RunRequest {
    std::vector<std::string> entries;  // paths, in list order
    std::string findText;              // bytes in codePage, as typed
    std::string replaceText;           // bytes in codePage, as typed
    bool wholeWords = false;
    bool matchCase = false;
    bool backup = false;
    bool regex = false;                // findText is a regular expression, replaceText may name its groups
    // A replace that writes nothing: its report says what a real one would (as far as can be
    // known without writing), and every file, backup and folder stays as it is.
    bool dryRun = false;
    CodePage codePage = CodePage::Utf8;
    // Undo Last Replace: a replace keeps the previous content of what it changes, at most this
    // many bytes (0: none, and the run cannot be undone). Unset: the journal is not touched.
    std::optional<std::uint64_t> undoLimit;
};

// How the report's date and time are written.
struct ReportFormat {
    ReportClock clock = localNow;
    std::string timeSeparator = localeTimeSeparator();
};

struct RunSummary {
    std::int64_t textCount = 0;   // hits found, or replacements saved
    std::int64_t fileCount = 0;   // files with a hit, or files saved with a replacement
    int failures = 0;             // files that could not be read, written or backed up
    bool stopped = false;         // a stop request cut the run short
};

}
