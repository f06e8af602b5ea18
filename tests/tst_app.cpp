// The main window, driven as a user would: type, click, answer the boxes, read the log.
#include "AboutBox.h"
#include "DesignFont.h"
#include "DetailsLine.h"
#include "FileListPanel.h"
#include "FindRun.h"
#include "HelpViewer.h"
#include "InputsPanel.h"
#include "LogMemo.h"
#include "LogPane.h"
#include "MainUnit.h"
#include "RunStatus.h"
#include "RunThread.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <semaphore>
#include <sys/mount.h>

using orvane::platform::ScriptedDialogs;

namespace {

// Drives the main window through its widgets and menu actions and checks lists, detail lines,
// message boxes, log text and files on disk. Each test gets a fresh temporary folder and settings
// store from init, and a new TMainForm that shares one ScriptedDialogs; tests queue answers for
// open, save and confirm dialogs on it and read back what was shown. Runs are started by clicking
// buttons, and runAndWatch records the enabled state of the run controls at the first appended log
// lines. The log of a find run is compared byte for byte with a FindRun written into a StringSink
// under the same fixed clock. FailingOps and PausingRun replace the file operations of a log save
// and the engine of a run thread, so single failures and slow steps can be staged.
class StringSink : public orvane::ReportSink {
public:
    void write(std::string_view lines) override { text.append(lines); }
    std::string text;
};

// Both the form and the engine run directly in findRunWritesEngineReport get this, so their
// reports match byte for byte; the clock gives 16:05:06, which the logs print as "04:05:06 pm".
orvane::ReportFormat fixedFormat()
{
    return {[] { return orvane::ReportTime{2001, 2, 3, 16, 5, 6}; }, ":"};
}

// The step of a save that FailingOps breaks; Rename stands for both rename and exchange.
enum class SaveStep { Write, Sync, Rename };

// Fails the first call of one kind with an I/O error, as a failing disk would; every other
// call goes to the real file system.
class FailingOps : public orvane::FileOps {
public:
    explicit FailingOps(SaveStep step) : m_step(step) {}
    // Counts injected failures; saveLogFailedStep expects exactly 1, which proves the save reached
    // the chosen step.
    int fired = 0;

    // strike comes first and short-circuits, so when it fires the real write is never made.
    bool writeAt(int fd, const char* data, std::size_t size, off_t offset) override
    {
        return !strike(SaveStep::Write) && FileOps::writeAt(fd, data, size, offset);
    }
    bool sync(int fd) override { return !strike(SaveStep::Sync) && FileOps::sync(fd); }
    bool rename(const std::string& from, const std::string& to) override
    {
        return !strike(SaveStep::Rename) && FileOps::rename(from, to);
    }
    // Shares the Rename step with rename, so the first call of whichever of the two the save uses
    // is the one that fails.
    bool exchange(const std::string& first, const std::string& second) override
    {
        return !strike(SaveStep::Rename) && FileOps::exchange(first, second);
    }

private:
    // True only for the chosen step and only on its first call. It sets errno to EIO so the
    // caller's message ends with strerror(EIO). Later calls of the same step go to the real file
    // system.
    bool strike(SaveStep step)
    {
        if (step != m_step || fired > 0)
            return false;
        ++fired;
        errno = EIO;
        return true;
    }
    SaveStep m_step;
};

}

// The private slots are the tests QtTest runs; init and cleanup wrap each one, and every slot
// ending in _data supplies the rows for the slot of the same name.
class TestApp : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests, not before each.
    void initTestCase() { useDesignFont(); }
    void init();
    void cleanup();

    void firstStart();
    void menusAndShortcuts_data();
    void menusAndShortcuts();
    void splitKeepsLowerPaneOpen();
    void addAppliesItsRules();
    void addCancelledChangesNothing();
    void pickShowsDetails();
    void longNameInDetailsShortenedInTheMiddle();
    void nameWithALineBreakShownOnOneLine();
    void detailsBoxFollowsThePalette();
    void pickVanishedFileRemovesIt();
    void removeCascadesOverVanishedFiles();
    void popupFollowsSelection();
    void deleteKeyRemoves();
    void runRefusesMissingInputs_data();
    void runRefusesMissingInputs();
    void pastedTextKeepsItsFirstLine_data();
    void pastedTextKeepsItsFirstLine();
    void findRunWritesEngineReport();
    void replaceAsksFirst();
    void replaceRunEndToEnd();
    void undoLastReplace();
    void regexReplaceEndToEnd();
    void logKeepsEveryLine();
    void saveLog();
    void saveLogFailure_data();
    void saveLogFailure();
    void saveLogFailedStep_data();
    void saveLogFailedStep();
    void clearLog_data();
    void clearLog();
    void closeDuringRun_data();
    void closeDuringRun();
    void destroyDuringRun();
    void help();
    void about();
    void linesBeforeASlowStepArrive();

private:
    // Writes content to name inside the test's folder and returns the full path; an existing file
    // is overwritten.
    QString write(const QString& name, const QByteArray& content);
    // Queues paths as the answer of the open dialog, then clicks Add; an empty list is how the
    // tests cancel that dialog.
    void addFiles(const QStringList& paths);
    // A row past the end presses on empty space near the bottom of the list instead of an entry.
    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton);
    // The texts of the list's rows, top to bottom.
    QStringList listed() const;
    // Starts a run with the button and records which run controls are enabled while it goes.
    QMap<QString, bool> runAndWatch(QToolButton* button);
    // A snapshot of the run controls; "menus" is true only when both the menu bar and Save Log are
    // enabled.
    QMap<QString, bool> runControls() const;
    QStringList logLines() const;

    // Held by pointer so init can make a new folder per test and cleanup can drop it after the
    // form.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_mounted;  // a small file system to unmount after the test
    // Outlives every form made from it, including the second form regexReplaceEndToEnd builds.
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TMainForm> m_form;
};

// The folder is made first because the settings and state paths below point into it. They are set
// before the form is built so that the new form reads them.
void TestApp::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs.clear();
    // Never the user's own preferences: a fresh store for every test.
    qputenv("ORVANE_SETTINGS_FILE", m_dir->filePath("Orvane.ini").toLocal8Bit());
    // The state folder also goes into this test's folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath("state")));
    // Nor the fallback state folder in the temporary folder, which other programs' runs fill.
    qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
    m_form = std::make_unique<TMainForm>(m_dialogs);
    // The global MainForm points at the new instance.
    MainForm = m_form.get();
    m_form->RunFormat = fixedFormat();
    // Log content in the tests is UTF-8, as saveLog's accented line shows.
    m_form->TextCodePage = orvane::CodePage::Utf8;
    m_form->show();
    // Clicks, key presses and grabs need an exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestApp::cleanup()
{
    // The form goes first, so no window or run holds files in the folder while it is taken down.
    m_form.reset();
    if (!m_mounted.isEmpty())
        ::umount2(m_mounted.constData(), MNT_DETACH);
    m_mounted.clear();
    m_dir.reset();
}

