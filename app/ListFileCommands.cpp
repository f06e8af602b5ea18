/*
 * Carries out the File menu's list commands over the window's file list, its dialogs and the
 * preference store. Open, Reopen and both saves end in load or saveToCurrent, and on success both
 * call makeCurrentList. makeCurrentList titles the window, records the path as the Save dialog's
 * file name and adds it to the recent lists. That file name is the shared state: empty means there
 * is no current list, so Save asks for a path, and newList empties it.
 */
#include "ListFileCommands.h"

#include "Crypt.h"
#include "ListFiles.h"
#include "LogMemo.h"
#include "PreferenceStore.h"
#include "RecentLists.h"
#include "UserDialogs.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

TListFileCommands::TListFileCommands(const Controls& controls, const Setups& setups,
                                     orvane::platform::UserDialogs& dialogs, orvane::PreferenceStore& store,
                                     const orvane::CodePage& codePage, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_setups(setups)
    , m_dialogs(dialogs)
    , m_store(store)
    , m_codePage(codePage)
{
    // Both dialogs get the same filter and default extension, and Open picks a single file, so
    // openList only has to look at the first path.
    const QString filter = tr("Orvane List (*.orl)|*.orl");
    m_setups.openDialog.filter = filter;
    m_setups.openDialog.defaultExtension = QStringLiteral("orl");
    m_setups.openDialog.multiSelect = false;
    m_setups.saveDialog.filter = filter;
    m_setups.saveDialog.defaultExtension = QStringLiteral("orl");
}

void TListFileCommands::newList()
{
    // An empty list has nothing to lose, so New returns without asking; the title and the current
    // list then stay as they were.
    if (m_controls.files->count() == 0)
        return;
    if (!m_dialogs.confirm(m_controls.window, tr("Create New File List?")))
        return;
    m_controls.files->clear();
    m_controls.log->clear();
    // Dropping the Save dialog's file name ends the current list, so the next Save asks for a path
    // instead of overwriting the old file.
    m_setups.saveDialog.fileName.clear();
    m_controls.window->setWindowTitle(tr("Orvane - Untitled"));
    ClearFileDetails(m_controls.details);
}

void TListFileCommands::openList()
{
    m_setups.openDialog.title = tr("Open Orvane List");
    const QStringList chosen = m_dialogs.openFiles(m_controls.window, m_setups.openDialog);
    if (!chosen.isEmpty())
        load(chosen.first());
}

void TListFileCommands::saveList()
{
    if (m_controls.files->count() == 0) {
        m_dialogs.information(m_controls.window, tr("The Files List is empty"));
        return;
    }
    m_setups.saveDialog.title = tr("Save Orvane List");
    // No file name yet means no current list: Save behaves like Save As.
    if (m_setups.saveDialog.fileName.isEmpty())
        saveToChosen();
    else
        saveToCurrent();
}

void TListFileCommands::saveListAs()
{
    if (m_controls.files->count() == 0) {
        m_dialogs.information(m_controls.window, tr("The Files List is empty"));
        return;
    }
    m_setups.saveDialog.title = tr("Save Orvane List");
    saveToChosen();
}

void TListFileCommands::load(const QString& path)
{
    // A Missing file returns with no message at all; the other failures each get a box.
    const orvane::LoadedList loaded = orvane::loadListFile(path, m_setups.cipher);
    switch (loaded.status) {
    case orvane::ListFileContent::Status::Missing:
        return;
    case orvane::ListFileContent::Status::NotAListFile:
        m_dialogs.refusal(m_controls.window, tr("Not an Orvane File:\r\n") + path);
        return;
    case orvane::ListFileContent::Status::Failed:
        showFailure(loaded.error);
        return;
    case orvane::ListFileContent::Status::Loaded:
        // Entries are appended to whatever the list already holds, and the path still becomes the
        // current list.
        orvane::appendListEntries(m_controls.files, loaded.entries, m_codePage);
        makeCurrentList(path);
        return;
    }
}

void TListFileCommands::saveToCurrent()
{
    const QString& path = m_setups.saveDialog.fileName;
    // saveListFile returns an empty string on success and the failure's text otherwise.
    const QString failure
        = orvane::saveListFile(path, orvane::listEntryBytes(m_controls.files), m_setups.cipher, m_codePage);
    if (!failure.isEmpty()) {
        showFailure(failure);
        return;
    }
    makeCurrentList(path);
}

void TListFileCommands::saveToChosen()
{
    const QString path = m_dialogs.saveFile(m_controls.window, m_setups.saveDialog);
    if (path.isEmpty())
        return;
    // The chosen path is kept before writing, so even after a failed write the next Save goes to
    // it without asking.
    m_setups.saveDialog.fileName = path;
    saveToCurrent();
}

void TListFileCommands::makeCurrentList(const QString& path)
{
    m_controls.window->setWindowTitle(tr("Orvane - ") + path);
    m_setups.saveDialog.fileName = path;
    // A failure to record the recent list only shows an error; the list stays loaded or saved and
    // titled.
    if (!orvane::AddToReopenList(m_store, path))
        showFailure(m_store.lastError());
}

void TListFileCommands::rebuildReopenMenu()
{
    // Each action captures its own slot number. reopen reads the path for that slot from the store
    // when the action is triggered, not the text shown in the menu.
    orvane::ClearReopenList(m_controls.reopenMenu);
    const QStringList shown = orvane::RebuildReopenSlots(m_store);
    for (int i = 0; i < shown.size(); ++i)
        connect(orvane::addReopenEntry(m_controls.reopenMenu, i + 1, shown[i]), &QAction::triggered, this,
                [this, slot = i + 1] { reopen(slot); });
}

void TListFileCommands::reopen(int slot)
{
    // The slot's number, as text, is the key under "Menu"; a missing key gives an empty path to
    // load.
    load(m_store.ReadPrefString(QStringLiteral("Menu"), QString::number(slot), QString()));
}

void TListFileCommands::showFailure(const QString& text)
{
    m_dialogs.error(m_controls.window, orvane::platform::failureText(text));
}
