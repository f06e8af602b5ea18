#include "MainUnit.h"

#include "AboutBox.h"
#include "DesktopApps.h"
#include "FileDrop.h"
#include "FileFacts.h"
#include "FileLauncher.h"
#include "FileListPanel.h"
#include "FolderAdder.h"
#include "Glyphs.h"
#include "HelpLocation.h"
#include "HelpViewer.h"
#include "InputsPanel.h"
#include "ListFileCipher.h"
#include "ListFileCommands.h"
#include "ListFiles.h"
#include "LogMemo.h"
#include "LogPane.h"
#include "RunController.h"
#include "RunStatus.h"
#include "SafetyCopy.h"
#include "SettingsUnit.h"
#include "SimpleLabel.h"
#include "ToolbarCaption.h"
#include "UndoCommand.h"
#include "WindowFonts.h"
#include "WindowFrame.h"
#include "WindowPlacer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TMainForm* MainForm = nullptr;

namespace {

QFrame* panel(QWidget* parent, int shape)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(shape);
    return frame;
}

}

TMainForm::TMainForm(orvane::platform::UserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent)
    , TextCodePage(orvane::systemCodePage())
    , m_dialogs(dialogs)
{
    setWindowTitle(tr("Orvane - Untitled"));
    setWindowIcon(Glyphs::application());
    setFont(WindowFonts::sans(11));
    move(20, 40);

    windowPanel = panel(this, QFrame::Panel | QFrame::Sunken);
    setCentralWidget(windowPanel);
    paneSplitter = new QSplitter(Qt::Vertical, windowPanel);
    paneSplitter->setHandleWidth(3);
    paneSplitter->setChildrenCollapsible(false);
    auto* outer = new QVBoxLayout(windowPanel);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->addWidget(paneSplitter);

    auto* upper = new QWidget(paneSplitter);
    upper->setMinimumHeight(1);
    listPanel = new TFileListPanel(upper);
    commandPanel = new QWidget(upper);
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    upperLayout->addWidget(listPanel, 1);
    upperLayout->addWidget(commandPanel);

    buildFileList();
    buildToolbar();
    buildInputs();
    buildLog();
    buildMenus();
    // After the inputs, the list, then the log.
    setTabOrder(inputsPanel->RegexCheckBox, listPanel->FilesListBox);
    setTabOrder(listPanel->FilesListBox, logPane->LogMemo);

    // The drawn sizes, grown with the font, and never less than the controls need: a longer
    // caption or a larger font widens the right pane and the window instead of cutting off.
    using WindowFonts::length;
    commandPanel->setFixedWidth(std::max({length(269), inputsPanel->minimumSizeHint().width(),
                                          commandBar->sizeHint().width()}));
    paneSplitter->setStretchFactor(0, 0);
    paneSplitter->setStretchFactor(1, 1);
    paneSplitter->setSizes({std::max(length(233), upper->minimumSizeHint().height()), length(90)});
    setMinimumSize(WindowFonts::size(580, 373).expandedTo(minimumSizeHint()));
    resize(minimumSize());

    nameForScreenReaders();
    FormCreate();
}

void TMainForm::nameForScreenReaders()
{
    // The list, the log and the details have no label a screen reader could find.
    commandBar->setAccessibleName(tr("Orvane Menu"));
    for (QToolButton* button : {AddButton, FindButton, ReplaceButton, HelpButton, ExitButton})
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
}

