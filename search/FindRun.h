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

    // A stop request takes effect at the next file boundary; the closing lines are still written.
    RunSummary run(ReportSink& sink, std::stop_token stop = {}, RunProgress* progress = nullptr);

private:
    RunRequest m_request;
    ReportFormat m_format;
};

}
