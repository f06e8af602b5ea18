#pragma once

#include "RunThread.h"

// The worker of a find run.
class TFindThread : public TRunThread {
    Q_OBJECT
public:
    using TRunThread::TRunThread;

protected:
    orvane::RunSummary runEngine(orvane::ReportSink& sink, std::stop_token stop) override;
};