QString TestApp::write(const QString& name, const QByteArray& content)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    // Fatal on a short write, so no test goes on with content other than what it asked for.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestApp::addFiles(const QStringList& paths)
{
    m_dialogs.openAnswers.enqueue(paths);
    m_form->AddButton->click();
}

QStringList TestApp::listed() const
{
    QStringList names;
    for (int i = 0; i < m_form->listPanel->FilesListBox->count(); ++i)
        names << m_form->listPanel->FilesListBox->item(i)->text();
    return names;
}

void TestApp::clickRow(int row, Qt::MouseButton button)
{
    QListWidget* list = m_form->listPanel->FilesListBox;
    // For a row past the end: 10 pixels in and 3 above the bottom of the viewport, which is below
    // the entries for the short lists these tests use.
    const QPoint at = row < list->count() ? list->visualItemRect(list->item(row)).center()
                                          : QPoint(10, list->viewport()->height() - 3);
    // Press and release are sent to the viewport, where the list takes its mouse input.
    QTest::mousePress(list->viewport(), button, {}, at);
    QTest::mouseRelease(list->viewport(), button, {}, at);
}

QMap<QString, bool> TestApp::runControls() const
{
    TMainForm* f = m_form.get();
    return {
        {"FilesListBox", f->listPanel->FilesListBox->isEnabled()}, {"FindEdit", f->inputsPanel->FindEdit->isEnabled()},
        {"ReplaceEdit", f->inputsPanel->ReplaceEdit->isEnabled()}, {"AddButton", f->AddButton->isEnabled()},
        {"FindButton", f->FindButton->isEnabled()}, {"ReplaceButton", f->ReplaceButton->isEnabled()},
        {"WholeCheckBox", f->inputsPanel->WholeCheckBox->isEnabled()}, {"CaseCheckBox", f->inputsPanel->CaseCheckBox->isEnabled()},
        {"BackUpCheckBox", f->inputsPanel->BackUpCheckBox->isEnabled()}, {"RegexCheckBox", f->inputsPanel->RegexCheckBox->isEnabled()},
        {"HelpButton", f->HelpButton->isEnabled()},
        {"ExitButton", f->ExitButton->isEnabled()}, {"menus", f->MainMenu1->isEnabled() && f->SaveLog1->isEnabled()},
    };
}

QMap<QString, bool> TestApp::runAndWatch(QToolButton* button)
{
    QMap<QString, bool> during;
    // Records the controls once, at the first lines the run appends, which is while it still goes;
    // if no lines arrive the map stays empty.
    auto watch = connect(m_form->logPane->LogMemo, &TLogMemo::linesAppended, this, [&] {
        if (during.isEmpty())
            during = runControls();
    });
    button->click();
    // Waits up to 20 seconds; a run that never ends gives a warning, and the caller's comparisons
    // report the failure.
    if (!QTest::qWaitFor([&] { return !m_form->isRunning(); }, 20000))
        qWarning("the run did not end");
    // The lambda captures the local map by reference, so it must be disconnected before that map
    // goes out of scope.
    disconnect(watch);
    return during;
}

QStringList TestApp::logLines() const
{
    // The log text has no final line break, so the last element is the last line and not an empty
    // one.
    return m_form->logPane->LogMemo->text().split('\n');
}

void TestApp::firstStart()
{
    TMainForm* f = m_form.get();
    QCOMPARE(f->windowTitle(), QString("Orvane - Untitled"));
    QCOMPARE(f->listPanel->FilesListBox->count(), 0);
    QVERIFY(f->logPane->LogMemo->isEmpty());
    QVERIFY(!f->inputsPanel->WholeCheckBox->isChecked() && !f->inputsPanel->CaseCheckBox->isChecked() && !f->inputsPanel->BackUpCheckBox->isChecked());
    QVERIFY(f->inputsPanel->FindEdit->text().isEmpty() && f->inputsPanel->ReplaceEdit->text().isEmpty());
    // View and Remove start enabled even with an empty list; popupFollowsSelection shows when they
    // go off.
    QVERIFY(f->View1->isEnabled() && f->Remove1->isEnabled());

    QStringList captions;
    for (QToolButton* b : {f->AddButton, f->FindButton, f->ReplaceButton, f->HelpButton, f->ExitButton}) {
        captions << b->text();
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(b->isVisible());
    }
    // "&" marks the mnemonic letter, so Replace, Help and Exit have Alt keys while Add and Find
    // have none.
    QCOMPARE(captions, QStringList({"Add", "Find", "&Replace", "&Help", "&Exit"}));
    QCOMPARE(f->commandBar->windowTitle(), QString("Orvane Menu"));
    // What a screen reader says for the controls that have no text of their own.
    const auto spoken = [](QObject* control) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        return face ? face->text(QAccessible::Name) : QString();
    };
    QCOMPARE(spoken(f->inputsPanel->FindEdit), QString("Find Text"));
    QCOMPARE(spoken(f->inputsPanel->ReplaceEdit), QString("Replace Text"));
    QCOMPARE(spoken(f->listPanel->FilesListBox), QString("Files"));
    QCOMPARE(spoken(f->logPane->LogMemo), QString("Log"));
    QCOMPARE(spoken(f->AddButton), QString("Add"));
    QCOMPARE(spoken(f->ReplaceButton), QString("Replace"));
    QVERIFY(f->commandBar->isFloatable() && f->commandBar->isMovable());
    QCOMPARE(f->commandBar->allowedAreas(), Qt::TopToolBarArea);

    // Tab order of the inputs.
    f->activateWindow();
    f->inputsPanel->FindEdit->setFocus();
    QStringList order;
    // Eight focus stops, each recorded as its class name, plus its text for a check box: two
    // edits, four check boxes, the list, then the log.
    for (int i = 0; i < 8; ++i) {
        order << QApplication::focusWidget()->metaObject()->className() + QString(":") + (qobject_cast<QCheckBox*>(QApplication::focusWidget()) ? qobject_cast<QCheckBox*>(QApplication::focusWidget())->text() : QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"QLineEdit:", "QLineEdit:", "QCheckBox:Match whole words only",
                                 "QCheckBox:Match case", "QCheckBox:Backup files to *.BAK",
                                 "QCheckBox:Re&gular expression", "QListWidget:", "TLogMemo:"}));
}

void TestApp::menusAndShortcuts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    // Each item is its text, then "|" and the shortcut if it has one; "-" is a separator.
    QTest::newRow("File") << "&File" << QStringList{"&New List", "&Open List", "&Reopen List", "&Save List|Ctrl+S", "S&ave List As", "-", "E&xit|Alt+X"};
    QTest::newRow("Log") << "&Log" << QStringList{"Save L&og", "&Clear Log"};
    QTest::newRow("Search") << "&Search" << QStringList{"&Add Files...|Ins", "Add F&older...|Ctrl+Shift+A", "&Find|F3",
                                                        "&Replace...|Ctrl+H", "&Undo Last Replace...", "-", "S&top|Esc"};
    QTest::newRow("Preferences") << "&Preferences" << QStringList{"&Settings"};
    QTest::newRow("About") << "&About" << QStringList{"&Help|F1", "-", "&About"};
    // An empty menu name picks the file list's popup instead of a menu of the bar.
    QTest::newRow("popup") << "" << QStringList{"View", "Remove", "Add F&older...|Ctrl+Shift+A", "Settings",
                                                "File Manager"};
}

