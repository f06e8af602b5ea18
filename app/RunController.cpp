/*
 * Checks the window's inputs, turns them into a run request, and starts a find, replace or undo
 * worker while switching off the controls that would change the run. startRun and startUndo
 * connect each worker the same way: its report batches go to writeReportLines, which clears the
 * log on a report's first batch and hands it the request kept in m_startingRun, and its
 * runTerminated signal brings endRun, which turns the controls back on and restores the focus that
 * parkFocus moved. startFind and startReplace do nothing while any worker is unfinished, and
 * requestStop and stopRunAndWait reach whichever worker runningThread finds. Each worker deletes
 * itself once finished, which clears the QPointer that held it.
 */
#include "RunController.h"

#include "CodePageBridge.h"
#include "FindThreadUnit.h"
#include "ListFiles.h"
#include "LogMemo.h"
#include "PatternCheck.h"
#include "PreferenceStore.h"
#include "ReplaceThreadUnit.h"
#include "RunStatus.h"
#include "UndoLimit.h"
#include "UserDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

void enableAll(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}

}

TRunController::TRunController(const Controls& controls, orvane::platform::UserDialogs& dialogs,
                               const orvane::CodePage& codePage, const orvane::ReportFormat& format, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_dialogs(dialogs)
    , m_codePage(codePage)
    , m_format(format)
{
}

TRunController::~TRunController()
{
    // A worker that has already deleted itself leaves its QPointer null, and deleting a null
    // pointer does nothing, so only workers still alive are freed here.
    delete m_findThread.data();
    delete m_replaceThread.data();
    delete m_undoThread.data();
}

void TRunController::startFind()
{
    const Controls& c = m_controls;
    if (isRunning())
        return;  // reached by its key while a run goes
    if (c.files->count() == 0) {
        m_dialogs.information(c.window, tr("You must select at least one file"));
        return;
    }
    if (c.findEdit->text().isEmpty()) {
        m_dialogs.information(c.window, tr("Find Text must be entered"));
        return;
    }
    auto request = runRequest(false);
    if (!request)
        return;
    m_findThread = new TFindThread(std::move(*request), m_format);
    m_startingRun = m_findThread->request();
    startRun(m_findThread,
             {c.files, c.findEdit, c.addButton, c.findButton, c.replaceButton, c.wholeWords, c.matchCase, c.regex});
}

void TRunController::startReplace()
{
    const Controls& c = m_controls;
    if (isRunning())
        return;
    if (c.files->count() == 0) {
        m_dialogs.information(c.window, tr("You must select at least one file"));
        return;
    }
    if (c.findEdit->text().isEmpty() || c.replaceEdit->text().isEmpty()) {
        m_dialogs.information(c.window, tr("Find Text and Replace Text must be entered"));
        return;
    }
    // What is wrong with the texts is said before the question, not after it.
    auto request = runRequest(true);
    if (!request || !m_dialogs.confirm(c.window, tr("Ready to replace?")))
        return;
    m_replaceThread = new TReplaceThread(std::move(*request), m_format);
    m_startingRun = m_replaceThread->request();
    startRun(m_replaceThread, {c.files, c.findEdit, c.replaceEdit, c.addButton, c.findButton, c.replaceButton,
                               c.wholeWords, c.matchCase, c.backup, c.regex});
}

void TRunController::endRun()
{
    const Controls& c = m_controls;
    c.status->finish();
    c.stopAction->setEnabled(false);
    enableAll({c.files, c.findEdit, c.replaceEdit, c.backup, c.addButton, c.findButton, c.replaceButton,
               c.wholeWords, c.matchCase, c.regex}, true);
    followButtons();
    // Back where the user left it, unless they chose another control during the run.
    QWidget* focus = c.window->focusWidget();
    // m_focusBeforeRun is a QPointer, so a widget destroyed during the run reads as null and is
    // skipped.
    if (m_focusBeforeRun && (!focus || focus == c.log))
        m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
    m_focusBeforeRun = nullptr;
}

TRunThread* TRunController::runningThread() const
{
    // One run at a time: the other worker, if any, has finished.
    for (TRunThread* thread : {static_cast<TRunThread*>(m_findThread.data()), static_cast<TRunThread*>(m_replaceThread.data()),
                               m_undoThread.data()})
        if (thread && !thread->isFinished())
            return thread;
    return nullptr;
}

bool TRunController::isRunning() const
{
    return runningThread() != nullptr;
}

void TRunController::requestStop()
{
    TRunThread* running = runningThread();
    if (!running)
        return;
    running->requestStop();
    // The Stop action goes off so Esc cannot send the request again while the worker winds down.
    m_controls.status->stopping();
    m_controls.stopAction->setEnabled(false);
}

void TRunController::stopRunAndWait()
{
    if (QPointer<TRunThread> thread = runningThread()) {
        thread->requestStop();
        // Keep serving the worker's hand-overs until it has written its closing lines.
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&loop, thread] {
            if (!thread || thread->isFinished())
                loop.quit();
        });
        // A plain wait() alone would hang: runTerminated reaches endRun through a blocking queued
        // connection, so the worker sits in that emit until this thread's event loop serves it.
        poll.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The worker may have deleted itself during the loop, which nulls the QPointer; otherwise
        // wait() joins the thread once it has returned from run.
        if (thread)
            thread->wait();
    }
}

