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
    // The starter failed: the selected entry goes to the text editor instead.
    void startFailed();
    void openFileManager();

private:
    std::optional<QString> selectedPath() const;
    void showFailure(const QString& text);

    Controls m_controls;
    orvane::platform::ProgramStarter& m_starter;
    const orvane::platform::FileDialogSetup& m_addDialog;
    orvane::platform::UserDialogs& m_dialogs;
    bool m_inFallback = false;  // a failed launch is opening the file in the text editor
};