void TestApp::menusAndShortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QMenu* found = m_form->FilePopup;
    if (!menu.isEmpty()) {
        found = nullptr;
        // Looks the menu up by its title on the menu bar; a later title that matches wins.
        for (QAction* a : m_form->MainMenu1->actions())
            if (a->text() == menu)
                found = a->menu();
    }
    // Fails when no menu had that title.
    QVERIFY(found);
    QStringList shown;
    for (QAction* a : found->actions()) {
        QString item = a->isSeparator() ? "-" : a->text();
        if (!a->shortcut().isEmpty())
            item += "|" + a->shortcut().toString();
        shown << item;
    }
    QCOMPARE(shown, items);
}

void TestApp::splitKeepsLowerPaneOpen()
{
    QSplitter* split = m_form->paneSplitter;
    // The upper pane starts 233 pixels high, above a handle 3 pixels wide.
    QCOMPARE(split->sizes().constFirst(), 233);
    QCOMPARE(split->handleWidth(), 3);
    // The splitter pushed down as far as it goes leaves 60 pixels of log.
    split->setSizes({split->height(), 0});
    QCOMPARE(split->sizes().constLast(), 60);
    // Growing the window grows the log; the upper pane keeps its height.
    split->setSizes({233, split->height() - 233 - 3});
    const int upper = split->sizes().constFirst();
    m_form->resize(m_form->width(), m_form->height() + 150);
    // QTRY because the new sizes are only laid out once the resize events have been handled.
    QTRY_COMPARE(split->sizes().constFirst(), upper);
}

void TestApp::addAppliesItsRules()
{
    const QString a = write("a.txt", "a");
    addFiles({a});
    // Pairs of label and pattern, joined by "|".
    QCOMPARE(m_dialogs.shown.constLast().setup.filter,
             QString("Text Files (*.txt)|*.txt|HTML Files (*.htm, *.html, *.shtml)|*.htm;*.html;*.shtml|"
                     "Delphi Unit (*.pas)|*.pas|Visual Basic (*.frm, *.bas)|*.frm;*.bas|"
                     "Perl Files (*.pl, *.cgi)|*.pl;*.cgi|All files (*.*)|*.*"));
    QCOMPARE(m_dialogs.shown.constLast().setup.filterIndex, 0);

    // The sub folder is never created: the files in it are judged by name alone.
    const QString other = m_dir->filePath("sub/");
    // The same name again is a duplicate; in other letter case it names another file here.
    addFiles({a.toUpper(), a, other + "b.txt", other + "c.htm", other + "setup.exe", other + "LIB.Dll"});
    QCOMPARE(listed(), QStringList({a, a.toUpper(), other + "b.txt", other + "c.htm"}));
    // The folder of the first chosen file, even when that file was refused.
    QCOMPARE(m_form->OpenDialog.initialFolder, m_dir->path().toUpper() + "/");

    // Only refused files: nothing added, but the next Add starts in their folder.
    addFiles({"/apps/one.exe", "/apps/two.EXE"});
    QCOMPARE(listed().size(), 4);
    QCOMPARE(m_form->OpenDialog.initialFolder, QString("/apps/"));
    // The cancelled dialog was set up to start in the refused files' folder.
    addFiles({});
    QCOMPARE(m_dialogs.shown.constLast().setup.initialFolder, QString("/apps/"));
    // Refused files are dropped without a message box.
    QVERIFY(m_dialogs.boxes().isEmpty());
}

void TestApp::addCancelledChangesNothing()
{
    // A file that does not exist is listed, so Add does not check whether it exists.
    addFiles({"/apps/a.txt"});
    addFiles({});
    QCOMPARE(listed(), QStringList({"/apps/a.txt"}));
    QCOMPARE(m_form->OpenDialog.initialFolder, QString("/apps/"));
}

void TestApp::pickShowsDetails()
{
    const QString readme = write("readme.txt", QByteArray(1024, 'x'));
    addFiles({write("other.txt", "o"), readme});
    // A right click also picks the row and fills in the details.
    clickRow(1, Qt::RightButton);
    QCOMPARE(m_form->listPanel->FilesListBox->currentRow(), 1);
    QCOMPARE(m_form->listPanel->FileName->text(), QString("File Name : readme.txt"));
    // The size is the byte count, 1024.
    QCOMPARE(m_form->listPanel->FileSizeLabel->text(), QString("File Size : 1024"));
    QVERIFY(m_form->listPanel->FileDate->text().startsWith("File Date : "));
    QVERIFY(!m_form->listPanel->IconImage->pixmap().isNull());

    // Picking again shows the facts of now.
    write("readme.txt", QByteArray(2048, 'x'));
    clickRow(1, Qt::MiddleButton);
    QCOMPARE(m_form->listPanel->FileSizeLabel->text(), QString("File Size : 2048"));
}

// The box is as wide as the list: a long name is drawn shortened in the middle, within the box,
// keeping its start and its extension, and whole once the box is wide enough.
void TestApp::longNameInDetailsShortenedInTheMiddle()
{
    // Twelve repeats of "a-report-" plus "end.txt" make a name of 115 characters, wider than the
    // box at its start size.
    const QString name = QString("a-report-").repeated(12) + "end.txt";
    addFiles({write(name, "x")});
    clickRow(0);
    const auto* line = qobject_cast<TDetailsLine*>(m_form->listPanel->FileName);
    QVERIFY(line);
    QCOMPARE(line->text(), "File Name : " + name);
    const QString shown = line->shownText();
    // 0x2026 is the ellipsis character that stands for the dropped middle.
    QVERIFY2(shown.startsWith("File Name : a-") && shown.endsWith("end.txt") && shown.contains(QChar(0x2026)),
             qPrintable(shown));
    const QWidget* box = m_form->listPanel->detailsPanel;
    // The end of the drawn text must lie within the box; right() is the last pixel inside, hence
    // the +1.
    QVERIFY(line->x() + line->fontMetrics().horizontalAdvance(shown) <= box->contentsRect().right() + 1);
    // 2000 pixels wider than the line's right end leaves room for the whole name.
    m_form->resize(line->x() + line->width() + 2000, m_form->height());
    QTRY_COMPARE(line->shownText(), line->text());
}

// The whole path, on its line: a name cut at its line break would hide the rest of it.
void TestApp::nameWithALineBreakShownOnOneLine()
{
    // The name holds a line feed, a carriage return and a line separator.
    const QString path = write("new\nline\r\u2028.txt", "x");
    addFiles({path});
    QListWidget* list = m_form->listPanel->FilesListBox;
    // The item keeps the path as it is; only what is drawn changes.
    QCOMPARE(list->item(0)->text(), path);
    const auto* rows = qobject_cast<QStyledItemDelegate*>(list->itemDelegate());
    QVERIFY(rows);
    QCOMPARE(rows->displayText(list->item(0)->text(), QLocale()), m_dir->filePath("new?line??.txt"));
    clickRow(0);
    QCOMPARE(m_form->listPanel->FileName->text(), QString("File Name : new?line??.txt"));
}

