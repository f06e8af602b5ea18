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

    // A stop request takes effect at the next file boundary; a file is never left half done.
    RunSummary run(ReportSink& sink, std::stop_token stop = {}, RunProgress* progress = nullptr);

private:
    void saveLarge(const std::string& entry, const struct stat& info, const std::string& backupPath,
                   StreamedReplace& streamed, SafeFileWriter& writer, PendingSaves& pending, ReportWriter& report,
                   std::size_t hitsBegin, const std::function<EntryLock()>& lockFile);

    RunRequest m_request;
    ReportFormat m_format;
    FileOps& m_ops;
};

}
