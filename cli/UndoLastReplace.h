#pragma once

#include <stop_token>

namespace orvane {

class StopSignals;

// orvane-cli undo: restores what the last replace changed and prints the undo's report. Exit
// status 0 when every file was restored, 1 when there was nothing to undo (or the last replace
// cannot be undone, which standard error says), 2 when a file was left alone or the journal
// could not be used; 128 plus the signal's number when a signal stopped it.
int undoLastReplace(bool quiet, std::stop_source stop, StopSignals& stopSignals);

}