void TestApp::detailsBoxFollowsThePalette()
{
    addFiles({write("a.txt", "abc")});
    clickRow(0);
    QPalette dark = m_form->palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Window, QColor(50, 50, 50));
    dark.setColor(QPalette::WindowText, QColor(200, 200, 200));
    m_form->setPalette(dark);
    // Grabs the details box as it is painted under the dark palette.
    const QImage box = m_form->listPanel->detailsPanel->grab().toImage();
    // Its ground: between the frame and the icon.
    QCOMPARE(box.pixelColor(m_form->listPanel->IconImage->x() - 1, box.height() / 2), QColor(30, 30, 30));
    // Its lines are drawn in the palette's text colour, readable on that ground.
    const QImage name = m_form->listPanel->FileName->grab().toImage();
    // Looks for at least one pixel of exactly the Text colour, which shows that the text is drawn
    // in that colour.
    bool textColour = false;
    for (int y = 0; y < name.height() && !textColour; ++y)
        for (int x = 0; x < name.width() && !textColour; ++x)
            textColour = name.pixelColor(x, y) == QColor(230, 230, 230);
    QVERIFY(textColour);
}

void TestApp::pickVanishedFileRemovesIt()
{
    const QString kept = write("kept.txt", "k");
    // The second file is never written, so it is missing when it is picked.
    addFiles({kept, m_dir->filePath("typed-but-missing.txt")});
    clickRow(1);
    QCOMPARE(m_dialogs.boxes(), QStringList({"info: File no longer exists"}));
    QCOMPARE(listed(), QStringList({kept}));
    // After the missing file goes, the remaining row is picked and its details are shown.
    QCOMPARE(m_form->listPanel->FilesListBox->currentRow(), 0);
    QCOMPARE(m_form->listPanel->FileName->text(), QString("File Name : kept.txt"));
}

void TestApp::removeCascadesOverVanishedFiles()
{
    const QString a = write("a.txt", "a");
    const QString b = write("b.txt", "b");
    const QString c = write("c.txt", "c");
    const QString d = write("d.txt", "dd");
    addFiles({a, b, c, d});
    clickRow(0);
    // Deleted after a.txt is picked, so b and c are only found missing as the selection moves onto
    // them.
    QFile::remove(b);
    QFile::remove(c);
    // Removing a moves the selection to b, which is missing and is removed with a box; the same
    // happens to c, which leaves d picked with its two bytes: two boxes in all.
    m_form->Remove1->trigger();
    QCOMPARE(m_dialogs.boxes(), QStringList({"info: File no longer exists", "info: File no longer exists"}));
    QCOMPARE(listed(), QStringList({d}));
    QCOMPARE(m_form->listPanel->FileName->text(), QString("File Name : d.txt"));
    QCOMPARE(m_form->listPanel->FileSizeLabel->text(), QString("File Size : 2"));

    // Removing the last entry leaves the detail lines and the icon empty.
    m_form->Remove1->trigger();
    QVERIFY(listed().isEmpty());
    QVERIFY(m_form->listPanel->FileName->text().isEmpty() && m_form->listPanel->FileSizeLabel->text().isEmpty());
    QVERIFY(m_form->listPanel->IconImage->pixmap().isNull());
}

void TestApp::popupFollowsSelection()
{
    addFiles({write("a.txt", "a"), write("b.txt", "b")});
    // A press below the last entry with nothing selected: both commands go off.
    clickRow(5, Qt::RightButton);
    QCOMPARE(listed().size(), 2);
    QVERIFY(!m_form->View1->isEnabled() && !m_form->Remove1->isEnabled());
    clickRow(1, Qt::RightButton);
    QVERIFY(m_form->View1->isEnabled() && m_form->Remove1->isEnabled());
    // Below the entries again: the selection stays, and so do the commands.
    clickRow(5);
    QCOMPARE(m_form->listPanel->FilesListBox->currentRow(), 1);
    QVERIFY(m_form->View1->isEnabled() && m_form->Remove1->isEnabled());
}

void TestApp::deleteKeyRemoves()
{
    const QString a = write("a.txt", "a");
    addFiles({a, write("b.txt", "b")});
    clickRow(1);
    // Removes the current row; the remaining row is picked and its details are shown.
    QTest::keyClick(m_form->listPanel->FilesListBox, Qt::Key_Delete);
    QCOMPARE(listed(), QStringList({a}));
    QCOMPARE(m_form->listPanel->FileName->text(), QString("File Name : a.txt"));
}

void TestApp::runRefusesMissingInputs_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("findText");
    QTest::addColumn<QString>("replaceText");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("regex");
    // Columns in order: whether a file is added, find text, replace text, whether Replace is
    // clicked, the one box expected, and whether the regex option is on.
    QTest::newRow("find, no file") << false << "cat" << "" << false << "info: You must select at least one file" << false;
    QTest::newRow("find, no text") << true << "" << "dog" << false << "info: Find Text must be entered" << false;
    QTest::newRow("replace, no file") << false << "cat" << "dog" << true << "info: You must select at least one file" << false;
    QTest::newRow("replace, no find text") << true << "" << "dog" << true << "info: Find Text and Replace Text must be entered" << false;
    QTest::newRow("replace, no replacement") << true << "cat" << "" << true << "info: Find Text and Replace Text must be entered" << false;
    // Said before anything runs, and before a replace asks whether it may.
    QTest::newRow("find, pattern not valid")
        << true << "c(at" << "" << false
        << "info: The Find Text is not a valid regular expression: missing closing parenthesis (at character 5)" << true;
    // "$2" names a second group that a pattern with one group does not have.
    QTest::newRow("replace, no such group")
        << true << "c(at)" << "d$2" << true
        << "info: The Replace Text cannot be used with the regular expression: the pattern has no group 2 (at character 2)"
        << true;
}

void TestApp::runRefusesMissingInputs()
{
    QFETCH(bool, withFile);
    QFETCH(QString, findText);
    QFETCH(QString, replaceText);
    QFETCH(bool, replace);
    QFETCH(QString, box);
    QFETCH(bool, regex);
    const QString path = write("a.txt", "cat\n");
    if (withFile)
        addFiles({path});
    // The option is set before typing, so the inputs are judged as a pattern.
    m_form->inputsPanel->RegexCheckBox->setChecked(regex);
    QTest::keyClicks(m_form->inputsPanel->FindEdit, findText);
    QTest::keyClicks(m_form->inputsPanel->ReplaceEdit, replaceText);
    (replace ? m_form->ReplaceButton : m_form->FindButton)->click();
    // Exactly one box, the refusal; a replace refused here asks no confirmation first.
    QCOMPARE(m_dialogs.boxes(), QStringList({box}));
    QVERIFY(!m_form->isRunning());
    QVERIFY(m_form->logPane->LogMemo->isEmpty());
    // All run controls are enabled again, checked by comparing every value with true.
    QCOMPARE(runControls().values(), QList<bool>(runControls().size(), true));
}

