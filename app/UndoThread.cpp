/*
 * Runs the undo engine on the worker thread for the journal entry the user confirmed. Any outcome
 * other than Undone is turned into a translated message and sent through refused(). The result is
 * returned as an ordinary run summary, so the log reports it like a replace run.
 */
#include "UndoThread.h"

TUndoThread::TUndoThread(std::string expected, orvane::ReportFormat format, QObject* parent)
    : TRunThread({}, std::move(format), parent)
    , m_expected(std::move(expected))
{
}

namespace {

// The engine's sentence, in the user's language; the journal's own words stay as they are.
QString refusal(const orvane::UndoRun::Summary& done)
{
    using Outcome = orvane::UndoRun::Outcome;
    const QString reason = QString::fromStdString(done.reason);
    switch (done.outcome) {
    case Outcome::NothingToUndo: return TUndoThread::tr("There is no replace to undo");
    case Outcome::Refused: return TUndoThread::tr("The last replace cannot be undone: %1").arg(reason);
    case Outcome::Unusable: return TUndoThread::tr("The undo journal cannot be used: %1").arg(reason);
    case Outcome::Busy: return TUndoThread::tr("Another program is using the undo journal; try again when it is done");
    case Outcome::Changed: return TUndoThread::tr("Another replace has finished since; nothing was undone");
    case Outcome::Undone: break;
    }
    return QString::fromStdString(done.message);
}

}

orvane::RunSummary TUndoThread::runEngine(orvane::ReportSink& sink, std::stop_token stop)
{
    orvane::UndoRun undo(m_format);
    undo.expect(m_expected);
    // m_progress belongs to the base run thread, so the undo reports progress through the same
    // path a replace run does.
    const orvane::UndoRun::Summary done = undo.run(sink, stop, &m_progress);
    if (done.outcome != orvane::UndoRun::Outcome::Undone)
        emit refused(refusal(done));
    orvane::RunSummary summary;
    // Each restored file counts as one text and one file, so the log's totals read as files put
    // back. Files left alone count as failures.
    summary.textCount = done.restored;
    summary.fileCount = done.restored;
    summary.failures = done.leftAlone;
    summary.stopped = done.stopped;
    return summary;
}
