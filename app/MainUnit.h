#pragma once

#include "CleanUnit.h"
#include "CodePage.h"
#include "Crypt.h"
#include "PreferenceStore.h"
#include "ProgramStarter.h"
#include "RunRequest.h"
#include "UserDialogs.h"
#include "WindowPlacement.h"

#include <QMainWindow>

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class QToolButton;
class TAboutBox;
class TDragDropInfo;
class TFileDropTarget;
class TFileLauncher;
class TFileListPanel;
class TFolderAdder;
class TInputsPanel;
class THelpViewer;
class TListFileCommands;
class TLogPane;
class TRunController;
class TRunStatus;
class TToolbarCaption;
class TUndoCommand;
class TWindowFrame;
class TWindowPlacer;

// The main window. It is a switchboard: each handler is short and hands the work to
// CleanUnit, the run controller, the list-file commands, the file launcher, the window placer
// or platform/.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(orvane::platform::UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Controls, by region.
    QFrame* windowPanel;
    QSplitter* paneSplitter;
    QWidget* commandPanel;
    QMainWindow* toolbarDock;
    QToolBar* commandBar;
    QToolButton* AddButton;
    QToolButton* FindButton;
    QToolButton* ReplaceButton;
    QToolButton* HelpButton;
    QToolButton* ExitButton;
    // The three panes; their controls keep their own names (inputsPanel->FindEdit,
    // listPanel->FilesListBox, logPane->LogMemo).
    TInputsPanel* inputsPanel;
    TFileListPanel* listPanel;
    TLogPane* logPane;
    // Under the log while a run goes: how far it has got, and its Stop button.
    TRunStatus* runStatus;

    // Main menu and the list's popup menu.
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* NewFileList1;
    QAction* LoadFileList1;
    QMenu* ReopenList1;
    QAction* SaveFileList1;
    QAction* SaveFileListAs1;
    QAction* Exit1;
    QMenu* Log1;
    QAction* SaveLog1;
    QAction* ClearLog1;
    QMenu* Preferences1;
    QAction* Settings1;
    QMenu* About1;
    QAction* Help1;
    QAction* About2;
    // The toolbar's run commands, with keys of their own: Alt+A and Alt+F open menus.
    QMenu* SearchMenu;
    QAction* AddFilesAction;
    QAction* AddFolderAction;  // also in the list's popup menu
    QAction* FindAction;
    QAction* ReplaceAction;
    QAction* StopAction;
    QAction* UndoAction;
    QMenu* FilePopup;
    QAction* View1;
    QAction* Remove1;
    QAction* Settings2;
    QAction* WindowsExplorer1;

    // Dialog setups: the Add dialog, the log's Save dialog, and the list files' Open and Save
    // dialogs. SaveDialog2's file name is the current list file (empty: none).
    orvane::platform::FileDialogSetup OpenDialog;
    orvane::platform::FileDialogSetup SaveDialog1;
    orvane::platform::FileDialogSetup OpenDialog1;
    orvane::platform::FileDialogSetup SaveDialog2;
    // Scrambles list files on disk.
    orvane::TCryptFile CryptFile;

    // The user's preferences, and the window's placement kept in them (the placer uses it).
    orvane::PreferenceStore OrvaneReg;
    orvane::PlacementKeeper FormPlace{&OrvaneReg};
    // Opens listed files for the file launcher.
    orvane::platform::ProgramStarter LMDStarter1;

    // The help file: Orvane.html in the program's folder.
    QString HelpFile;
    // The code page of typed texts, searched files and saved logs.
    orvane::CodePage TextCodePage;
    // How a run's report writes date and time; tests fix the clock.
    orvane::ReportFormat RunFormat;

    // True from the start of a run until its worker has ended.
    bool isRunning() const;
    orvane::platform::UserDialogs& dialogs() const { return m_dialogs; }

public slots:
    void Exit1Click();
    void ExitButtonClick();
    void Help1Click();
    void HelpButtonClick();
    void About2Click();
    void SaveLog1Click();
    // Once at start-up: where the old content of files a crashed run was rewriting is kept.
    void ShowLeftoverCopies();
    void ClearLog1Click();
    void AddButtonClick();
    void Remove1Click();
    void FindButtonClick();
    void ReplaceButtonClick();
    void UndoLastReplaceClick();
    // Esc or the Stop button during a run.
    void StopRun();
    void ThreadTerminate();
    void RemoveSelectedFile();
    void WholeCheckBoxChange();
    void CaseCheckBoxChange();
    void BackUpCheckBoxChange();
    void FilesListBoxDblClick();
    void View1Click();
    void WindowsExplorer1Click();
    void LMDStarter1Error();
    void Settings1Click();
    void Settings2Click();
    void AddDroppedFiles(const TDragDropInfo& info);
    void NewFileList1Click();
    void LoadFileList1Click();
    void SaveFileList1Click();
    void SaveFileListAs1Click();
    void File1Click();

    // List files: load one (appending its entries), or write the list to the current list file.
    void LoadFileList(const QString& path);
    void SaveFileList();
    void SaveFileListAs();

public:
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    bool FilesListBoxKeydown(QKeyEvent* event);
    void FilesListBoxMouseDown(QMouseEvent* event);

    void buildMenus();
    void nameForScreenReaders();
    void buildToolbar();
    void buildInputs();
    void buildFileList();
    void buildLog();
    DetailsBox detailsBox() const;
    QStringList entries() const;
    void showFailure(const QString& text);
    void writeOption(const QString& name, bool value);

    orvane::platform::UserDialogs& m_dialogs;
    TRunController* m_runs = nullptr;
    TUndoCommand* m_undo = nullptr;
    TListFileCommands* m_lists = nullptr;
    TFolderAdder* m_folders = nullptr;
    TFileLauncher* m_launcher = nullptr;
    TWindowPlacer* m_placer = nullptr;
    THelpViewer* m_help = nullptr;
    TFileDropTarget* m_dropTarget = nullptr;
    TToolbarCaption* m_toolbarCaption = nullptr;
    TWindowFrame* m_frame = nullptr;  // the window's own frame; none with the desktop's title bar
};

// The one main window, from start-up to the end of the program.
extern TMainForm* MainForm;
