#pragma once

#include "ReportSink.h"
#include "RunProgress.h"
#include "RunRequest.h"

#include <stop_token>

namespace orvane {

// Searches every entry in list order and reports each hit.
class FindRun {
public:
    explicit FindRun(RunRequest request, ReportFormat format = {});

    // A stop request ends the run within moments, inside a file too: the hits reported so far
    // stand and count, a line says the run was stopped, and the closing lines are still written.
    // `progress`, when given, tells other threads how far the run has got.
    RunSummary run(ReportSink& sink, std::stop_token stop = {}, RunProgress* progress = nullptr);

private:
    RunRequest m_request;
    ReportFormat m_format;
};

}
