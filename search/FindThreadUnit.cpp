/*
 * Builds a FindRun from the thread's request and format, then runs it.
 */
#include "FindThreadUnit.h"

#include "FindRun.h"

orvane::RunSummary TFindThread::runEngine(orvane::ReportSink& sink, std::stop_token stop)
{
    return orvane::FindRun(m_request, m_format).run(sink, stop, &m_progress);
}
