#pragma once

#include "CodePage.h"
#include "RunRequest.h"

#include <QObject>

class QAction;
class QWidget;
class TRunController;

namespace orvane::platform {
class UserDialogs;
}

// Search > Undo Last Replace: says what the last replace was, asks, and has the run controller
// undo it on a worker, its report going to the log. The command is on while there is a replace
// to tell of and no run goes.
class TUndoCommand : public QObject {
    Q_OBJECT
public:
    // The code page and the report's format are read when the command runs.
    TUndoCommand(QWidget* window, QAction* action, TRunController& runs, orvane::platform::UserDialogs& dialogs,
                 const orvane::CodePage& codePage, const orvane::ReportFormat& format, QObject* parent);

    // Turns the command on or off as the journal is now (each time its menu opens).
    void follow();
    // The command: nothing to undo, or cannot be undone, is said; otherwise the user confirms.
    void start();

private:
    QWidget* m_window;
    QAction* m_action;
    TRunController& m_runs;
    orvane::platform::UserDialogs& m_dialogs;
    const orvane::CodePage& m_codePage;
    const orvane::ReportFormat& m_format;
};
