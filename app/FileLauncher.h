#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QListWidget;
class QWidget;

namespace orvane::platform {
class ProgramStarter;
class UserDialogs;
struct FileDialogSetup;
}

// Opens the file list's selected entry the way the Settings ask (its own application, the text
// editor, or a program of the user's), falls back to the text editor when that fails, and opens
// the file manager at the Add dialog's folder.
class TFileLauncher : public QObject {
    Q_OBJECT
public:
    // The window's controls the launcher reads.
    struct Controls {
        QWidget* window;  // owns the message boxes and the file manager
        QListWidget* files;
    };

    // The starter stays the window's, which routes its failures to startFailed(); the Add
    // dialog's folder is read at each use, as the user moves it.
    TFileLauncher(const Controls& controls, orvane::platform::ProgramStarter& starter,
                  const orvane::platform::FileDialogSetup& addDialog, orvane::platform::UserDialogs& dialogs,
                  QObject* parent);

    // Opens the selected entry, if any.
    void openSelected();
    // Opens a file of a report the same way, at a line and column from 1 where the program can
    // be told (0: none).
    void openAt(const QString& path, qint64 line, qint64 column);
    // The starter failed: the selected entry goes to the text editor instead.
    void startFailed();
    void openFileManager();

private:
    std::optional<QString> selectedPath() const;
    void openPath(const QString& path);
    void showFailure(const QString& text);

    Controls m_controls;
    orvane::platform::ProgramStarter& m_starter;
    const orvane::platform::FileDialogSetup& m_addDialog;
    orvane::platform::UserDialogs& m_dialogs;
    bool m_inFallback = false;  // a failed launch is opening the file in the text editor
    std::optional<QString> m_reportFile;  // a report's file being opened, not the list's entry
};