TMainForm::~TMainForm()
{
    // The window may go without a close (a test, the end of main): no worker may outlive it.
    m_runs->stopRunAndWait();
    m_placer->store();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildFileList()
{
    // The window picks, opens and removes entries: it sees the list's keys and presses first.
    listPanel->FilesListBox->installEventFilter(this);
    listPanel->FilesListBox->viewport()->installEventFilter(this);
}

void TMainForm::buildToolbar()
{
    // A main window of its own gives the toolbar a dock to float from and return to.
    toolbarDock = new QMainWindow(commandPanel);
    toolbarDock->setWindowFlags(Qt::Widget);  // QMainWindow makes itself a window otherwise
    toolbarDock->setObjectName(QStringLiteral("toolbarDock"));
    auto* layout = new QVBoxLayout(commandPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbarDock);

    commandBar = new QToolBar(tr("Orvane Menu"), toolbarDock);
    commandBar->setObjectName(QStringLiteral("commandBar"));
    commandBar->setAllowedAreas(Qt::TopToolBarArea);
    commandBar->setFloatable(true);
    commandBar->setMovable(true);
    commandBar->setIconSize(WindowFonts::size(16, 16));
    commandBar->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 1px; } QToolBar::separator { width: 6px; }"));
    commandBar->toggleViewAction()->setVisible(false);
    toolbarDock->setContextMenuPolicy(Qt::NoContextMenu);
    toolbarDock->addToolBar(Qt::TopToolBarArea, commandBar);
    m_toolbarCaption = TToolbarCaption::install(commandBar);

    const auto button = [this](const QString& caption, const QIcon& icon, void (TMainForm::*handler)()) {
        auto* b = new QToolButton(commandBar);
        b->setText(caption);
        b->setIcon(icon);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFont(WindowFonts::sans(11));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, handler);
        commandBar->addWidget(b);
        return b;
    };
    AddButton = button(tr("&Add"), Glyphs::add(), &TMainForm::AddButtonClick);
    commandBar->addSeparator();
    FindButton = button(tr("&Find"), Glyphs::find(), &TMainForm::FindButtonClick);
    commandBar->addSeparator();
    ReplaceButton = button(tr("&Replace"), Glyphs::replace(), &TMainForm::ReplaceButtonClick);
    commandBar->addSeparator();
    HelpButton = button(tr("&Help"), Glyphs::help(), &TMainForm::HelpButtonClick);
    commandBar->addSeparator();
    ExitButton = button(tr("&Exit"), Glyphs::exit(), &TMainForm::ExitButtonClick);
    // Alt+A and Alt+F belong to the About and File menus: an underline there would promise a
    // key that does nothing. Insert and F3 (Search menu) are theirs instead.
    AddButton->setText(tr("Add"));
    FindButton->setText(tr("Find"));
    // All alike: as drawn, or as the widest caption needs in this font.
    const std::initializer_list<QToolButton*> buttons{AddButton, FindButton, ReplaceButton, HelpButton, ExitButton};
    QSize size = WindowFonts::size(46, 41);
    for (QToolButton* b : buttons)
        size = size.expandedTo(b->sizeHint());
    for (QToolButton* b : buttons)
        b->setFixedSize(size);
}

void TMainForm::buildInputs()
{
    inputsPanel = new TInputsPanel(toolbarDock);
    toolbarDock->setCentralWidget(inputsPanel);
    // Enter finds; a replace, which writes files, is never one stray Enter away.
    connect(inputsPanel->FindEdit, &QLineEdit::returnPressed, this, &TMainForm::FindButtonClick);
    // clicked comes from the user only (mouse or keyboard), never from setChecked.
    connect(inputsPanel->WholeCheckBox, &QCheckBox::clicked, this, &TMainForm::WholeCheckBoxChange);
    connect(inputsPanel->CaseCheckBox, &QCheckBox::clicked, this, &TMainForm::CaseCheckBoxChange);
    connect(inputsPanel->BackUpCheckBox, &QCheckBox::clicked, this, &TMainForm::BackUpCheckBoxChange);
    connect(inputsPanel->RegexCheckBox, &QCheckBox::clicked, this,
            [this] { writeOption(QStringLiteral("Regex"), inputsPanel->RegexCheckBox->isChecked()); });
}

void TMainForm::buildLog()
{
    logPane = new TLogPane(paneSplitter);
    logPane->LogMemo->setCodePage(TextCodePage);
    connect(logPane, &TLogPane::openRequested, this, [this](const QString& path, qint64 line, qint64 column) {
        if (m_launcher)
            m_launcher->openAt(path, line, column);
    });
    runStatus = new TRunStatus(this);
    setStatusBar(runStatus);
}

