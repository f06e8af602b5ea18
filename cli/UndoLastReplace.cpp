#include "UndoLastReplace.h"

#include "ProgressLine.h"
#include "StdoutSink.h"
#include "StopSignals.h"
#include "UndoJournal.h"
#include "UndoRun.h"

#include <iostream>
#include <optional>
#include <unistd.h>

namespace orvane {

int undoLastReplace(bool quiet, std::stop_source stop, StopSignals& stopSignals)
{
    StdoutSink sink(stop);
    RunProgress progress;
    std::optional<ProgressLine> progressLine;
    if (!quiet && ProgressLine::wanted()) {
        // The files named by the journal as it is now; the undo reads it again under its lock.
        std::vector<std::string> targets;
        for (const UndoManifest::Entry& entry : UndoJournal::open(false).last().manifest.entries)
            targets.push_back(entry.target);
        progressLine.emplace(progress, std::move(targets), true, stop.get_token());
    }
    if (progressLine && ::isatty(STDOUT_FILENO))
        sink.shareTerminal(&*progressLine);
    // Like a replace, an undo may be inside a file when a signal comes: it finishes that file.
    stopSignals.setEndAtOnce(false);
    sayStops(stopSignals, progressLine);

    UndoRun::Summary summary;
    std::string failure;
    try {
        summary = UndoRun().run(sink, stop.get_token(), &progress);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    stopSignals.setNotices({}, {});
    sink.shareTerminal(nullptr);
    progressLine.reset();

    const bool written = sink.flush();
    if (!failure.empty()) {
        std::cerr << "orvane-cli: the undo stopped: " << failure << '\n';
        return 2;
    }
    if (summary.outcome != UndoRun::Outcome::Undone) {
        std::cerr << "orvane-cli: " << summary.message << '\n';
        const bool nothing = summary.outcome == UndoRun::Outcome::NothingToUndo || summary.outcome == UndoRun::Outcome::Refused;
        return nothing ? 1 : 2;
    }
    // A reader that left stops the undo (the sink asks it to): the user must know how far it got.
    if (!written)
        std::cerr << "orvane-cli: cannot write the report to standard output; the undo "
                  << (summary.stopped ? "stopped there" : "went on") << " with every file whole, " << summary.restored
                  << " of them restored\n";
    if (const int signal = stopSignals.taken())
        return 128 + signal;
    return summary.leftAlone > 0 || !written ? 2 : 0;
}

}
