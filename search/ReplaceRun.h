#pragma once

#include "EntryLock.h"
#include "FileOps.h"
#include "ReportSink.h"
#include "RunProgress.h"
#include "RunRequest.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <sys/stat.h>

namespace orvane {

class PendingSaves;
class ReportWriter;
class SafeFileWriter;
class StreamedReplace;

// Replaces every hit in every entry, in list order, and reports each replacement. A file is
// written only when something in it was replaced, and then only in the replaced spans: every
// other byte, line breaks included, stays as it was.
class ReplaceRun {
public:
    explicit ReplaceRun(RunRequest request, ReportFormat format = {}, FileOps& ops = FileOps::system());

    // A stop request ends the run within moments: the file in hand is finished, or abandoned
    // untouched when it was not yet past the point of writing, so that every file holds its
    // whole old or whole new content; files staged before are saved as usual. A line says the
    // run was stopped, and the closing lines are still written. `progress`, when given, tells
    // other threads how far the run has got.
    RunSummary run(ReportSink& sink, std::stop_token stop = {}, RunProgress* progress = nullptr);

private:
    // False when a stop request came before the file was written: it is left as it is.
    bool saveLarge(const std::string& entry, const struct stat& info, const std::string& backupPath,
                   StreamedReplace& streamed, SafeFileWriter& writer, PendingSaves& pending, ReportWriter& report,
                   std::size_t hitsBegin, const std::function<EntryLock()>& lockFile, const std::stop_token& stop);

    RunRequest m_request;
    ReportFormat m_format;
    FileOps& m_ops;
};

}
