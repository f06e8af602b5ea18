#pragma once

#include "RunThread.h"
#include "UndoRun.h"

#include <QString>

#include <string>

// The worker of Undo Last Replace: the undo runs off the GUI thread as a run does, and its
// report goes to the log the same way.
class TUndoThread : public TRunThread {
    Q_OBJECT
public:
    // `expected`: the journal the user confirmed; another one is not undone.
    TUndoThread(std::string expected, orvane::ReportFormat format, QObject* parent = nullptr);

signals:
    // An undo that wrote no report (another program held the journal, another replace finished
    // meanwhile): why, for a message box.
    void refused(const QString& message);

protected:
    orvane::RunSummary runEngine(orvane::ReportSink& sink, std::stop_token stop) override;

private:
    std::string m_expected;
};
