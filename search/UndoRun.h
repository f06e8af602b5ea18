#pragma once

#include "FileOps.h"
#include "ReportSink.h"
#include "RunProgress.h"
#include "RunRequest.h"

#include <stop_token>
#include <string>

namespace orvane {

// Undo Last Replace: gives every file the last replace changed its previous content back, byte
// for byte, with its modification and access dates, through the one safe write path (the file
// keeps its owner, group and mode). A file changed since the replace, missing, read-only now, or
// whose kept content is no longer what was kept, is left alone and said so. The report has one
// line per file and the totals, in the replace report's style.
//
// Afterwards the journal keeps only the files that could not be written (or that a stop left
// untouched), for another try; when none is left it is cleared, so nothing is undone twice.
class UndoRun {
public:
    explicit UndoRun(ReportFormat format = {}, FileOps& ops = FileOps::system());

    // Undo only the replace the user was told of (its journal's id): one that another program
    // finished meanwhile is not undone unasked.
    void expect(std::string id) { m_expected = std::move(id); }

    enum class Outcome {
        Undone,         // the report was written; see the counts
        NothingToUndo,  // no replace changed files since the journal was last cleared
        Refused,        // the last replace cannot be undone (its journal failed, or was off)
        Unusable,       // the journal cannot be used: damaged, or not private
        Busy,           // another program is using the journal
        Changed,        // the last replace is not the one expected
    };
    struct Summary {
        Outcome outcome = Outcome::NothingToUndo;
        std::string message;  // why, for every outcome but Undone
        std::string reason;   // the journal's own words in message, for Refused and Unusable
        int restored = 0;
        int leftAlone = 0;
        bool stopped = false;
    };
    // A stop request ends the undo at the next file; the files restored stay restored.
    Summary run(ReportSink& sink, std::stop_token stop = {}, RunProgress* progress = nullptr);

private:
    ReportFormat m_format;
    FileOps& m_ops;
    std::string m_expected;
};

}