std::optional<orvane::RunRequest> TRunController::runRequest(bool replacing)
{
    using orvane::platform::toCodePage;
    const Controls& c = m_controls;
    const auto findText = toCodePage(c.findEdit->text(), m_codePage);
    const auto replaceText = toCodePage(replacing ? c.replaceEdit->text() : QString(), m_codePage);
    // Either conversion comes back empty when its text has characters the code page cannot hold;
    // the run is then refused before any other check.
    if (!findText || !replaceText) {
        m_dialogs.error(c.window, orvane::platform::failureText(tr("The texts cannot be written in the code page ")
                                                                + QString::fromLatin1(orvane::codePageName(m_codePage))));
        return std::nullopt;
    }
    orvane::RunRequest request;
    request.entries = orvane::listEntryBytes(c.files);
    request.findText = *findText;
    request.replaceText = *replaceText;
    request.wholeWords = c.wholeWords->isChecked();
    request.matchCase = c.matchCase->isChecked();
    // A find never backs up, whatever the checkbox says.
    request.backup = replacing && c.backup->isChecked();
    if (replacing)
        request.undoLimit = orvane::undoLimit(orvane::PreferenceStore());
    request.codePage = m_codePage;
    request.regex = c.regex->isChecked();
    // The pattern is checked only after the request is complete, since the check reads its regex
    // flag and texts together.
    if (const auto trouble = orvane::patternTrouble(request, replacing)) {
        const QString reason = QString::fromStdString(trouble->reason);
        const QString where = QString::number(trouble->character);
        m_dialogs.information(c.window, trouble->inReplaceText
                ? tr("The Replace Text cannot be used with the regular expression: %1 (at character %2)").arg(reason, where)
                : tr("The Find Text is not a valid regular expression: %1 (at character %2)").arg(reason, where));
        return std::nullopt;
    }
    return request;
}

void TRunController::startRun(TRunThread* thread, std::initializer_list<QWidget*> idle)
{
    parkFocus(idle);
    enableAll(idle, false);
    followButtons();
    m_controls.log->setCodePage(m_codePage);
    // The list cannot change while a run goes: its rows name the entries by index.
    QListWidget* files = m_controls.files;
    const std::size_t count = std::size_t(files->count());
    // Which worker this is follows from pointer identity with m_replaceThread; the status strip
    // then labels its count as replaced rather than hits.
    const bool replacing = thread == static_cast<TRunThread*>(m_replaceThread.data());
    m_controls.status->start(thread->progress(), count, replacing, [files, count](std::size_t index) {
        // The index must be below both the count taken at the start and the list's present size;
        // for a list of 5, index 5 gives an empty name rather than a missing item.
        return index < count && int(index) < files->count() ? files->item(int(index))->text() : QString();
    });
    m_controls.stopAction->setEnabled(true);
    connect(thread, &TRunThread::reportLines, this, &TRunController::writeReportLines);
    // The blocking connection holds the worker until endRun has returned here, so the controls are
    // back on before the thread counts as finished.
    connect(thread, &TRunThread::runTerminated, this, &TRunController::endRun, Qt::BlockingQueuedConnection);
    // Self-deletion after the thread ends is what nulls the controller's QPointer fields.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TRunController::startUndo(TRunThread* thread, std::size_t total, std::function<QString(std::size_t)> nameOf)
{
    const Controls& c = m_controls;
    // No isRunning check here: the undo worker is kept only so runningThread and requestStop can
    // reach it.
    m_undoThread = thread;
    const std::initializer_list<QWidget*> idle{c.files, c.findEdit, c.replaceEdit, c.addButton, c.findButton,
                                               c.replaceButton, c.wholeWords, c.matchCase, c.backup};
    parkFocus(idle);
    enableAll(idle, false);
    followButtons();
    c.status->start(thread->progress(), total, true, std::move(nameOf));
    c.stopAction->setEnabled(true);
    connect(thread, &TRunThread::reportLines, this, &TRunController::writeReportLines);
    connect(thread, &TRunThread::runTerminated, this, &TRunController::endRun, Qt::BlockingQueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TRunController::parkFocus(std::initializer_list<QWidget*> disabled)
{
    // A control that is disabled hands its focus to the next one in the tab order, where the
    // next keystrokes would land unasked (Find Text's into Replace Text). The log takes them
    // meanwhile: it is read-only. A control that stays enabled keeps the focus.
    m_focusBeforeRun = m_controls.window->focusWidget();
    // Only when the focused widget is among those being disabled does the log take the focus; the
    // QPointer is compared by its raw pointer.
    if (std::find(disabled.begin(), disabled.end(), m_focusBeforeRun.data()) != disabled.end())
        m_controls.log->setFocus(Qt::OtherFocusReason);
}

void TRunController::followButtons()
{
    // Each menu command mirrors its toolbar button, so the caller sets the buttons first and then
    // calls this.
    m_controls.addAction->setEnabled(m_controls.addButton->isEnabled());
    m_controls.findAction->setEnabled(m_controls.findButton->isEnabled());
    m_controls.replaceAction->setEnabled(m_controls.replaceButton->isEnabled());
}

void TRunController::writeReportLines(const orvane::ReportBatch::Chunks& lines, bool startsReport)
{
    if (startsReport) {
        m_controls.log->clear();
        // std::exchange hands the request to the log and clears the member, so a later report with
        // no request of its own cannot reuse it.
        m_controls.log->setReportRun(std::exchange(m_startingRun, nullptr));
    }
    m_controls.log->appendLines(lines);
}