void TestApp::pastedTextKeepsItsFirstLine_data()
{
    QTest::addColumn<bool>("replaceText");
    // The "|" is removed from the text and its index becomes the cursor position.
    QTest::addColumn<QString>("before");  // "|" is the cursor
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("a line copied whole") << false << "|" << "the cat\n" << "the cat|";
    QTest::newRow("Windows line breaks, into the middle") << true << "X|Y" << "dog\r\nline two\r\n" << "Xdog|Y";
    QTest::newRow("one line stays as it is") << false << "a|" << "b c" << "ab c|";
}

// What a field shows is what is searched for and put in: a line break would show as a blank.
void TestApp::pastedTextKeepsItsFirstLine()
{
    QFETCH(bool, replaceText);
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    QLineEdit* edit = replaceText ? m_form->inputsPanel->ReplaceEdit : m_form->inputsPanel->FindEdit;
    // For "X|Y" the field holds "XY" with the cursor at 1; pasting "dog\r\nline two\r\n" gives
    // "XdogY" with the cursor at 4, as in "Xdog|Y".
    edit->setText(QString(before).remove('|'));
    edit->setCursorPosition(int(before.indexOf('|')));
    QGuiApplication::clipboard()->setText(pasted);
    // Ctrl+V pastes from the clipboard set just above.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString(after).remove('|'));
    QCOMPARE(edit->cursorPosition(), int(after.indexOf('|')));
}

void TestApp::findRunWritesEngineReport()
{
    QStringList paths;
    paths << write("a.txt", "The cat sat.\r\nConcatenate CAT\n");
    paths << write("b.txt", "dog");
    // Never written, so the report has a missing file in it.
    paths << m_dir->filePath("gone.txt");
    paths << write("c.txt", "one cat, two cat\rcatcat concat cat");
    // Enough hits for many hand-overs.
    QByteArray many;
    // 5000 lines with two whole-word hits each give 10000 hits in one file.
    for (int i = 0; i < 5000; ++i)
        many += "a cat and a cat\n";
    paths << write("many.txt", many);
    // Many small files, whose groups travel to the log together.
    for (int i = 0; i < 300; ++i)
        paths << write(QString("small%1.txt").arg(i), i % 3 ? "no hit\n" : "a cat\n");
    addFiles(paths);
    QTest::keyClicks(m_form->inputsPanel->FindEdit, "cat");
    QTest::mouseClick(m_form->inputsPanel->WholeCheckBox, Qt::LeftButton);
    // Lines from an earlier report, which are not in the engine's output; the equality below shows
    // that they were cleared when the run's report began.
    m_form->logPane->LogMemo->appendLines(QByteArray("an old report\n"));

    const QMap<QString, bool> during = runAndWatch(m_form->FindButton);

    // The same request the form builds from its inputs, run on this thread into a string.
    orvane::RunRequest request;
    for (const QString& p : paths)
        request.entries.push_back(p.toStdString());
    request.findText = "cat";
    request.wholeWords = true;
    StringSink engine;
    orvane::FindRun(request, fixedFormat()).run(engine);
    // The log text lacks the engine's final line break.
    QCOMPARE(m_form->logPane->LogMemo->text() + "\n", QString::fromStdString(engine.text));
    // 103 = a.txt, c.txt and many.txt plus the 100 small files with a hit; b.txt has none and
    // gone.txt is missing.
    QVERIFY(m_form->logPane->LogMemo->text().contains("Total Files Found : 103"));

    // During a find, the replace text, the backup option, Help, Exit and the menus stay enabled;
    // all the others are off.
    QMap<QString, bool> expected = runControls();
    for (const char* off : {"FilesListBox", "FindEdit", "AddButton", "FindButton", "ReplaceButton", "WholeCheckBox",
                            "CaseCheckBox", "RegexCheckBox"})
        expected[off] = false;
    QCOMPARE(during, expected);
    QCOMPARE(runControls().values(), QList<bool>(runControls().size(), true));
    QVERIFY(m_dialogs.boxes().isEmpty());
}

void TestApp::replaceAsksFirst()
{
    const QString path = write("a.txt", "cat\n");
    addFiles({path});
    QTest::keyClicks(m_form->inputsPanel->FindEdit, "cat");
    QTest::keyClicks(m_form->inputsPanel->ReplaceEdit, "dog");
    // No to the confirmation: nothing runs and the file keeps its content.
    m_dialogs.confirmAnswers.enqueue(false);
    m_form->ReplaceButton->click();
    QCOMPARE(m_dialogs.boxes(), QStringList({"confirm: Ready to replace?"}));
    QVERIFY(!m_form->isRunning());
    QVERIFY(m_form->logPane->LogMemo->isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("cat\n"));
}

void TestApp::replaceRunEndToEnd()
{
    const QString a = write("a.txt", "The cat sat.\r\nConcatenate CAT\r\n");
    const QString ro = write("ro.txt", "cat\n");
    // The file is made read-only; the report marks it and leaves it as it is.
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ReadGroup);
    const QString b = write("b.txt", "dog\n");
    addFiles({a, ro, b});
    QTest::keyClicks(m_form->inputsPanel->FindEdit, "cat");
    QTest::keyClicks(m_form->inputsPanel->ReplaceEdit, "dog");
    // With this option on, the old content is kept in a.BAK beside the file.
    QTest::mouseClick(m_form->inputsPanel->BackUpCheckBox, Qt::LeftButton);
    m_dialogs.confirmAnswers.enqueue(true);

    const QMap<QString, bool> during = runAndWatch(m_form->ReplaceButton);

    // Whole words is off and case is not matched, so the "cat" in "Concatenate" and the "CAT" are
    // replaced as well: 3 replacements, all in a.txt.
    QCOMPARE(logLines(), QStringList({
        "Report Log : 2001-02-03 @ 04:05:06 pm", "", "File(s) : 3", "Status  : (Replace) cat -> dog", "", "",
        "Seaching : " + a,
        "    ****** Replaced in line 1 @ Position 4",
        "    ****** Replaced in line 2 @ Position 3",
        "    ****** Replaced in line 2 @ Position 6", "",
        "Seaching : " + ro, "       -=  Read-Only File! =-", "",
        "Seaching : " + b, "           Not found", "", "",
        "Total Text Replaced  : 3", "Total Files Replaced : 1", "",
        "Report Log End: 2001-02-03 @ 04:05:06 pm",
    }));
    QFile changed(a);
    QVERIFY(changed.open(QIODevice::ReadOnly));
    QCOMPARE(changed.readAll(), QByteArray("The dog sat.\r\nCondogenate dog\r\n"));
    // The backup's name swaps the extension for .BAK.
    QVERIFY(QFile::exists(m_dir->filePath("a.BAK")));

    QMap<QString, bool> expected = runControls();
    // During a replace only Help, Exit and the menus stay enabled, unlike a find, which also
    // leaves the replace text and the backup option on.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        it.value() = it.key() == "HelpButton" || it.key() == "ExitButton" || it.key() == "menus";
    QCOMPARE(during, expected);
    QCOMPARE(runControls().values(), QList<bool>(runControls().size(), true));
}

