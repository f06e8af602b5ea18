#pragma once

namespace orvane {

// Makes sure standard input, output and error are open, on /dev/null where they were closed.
// A program started with one of them closed would otherwise hand that number to the next file it
// opens, a user's file being replaced among them, and its messages would be written into it.
// Call it first thing in main(), before anything opens a file.
void keepStandardStreamsOpen();

}