void TMainForm::buildMenus()
{
    QMenuBar* bar = MainMenu1 = new QMenuBar(this);
    // The window draws its own caption bar above the menus, unless the user asked for the
    // desktop's title bar.
    if (OrvaneReg.ReadPrefBool(QStringLiteral("Settings"), QStringLiteral("DesktopCaption"), false))
        setMenuBar(bar);
    else
        m_frame = new TWindowFrame(this, bar);
    File1 = bar->addMenu(tr("&File"));
    NewFileList1 = File1->addAction(tr("&New List"));
    LoadFileList1 = File1->addAction(tr("&Open List"));
    ReopenList1 = File1->addMenu(tr("&Reopen List"));
    ReopenList1->addAction(QString());
    SaveFileList1 = File1->addAction(tr("&Save List"));
    SaveFileList1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveFileListAs1 = File1->addAction(tr("S&ave List As"), this, &TMainForm::SaveFileListAs1Click);
    connect(NewFileList1, &QAction::triggered, this, &TMainForm::NewFileList1Click);
    connect(LoadFileList1, &QAction::triggered, this, &TMainForm::LoadFileList1Click);
    // A command reached by its shortcut finds the menu rebuilt first, as if it had been opened.
    connect(SaveFileList1, &QAction::triggered, this, [this] {
        File1Click();
        SaveFileList1Click();
    });
    connect(File1, &QMenu::aboutToShow, this, &TMainForm::File1Click);
    File1->addSeparator();
    Exit1 = File1->addAction(tr("E&xit"), this, &TMainForm::Exit1Click);
    Exit1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));

    Log1 = bar->addMenu(tr("&Log"));
    SaveLog1 = Log1->addAction(tr("Save L&og"), this, &TMainForm::SaveLog1Click);
    ClearLog1 = Log1->addAction(tr("&Clear Log"), this, &TMainForm::ClearLog1Click);

    SearchMenu = bar->addMenu(tr("&Search"));
    AddFilesAction = SearchMenu->addAction(tr("&Add Files..."), this, &TMainForm::AddButtonClick);
    AddFilesAction->setShortcut(QKeySequence(Qt::Key_Insert));
    // Its own command (TFolderAdder); Shift+Insert would be Paste in the text fields.
    AddFolderAction = SearchMenu->addAction(tr("Add F&older..."));
    AddFolderAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    FindAction = SearchMenu->addAction(tr("&Find"), this, &TMainForm::FindButtonClick);
    FindAction->setShortcut(QKeySequence(Qt::Key_F3));
    ReplaceAction = SearchMenu->addAction(tr("&Replace..."), this, &TMainForm::ReplaceButtonClick);
    ReplaceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    UndoAction = SearchMenu->addAction(tr("&Undo Last Replace..."), this, &TMainForm::UndoLastReplaceClick);
    SearchMenu->addSeparator();
    // Only while a run goes; otherwise Esc stays with whatever has the focus.
    StopAction = SearchMenu->addAction(tr("S&top"), this, &TMainForm::StopRun);
    StopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    StopAction->setEnabled(false);
    // The toolbar's buttons say which key does the same.
    for (auto [button, action] : {std::pair{AddButton, AddFilesAction}, {FindButton, FindAction}, {ReplaceButton, ReplaceAction}})
        button->setToolTip(tr("%1 (%2)").arg(action->text().remove('&').remove(QStringLiteral("...")),
                                             action->shortcut().toString(QKeySequence::NativeText)));
    HelpButton->setToolTip(tr("Help (F1)"));
    ExitButton->setToolTip(tr("Exit (Alt+X)"));

    Preferences1 = bar->addMenu(tr("&Preferences"));
    Settings1 = Preferences1->addAction(tr("&Settings"), this, &TMainForm::Settings1Click);

    About1 = bar->addMenu(tr("&About"));
    Help1 = About1->addAction(tr("&Help"), this, &TMainForm::Help1Click);
    Help1->setShortcut(QKeySequence(Qt::Key_F1));
    About1->addSeparator();
    About2 = About1->addAction(tr("&About"), this, &TMainForm::About2Click);

    FilePopup = new QMenu(this);
    View1 = FilePopup->addAction(tr("View"), this, &TMainForm::View1Click);
    Remove1 = FilePopup->addAction(tr("Remove"), this, &TMainForm::Remove1Click);
    FilePopup->addAction(AddFolderAction);
    Settings2 = FilePopup->addAction(tr("Settings"), this, &TMainForm::Settings2Click);
    WindowsExplorer1 = FilePopup->addAction(orvane::platform::fileManagerCommandCaption(), this, &TMainForm::WindowsExplorer1Click);
    connect(listPanel->FilesListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FilePopup->popup(listPanel->FilesListBox->viewport()->mapToGlobal(at)); });
}

