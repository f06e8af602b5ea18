/*
 * Turns a list entry or a report location into a start request on the shared ProgramStarter.
 * openSelected and openAt set the starter's text place and call openPath, which picks the
 * operation from the Settings form's choice. When the starter fails, startFailed sends the same
 * path once to the text editor and shows a second failure through UserDialogs. While a report's
 * file is being opened, m_reportFile makes the fallback use that file rather than the list's
 * selection.
 */
#include "FileLauncher.h"

#include "DesktopApps.h"
#include "ProgramStarter.h"
#include "SettingsUnit.h"
#include "UserDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

namespace {

// A listed path as the started program gets it: absolute, so that it can never pass for an
// option, and its folder as the working folder.
QString launchPath(const QString& entry)
{
    // Relative entries resolve against the process's current folder.
    return QDir::isAbsolutePath(entry) ? entry : QDir::toNativeSeparators(QFileInfo(entry).absoluteFilePath());
}

QString entryFolder(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

}

TFileLauncher::TFileLauncher(const Controls& controls, orvane::platform::ProgramStarter& starter,
                             const orvane::platform::FileDialogSetup& addDialog,
                             orvane::platform::UserDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_starter(starter)
    , m_addDialog(addDialog)
    , m_dialogs(dialogs)
{
}

std::optional<QString> TFileLauncher::selectedPath() const
{
    // currentRow is -1 when nothing is selected, which gives no path.
    const int selected = m_controls.files->currentRow();
    if (selected < 0 || selected >= m_controls.files->count())
        return std::nullopt;
    return launchPath(m_controls.files->item(selected)->text());
}

void TFileLauncher::openAt(const QString& path, qint64 line, qint64 column)
{
    if (path.isEmpty())
        return;
    std::optional<orvane::platform::TextPlace> place;
    if (line > 0)
        place = orvane::platform::TextPlace{line, std::max<qint64>(1, column)};
    // The report's path and place are set only for this one start and cleared after it, so a later
    // openSelected cannot inherit them.
    m_reportFile = launchPath(path);
    m_starter.Place = place;
    openPath(*m_reportFile);
    m_reportFile.reset();
    m_starter.Place.reset();
}

void TFileLauncher::openSelected()
{
    const std::optional<QString> path = selectedPath();
    if (!path)
        return;
    m_starter.Place.reset();
    openPath(*path);
}

void TFileLauncher::openPath(const QString& path)
{
    using Starter = orvane::platform::ProgramStarter;
    // Without a Settings form the file opens in its own application; an index past 2 starts
    // nothing.
    switch (SettingsForm ? SettingsForm->ItemIndex() : 0) {
    case 0:
        m_starter.StartOperation = Starter::OpenDocument;
        m_starter.Command = path;
        m_starter.Parameters.clear();
        break;
    case 1:
        m_starter.StartOperation = Starter::OpenInTextEditor;
        m_starter.Command = QStringLiteral("notepad.exe");
        m_starter.Parameters = path;
        break;
    case 2:
        m_starter.StartOperation = Starter::RunProgram;
        m_starter.Command = SettingsForm->CustomEdit->text();
        m_starter.Parameters = path;
        break;
    default:
        return;  // no way of opening chosen
    }
    // Every operation runs with the file's folder as its working folder.
    m_starter.DefaultDir = entryFolder(path);
    m_starter.Start();
}

void TFileLauncher::startFailed()
{
    // The text editor is tried once; when it fails too, the user hears of it once.
    if (m_inFallback)
        return;
    // The file being opened for a report takes precedence over the list's selection.
    const std::optional<QString> path = m_reportFile ? m_reportFile : selectedPath();
    if (!path)
        return;
    m_starter.StartOperation = orvane::platform::ProgramStarter::OpenInTextEditor;
    m_starter.Command = QStringLiteral("notepad.exe");
    m_starter.DefaultDir = entryFolder(*path);
    m_starter.Parameters = *path;
    // The flag stays set during Start, so a failure reported from within this attempt returns at
    // the top instead of trying again.
    m_inFallback = true;
    const bool started = m_starter.Start();
    m_inFallback = false;
    if (!started)
        showFailure(m_starter.lastError());
}

void TFileLauncher::openFileManager()
{
    // The Add dialog's folder is read at each call, so the file manager opens wherever that dialog
    // last pointed.
    orvane::platform::openFileManager(m_addDialog.initialFolder, m_controls.window);
}

void TFileLauncher::showFailure(const QString& text)
{
    m_dialogs.error(m_controls.window, orvane::platform::failureText(text));
}
