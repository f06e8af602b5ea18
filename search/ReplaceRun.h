#pragma once

#include "EntryLock.h"
#include "FileOps.h"
#include "ReportSink.h"
#include "RunProgress.h"
#include "RunRequest.h"

#include <cstddef>
#include <functional>
#include <set>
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

    // A dry run ends where a file would be locked and written: why the save would be refused
    // for a backup name given to an earlier file, or nothing; and the save, as if made.
    const char* dryRunRefusal(const std::string& backupPath) const;
    void dryRunSaved(PendingSaves& pending, const std::string& backupPath, std::int64_t replaced,
                     std::size_t hitsBegin, std::size_t hitsEnd);

    RunRequest m_request;
    ReportFormat m_format;
    FileOps& m_ops;
    std::set<std::string> m_dryRunBackups;  // the backup names a dry run would have made
};

}