void TMainForm::FormCreate()
{
    const TInputsPanel* in = inputsPanel;
    m_runs = new TRunController({this, listPanel->FilesListBox, in->FindEdit, in->ReplaceEdit, in->WholeCheckBox, in->CaseCheckBox,
                                 in->BackUpCheckBox, in->RegexCheckBox, logPane->LogMemo, AddButton, FindButton, ReplaceButton, AddFilesAction,
                                 FindAction, ReplaceAction, StopAction, runStatus},
                                m_dialogs, TextCodePage, RunFormat, this);
    connect(runStatus, &TRunStatus::stopRequested, this, &TMainForm::StopRun);
    m_undo = new TUndoCommand(this, UndoAction, *m_runs, m_dialogs, TextCodePage, RunFormat, this);
    m_lists = new TListFileCommands({this, listPanel->FilesListBox, logPane->LogMemo, detailsBox(), ReopenList1},
                                    {OpenDialog1, SaveDialog2, CryptFile}, m_dialogs, OrvaneReg, TextCodePage, this);
    m_folders = new TFolderAdder({this, listPanel->FilesListBox, AddFilesAction, AddFolderAction}, OpenDialog, OrvaneReg, m_dialogs, this);
    m_launcher = new TFileLauncher({this, listPanel->FilesListBox}, LMDStarter1, OpenDialog, m_dialogs, this);
    m_placer = new TWindowPlacer(this, m_frame != nullptr, FormPlace, OrvaneReg, m_dialogs, this);

    // Options as the user left them; setting them from here writes nothing back.
    inputsPanel->WholeCheckBox->setChecked(OrvaneReg.ReadPrefBool(QStringLiteral("Main"), QStringLiteral("WholeWord"), false));
    inputsPanel->CaseCheckBox->setChecked(OrvaneReg.ReadPrefBool(QStringLiteral("Main"), QStringLiteral("MatchCase"), false));
    inputsPanel->BackUpCheckBox->setChecked(OrvaneReg.ReadPrefBool(QStringLiteral("Main"), QStringLiteral("Backup"), false));
    inputsPanel->RegexCheckBox->setChecked(OrvaneReg.ReadPrefBool(QStringLiteral("Main"), QStringLiteral("Regex"), false));
    OpenDialog.initialFolder = OrvaneReg.ReadPrefString(QStringLiteral("Main"), QStringLiteral("LastDir"), QString());
    SaveDialog2.initialFolder = OrvaneReg.ReadPrefString(QStringLiteral("Main"), QStringLiteral("LastDir"), QString());
    SaveDialog1.initialFolder = OrvaneReg.ReadPrefString(QStringLiteral("Main"), QStringLiteral("LastDir"), QString());
    m_dropTarget = new TFileDropTarget(listPanel->FilesListBox, [this](const TDragDropInfo& info) { AddDroppedFiles(info); }, this);
    // The list is the one drop target: a file dragged over the text fields must not type its path.
    inputsPanel->FindEdit->setAcceptDrops(false);
    inputsPanel->ReplaceEdit->setAcceptDrops(false);
    LMDStarter1.OnError = [this] { LMDStarter1Error(); };

    // Filters are name|patterns pairs: a translation changes the names only.
    OpenDialog.filter = tr("Text Files (*.txt)|*.txt|HTML Files (*.htm, *.html, *.shtml)|*.htm;*.html;*.shtml|"
                           "Delphi Unit (*.pas)|*.pas|Visual Basic (*.frm, *.bas)|*.frm;*.bas|"
                           "Perl Files (*.pl, *.cgi)|*.pl;*.cgi|All files (*.*)|*.*");
    OpenDialog.filterIndex = 0;
    SaveDialog1.filter = tr("Orvane Log (*.txt)|*.txt");
    SaveDialog1.defaultExtension = QStringLiteral("txt");
    CryptFile = orvane::listFileCipher(OrvaneReg);
    HelpFile = orvane::helpFilePath();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Floating, the toolbar is a window of its own that would keep the program running with
    // nothing on the screen: it goes home first.
    if (commandBar->isFloating())
        m_toolbarCaption->dockAgain();
    FormClose();
    event->accept();
}

bool TMainForm::FormCloseQuery()
{
    // Closing is never refused; a run in progress ends at its next file boundary first.
    m_runs->stopRunAndWait();
    if (!OrvaneReg.WritePrefString(QStringLiteral("Main"), QStringLiteral("LastDir"), OpenDialog.initialFolder))
        showFailure(OrvaneReg.lastError());
    return true;
}

void TMainForm::FormClose()
{
    // Stored while the window is still there to own a box saying it failed.
    m_placer->store();
    delete m_dropTarget;
    m_dropTarget = nullptr;
    if (m_help)
        m_help->close();
}

void TMainForm::Exit1Click() { close(); }
void TMainForm::ExitButtonClick() { close(); }

