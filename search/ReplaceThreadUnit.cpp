/*
 * Runs a ReplaceRun on the thread's request and format, sharing its progress.
 */
#include "ReplaceThreadUnit.h"

#include "ReplaceRun.h"

orvane::RunSummary TReplaceThread::runEngine(orvane::ReportSink& sink, std::stop_token stop)
{
    return orvane::ReplaceRun(m_request, m_format).run(sink, stop, &m_progress);
}