// Search > Undo Last Replace: on once a replace changed files, it asks, undoes on a worker as a
// run goes (the run controls off meanwhile), writes its report to the log, and is off again.
void TestApp::undoLastReplace()
{
    const QString a = write("a.txt", "a cat\n");
    addFiles({a});
    QTest::keyClicks(m_form->inputsPanel->FindEdit, "cat");
    QTest::keyClicks(m_form->inputsPanel->ReplaceEdit, "dog");
    // Emitting aboutToShow lets the form set the action's state as if the menu were opened.
    const auto menuOpened = [this] {
        emit m_form->SearchMenu->aboutToShow();
        return m_form->UndoAction->isEnabled();
    };
    // Off before any replace has run.
    QVERIFY(!menuOpened());
    m_dialogs.confirmAnswers.enqueue(true);
    runAndWatch(m_form->ReplaceButton);
    QCOMPARE(readAll(a), QByteArray("a dog\n"));
    QVERIFY(menuOpened());

    // No changes nothing.
    m_form->UndoAction->trigger();
    QVERIFY2(m_dialogs.boxes().constLast().startsWith("confirm: Undo the last replace (cat -> dog, "),
             qPrintable(m_dialogs.boxes().constLast()));
    QCOMPARE(readAll(a), QByteArray("a dog\n"));

    QMap<QString, bool> during;
    // The same watch as runAndWatch, for a run started from an action instead of a button.
    auto watch = connect(m_form->logPane->LogMemo, &TLogMemo::linesAppended, this, [&] {
        if (during.isEmpty())
            during = runControls();
    });
    m_dialogs.confirmAnswers.enqueue(true);
    m_form->UndoAction->trigger();
    // The undo runs on a worker, so the test waits for it to end.
    QVERIFY(QTest::qWaitFor([&] { return !m_form->isRunning(); }, 20000));
    disconnect(watch);
    QCOMPARE(logLines(), QStringList({
        "Report Log : 2001-02-03 @ 04:05:06 pm", "", "File(s) : 1", "Status  : (Undo Replace) cat -> dog", "",
        "Restored : " + a, "", "",
        "Total Files Restored   : 1", "Total Files Left Alone : 0", "",
        "Report Log End: 2001-02-03 @ 04:05:06 pm",
    }));
    // The file is back to its content from before the replace.
    QCOMPARE(readAll(a), QByteArray("a cat\n"));
    // A missing key defaults to true, so if no lines arrived during the undo these checks fail.
    QCOMPARE(during.value("ReplaceButton", true), false);
    QCOMPARE(during.value("FilesListBox", true), false);
    QCOMPARE(runControls().values(), QList<bool>(runControls().size(), true));
    QVERIFY(!menuOpened());
    // Called directly while the action is off; it answers with a box.
    m_form->UndoLastReplaceClick();
    QCOMPARE(m_dialogs.boxes().constLast(), QString("info: There is no replace to undo"));
}

// The option is kept like the other three, and a replace puts the groups in.
void TestApp::regexReplaceEndToEnd()
{
    const QString a = write("a.txt", "key=value\nk2 = v2\n");
    addFiles({a});
    QTest::keyClicks(m_form->inputsPanel->FindEdit, "(\\w+)=(\\w+)");
    QTest::keyClicks(m_form->inputsPanel->ReplaceEdit, "$2=$1");
    // Its key is its own: Alt+R belongs to the Replace button.
    m_form->activateWindow();
    // Alt+G is the "Re&gular expression" mnemonic, sent while the window is active.
    QTest::keyClick(m_form->inputsPanel->FindEdit, Qt::Key_G, Qt::AltModifier);
    QTRY_VERIFY(m_form->inputsPanel->RegexCheckBox->isChecked());
    m_dialogs.confirmAnswers.enqueue(true);
    runAndWatch(m_form->ReplaceButton);
    QCOMPARE(logLines().mid(3, 4), QStringList({"Status  : (Replace) (\\w+)=(\\w+) -> $2=$1", "", "",
                                               "Seaching : " + a}));
    QCOMPARE(logLines().at(7), QString("    ****** Replaced in line 1 @ Position 0"));
    // Only "key=value" matches; "k2 = v2" has spaces around "=" and stays.
    QCOMPARE(readAll(a), QByteArray("value=key\nk2 = v2\n"));

    // A second form, built in this test's settings store, starts with the option checked because
    // it was kept.
    m_form.reset();
    m_form = std::make_unique<TMainForm>(m_dialogs);
    QVERIFY(m_form->inputsPanel->RegexCheckBox->isChecked());
}

void TestApp::logKeepsEveryLine()
{
    // Groups of every size, across the log's storage blocks, one without its last line break.
    TLogMemo* log = m_form->logPane->LogMemo;
    QByteArray expected;
    int number = 0;
    // 1 + 3 + 4000 + 1 + 120000 + 7 + 2 = 124014 lines, numbered from 0.
    for (int lines : {1, 3, 4000, 1, 120000, 7, 2}) {
        QByteArray group;
        for (int i = 0; i < lines; ++i)
            group += "line " + QByteArray::number(number++) + "\n";
        expected += group;
        // The 7-line group loses its last break, yet the expected text keeps it, so a group's end
        // closes its line.
        if (lines == 7)
            group.chop(1);
        log->appendLines(group);
    }
    // The log text has no break after its last line.
    expected.chop(1);
    QCOMPARE(log->lineCount(), qsizetype(number));
    QCOMPARE(log->text().toLatin1(), expected);
    // 4003 is the last line of the 4000-line group, 4004 the single line after it, and 60000 lies
    // inside the 120000-line group.
    for (int i : {0, 1, 4003, 4004, 60000, number - 1})
        QCOMPARE(log->line(i), QString("line %1").arg(i));
    log->clear();
    QVERIFY(log->isEmpty());
    QVERIFY(log->text().isEmpty());
}

void TestApp::saveLog()
{
    m_form->SaveLog1->trigger();
    // An empty log gives a box and no save dialog.
    QCOMPARE(m_dialogs.boxes(), QStringList({"info: The log is empty"}));
    QCOMPARE(m_dialogs.shown.size(), 1);  // no dialog

    m_dialogs.clear();
    // "\xc3\xa9" is "é" in UTF-8.
    m_form->logPane->LogMemo->appendLines(QByteArray("Report\n\n  caf\xc3\xa9 line\n"));
    const QString path = m_dir->filePath("report.txt");
    m_dialogs.saveAnswers.enqueue(path);
    m_form->SaveLog1->trigger();
    const auto& setup = m_dialogs.shown.constFirst().setup;
    QCOMPARE(setup.filter, QString("Orvane Log (*.txt)|*.txt"));
    QCOMPARE(setup.defaultExtension, QString("txt"));
    QCOMPARE(m_dialogs.boxes(), QStringList({"info: File saved"}));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Saved with "\r\n" line ends and the UTF-8 bytes kept.
    QCOMPARE(saved.readAll(), QByteArray("Report\r\n\r\n  caf\xc3\xa9 line\r\n"));

    // Cancelled: nothing shown after the dialog.
    m_dialogs.clear();
    // No save answer is queued, so the dialog is cancelled.
    m_form->SaveLog1->trigger();
    QVERIFY(m_dialogs.boxes().isEmpty());
}