void TMainForm::Help1Click()
{
    if (!m_help)
        m_help = new THelpViewer(this);
    if (!m_help->showContents(HelpFile))
        showFailure(tr("Cannot open the help file ") + QDir::toNativeSeparators(HelpFile));
}

void TMainForm::HelpButtonClick() { Help1Click(); }

void TMainForm::About2Click()
{
    TAboutBox box(this);
    box.exec();
}

void TMainForm::SaveLog1Click()
{
    if (logPane->LogMemo->isEmpty() || (logPane->LogMemo->lineCount() == 1 && logPane->LogMemo->line(0).isEmpty())) {
        m_dialogs.information(this, tr("The log is empty"));
        return;
    }
    const QString path = m_dialogs.saveFile(this, SaveDialog1);
    if (path.isEmpty())
        return;
    if (const auto failure = logPane->LogMemo->saveToFile(path)) {
        showFailure(*failure);
        return;
    }
    m_dialogs.information(this, tr("File saved"));
}

void TMainForm::ShowLeftoverCopies()
{
    QStringList lines;
    for (const orvane::SafetyCopy::Leftover& leftover : orvane::SafetyCopy::leftovers())
        lines << tr("The previous content of %1 is kept in %2")
                     .arg(QFile::decodeName(QByteArray::fromStdString(leftover.target)),
                          QFile::decodeName(QByteArray::fromStdString(leftover.copy)));
    if (!lines.isEmpty())
        m_dialogs.information(this, lines.join(QLatin1Char('\n')));
}

void TMainForm::ClearLog1Click()
{
    if (m_dialogs.confirm(this, tr("Clear log?")))
        logPane->LogMemo->clear();
}

void TMainForm::AddButtonClick()
{
    const QStringList chosen = m_dialogs.openFiles(this, OpenDialog);
    if (chosen.isEmpty())
        return;
    QStringList paths;
    for (const QString& path : chosen)
        paths << QDir::toNativeSeparators(path);
    QStringList list = entries();
    const qsizetype before = list.size();
    AddChosenFiles(list, paths);
    listPanel->FilesListBox->addItems(list.mid(before));
    OpenDialog.initialFolder = FolderPart(paths.constFirst());
}

void TMainForm::Remove1Click() { RemoveSelectedFile(); }

void TMainForm::RemoveSelectedFile()
{
    const DetailsBox box = detailsBox();
    ::RemoveSelectedFile(listPanel->FilesListBox, {
        [box](const QString& path) { ShowFileDetails(box, path); },
        [box] { ClearFileDetails(box); },
        [this] { m_dialogs.information(this, tr("File no longer exists")); },
    });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listPanel->FilesListBox && event->type() == QEvent::KeyPress)
        return FilesListBoxKeydown(static_cast<QKeyEvent*>(event));
    if (watched == listPanel->FilesListBox->viewport() && event->type() == QEvent::MouseButtonPress) {
        FilesListBoxMouseDown(static_cast<QMouseEvent*>(event));
        return true;
    }
    if (watched == listPanel->FilesListBox->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The press before it picked the entry; the view's own handling never saw that press.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            FilesListBoxDblClick();
        return true;
    }
    // Dragging over the list would move the selection past the details box: only a press picks.
    if (watched == listPanel->FilesListBox->viewport() && event->type() == QEvent::MouseMove)
        return static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::writeOption(const QString& name, bool value)
{
    if (!OrvaneReg.WritePrefBool(QStringLiteral("Main"), name, value))
        showFailure(OrvaneReg.lastError());
}

void TMainForm::WholeCheckBoxChange() { writeOption(QStringLiteral("WholeWord"), inputsPanel->WholeCheckBox->isChecked()); }
void TMainForm::CaseCheckBoxChange() { writeOption(QStringLiteral("MatchCase"), inputsPanel->CaseCheckBox->isChecked()); }
void TMainForm::BackUpCheckBoxChange() { writeOption(QStringLiteral("Backup"), inputsPanel->BackUpCheckBox->isChecked()); }

void TMainForm::Settings1Click()
{
    if (SettingsForm)
        SettingsForm->exec();
}

void TMainForm::Settings2Click() { Settings1Click(); }

