#pragma once

#include "CleanUnit.h"
#include "CodePage.h"

#include <QObject>

class QListWidget;
class QMenu;
class QWidget;
class TLogMemo;

namespace orvane {
class PreferenceStore;
class TCryptFile;
}
namespace orvane::platform {
class UserDialogs;
struct FileDialogSetup;
}

// The File menu's list-file commands: a new list, open, save, save as and reopen. A list file
// holds the file list's entries; the one last opened or saved is the current list, named in the
// window's title and kept as the Save dialog's file name.
class TListFileCommands : public QObject {
    Q_OBJECT
public:
    // The window's controls the commands read and change.
    struct Controls {
        QWidget* window;  // titled after the current list; owns the message boxes
        QListWidget* files;
        TLogMemo* log;
        DetailsBox details;
        QMenu* reopenMenu;
    };
    // The Open and Save dialogs' setups and the cipher stay the window's, where start-up sets
    // them and tests reach them; the commands set the dialogs' filters.
    struct Setups {
        orvane::platform::FileDialogSetup& openDialog;
        orvane::platform::FileDialogSetup& saveDialog;
        const orvane::TCryptFile& cipher;
    };

    // The code page is read at each load and save: the window's owner may change it.
    TListFileCommands(const Controls& controls, const Setups& setups, orvane::platform::UserDialogs& dialogs,
                      orvane::PreferenceStore& store, const orvane::CodePage& codePage, QObject* parent);

    // The menu's commands.
    void newList();
    void openList();
    void saveList();
    void saveListAs();
    // Rebuilds the Reopen submenu from the stored recent lists.
    void rebuildReopenMenu();
    // Loads the recent list in the Reopen submenu's slot (1 to 5).
    void reopen(int slot);

    // Loads a list file, appending its entries; it becomes the current list.
    void load(const QString& path);
    // Writes the list to the current list file.
    void saveToCurrent();
    // Asks for a list file and writes the list to it.
    void saveToChosen();

private:
    void makeCurrentList(const QString& path);
    void showFailure(const QString& text);

    Controls m_controls;
    Setups m_setups;
    orvane::platform::UserDialogs& m_dialogs;
    orvane::PreferenceStore& m_store;
    const orvane::CodePage& m_codePage;
};