void TestApp::saveLogFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fullDisk");
    // Also the content the file must still hold after the failed save.
    QTest::addColumn<QByteArray>("before");  // the file's content; empty: none
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << "no-such-folder/report.txt" << false << QByteArray()
                                    << "No such file or directory.";
    QTest::newRow("full disk, new file") << "report.txt" << true << QByteArray() << "No space left on device.";
    QTest::newRow("full disk, file replaced") << "report.txt" << true << QByteArray("old report\r\n")
                                              << "No space left on device.";
}

void TestApp::saveLogFailure()
{
    QFETCH(QString, name);
    QFETCH(bool, fullDisk);
    QFETCH(QByteArray, before);
    QFETCH(QString, reason);
    QString folder = m_dir->path();
    if (fullDisk) {
        folder = m_dir->filePath("disk");
        QVERIFY(QDir().mkpath(folder));
        // Mounting needs privileges; without them the rows on a full disk are skipped.
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no small file system can be mounted here");
        // Recorded so that cleanup unmounts it.
        m_mounted = QFile::encodeName(folder);
    }
    const QString path = folder + "/" + name;
    if (!before.isEmpty())
        QVERIFY(writeFile(path, before));
    QByteArray lines;
    // About 50 bytes a line for 2000 lines, roughly 100 KB, more than the 64 KB the small file
    // system holds.
    for (int i = 0; i < 2000; ++i)
        lines += "Seaching : /home/user/a rather long file name " + QByteArray::number(i) + "\n";
    m_form->logPane->LogMemo->appendLines(lines);
    m_dialogs.saveAnswers.enqueue(path);
    m_form->SaveLog1->trigger();
    // An error box naming the path, with the system's reason on a second line.
    QCOMPARE(m_dialogs.boxes(), QStringList({"error: Cannot create file " + path + ".\n" + reason}));
    QCOMPARE(QFile::exists(path), !before.isEmpty());
    if (!before.isEmpty())
        QCOMPARE(readAll(path), before);
    if (fullDisk)
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before.isEmpty() ? QStringList() : QStringList{name});
}

void TestApp::saveLogFailedStep_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::newRow("write") << SaveStep::Write;
    QTest::newRow("flush") << SaveStep::Sync;
    QTest::newRow("rename") << SaveStep::Rename;
}

void TestApp::saveLogFailedStep()
{
    QFETCH(SaveStep, step);
    const QString path = write("report.txt", "old report\r\n");
    m_form->logPane->LogMemo->appendLines(QByteArray("Report\n"));
    FailingOps ops(step);
    // Saves straight through the log with the failing operations; the result holds the failure
    // text, or is empty on success.
    const auto failure = m_form->logPane->LogMemo->saveToFile(path, ops);
    QCOMPARE(ops.fired, 1);
    QCOMPARE(failure.value_or(QString()), "Cannot create file " + path + ".\n" + QString::fromLocal8Bit(std::strerror(EIO)));
    // The old report is untouched whichever step failed.
    QCOMPARE(readAll(path), QByteArray("old report\r\n"));
    // No file the save made is left beside the report.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.txt"});
}

void TestApp::clearLog_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("emptyAfter");
    QTest::newRow("yes") << QByteArray("line\n") << true << true;
    QTest::newRow("no") << QByteArray("line\n") << false << false;
    // Even an empty log asks before clearing.
    QTest::newRow("empty log still asks") << QByteArray() << false << true;
}

void TestApp::clearLog()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, answer);
    QFETCH(bool, emptyAfter);
    m_form->logPane->LogMemo->appendLines(log.toStdString());
    m_dialogs.confirmAnswers.enqueue(answer);
    m_form->ClearLog1->trigger();
    QCOMPARE(m_dialogs.boxes(), QStringList({"confirm: Clear log?"}));
    QCOMPARE(m_form->logPane->LogMemo->isEmpty(), emptyAfter);
}

void TestApp::closeDuringRun_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("how");
    // Six rows: find and replace, each stopped by closing the window, by Esc, or by the Stop
    // button.
    for (const char* how : {"close", "Esc", "Stop button"}) {
        QTest::addRow("find, %s", how) << false << QString(how);
        QTest::addRow("replace, %s", how) << true << QString(how);
    }
}

void TestApp::closeDuringRun()
{
    QFETCH(bool, replace);
    QFETCH(QString, how);
    QByteArray content;
    // 200 files of 3000 lines with three hits each make a run long enough to be stopped midway.
    for (int i = 0; i < 3000; ++i)
        content += "cat cat cat\n";
    QStringList paths;
    for (int i = 0; i < 200; ++i)
        paths << write(QString("f%1.txt").arg(i, 3, 10, QChar('0')), content);
    addFiles(paths);
    QTest::keyClicks(m_form->inputsPanel->FindEdit, "cat");
    QTest::keyClicks(m_form->inputsPanel->ReplaceEdit, "dog");
    m_dialogs.confirmAnswers.enqueue(true);
    // The status line and Stop are hidden and off before a run.
    QVERIFY(!m_form->runStatus->isVisible() && !m_form->StopAction->isEnabled());

    // Stop from the event loop once the report is under way, as a user would.
    bool stopped = false;
    QString shown;
    // At the first lines of the report the status is read, while the run should show it, and one
    // stop is queued.
    connect(m_form->logPane->LogMemo, &TLogMemo::linesAppended, this, [&] {
        if (stopped)
            return;
        stopped = true;
        shown = m_form->runStatus->isVisible() && m_form->StopAction->isEnabled() ? m_form->runStatus->countsText() : QString();
        // Queued to run from the event loop instead of inside the signal, as a user's action would
        // be.
        QTimer::singleShot(0, m_form.get(), [&] {
            if (how == "close")
                m_form->close();
            else if (how == "Esc")
                QTest::keyClick(m_form.get(), Qt::Key_Escape);
            else
                m_form->runStatus->stopButton()->click();
        });
    });
    (replace ? m_form->ReplaceButton : m_form->FindButton)->click();
    QVERIFY(QTest::qWaitFor([&] { return stopped && !m_form->isRunning(); }, 20000));
    QVERIFY2(shown.contains(" of 200 files, ") && shown.contains(replace ? " replaced, " : " hits, "), qPrintable(shown));
    // Closing hides the window; the form object itself is kept until cleanup.
    QCOMPARE(m_form->isVisible(), how != "close");
    QVERIFY(!m_form->runStatus->isVisible() && !m_form->StopAction->isEnabled());

    // The report says it was stopped, then closes as always, counting what was done.
    const QStringList lines = logLines();
    QCOMPARE(lines.constLast(), QString("Report Log End: 2001-02-03 @ 04:05:06 pm"));
    const qsizetype stopLine = lines.indexOf("       -=  Run stopped =-");
    QVERIFY(stopLine > 0);
    const QStringList totals = lines.filter(replace ? "Total Files Replaced : " : "Total Files Found : ");
    QCOMPARE(totals.size(), 1);
    QVERIFY(lines.indexOf(totals.constFirst()) > stopLine);
    const int counted = totals.constFirst().section(':', 1).trimmed().toInt();
    const qsizetype searched = lines.filter("Seaching : ").size();
    // The stop must come before the last file is searched.
    QVERIFY2(searched < paths.size(), "the run went through every file");
    // The totals may leave out the one file that was being searched when the stop came.
    QVERIFY(counted <= searched && counted >= searched - 1);
    QCOMPARE(runControls().values(), QList<bool>(runControls().size(), true));
    if (replace) {
        // Every file is either wholly replaced or untouched, and the totals count the replaced.
        int changed = 0;
        for (const QString& p : paths) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray now = f.readAll();
            // No file is half replaced: it holds either all its "cat"s or all "dog"s.
            QVERIFY(now == content || now == QByteArray(content).replace("cat", "dog"));
            changed += now != content;
        }
        QCOMPARE(changed, counted);
    }
}

