#pragma once

#include "FileOps.h"
#include "ReportSink.h"
#include "RunRequest.h"

#include <stop_token>

namespace orvane {

// Replaces every hit in every entry, in list order, and reports each replacement. A file is
// written only when something in it was replaced, and then only in the replaced spans: every
// other byte, line breaks included, stays as it was.
class ReplaceRun {
public:
    explicit ReplaceRun(RunRequest request, ReportFormat format = {}, FileOps& ops = FileOps::system());

    // A stop request takes effect at the next file boundary; a file is never left half done.
    RunSummary run(ReportSink& sink, std::stop_token stop = {});

private:
    RunRequest m_request;
    ReportFormat m_format;
    FileOps& m_ops;
};

}