void TMainForm::AddDroppedFiles(const TDragDropInfo& info)
{
    QStringList list = entries();
    const qsizetype before = list.size();
    AddDroppedNames(list, info.DroppedNames);
    listPanel->FilesListBox->addItems(list.mid(before));
    // The Add dialog follows the list's last entry, whether or not this drop added it.
    if (listPanel->FilesListBox->count() > 0)
        OpenDialog.initialFolder = FolderPart(listPanel->FilesListBox->item(listPanel->FilesListBox->count() - 1)->text());
    // With Ctrl held, the dropped folders' files too.
    m_folders->addDroppedFolders(info);
}

bool TMainForm::FilesListBoxKeydown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
        RemoveSelectedFile();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Opens the entry as a double click does.
        FilesListBoxDblClick();
        return true;
    case Qt::Key_F10:
        // The desktop's other key for a popup, beside the Menu key: at the current entry.
        if (event->modifiers() != Qt::ShiftModifier)
            return false;
        if (QListWidgetItem* item = listPanel->FilesListBox->currentItem())
            FilePopup->popup(listPanel->FilesListBox->viewport()->mapToGlobal(listPanel->FilesListBox->visualItemRect(item).center()));
        else
            FilePopup->popup(listPanel->FilesListBox->viewport()->mapToGlobal(QPoint()));
        return true;
    default:
        return false;
    }
}

void TMainForm::FilesListBoxMouseDown(QMouseEvent* event)
{
    if (QListWidgetItem* item = listPanel->FilesListBox->itemAt(event->position().toPoint())) {
        listPanel->FilesListBox->setCurrentItem(item);
        const QString path = item->text();
        // By its bytes: a name that is not UTF-8 shows altered, yet the file is there.
        if (orvane::platform::fileExists(orvane::entryBytes(item))) {
            ShowFileDetails(detailsBox(), path);
        } else {
            m_dialogs.information(this, tr("File no longer exists"));
            RemoveSelectedFile();
        }
    }
    const int selected = listPanel->FilesListBox->currentRow();
    const bool any = selected >= 0 && selected < listPanel->FilesListBox->count();
    View1->setEnabled(any);
    Remove1->setEnabled(any);
}

DetailsBox TMainForm::detailsBox() const { return {listPanel->IconImage, listPanel->FileName, listPanel->FileDate, listPanel->FileSizeLabel}; }

QStringList TMainForm::entries() const
{
    QStringList list;
    list.reserve(listPanel->FilesListBox->count());
    for (int i = 0; i < listPanel->FilesListBox->count(); ++i)
        list << listPanel->FilesListBox->item(i)->text();
    return list;
}

void TMainForm::showFailure(const QString& text) { m_dialogs.error(this, orvane::platform::failureText(text)); }

// Runs are started and stopped by their controller.
void TMainForm::FindButtonClick() { m_runs->startFind(); }
void TMainForm::ReplaceButtonClick() { m_runs->startReplace(); }
void TMainForm::UndoLastReplaceClick() { m_undo->start(); }
void TMainForm::ThreadTerminate() { m_runs->endRun(); }
bool TMainForm::isRunning() const { return m_runs->isRunning(); }

// The list-file commands.
void TMainForm::NewFileList1Click() { m_lists->newList(); }
void TMainForm::LoadFileList1Click() { m_lists->openList(); }
void TMainForm::SaveFileList1Click() { m_lists->saveList(); }
void TMainForm::SaveFileListAs1Click() { m_lists->saveListAs(); }
void TMainForm::LoadFileList(const QString& path) { m_lists->load(path); }
void TMainForm::SaveFileList() { m_lists->saveToCurrent(); }
void TMainForm::SaveFileListAs() { m_lists->saveToChosen(); }
void TMainForm::File1Click() { m_lists->rebuildReopenMenu(); }

// Opening listed files.
void TMainForm::StopRun() { m_runs->requestStop(); }
void TMainForm::FilesListBoxDblClick() { m_launcher->openSelected(); }
void TMainForm::View1Click() { m_launcher->openSelected(); }
void TMainForm::LMDStarter1Error() { m_launcher->startFailed(); }
void TMainForm::WindowsExplorer1Click() { m_launcher->openFileManager(); }

// The window's placement: applied before it first appears, followed, and kept at the end.
void TMainForm::setVisible(bool visible)
{
    const bool first = m_placer->placeBeforeFirstShow(visible);
    QMainWindow::setVisible(visible);
    if (first)
        m_placer->fitAfterFirstShow();
}

bool TMainForm::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // None before start-up has made it; the window is hidden then, with nothing to follow.
    if (m_placer)
        m_placer->windowChanged(event->type());
    return handled;
}