void TestApp::destroyDuringRun()
{
    QByteArray content;
    for (int i = 0; i < 3000; ++i)
        content += "cat\n";
    QStringList paths;
    for (int i = 0; i < 100; ++i)
        paths << write(QString("f%1.txt").arg(i), content);
    addFiles(paths);
    QTest::keyClicks(m_form->inputsPanel->FindEdit, "cat");
    m_form->FindButton->click();
    // The run is still going when the form is destroyed.
    QVERIFY(m_form->isRunning());
    m_form.reset();  // the worker must not outlive the window, nor reach into it
    QVERIFY(!m_form);
}

void TestApp::help()
{
    // A dark theme: the example blocks take the palette's colours, not a fixed light grey.
    const QPalette before = QApplication::palette();
    // The application palette is put back when the test ends, even when a check fails.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QPalette dark = before;
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // A help file that does not exist gives an error box naming it.
    m_form->HelpFile = m_dir->filePath("missing/Orvane.html");
    m_form->Help1->trigger();
    QCOMPARE(m_dialogs.boxes(), QStringList({"error: Cannot open the help file " + m_form->HelpFile + "."}));

    // A minimal page with a heading and one example block.
    m_form->HelpFile = write("Orvane.html", "<html><body><h1><a name=\"contents\"></a>Contents</h1>"
                                           "<pre>orvane-cli find</pre></body></html>");
    m_form->HelpButton->click();
    auto* viewer = m_form->findChild<THelpViewer*>();
    QVERIFY(viewer && viewer->isVisible());
    QVERIFY(viewer->browser()->toPlainText().contains("Contents"));
    // The block that holds the example text.
    const QTextBlock example = viewer->browser()->document()->findBlock(
        int(viewer->browser()->toPlainText().indexOf("orvane-cli")));
    // The example block takes AlternateBase as its ground and Text as its letters, both from the
    // palette.
    QCOMPARE(example.blockFormat().background().color(), QColor(40, 40, 40));
    QCOMPARE(example.charFormat().foreground().color(), QColor(230, 230, 230));
    QCOMPARE(m_form->Help1->shortcut(), QKeySequence(Qt::Key_F1));

    // Exit hides the window and the help viewer with it.
    m_form->Exit1->trigger();
    QVERIFY(!m_form->isVisible());
    QVERIFY(!viewer->isVisible());
}

void TestApp::about()
{
    QString title, name, description;
    // The About box is modal, so trigger does not return until the box closes; this timer fires
    // inside the box's event loop, reads its fields and accepts it. If no modal box is up, the
    // strings stay empty and the comparisons fail.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        name = box->AppName->text() + " " + box->Version->text();
        description = box->Description->text();
        box->accept();
    });
    m_form->About2->trigger();
    QCOMPARE(title, QString("About Orvane"));
    QCOMPARE(name, QString("Orvane v1.0"));
    QCOMPARE(description, QString("Now there is an easy way to find and replace in multiple files."));
}

namespace {

// A run that writes two groups at once, then waits for the test before a large one, and again
// before its closing line.
class PausingRun : public TRunThread {
public:
    PausingRun() : TRunThread({}, {}) {}
    // Starts at 0, so each acquire waits for a release from the test.
    std::counting_semaphore<2> goOn{0};
    QByteArray large;

protected:
    // Runs on the worker thread; it ignores the stop token and returns an empty summary.
    orvane::RunSummary runEngine(orvane::ReportSink& sink, std::stop_token) override
    {
        sink.write("one\n");
        // No line break after "two".
        sink.write("two");
        goOn.acquire();
        sink.write(std::string_view(large.constData(), std::size_t(large.size())));
        goOn.acquire();
        sink.write("closing\n");
        return {};
    }
};

}

void TestApp::linesBeforeASlowStepArrive()
{
    // Lines are in the log while the run still works, whole and in order, the first ones after
    // the log was emptied; lines written just after a hand-over arrive before the run's end is
    // announced, not at the next one.
    PausingRun run;
    // 30000 lines make the large group.
    for (int i = 0; i < 30000; ++i)
        run.large += "line " + QByteArray::number(i) + "\n";
    TLogMemo* log = m_form->logPane->LogMemo;
    log->appendLines(QByteArray("an old report\n"));
    connect(&run, &TRunThread::reportLines, this, [&](const orvane::ReportBatch::Chunks& lines, bool startsReport) {
        // The first batch of a report empties the log, so the old line goes.
        if (startsReport)
            log->clear();
        log->appendLines(lines);
        // 30002 lines means "one", "two" and all the large lines have arrived; this release lets
        // the run write its closing line.
        if (log->lineCount() == 30002)
            run.goOn.release();
    });
    QString atEnd;
    // Blocking: the worker waits while this runs on the test's thread, so atEnd is the log as it
    // stands when the end is announced.
    connect(&run, &TRunThread::runTerminated, this, [&] { atEnd = log->text(); }, Qt::BlockingQueuedConnection);
    run.start();
    // The first two lines are shown while the run is held at its first wait.
    QTRY_COMPARE_WITH_TIMEOUT(log->text(), QString("one\ntwo"), 5000);
    QVERIFY(!run.isFinished());
    // Lets the run go on to the large group.
    run.goOn.release();
    QTRY_VERIFY_WITH_TIMEOUT(run.isFinished(), 5000);
    // The closing line is already in the log when the end is announced.
    QCOMPARE(atEnd.toLatin1(), "one\ntwo\n" + run.large + "closing");
}

// Creates the application object and runs every test slot in order.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
