#pragma once

#include "AddFolderDialog.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QListWidget;
class QWidget;
class TDragDropInfo;

namespace orvane {
class PreferenceStore;
struct FolderWalkOptions;
}
namespace orvane::platform {
class UserDialogs;
struct FileDialogSetup;
}

// Adds whole folders to the file list: "Add Folder..." asks for a folder and masks, a folder
// dropped with Ctrl held takes the masks chosen last. The folders are walked on a thread of
// their own while the window paints on, and their files join the list as Add's do.
class TFolderAdder : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window;  // owns the dialogs
        QListWidget* files;
        QAction* addFilesAction;   // Add Folder is on and off with it: off during a run
        QAction* addFolderAction;
    };

    TFolderAdder(const Controls& controls, orvane::platform::FileDialogSetup& addDialog, orvane::PreferenceStore& store,
                 orvane::platform::UserDialogs& dialogs, QObject* parent);

    // Add Folder: the dialog, then the walk.
    void addFolder();
    // Walks each folder of a drop with Ctrl held, once the drop is over; other drops add no folder.
    void addDroppedFolders(const TDragDropInfo& info);
    // Walks the folders, the Add dialog's starting folder then the last of them, and appends
    // their files. False when the user cancelled: nothing was added.
    bool addFiles(const QStringList& folders, const TAddFolderDialog::Choice& choice);

    // The dialog's values as the user left them; before the first time, the Add dialog's filter.
    TAddFolderDialog::Choice rememberedChoice() const;

    // Called on the walking thread as each folder is entered (tests hold the walk there).
    std::function<void(const std::string& folder)> onFolder;

    // How long a walk goes on before its progress shows: a short one shows nothing.
    static constexpr int kQuietMilliseconds = 400;

private:
    struct Found {
        std::vector<std::string> files;
        QStringList problems;
    };
    bool walk(const std::vector<std::string>& roots, orvane::FolderWalkOptions options, Found& found);
    int append(const std::vector<std::string>& paths);
    void remember(const TAddFolderDialog::Choice& choice);

    Controls m_controls;
    orvane::platform::FileDialogSetup& m_addDialog;
    orvane::PreferenceStore& m_store;
    orvane::platform::UserDialogs& m_dialogs;
    bool m_walking = false;
};
