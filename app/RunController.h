#pragma once

#include "CodePage.h"
#include "ReportBatch.h"
#include "RunRequest.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <initializer_list>
#include <optional>

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QToolButton;
class QWidget;
class TFindThread;
class TLogMemo;
class TReplaceThread;
class TRunStatus;
class TRunThread;

namespace orvane::platform {
class UserDialogs;
}

// Starts and stops the find and replace runs of the main window: one at a time, each on a worker
// of its own whose report goes to the log, while the controls that would change the run are off.
class TRunController : public QObject {
    Q_OBJECT
public:
    // The window's controls a run reads, writes to, or switches off while it goes.
    struct Controls {
        QWidget* window;  // owns the message boxes and the focus
        QListWidget* files;
        QLineEdit* findEdit;
        QLineEdit* replaceEdit;
        QCheckBox* wholeWords;
        QCheckBox* matchCase;
        QCheckBox* backup;
        QCheckBox* regex;
        TLogMemo* log;
        QToolButton* addButton;
        QToolButton* findButton;
        QToolButton* replaceButton;
        // The Search menu's commands, on and off with the toolbar's buttons.
        QAction* addAction;
        QAction* findAction;
        QAction* replaceAction;
        // Stop (Esc) and the strip that shows how far a run has got, with its Stop button.
        QAction* stopAction;
        TRunStatus* status;
    };

    // The code page and the report's format are read when a run starts: the window's owner
    // may change them after this is built.
    TRunController(const Controls& controls, orvane::platform::UserDialogs& dialogs,
                   const orvane::CodePage& codePage, const orvane::ReportFormat& format, QObject* parent);
    // Frees the workers; the owner has stopped any run first, while the controls still stood.
    ~TRunController() override;

    // Check the inputs, then start the run, or tell the user why not.
    void startFind();
    void startReplace();
    // The worker's last step: the controls come back on.
    void endRun();
    // True from the start of a run until its worker has ended.
    bool isRunning() const;
    // Asks a run in progress to stop; it ends within moments, still writing its closing lines
    // (with a line saying it was stopped) to the log.
    void requestStop();
    // Asks a run in progress to stop and waits for it, serving its hand-overs to the log.
    void stopRunAndWait();
    // Undo Last Replace goes as a run does, on a worker of its own (freed when it ends): the
    // controls that feed runs are off, its report goes to the log, and the strip counts the
    // `total` files of the journal, named by `nameOf`.
    void startUndo(TRunThread* thread, std::size_t total, std::function<QString(std::size_t)> nameOf);

private:
    TRunThread* runningThread() const;
    std::optional<orvane::RunRequest> runRequest(bool replacing);
    void startRun(TRunThread* thread, std::initializer_list<QWidget*> idle);
    void parkFocus(std::initializer_list<QWidget*> disabled);
    void followButtons();
    void writeReportLines(const orvane::ReportBatch::Chunks& lines, bool startsReport);

    Controls m_controls;
    orvane::platform::UserDialogs& m_dialogs;
    const orvane::CodePage& m_codePage;
    const orvane::ReportFormat& m_format;
    QPointer<TFindThread> m_findThread;
    QPointer<TReplaceThread> m_replaceThread;
    QPointer<TRunThread> m_undoThread;
    QPointer<QWidget> m_focusBeforeRun;
    std::shared_ptr<const orvane::RunRequest> m_startingRun;  // the log learns it with the report's first lines
};
