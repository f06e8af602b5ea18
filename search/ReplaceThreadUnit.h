#pragma once

#include "RunThread.h"

// The worker of a replace run. A stop request never leaves a file half written.
class TReplaceThread : public TRunThread {
    Q_OBJECT
public:
    using TRunThread::TRunThread;

protected:
    orvane::RunSummary runEngine(orvane::ReportSink& sink, std::stop_token stop) override;
};
