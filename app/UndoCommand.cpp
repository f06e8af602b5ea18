/*
 * Drives Undo Last Replace from the GUI thread. follow() enables the menu action from the run
 * controller's state and the journal. start() reads the journal's last entry and either says why
 * nothing can be undone or asks for confirmation. It then hands a TUndoThread to the run
 * controller, with the target names for the progress strip. The journal is opened afresh on each
 * call, and the worker checks again that the confirmed entry is still the one undone.
 */
#include "UndoCommand.h"

#include "CodePageBridge.h"
#include "RunController.h"
#include "UndoJournal.h"
#include "UndoThread.h"
#include "UserDialogs.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include <ctime>
#include <memory>
#include <vector>

namespace {

QString shownPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Formats Unix seconds as local year-month-day hours:minutes. The 32-byte buffer holds those 16
// characters with room to spare.
QString when(std::int64_t seconds)
{
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return QString::fromLatin1(text);
}

}

TUndoCommand::TUndoCommand(QWidget* window, QAction* action, TRunController& runs,
                           orvane::platform::UserDialogs& dialogs, const orvane::CodePage& codePage,
                           const orvane::ReportFormat& format, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_action(action)
    , m_runs(runs)
    , m_dialogs(dialogs)
    , m_codePage(codePage)
    , m_format(format)
{
    // Its menu is the one way to it: the state is looked up as the menu opens.
    if (auto* menu = qobject_cast<QMenu*>(action->parent()))
        connect(menu, &QMenu::aboutToShow, this, &TUndoCommand::follow);
    // Sets the state once at construction, so the action is right even before its menu first
    // opens.
    follow();
}

void TUndoCommand::follow()
{
    m_action->setEnabled(!m_runs.isRunning() && orvane::UndoJournal::open(false).hasLast());
}

void TUndoCommand::start()
{
    using Status = orvane::UndoJournal::Last::Status;
    // Checked again here because the action's state is only refreshed when its menu opens.
    if (m_runs.isRunning())
        return;
    const orvane::UndoJournal::Last last = orvane::UndoJournal::open(false).last();
    switch (last.status) {
    case Status::None:
        m_dialogs.information(m_window, tr("There is no replace to undo"));
        return;
    case Status::Refused:
        m_dialogs.information(m_window, tr("The last replace cannot be undone: %1")
                                            .arg(QString::fromStdString(last.reason)));
        return;
    case Status::Unusable:
        m_dialogs.error(m_window, orvane::platform::failureText(
                                      tr("The undo journal cannot be used: %1").arg(QString::fromStdString(last.reason))));
        return;
    case Status::Ready:
        break;
    }
    const orvane::UndoManifest& manifest = last.manifest;
    const std::size_t count = manifest.entries.size();
    const QString what = count == 1 ? tr("The file it changed gets its previous content and dates back")
                                    : tr("The %1 files it changed get their previous content and dates back").arg(count);
    const QString question = tr("Undo the last replace (%1 -> %2, %3)?\n\n%4; a file changed since is left alone.")
                                 .arg(orvane::platform::fromCodePage(manifest.findText, m_codePage),
                                      orvane::platform::fromCodePage(manifest.replaceText, m_codePage),
                                      when(manifest.when), what);
    if (!m_dialogs.confirm(m_window, question))
        return;

    // The strip names the file in hand from the journal as confirmed.
    auto targets = std::make_shared<std::vector<QString>>();
    for (const orvane::UndoManifest::Entry& entry : manifest.entries)
        targets->push_back(shownPath(entry.target));
    // The worker gets the id of the entry the user confirmed, so a journal that moved on since is
    // not undone.
    auto* thread = new TUndoThread(last.id, m_format);
    // Told in a box once the worker is done with the journal; values only cross the threads.
    connect(thread, &TUndoThread::refused, this,
            [this](const QString& message) { m_dialogs.information(m_window, message); }, Qt::QueuedConnection);
    // The lambda shares ownership of the list, so the names outlive this call. An index past the
    // end yields an empty string rather than reading out of range.
    m_runs.startUndo(thread, targets->size(), [targets](std::size_t index) {
        return index < targets->size() ? (*targets)[index] : QString();
    });
    // Stays off until follow() runs again, on the menu's next opening.
    m_action->setEnabled(false);
}
