#include "UndoThread.h"

TUndoThread::TUndoThread(std::string expected, orvane::ReportFormat format, QObject* parent)
    : TRunThread({}, std::move(format), parent)
    , m_expected(std::move(expected))
{
}

orvane::RunSummary TUndoThread::runEngine(orvane::ReportSink& sink, std::stop_token stop)
{
    orvane::UndoRun undo(m_format);
    undo.expect(m_expected);
    const orvane::UndoRun::Summary done = undo.run(sink, stop, &m_progress);
    if (done.outcome != orvane::UndoRun::Outcome::Undone)
        emit refused(QString::fromStdString(done.message));
    orvane::RunSummary summary;
    summary.textCount = done.restored;
    summary.fileCount = done.restored;
    summary.failures = done.leftAlone;
    summary.stopped = done.stopped;
    return summary;
}
