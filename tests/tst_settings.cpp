// What the window keeps between runs, the Settings dialog, opening listed files and drops,
// driven through the real window with the preferences in a temporary file and fake programs on
// PATH (no real desktop application is ever started).
#include "DesignFont.h"
#include "DesktopApps.h"
#include "FileDrop.h"
#include "FileListPanel.h"
#include "InputsPanel.h"
#include "MainUnit.h"
#include "PreferenceStore.h"
#include "ScriptedDialogs.h"
#include "SettingsUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>

using orvane::platform::ScriptedDialogs;

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartStoresFolderAndPlacement();
    void optionsAreWrittenOnToggleAndRestored();
    void storedOptionTexts_data();
    void storedOptionTexts();
    void foldersSurviveRestart();
    void failedWritesAreShownAndCloseGoesOn();
    void placementSurvivesRestart();
    void maximisedPlacementSurvivesRestart();
    void storedPlacements_data();
    void storedPlacements();

    void settingsDialogLayout();
    void storedSettings_data();
    void storedSettings();
    void settingsOkSurvivesRestart();
    void settingsCancelRestores_data();
    void settingsCancelRestores();
    void settingsCloseBoxKeepsEditsUnsaved();
    void settingsNeedNoMainWindow();

    void launchModes_data();
    void launchModes();
    void doubleClickLaunchesAndNoModeDoesNothing();
    void terminalPrograms_data();
    void terminalPrograms();
    void hostileNamesReachTheProgramWhole_data();
    void hostileNamesReachTheProgramWhole();
    void entriesThatWouldRunTheNameArePassedOver_data();
    void entriesThatWouldRunTheNameArePassedOver();
    void relativeCustomComesFromTheStartFolder();
    void keysOpenTheEntryAndItsPopup();
    void failureNamesWhatWasTried_data();
    void failureNamesWhatWasTried();
    void fileManagerOpensAtAddFolder();

    void drops_data();
    void drops();
    void dropIsAlwaysACopy();
    void onlyTheListTakesDrops();
    void noDropsDuringRun();

private:
    void start();
    void restart();
    // A restart with one value stored while no window runs (closing writes the placement).
    void restartWith(const QString& key, const QString& value);
    QString settingsFile() const { return m_dir->filePath("Orvane.ini"); }
    QString stored(const QString& key) const;
    void store(const QString& key, const QString& value);
    QString makeFile(const QString& relative, const QByteArray& content = "text\n");
    QString makeFolder(const QString& relative);
    void writeMimeApps(const QStringList& lines);
    // A program that records its start; its desktop entry gets `entryLines` too.
    void writeFake(const QString& name, const QString& entryLines = {});
    // A terminal that records its start, then runs the command after its options. A name
    // ending in "!" makes one whose start fails.
    void writeFakeTerminal(QString name);
    // Lines the fake programs wrote: "name|working folder|[arg]|[arg]...".
    QStringList started() const;
    static QString startLine(const QString& name, const QString& folder, const QStringList& args);
    // Opens the list's only entry, `path`, by View in the launch mode given.
    void view(const QString& path, int mode, const QString& custom = {});
    bool waitForStarts(int count) const;
    void select(int row);
    // Runs the Settings dialog from the menu; `act` works in it while it is open.
    void inSettings(const std::function<void(TSettingsForm*)>& act);
    QStringList listed() const;
    QDropEvent* sendDrop(const QStringList& paths, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_log;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TMainForm> m_form;
    QMimeData m_dropData;
    std::unique_ptr<QDropEvent> m_lastDrop;
};

// Fails every test when the MIME database is absent, because init links /usr/share/mime into each
// test's own data folder and file types are then told apart through that link.
void TestSettings::initTestCase()
{
    // The desktop's MIME database is needed to tell file types apart; applications come only
    // from the test's own folders (set up per test below).
    QVERIFY2(QFileInfo::exists("/usr/share/mime/packages"), "the shared MIME database is missing");
    useDesignFont();
}

void TestSettings::init()
{
    // A new temporary folder for each test, so the settings file, the fake programs, their desktop
    // entries and the start log all begin empty.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Queued answers and recorded boxes from the previous test are dropped here, so one test's
    // scripted dialogs never answer in the next.
    m_dialogs.clear();
    // The window's store reads its file from this variable; failedWritesAreShownAndCloseGoesOn
    // changes it to make every write fail.
    qputenv("ORVANE_SETTINGS_FILE", settingsFile().toLocal8Bit());

    const QString share = makeFolder("share");
    // XDG_DATA_DIRS below holds only this share folder, so without the link to the system database
    // no MIME type would resolve.
    QVERIFY(QFile::link("/usr/share/mime", share + "/mime"));
    makeFolder("share/applications");
    makeFolder("config");
    // All four XDG folders point into the test folder, so the only desktop entries, mimeapps.list
    // and kdeglobals the window can find are the ones the tests write.
    qputenv("XDG_DATA_HOME", share.toLocal8Bit());
    qputenv("XDG_DATA_DIRS", share.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", m_dir->filePath("config").toLocal8Bit());
    // Unset so that no desktop-specific terminal and no user terminal are chosen unless a test row
    // sets them.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("TERMINAL");
    m_bin = makeFolder("bin");
    m_log = m_dir->filePath("started.log");
    // PATH is replaced, not extended: the fakes are the only programs found by name, which is why
    // their scripts use nothing but shell built-ins.
    qputenv("PATH", m_bin.toLocal8Bit());
    // Each fake gets both a script in bin and a desktop entry in share/applications, so it can be
    // found by name and by association.
    for (const char* fake : {"fake-editor", "fake-viewer", "fake-files", "fake-custom"})
        writeFake(fake);
    // Runs only in a terminal.
    writeFake("fake-vim", "Terminal=true\n");
    // Markdown lists fake-vim, a terminal program, before fake-editor; with no terminal installed
    // the launch goes on to the next entry, as the launchModes row for notes/a.md expects.
    writeMimeApps({"text/plain=fake-editor.desktop", "image/png=fake-viewer.desktop",
                   "inode/directory=fake-files.desktop", "text/markdown=fake-vim.desktop;fake-editor.desktop"});
    // Every test starts with a shown window; tests that need other stored values restart it after
    // storing them.
    start();
}

void TestSettings::cleanup()
{
    // The window goes first, then the last drop event, then the temporary folder holding the
    // settings file and the fakes.
    m_form.reset();
    m_lastDrop.reset();
    m_dir.reset();
}

void TestSettings::start()
{
    // The window gets the scripted dialogs, so no real file dialog or message box ever opens
    // during a test.
    m_form = std::make_unique<TMainForm>(m_dialogs);
    // The globals MainForm and SettingsForm are set for each new window and its dialog, as code
    // that uses them expects.
    MainForm = m_form.get();
    // The dialog is parented to the window and so goes with it; restart checks that the global
    // pointer is null afterwards.
    SettingsForm = new TSettingsForm(*m_form->listPanel->detailsPanel, m_form->OrvaneReg, m_form->dialogs(), m_form.get());
    m_form->show();
    // Clicks, geometry and frame checks need a mapped, exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestSettings::restart()
{
    // Closing, not destruction, is what writes LastDir and the placement, so close must come
    // before the reset.
    m_form->close();
    m_form.reset();
    // The Settings dialog must have gone with its parent before a new one is made by start.
    QVERIFY(!SettingsForm);
    start();
}

void TestSettings::restartWith(const QString& key, const QString& value)
{
    // The value is stored between the close and the next start: storing it earlier would be
    // overwritten by the close for Main/Orvane.
    m_form->close();
    m_form.reset();
    store(key, value);
    // Cleared after the close so that only the boxes raised by the new start, such as a malformed
    // placement error, are recorded.
    m_dialogs.clear();
    start();
}

QString TestSettings::stored(const QString& key) const
{
    // A fresh QSettings on each call reads what is on disk now; "<missing>" tells an absent key
    // from an empty value, as firstStartStoresFolderAndPlacement needs for LastDir.
    QSettings raw(settingsFile(), QSettings::IniFormat);
    return raw.contains(key) ? raw.value(key).toString() : QString("<missing>");
}

void TestSettings::store(const QString& key, const QString& value)
{
    QSettings raw(settingsFile(), QSettings::IniFormat);
    // QSettings writes the value to the file when raw is destroyed at the end of this function,
    // before the next start reads it.
    raw.setValue(key, value);
}

QString TestSettings::makeFile(const QString& relative, const QByteArray& content)
{
    const QString path = m_dir->filePath(relative);
    // Parent folders are made as needed, e.g. "work dir" for "work dir/a.txt".
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fixture that cannot be written stops the whole run instead of letting a test check against
    // a wrong file.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestSettings::makeFolder(const QString& relative)
{
    const QString path = m_dir->filePath(relative);
    QDir().mkpath(path);
    return path;
}

void TestSettings::writeMimeApps(const QStringList& lines)
{
    // The whole file is replaced on each call, so a test's own associations override those init
    // wrote; e.g. {"text/plain=fake-vim.desktop"} gives "[Default
    // Applications]\ntext/plain=fake-vim.desktop\n".
    makeFile("config/mimeapps.list", ("[Default Applications]\n" + lines.join('\n') + '\n').toUtf8());
}

void TestSettings::writeFake(const QString& name, const QString& entryLines)
{
    // Records its name, working folder and each argument; only shell built-ins, as PATH holds
    // nothing else.
    const QString script = makeFile("bin/" + name,
                                     QString("#!/bin/sh\nline=\"%1|$(pwd)\"\nfor a in \"$@\"; do line=\"$line|[$a]\"; done\n"
                                             "printf '%s\\n' \"$line\" >> '%2'\n")
                                         .arg(name, m_log)
                                         .toUtf8());
    // The owner execute bit lets the script run when found on PATH.
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    // Exec uses %F, so each file reaches the fake as its own argument; entryLines follow the Exec
    // line, e.g. "Terminal=true" for fake-vim.
    makeFile("share/applications/" + name + ".desktop",
             QString("[Desktop Entry]\nType=Application\nName=%1\nExec=%1 %F\n%2").arg(name, entryLines).toUtf8());
}

void TestSettings::writeFakeTerminal(QString name)
{
    // A trailing "!" marks a terminal whose start fails; the mark is cut off so the script keeps
    // the plain name.
    const bool starts = !name.endsWith('!');
    if (!starts)
        name.chop(1);
    // The command is the first argument that is an absolute path; exec fails for the broken
    // one, whose interpreter does not exist.
    const QString script =
        makeFile("bin/" + name,
                 QString("#!%1\nline=\"%2|$(pwd)\"\nfor a in \"$@\"; do line=\"$line|[$a]\"; done\n"
                         "printf '%s\\n' \"$line\" >> '%3'\n"
                         "while [ $# -gt 0 ] && [ \"${1#/}\" = \"$1\" ]; do shift; done\nexec \"$@\"\n")
                     .arg(starts ? "/bin/sh" : "/nonexistent/sh", name, m_log)
                     .toUtf8());
    // A start as "fake-term -e BIN/fake-vim FILE" logs the terminal's line, shifts "-e" off until
    // the first argument beginning with "/", and execs fake-vim, which logs the second line the
    // terminal tests wait for.
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
}

QStringList TestSettings::started() const
{
    QFile f(m_log);
    // No log yet means nothing has started: an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the last newline, so each start counts once.
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString TestSettings::startLine(const QString& name, const QString& folder, const QStringList& args)
{
    // E.g. ("fake-vim", "/t/My Files", {"/t/My Files/a.txt"}) gives "fake-vim|/t/My Files|[/t/My
    // Files/a.txt]", the form the fakes write.
    QString line = name + "|" + folder;
    for (const QString& arg : args)
        line += "|[" + arg + "]";
    return line;
}

void TestSettings::view(const QString& path, int mode, const QString& custom)
{
    // The mode and custom text are set on the dialog directly, not through OK, so nothing is
    // stored; 0 is the default application, 1 the text editor, 2 the custom application.
    SettingsForm->SetItemIndex(mode);
    SettingsForm->CustomEdit->setText(custom);
    // The list is expected to be empty, so the entry added here is the one select(0) picks.
    m_form->listPanel->FilesListBox->addItem(path);
    select(0);
    // View opens the selected entry in the mode the dialog holds.
    m_form->View1->trigger();
}

bool TestSettings::waitForStarts(int count) const
{
    // Started programs are separate processes writing the log in their own time, so this polls for
    // up to five seconds.
    return QTest::qWaitFor([&] { return started().size() >= count; }, 5000);
}

void TestSettings::select(int row)
{
    QListWidget* list = m_form->listPanel->FilesListBox;
    // Clicking the item's centre makes it current as a user's click would, which the View command
    // and the popup key need.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(list->currentRow(), row);
}

void TestSettings::inSettings(const std::function<void(TSettingsForm*)>& act)
{
    bool ran = false;
    // A zero-time timer fires inside the dialog's modal loop, since trigger only returns once the
    // dialog has closed; ran records whether the dialog was found open.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ran = true;
        act(dialog);
        // If act left the dialog open, it is rejected so that trigger returns.
        if (dialog->isVisible())
            dialog->reject();  // never leave the test stuck in the dialog
    });
    m_form->Settings1->trigger();
    QVERIFY2(ran, "the Settings dialog did not open");
}

QStringList TestSettings::listed() const
{
    QStringList names;
    // Entry texts in list order, compared with full paths by the drop tests.
    for (int i = 0; i < m_form->listPanel->FilesListBox->count(); ++i)
        names << m_form->listPanel->FilesListBox->item(i)->text();
    return names;
}

QDropEvent* TestSettings::sendDrop(const QStringList& paths, Qt::DropActions offered)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    // Cleared first so urls of a previous drop do not stay in the shared data.
    m_dropData.clear();
    m_dropData.setUrls(urls);
    QWidget* viewport = m_form->listPanel->FilesListBox->viewport();
    // A point near the viewport's top-left corner, inside it even when the list is empty.
    const QPoint at(10, 5);
    // Drag-enter comes first, as in a real drag; a refused enter means no drop is sent and null is
    // returned, which noDropsDuringRun checks.
    QDragEnterEvent enter(at, offered, &m_dropData, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return nullptr;
    // The event is kept in m_lastDrop so callers can read isAccepted and dropAction after this
    // returns.
    m_lastDrop = std::make_unique<QDropEvent>(QPointF(at), offered, &m_dropData, Qt::LeftButton, Qt::KeyboardModifiers());
    QApplication::sendEvent(viewport, m_lastDrop.get());
    return m_lastDrop.get();
}

// --- what the window keeps --------------------------------------------------------------

void TestSettings::firstStartStoresFolderAndPlacement()
{
    // With nothing stored, all three option boxes start unchecked.
    QVERIFY(!m_form->inputsPanel->WholeCheckBox->isChecked() && !m_form->inputsPanel->CaseCheckBox->isChecked()
            && !m_form->inputsPanel->BackUpCheckBox->isChecked());
    // With no LastDir the Add dialog has no starting folder.
    QCOMPARE(m_form->OpenDialog.initialFolder, QString());
    QCOMPARE(stored("Main/LastDir"), QString("<missing>"));  // reading wrote nothing
    QVERIFY(!m_form->listPanel->detailsPanel->isHidden());
    // With nothing stored the launch mode is 0, the default application.
    QCOMPARE(SettingsForm->ItemIndex(), 0);
    // The frame is taken before the restart, because the close writes the frame as it is at that
    // moment.
    const QRect frame = m_form->frameGeometry();
    restart();
    QCOMPARE(stored("Main/LastDir"), QString(""));
    // The placement is "200,0,state,left,top,right,bottom" with right = left + width; e.g. a frame
    // at 20,40 of 600 x 400 is "200,0,1,20,40,620,440", where 1 is a normal window and 3 a
    // maximised one.
    QCOMPARE(stored("Main/Orvane"), QString("200,0,1,%1,%2,%3,%4")
                                        .arg(frame.left())
                                        .arg(frame.top())
                                        .arg(frame.left() + frame.width())
                                        .arg(frame.top() + frame.height()));
    QCOMPARE(stored("Settings/Launch"), QString("<missing>"));  // only OK writes the settings
}

void TestSettings::optionsAreWrittenOnToggleAndRestored()
{
    // A user's click is a toggle and writes the option at once.
    QTest::mouseClick(m_form->inputsPanel->CaseCheckBox, Qt::LeftButton);
    // On disk at once: a program killed right after the toggle still has it.
    QCOMPARE(stored("Main/MatchCase"), QString("1"));
    m_form->inputsPanel->BackUpCheckBox->setFocus();
    // A Space key press toggles the focused box and writes just as a click does.
    QTest::keyClick(m_form->inputsPanel->BackUpCheckBox, Qt::Key_Space);
    QCOMPARE(stored("Main/Backup"), QString("1"));
    QTest::mouseClick(m_form->inputsPanel->BackUpCheckBox, Qt::LeftButton);
    QCOMPARE(stored("Main/Backup"), QString("0"));
    // WholeWord was never toggled by the user, so it is still absent.
    QCOMPARE(stored("Main/WholeWord"), QString("<missing>"));
    // Code setting a box writes nothing.
    m_form->inputsPanel->WholeCheckBox->setChecked(true);
    QCOMPARE(stored("Main/WholeWord"), QString("<missing>"));

    restart();
    // After the restart each box shows the value last written by a toggle.
    QVERIFY(m_form->inputsPanel->CaseCheckBox->isChecked());
    QVERIFY(!m_form->inputsPanel->BackUpCheckBox->isChecked());
    QVERIFY(!m_form->inputsPanel->WholeCheckBox->isChecked());
}

void TestSettings::storedOptionTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");
    // Rows show how a stored text reads as a box: nonzero integers, hex with 0x and a leading
    // blank count as checked; 0, words, a trailing blank and empty text do not.
    QTest::newRow("2") << "2" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("0x1") << "0x1" << true;
    QTest::newRow("blank then 1") << " 1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("1 then blank") << "1 " << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettings::storedOptionTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, checked);
    // All three options get the same text, so one row checks all three readings.
    for (const char* name : {"Main/WholeWord", "Main/MatchCase", "Main/Backup"})
        store(name, text);
    restart();
    QCOMPARE(m_form->inputsPanel->WholeCheckBox->isChecked(), checked);
    QCOMPARE(m_form->inputsPanel->CaseCheckBox->isChecked(), checked);
    QCOMPARE(m_form->inputsPanel->BackUpCheckBox->isChecked(), checked);
    // Restoring wrote nothing back.
    QCOMPARE(stored("Main/MatchCase"), text);
}

void TestSettings::foldersSurviveRestart()
{
    const QString a = makeFile("work dir/a.txt");
    // The scripted open dialog answers with a, as if the user picked it.
    m_dialogs.openAnswers.enqueue({a});
    m_form->AddButton->click();
    // The folder of the picked file with a trailing slash; the blank in "work dir" stays as it is.
    const QString folder = m_dir->filePath("work dir") + '/';
    // Adding moves the Add dialog's folder at once, before any restart.
    QCOMPARE(m_form->OpenDialog.initialFolder, folder);
    restart();
    // The close wrote the Add dialog's folder as LastDir.
    QCOMPARE(stored("Main/LastDir"), folder);
    QCOMPARE(m_form->OpenDialog.initialFolder, folder);
    // On start both save dialogs begin in the stored folder too.
    QCOMPARE(m_form->SaveDialog1.initialFolder, folder);
    QCOMPARE(m_form->SaveDialog2.initialFolder, folder);
    // The Add dialog really opens there.
    m_form->AddButton->click();
    QCOMPARE(m_dialogs.shown.last().setup.initialFolder, folder);
    // Only the Add dialog's folder moves while the program runs, and that is what is kept.
    m_dialogs.openAnswers.enqueue({makeFile("other/b.txt")});
    m_form->AddButton->click();
    // The save dialog keeps the folder from the start; only the Add dialog followed the second
    // pick.
    QCOMPARE(m_form->SaveDialog1.initialFolder, folder);
    restart();
    // The close kept the latest Add folder, not the one read at the start.
    QCOMPARE(stored("Main/LastDir"), m_dir->filePath("other") + '/');
}

void TestSettings::failedWritesAreShownAndCloseGoesOn()
{
    // The window from init is destroyed without a close; the store path is changed before a new
    // window starts.
    m_form.reset();
    // A store that can never be written: a file under a regular file.
    makeFile("blocker");
    // The parent of this path is a regular file, so the settings file can never be created.
    qputenv("ORVANE_SETTINGS_FILE", m_dir->filePath("blocker/Orvane.ini").toLocal8Bit());
    start();
    // Boxes from the start are dropped, so only those of the toggle and the exit are compared.
    m_dialogs.clear();
    QTest::mouseClick(m_form->inputsPanel->WholeCheckBox, Qt::LeftButton);
    // The toggle still takes effect in the window although its write failed.
    QVERIFY(m_form->inputsPanel->WholeCheckBox->isChecked());
    // Each failed write shows one error box naming its key.
    QCOMPARE(m_dialogs.boxes(), QStringList({"error: Failed to set data for 'WholeWord'"}));
    m_dialogs.clear();
    // Exit still closes the window after its writes fail.
    m_form->Exit1->trigger();
    QVERIFY(!m_form->isVisible());
    // Both while the window is still there to own the boxes.
    QCOMPARE(m_dialogs.boxes(), QStringList({"error: Failed to set data for 'LastDir'",
                                             "error: Failed to set data for 'Orvane'"}));
}

void TestSettings::placementSurvivesRestart()
{
    // Wanted is the client geometry; the stored placement is the frame around it.
    const QRect wanted(60, 70, 640, 420);
    m_form->setGeometry(wanted);
    // QTRY because the window system may apply the new geometry later.
    QTRY_COMPARE(m_form->geometry(), wanted);
    const QRect frame = m_form->frameGeometry();
    restart();
    QCOMPARE(stored("Main/Orvane"), QString("200,0,1,%1,%2,%3,%4")
                                        .arg(frame.left())
                                        .arg(frame.top())
                                        .arg(frame.left() + frame.width())
                                        .arg(frame.top() + frame.height()));
    // After the restart the window is back in the same frame, and so at the same client geometry.
    QCOMPARE(m_form->frameGeometry(), frame);
    QCOMPARE(m_form->geometry(), wanted);
}

void TestSettings::maximisedPlacementSurvivesRestart()
{
    // 3 marks a maximised window; 100,100 to 700,500 is its normal frame.
    restartWith("Main/Orvane", "200,0,3,100,100,700,500");
    QTRY_VERIFY(m_form->isMaximized());
    m_form->showNormal();
    // Leaving maximised returns to the stored normal frame: 700 - 100 = 600 wide, 500 - 100 = 400
    // high.
    QTRY_COMPARE(m_form->frameGeometry(), QRect(100, 100, 600, 400));
    m_form->showMaximized();
    QTRY_VERIFY(m_form->isMaximized());
    restart();
    // Closed while maximised, the store keeps state 3 and the normal frame, not the maximised one.
    QCOMPARE(stored("Main/Orvane"), QString("200,0,3,100,100,700,500"));
    QTRY_VERIFY(m_form->isMaximized());
}

void TestSettings::storedPlacements_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QString>("error");
    // The primary screen's size is used to build placements that reach past its edges.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QRect design;  // the window's own place: its frame at 20,40, 580 x 373 inside
    // A text with six parts, another tag or no text gives the design place silently; a malformed
    // number gives the design place and one error box.
    QTest::newRow("six parts") << "200,0,1,20,40,600" << design << "";
    QTest::newRow("other tag") << "100,0,1,50,50,700,500" << design << "";
    QTest::newRow("empty") << "" << design << "";
    QTest::newRow("malformed number") << "200,0,1,5O,40,700,500" << design << "error: '5O' is not a valid integer value.";
    // E.g. on a 1920 wide screen, "1620,10,2220,410" is 600 wide and ends off screen; it is moved
    // left until its right edge meets the screen's, to 1320.
    QTest::newRow("beyond the right")
        << QString("200,0,1,%1,10,%2,410").arg(screen.width() - 300).arg(screen.width() + 300)
        << QRect(screen.width() - 600, 10, 600, 400) << "";
    // E.g. on a 1080 high screen, "10,980,610,1380" is 400 high; it is moved up to 680 so its
    // bottom meets the screen's.
    QTest::newRow("beyond the bottom")
        << QString("200,0,1,10,%1,610,%2").arg(screen.height() - 100).arg(screen.height() + 300)
        << QRect(10, screen.height() - 400, 600, 400) << "";
}

void TestSettings::storedPlacements()
{
    QFETCH(QString, text);
    QFETCH(QRect, frame);
    QFETCH(QString, error);
    // restartWith stores the text after the close, so the close cannot overwrite it.
    restartWith("Main/Orvane", text);
    // A null frame in the data means the design placement is expected.
    if (frame.isNull()) {
        QCOMPARE(m_form->frameGeometry().topLeft(), QPoint(20, 40));
        QCOMPARE(m_form->size(), QSize(580, 373));
    } else {
        // QTRY because the moved placement may reach the window later.
        QTRY_COMPARE(m_form->frameGeometry(), frame);
    }
    // Only the malformed row expects a box.
    QCOMPARE(m_dialogs.boxes(), error.isEmpty() ? QStringList() : QStringList{error});
}

// --- the Settings dialog ----------------------------------------------------------------

void TestSettings::settingsDialogLayout()
{
    // The dialog start made for this window, checked before it was ever shown.
    TSettingsForm* d = SettingsForm;
    QCOMPARE(d->windowTitle(), QString("Settings"));
    // A fixed size: the minimum and maximum sizes are equal.
    QCOMPARE(d->minimumSize(), d->maximumSize());
    QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(d->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(d->launchGroup->title(), QString("On Double Click File"));
    QStringList items;
    for (QRadioButton* item : d->LaunchItems)
        items << item->text();
#ifdef Q_OS_WIN
    const QString textEditor = "Launch in NotePad";
    const QString browse = "Browser for application";
#else
    const QString textEditor = "Launch in text editor";
    const QString browse = "Browse for application";
#endif
    QCOMPARE(items, QStringList({"Launch in default application", textEditor, "Launch in custom application"}));
    QCOMPARE(d->BitBtn1->text(), QString("OK"));
    // OK is the default button, so Enter accepts the dialog.
    QVERIFY(d->BitBtn1->isDefault());
    QCOMPARE(d->BitBtn2->text(), QString("Cancel"));
    // The style's OK and Cancel pictures, however late they are looked up.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
    // Icons are compared as rendered 16 pixel images, since equal pictures may come from different
    // icon objects.
    QCOMPARE(picture(d->BitBtn1->icon()), picture(d->style()->standardIcon(QStyle::SP_DialogOkButton)));
    QCOMPARE(picture(d->BitBtn2->icon()), picture(d->style()->standardIcon(QStyle::SP_DialogCancelButton)));
    QCOMPARE(d->customGroup->title(), QString("Custom Application"));
    QCOMPARE(d->Button1->text(), browse);
    QCOMPARE(d->generalGroup->title(), QString("General"));
    QCOMPARE(d->FileDetailsCheckBox->text(), QString("Show File Details (The box below the files list)"));
    // The groups one under another, as wide as the dialog but for its margins, and OK and
    // Cancel side by side under them, the pair centred.
    d->layout()->activate();
    // An 8 pixel margin: the first group starts at 8,8 and each group is the dialog's width less
    // 16.
    QCOMPARE(d->launchGroup->geometry().topLeft(), QPoint(8, 8));
    QVERIFY(d->launchGroup->geometry().bottom() < d->customGroup->y());
    QVERIFY(d->customGroup->geometry().bottom() < d->generalGroup->y());
    for (QGroupBox* group : {d->launchGroup, d->customGroup, d->generalGroup})
        QCOMPARE(group->width(), d->width() - 16);
    QVERIFY(d->generalGroup->geometry().bottom() < d->BitBtn1->y());
    QCOMPARE(d->BitBtn1->y(), d->BitBtn2->y());
    // OK is 100 x 25 pixels.
    QCOMPARE(d->BitBtn1->size(), QSize(100, 25));
    // The pair is centred: the gap left of OK equals the gap right of Cancel, within a pixel for
    // an odd leftover width.
    QVERIFY(std::abs(d->BitBtn1->x() - (d->width() - 1 - d->BitBtn2->geometry().right())) <= 1);
    // Checking the layout did not show the dialog.
    QVERIFY(d->isHidden());
    // Both commands open it.
    int opened = 0;
    // Settings1 and Settings2 are both checked; in each modal run the timer clicks Cancel, so the
    // loop goes on.
    for (QAction* command : {m_form->Settings1, m_form->Settings2}) {
        QTimer::singleShot(0, this, [&] {
            if (QApplication::activeModalWidget() == SettingsForm) {
                ++opened;
                SettingsForm->BitBtn2->click();
            }
        });
        command->trigger();
    }
    QCOMPARE(opened, 2);
}

void TestSettings::storedSettings_data()
{
    QTest::addColumn<QString>("launch");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("detailsShown");
    // Rows: Launch 7 reads as 2, -3 as -1, "$2" as 2 and "two" as 0; FileDetails "2" shows the
    // details, "0x0" hides them and "no" leaves them shown.
    QTest::newRow("nothing stored") << "" << "" << 0 << true;
    QTest::newRow("notepad, no details") << "1" << "0" << 1 << false;
    QTest::newRow("7 is custom") << "7" << "1" << 2 << true;
    QTest::newRow("-3 is none") << "-3" << "2" << -1 << true;
    QTest::newRow("hex") << "$2" << "0x0" << 2 << false;
    QTest::newRow("unreadable") << "two" << "no" << 0 << true;
}

void TestSettings::storedSettings()
{
    QFETCH(QString, launch);
    QFETCH(QString, details);
    QFETCH(int, index);
    QFETCH(bool, detailsShown);
    // Only rows with a launch text store anything; "nothing stored" leaves all three keys absent.
    if (!launch.isEmpty()) {
        store("Settings/Launch", launch);
        store("Settings/FileDetails", details);
        store("Settings/Custom", "/opt/tool");
    }
    restart();
    QCOMPARE(SettingsForm->ItemIndex(), index);
    // Exactly one radio button is checked for indexes 0 to 2, and none for -1.
    int checked = 0;
    for (QRadioButton* item : SettingsForm->LaunchItems)
        checked += item->isChecked();
    QCOMPARE(checked, index < 0 ? 0 : 1);
    // The details panel follows FileDetails from the start.
    QCOMPARE(m_form->listPanel->detailsPanel->isVisible(), detailsShown);
    QCOMPARE(SettingsForm->CustomEdit->text(), launch.isEmpty() ? QString() : QString("/opt/tool"));
    // OK stores the index as the dialog holds it: -3 comes back as -1.
    inSettings([](TSettingsForm* d) { d->BitBtn1->click(); });
    QCOMPARE(stored("Settings/Launch"), QString::number(index));
}

void TestSettings::settingsOkSurvivesRestart()
{
    // The answer for Browse, a path with a blank in it.
    m_dialogs.openAnswers.enqueue({"/opt/My Tools/view"});
    inSettings([](TSettingsForm* d) {
        // Custom is chosen, Browse fills the custom path, the details box is unticked from its
        // checked default, and OK saves.
        d->LaunchItems[2]->click();
        d->Button1->click();
        QTest::mouseClick(d->FileDetailsCheckBox, Qt::LeftButton);
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    QVERIFY(!SettingsForm->isVisible());
    // Browse opens a one-file open dialog with its own title.
    QCOMPARE(m_dialogs.shown.first().setup.title, QString("Open Custom Application"));
    QVERIFY(!m_dialogs.shown.first().setup.multiSelect);
    QCOMPARE(stored("Settings/Launch"), QString("2"));
    QCOMPARE(stored("Settings/Custom"), QString("/opt/My Tools/view"));
    QCOMPARE(stored("Settings/FileDetails"), QString("0"));
    QVERIFY(!m_form->listPanel->detailsPanel->isVisible());  // at once, not at the next start

    restart();
    // All three values come back from the store after the restart.
    QCOMPARE(SettingsForm->ItemIndex(), 2);
    QCOMPARE(SettingsForm->CustomEdit->text(), QString("/opt/My Tools/view"));
    QVERIFY(!SettingsForm->FileDetailsCheckBox->isChecked());
    QVERIFY(!m_form->listPanel->detailsPanel->isVisible());
}

void TestSettings::settingsCancelRestores_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc key") << true;
}

void TestSettings::settingsCancelRestores()
{
    QFETCH(bool, escape);
    // An old custom path is stored and loaded by the restart, so Cancel has something to return
    // to.
    store("Settings/Custom", "/opt/old");
    restart();
    m_dialogs.openAnswers.enqueue({"/opt/picked"});
    inSettings([escape](TSettingsForm* d) {
        // All three values are changed while the dialog is open.
        d->LaunchItems[1]->click();
        d->Button1->click();
        QCOMPARE(d->CustomEdit->text(), QString("/opt/picked"));
        d->FileDetailsCheckBox->click();
        // Escape rejects the dialog just as Cancel does.
        if (escape)
            QTest::keyClick(d, Qt::Key_Escape);
        else
            d->BitBtn2->click();
    });
    QVERIFY(!SettingsForm->isVisible());
    // Every value is back as it was when the dialog opened.
    QCOMPARE(SettingsForm->ItemIndex(), 0);
    QCOMPARE(SettingsForm->CustomEdit->text(), QString("/opt/old"));
    QVERIFY(SettingsForm->FileDetailsCheckBox->isChecked());
    QVERIFY(m_form->listPanel->detailsPanel->isVisible());
    // Nothing was written by Cancel or Escape.
    QCOMPARE(stored("Settings/Launch"), QString("<missing>"));

    // Launches go on in the old mode: the default application.
    m_form->listPanel->FilesListBox->addItem(makeFile("pic.png", "\x89PNG\r\n\x1a\n"));
    // The png content makes an image file, so the default application for it is fake-viewer.
    select(0);
    m_form->View1->trigger();
    QVERIFY(waitForStarts(1));
    QVERIFY(started().first().startsWith("fake-viewer|"));
}

void TestSettings::settingsCloseBoxKeepsEditsUnsaved()
{
    inSettings([](TSettingsForm* d) {
        // A change followed by the close box: neither OK nor Cancel.
        d->LaunchItems[1]->click();
        d->close();  // the close box
    });
    // The new mode governs launches until the end...
    QCOMPARE(SettingsForm->ItemIndex(), 1);
    m_form->listPanel->FilesListBox->addItem(makeFile("pic.png", "\x89PNG\r\n\x1a\n"));
    select(0);
    m_form->View1->trigger();
    QVERIFY(waitForStarts(1));
    // In text editor mode even a png goes to fake-editor, the text/plain editor.
    QVERIFY(started().first().startsWith("fake-editor|"));
    QCOMPARE(stored("Settings/Launch"), QString("<missing>"));
    // ...and the old one is back after a restart.
    restart();
    // The store never got mode 1, so the default comes back.
    QCOMPARE(SettingsForm->ItemIndex(), 0);
}

void TestSettings::settingsNeedNoMainWindow()
{
    // Only a box to size, a store and the dialogs: no main window anywhere.
    orvane::PreferenceStore store(m_dir->filePath("alone.ini"));
    // Both writes report success; the store holds details off and launch mode 2.
    QVERIFY(store.WritePrefBool("Settings", "FileDetails", false));
    QVERIFY(store.WritePrefInteger("Settings", "Launch", 2));
    QWidget pane;
    QFrame box(&pane);
    ScriptedDialogs dialogs;
    // No parent window; the dialog shows or hides the frame passed as its first argument.
    TSettingsForm form(box, store, dialogs, nullptr);
    // FileDetails false hides the frame as the dialog is built.
    QVERIFY(box.isHidden());
    QCOMPARE(form.ItemIndex(), 2);
    dialogs.openAnswers.enqueue({"/opt/picked"});
    // Browse takes the queued answer from this dialog's own scripted dialogs.
    form.Button1->click();
    form.FileDetailsCheckBox->setChecked(true);
    form.BitBtn1->click();
    // OK with details checked shows the frame.
    QVERIFY(!box.isHidden());
    QCOMPARE(store.ReadPrefString("Settings", "Custom", {}), QString("/opt/picked"));
    // The only dialog shown was the Browse dialog.
    QCOMPARE(dialogs.shown.size(), 1);
}

// --- opening listed files ---------------------------------------------------------------

void TestSettings::launchModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("custom");  // "$BIN" stands for the fake programs' folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");
    // Rows: .cpp resolves through its parent type text/plain; a type with no application, an
    // empty, missing or non-executable custom program, and a terminal program with no terminal all
    // fall back to fake-editor.
    QTest::newRow("default application") << 0 << "" << "My Pictures/a b.png" << "fake-viewer";
    QTest::newRow("default by parent type") << 0 << "" << "src/main.cpp" << "fake-editor";
    QTest::newRow("no application for the type") << 0 << "" << "data/x.orvq" << "fake-editor";
    QTest::newRow("terminal program without a terminal: the next") << 0 << "" << "notes/a.md" << "fake-editor";
    QTest::newRow("text editor") << 1 << "" << "My Files/a.txt" << "fake-editor";
    QTest::newRow("custom by path") << 2 << "$BIN/fake-custom" << "My Files/a.txt" << "fake-custom";
    QTest::newRow("custom by name on PATH") << 2 << "fake-custom" << "My Files/a.txt" << "fake-custom";
    QTest::newRow("empty custom") << 2 << "" << "My Files/a.txt" << "fake-editor";
    QTest::newRow("missing custom") << 2 << "$BIN/gone" << "My Files/a.txt" << "fake-editor";
    QTest::newRow("custom is no program") << 2 << "$BIN/../My Files/a.txt" << "My Files/a.txt" << "fake-editor";
}

void TestSettings::launchModes()
{
    QFETCH(int, mode);
    QFETCH(QString, custom);
    QFETCH(QString, name);
    QFETCH(QString, program);
    // Content matches each name, so MIME detection agrees with the extension; .orvq gets binary
    // bytes of no known type.
    const QByteArray content = name.endsWith(".png") ? QByteArray("\x89PNG\r\n\x1a\n")
        : name.endsWith(".orvq")                     ? QByteArray("\x01\x02\x00\x03", 4)
                                                     : QByteArray("text\n");
    const QString path = makeFile(name, content);
    // "$BIN" in the custom path becomes the fake programs' folder.
    view(path, mode, custom.replace("$BIN", m_bin));
    QVERIFY(waitForStarts(1));
    QTest::qWait(100);  // a second start would show by now
    // The path is one argument, blanks and all, and the program works in the file's folder.
    QCOMPARE(started(), QStringList{program + "|" + QFileInfo(path).absolutePath() + "|[" + path + "]"});
    QVERIFY(m_dialogs.boxes().isEmpty());  // a fallback is silent
}

void TestSettings::doubleClickLaunchesAndNoModeDoesNothing()
{
    const QString path = makeFile("My Files/a.txt");
    m_form->listPanel->FilesListBox->addItem(path);
    // -1 is no mode at all.
    SettingsForm->SetItemIndex(-1);
    select(0);
    // View with no mode starts nothing.
    m_form->View1->trigger();
    QListWidget* list = m_form->listPanel->FilesListBox;
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // A double click with no mode starts nothing either.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    SettingsForm->SetItemIndex(1);
    // The second double click, now in text editor mode, starts fake-editor.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(waitForStarts(1));
    // Time enough for any other start to reach the log.
    QTest::qWait(200);
    // Only the double click in a chosen mode started anything.
    QCOMPARE(started(), QStringList{"fake-editor|" + QFileInfo(path).absolutePath() + "|[" + path + "]"});
    QVERIFY(m_dialogs.boxes().isEmpty());
}

void TestSettings::terminalPrograms_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("terminal");     // $TERMINAL, unset when empty; "$BIN" as above
    QTest::addColumn<QString>("desktop");      // XDG_CURRENT_DESKTOP
    QTest::addColumn<QString>("kdeTerminal");  // KDE's chosen terminal
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("expected");  // the terminal started and its options
    const QStringList xte{"x-terminal-emulator"};
    // Rows: $TERMINAL first, its extra words as options; gnome-terminal takes "--" and
    // xfce4-terminal "-x"; xdg-terminal-exec takes none; KDE's kdeglobals choice wins; lxterminal
    // is skipped; xterm is the last resort.
    QTest::newRow("$TERMINAL") << 0 << "fake-term" << "" << "" << QStringList{"fake-term", "x-terminal-emulator"}
                               << QStringList{"fake-term", "-e"};
    QTest::newRow("$TERMINAL with its own options") << 0 << "fake-term --hold" << "" << ""
                                                    << QStringList{"fake-term"} << QStringList{"fake-term", "--hold", "-e"};
    QTest::newRow("$TERMINAL by path, a terminal with its own way")
        << 0 << "$BIN/gnome-terminal" << "" << "" << QStringList{"gnome-terminal", "x-terminal-emulator"}
        << QStringList{"gnome-terminal", "--"};
    QTest::newRow("x-terminal-emulator for the text editor") << 1 << "" << "" << "" << xte
                                                             << QStringList{"x-terminal-emulator", "-e"};
    QTest::newRow("$TERMINAL not installed") << 0 << "gone" << "" << "" << xte
                                             << QStringList{"x-terminal-emulator", "-e"};
    QTest::newRow("$TERMINAL that cannot start") << 1 << "fake-term" << "" << ""
                                                 << QStringList{"fake-term!", "x-terminal-emulator"}
                                                 << QStringList{"x-terminal-emulator", "-e"};
    QTest::newRow("the desktop's launcher first") << 0 << "" << "" << ""
                                                  << QStringList{"x-terminal-emulator", "xdg-terminal-exec"}
                                                  << QStringList{"xdg-terminal-exec"};
    QTest::newRow("the desktop's own terminal") << 0 << "" << "XFCE" << ""
                                                << QStringList{"xfce4-terminal", "x-terminal-emulator"}
                                                << QStringList{"xfce4-terminal", "-x"};
    QTest::newRow("KDE's chosen terminal") << 0 << "" << "KDE" << "fake-term"
                                           << QStringList{"konsole", "fake-term", "x-terminal-emulator"}
                                           << QStringList{"fake-term", "-e"};
    QTest::newRow("a terminal that reads one text is passed over")
        << 0 << "lxterminal" << "" << "" << QStringList{"lxterminal", "x-terminal-emulator"}
        << QStringList{"x-terminal-emulator", "-e"};
    QTest::newRow("a common terminal when nothing else is") << 0 << "" << "" << "" << QStringList{"xterm"}
                                                            << QStringList{"xterm", "-e"};
    // "a>b": a is a link to the terminal b, as Debian's alternatives make.
    QTest::newRow("x-terminal-emulator leading to a terminal with its own way")
        << 0 << "" << "" << "" << QStringList{"gnome-terminal", "x-terminal-emulator>gnome-terminal"}
        << QStringList{"gnome-terminal", "--"};
    // A link to lxterminal is skipped like lxterminal itself, so xterm is used.
    QTest::newRow("x-terminal-emulator leading to a terminal that reads one text")
        << 0 << "" << "" << "" << QStringList{"lxterminal", "x-terminal-emulator>lxterminal", "xterm"}
        << QStringList{"xterm", "-e"};
}

void TestSettings::terminalPrograms()
{
    QFETCH(int, mode);
    QFETCH(QString, terminal);
    QFETCH(QString, desktop);
    QFETCH(QString, kdeTerminal);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, expected);
    // The only application for the file, and the only text editor, runs in a terminal.
    writeMimeApps({"text/plain=fake-vim.desktop"});
    // "a>b" makes bin/a a link to bin/b; the script behind it logs b's name, which is why linked
    // rows expect the target's name.
    for (const QString& name : installed) {
        if (name.contains('>'))
            QVERIFY(QFile::link(m_bin + "/" + name.section('>', 1), m_bin + "/" + name.section('>', 0, 0)));
        else
            writeFakeTerminal(name);
    }
    if (!terminal.isEmpty())
        qputenv("TERMINAL", terminal.replace("$BIN", m_bin).toLocal8Bit());
    if (!desktop.isEmpty())
        qputenv("XDG_CURRENT_DESKTOP", desktop.toLocal8Bit());
    if (!kdeTerminal.isEmpty())
        makeFile("config/kdeglobals", "[General]\nTerminalApplication=" + kdeTerminal.toUtf8() + "\n");

    const QString path = makeFile("My Files/a.txt");
    const QString folder = QFileInfo(path).absolutePath();
    view(path, mode);
    // Two lines are expected: the terminal's, then fake-vim's after the terminal execs it.
    QVERIFY(waitForStarts(2));
    QTest::qWait(100);  // a second start would show by now
    // The terminal runs the program with the file as one argument, both in the file's folder.
    const QString vim = m_bin + "/fake-vim";
    // E.g. "$TERMINAL with its own options" gives
    // "fake-term|F|[--hold]|[-e]|[BIN/fake-vim]|[F/a.txt]", F being the file's folder.
    QCOMPARE(started(), QStringList({startLine(expected.first(), folder, expected.mid(1) + QStringList{vim, path}),
                                     startLine("fake-vim", folder, {path})}));
    QVERIFY(m_dialogs.boxes().isEmpty());
}

void TestSettings::hostileNamesReachTheProgramWhole_data()
{
    // Each would write "pwned" beside the file if any shell read the name.
    QTest::addColumn<QString>("name");
    QTest::newRow("command substitution") << "$(printf x >pwned).txt";
    QTest::newRow("backquotes") << "`printf x >pwned`.txt";
    QTest::newRow("command separators") << "; printf x >pwned; .txt";
    QTest::newRow("quotes and operators") << "a \"b\" 'c' && printf x >pwned | d.txt";
    QTest::newRow("an option's look") << "-e printf x >pwned.txt";
}

void TestSettings::hostileNamesReachTheProgramWhole()
{
    QFETCH(QString, name);
    writeMimeApps({"text/plain=fake-vim.desktop"});
    // One terminal that takes "-e", so each name reaches fake-vim through it.
    writeFakeTerminal("x-terminal-emulator");
    const QString path = makeFile("hostile/" + name);
    const QString folder = QFileInfo(path).absolutePath();
    view(path, 0);
    QVERIFY(waitForStarts(2));
    QTest::qWait(100);
    // The name arrives whole as one argument at both the terminal and fake-vim.
    QCOMPARE(started(), QStringList({startLine("x-terminal-emulator", folder, {"-e", m_bin + "/fake-vim", path}),
                                     startLine("fake-vim", folder, {path})}));
    // No shell read the name, so nothing was written beside the file.
    QVERIFY(!QFileInfo::exists(folder + "/pwned"));
}

void TestSettings::entriesThatWouldRunTheNameArePassedOver_data()
{
    QTest::addColumn<QString>("entryFile");  // under share/
    QTest::addColumn<QString>("id");         // as mimeapps.list names it
    QTest::addColumn<QString>("exec");
    // The file's name inside a quoted argument would be read by the shell as script.
    QTest::newRow("file code in quotes") << "applications/fake-sh.desktop" << "fake-sh.desktop"
                                         << "/bin/sh -c \"printf x >pwned; echo %f\"";
    QTest::newRow("url code in quotes") << "applications/fake-sh.desktop" << "fake-sh.desktop"
                                        << "/bin/sh -c \"printf x >pwned; echo %U\"";
    // An id is a name in the applications folders, not a path out of them.
    QTest::newRow("id climbing out") << "elsewhere/x.desktop" << "../elsewhere/x.desktop" << "/bin/sh -c \"printf x >pwned\" %f";
}

void TestSettings::entriesThatWouldRunTheNameArePassedOver()
{
    QFETCH(QString, entryFile);
    QFETCH(QString, id);
    QFETCH(QString, exec);
    // The trap entry goes under share/, in applications or, for the climbing id, elsewhere.
    makeFile("share/" + entryFile, ("[Desktop Entry]\nType=Application\nName=trap\nExec=" + exec + "\n").toUtf8());
    // The trap is listed before fake-editor, so passing it over leaves fake-editor.
    writeMimeApps({"text/plain=" + id + ";fake-editor.desktop"});
    // A name with semicolons and a redirect, which would run if a shell read it.
    const QString path = makeFile("hostile/a;printf x >pwned;.txt");
    view(path, 0);
    QVERIFY(waitForStarts(1));
    QTest::qWait(100);
    // Only fake-editor ran, with the name as one argument.
    QCOMPARE(started(), QStringList{startLine("fake-editor", QFileInfo(path).absolutePath(), {path})});
    QVERIFY(!QFileInfo::exists(m_dir->filePath("hostile/pwned")));
}

void TestSettings::relativeCustomComesFromTheStartFolder()
{
    // The listed file's folder brings a program of the same relative name: it must not run.
    const QString planted = makeFile("My Files/bin/fake-custom", "#!/bin/sh\nprintf 'planted\\n' >> '" + m_log.toUtf8() + "'\n");
    // The planted script is executable, so only the way the custom path is resolved keeps it from
    // running.
    QFile::setPermissions(planted, QFile::permissions(planted) | QFile::ExeOwner);
    const QString before = QDir::currentPath();
    // The start folder holds bin/fake-custom, the real fake, while the file's folder holds the
    // planted one.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The current folder is restored at scope exit even when a check fails.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString path = makeFile("My Files/a.txt");
    view(path, 2, "bin/fake-custom");
    QVERIFY(waitForStarts(1));
    QTest::qWait(100);
    // The log shows fake-custom, not "planted".
    QCOMPARE(started(), QStringList{startLine("fake-custom", QFileInfo(path).absolutePath(), {path})});
}

void TestSettings::keysOpenTheEntryAndItsPopup()
{
    const QString path = makeFile("My Files/a.txt");
    m_form->listPanel->FilesListBox->addItem(path);
    // Text editor mode, so a start shows as fake-editor.
    SettingsForm->SetItemIndex(1);
    select(0);
    m_form->listPanel->FilesListBox->setFocus();
    // Enter opens the entry as a double click does.
    QTest::keyClick(m_form->listPanel->FilesListBox, Qt::Key_Return);
    QVERIFY(waitForStarts(1));
    QCOMPARE(started(), QStringList{startLine("fake-editor", QFileInfo(path).absolutePath(), {path})});
    // Shift+F10 opens the entry's popup, as the Menu key does.
    QTest::keyClick(m_form->listPanel->FilesListBox, Qt::Key_F10, Qt::ShiftModifier);
    // QTRY because the popup may show after the key event returns.
    QTRY_VERIFY(m_form->FilePopup->isVisible());
    // Closed so no popup stays open into cleanup.
    m_form->FilePopup->close();
}

void TestSettings::failureNamesWhatWasTried_data()
{
    QTest::addColumn<QStringList>("associated");  // text/plain's applications
    QTest::addColumn<QStringList>("installed");   // terminals
    QTest::addColumn<QString>("tried");           // "PATH" stands for the file
    // "fake-term!" and "x-terminal-emulator!" fail to start; "PATH" in the tried text becomes the
    // file's path.
    QTest::newRow("no text editor anywhere") << QStringList{} << QStringList{"x-terminal-emulator"}
                                             << "PATH: none was found.";
    QTest::newRow("a terminal program and no terminal")
        << QStringList{"fake-vim.desktop"} << QStringList{} << "PATH (tried: fake-vim but found no terminal to run it in)";
    QTest::newRow("terminals that cannot start")
        << QStringList{"fake-vim.desktop"} << QStringList{"fake-term!", "x-terminal-emulator!"}
        << "PATH (tried: fake-vim in fake-term, fake-vim in x-terminal-emulator)";
}

void TestSettings::failureNamesWhatWasTried()
{
    QFETCH(QStringList, associated);
    QFETCH(QStringList, installed);
    QFETCH(QString, tried);
    // Nothing else for plain text: PATH holds no known editor either.
    writeMimeApps(associated.isEmpty() ? QStringList{} : QStringList{"text/plain=" + associated.join(';')});
    // Without its desktop entry fake-editor is no longer an application, though its script stays
    // in bin.
    QFile::remove(m_dir->filePath("share/applications/fake-editor.desktop"));
    for (const QString& name : installed)
        writeFakeTerminal(name);
    // $TERMINAL names fake-term even in rows where it is not installed.
    qputenv("TERMINAL", "fake-term");
    const QString path = makeFile("My Files/a.txt");
    // An empty custom application fails; the text editor it falls back to fails too, and the
    // user hears of that once.
    view(path, 2);
    // One error box for both failures.
    QCOMPARE(m_dialogs.boxes(), QStringList{"error: No text editor could be started for " + tried.replace("PATH", path)});
    QTest::qWait(100);
    // The broken terminals fail before their script runs, so nothing is logged.
    QVERIFY(started().isEmpty());
}

void TestSettings::fileManagerOpensAtAddFolder()
{
    // Not the selected entry's folder: the one the Add dialog would start in.
    const QString folder = makeFolder("Docs and more") + '/';
    m_form->listPanel->FilesListBox->addItem(makeFile("elsewhere/a.txt"));
    select(0);
    // The Add dialog's folder is set directly, apart from the entry's folder.
    m_form->OpenDialog.initialFolder = folder;
    // The file manager command opens the folder, which inode/directory sends to fake-files.
    m_form->WindowsExplorer1->trigger();
    QVERIFY(waitForStarts(1));
    // The first argument is the Add folder with its trailing slash.
    QCOMPARE(started().first().section('|', 2), "[" + folder + "]");
    // The command stays enabled after use.
    QVERIFY(m_form->WindowsExplorer1->isEnabled());
#ifndef Q_OS_WIN
    QCOMPARE(orvane::platform::fileManagerCommandCaption(), QString("File Manager"));
#endif
}

// --- drops ------------------------------------------------------------------------------

void TestSettings::drops_data()
{
    // Names are relative to the test folder; "D/" names a folder that exists.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("startFolder");  // the Add dialog's starting folder afterwards
    // Entries keep the drop's order, not sorted, and the Add folder moves to their folder.
    QTest::newRow("three files of one folder")
        << QStringList{} << QStringList{"d/c.txt", "d/a.txt", "d/b.htm"} << QStringList{"d/c.txt", "d/a.txt", "d/b.htm"} << "d/";
    // A folder alone adds nothing and leaves the Add folder as it was.
    QTest::newRow("folder alone on an empty list") << QStringList{} << QStringList{"D/"} << QStringList{} << "<unchanged>";
    QTest::newRow("folder and file") << QStringList{} << QStringList{"D/", "d/a.txt"} << QStringList{"d/a.txt"} << "d/";
    // .exe and .dll are skipped in any case; notes.exe.txt ends in .txt and is kept.
    QTest::newRow("programs and libraries")
        << QStringList{} << QStringList{"d/setup.exe", "d/Setup.EXE", "d/lib.dll", "d/notes.exe.txt", "d/README"}
        << QStringList{"d/notes.exe.txt", "d/README"} << "d/";
    // Only the last name's extension counts, not a folder's.
    QTest::newRow("extension of the name, not the folder")
        << QStringList{} << QStringList{"x.exe/readme"} << QStringList{"x.exe/readme"} << "x.exe/";
    // The duplicate test is case-sensitive: the exact a.txt is skipped, A.TXT is added once, and
    // its second copy in the same drop is skipped.
    QTest::newRow("duplicates: same case skipped, other case added")
        << QStringList{"d/a.txt"} << QStringList{"d/a.txt", "d/A.TXT", "d/A.TXT"} << QStringList{"d/a.txt", "d/A.TXT"} << "d/";
    // With only folders dropped, the Add folder follows the list's last entry, d/a.txt.
    QTest::newRow("only folders on a list follow its last entry")
        << QStringList{"e/x.txt", "d/a.txt"} << QStringList{"D/"} << QStringList{"e/x.txt", "d/a.txt"} << "d/";
    QTest::newRow("nothing new still follows the last entry")
        << QStringList{"d/a.txt", "e/x.txt"} << QStringList{"d/a.txt"} << QStringList{"d/a.txt", "e/x.txt"} << "e/";
    // 300 "n" plus ".txt": a name well beyond 260 characters.
    const QString longName = "d/" + QString(300, 'n') + ".txt";
    QTest::newRow("names longer than 260 characters stay whole")
        << QStringList{} << QStringList{longName} << QStringList{longName} << "d/";
}

void TestSettings::drops()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, after);
    QFETCH(QString, startFolder);
    // "D" exists as a folder; "d" is only made by makeFile for files in the rows.
    makeFolder("D");
    const auto full = [this](const QStringList& names) {
        QStringList paths;
        for (const QString& name : names)
            paths << m_dir->filePath(name);
        return paths;
    };
    // Entries already there before the drop.
    m_form->listPanel->FilesListBox->addItems(full(before));
    // A folder that never exists, to see whether the drop moved the Add folder.
    m_form->OpenDialog.initialFolder = "/unchanged/";
    QDropEvent* drop = sendDrop(full(dropped));
    // The drop is accepted even when it adds nothing.
    QVERIFY(drop && drop->isAccepted());
    QCOMPARE(listed(), full(after));
    // "d/" loses its slash before filePath and gets it back, e.g. "<tmp>/d/".
    QCOMPARE(m_form->OpenDialog.initialFolder,
             startFolder == "<unchanged>" ? QString("/unchanged/") : m_dir->filePath(startFolder.chopped(1)) + '/');
    // The selection is left alone.
    QCOMPARE(m_form->listPanel->FilesListBox->currentRow(), -1);
}

void TestSettings::dropIsAlwaysACopy()
{
    const QString a = makeFile("a.txt");
    // Link is offered too, yet copy is chosen.
    QDropEvent* drop = sendDrop({a}, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    QVERIFY(drop);
    QCOMPARE(drop->dropAction(), Qt::CopyAction);
    // Dropped again, nothing is added, and it is still a copy.
    drop = sendDrop({a}, Qt::CopyAction | Qt::MoveAction);
    // A drop that adds nothing is still a copy.
    QCOMPARE(drop->dropAction(), Qt::CopyAction);
    QCOMPARE(listed(), QStringList{a});

    // Text shows the copy cursor too and adds nothing.
    QMimeData text;
    text.setText("some words");
    // Plain text is accepted with the copy action at drag-enter.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(m_form->listPanel->FilesListBox->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    // The text drop is accepted yet adds no entry.
    QDropEvent textDrop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(m_form->listPanel->FilesListBox->viewport(), &textDrop);
    QVERIFY(textDrop.isAccepted());
    QCOMPARE(listed(), QStringList{a});
}

void TestSettings::onlyTheListTakesDrops()
{
    QStringList takers;
    // Every visible child widget that accepts drops is named with its parent.
    for (QWidget* w : m_form->findChildren<QWidget*>())
        if (w->acceptDrops() && w->isVisible())
            takers << w->objectName() + "@" + (w->parentWidget() ? w->parentWidget()->objectName() : QString());
    // Only the list's viewport takes drops, under the scroll area's own viewport name.
    QCOMPARE(takers, QStringList{"qt_scrollarea_viewport@FilesListBox"});
    QVERIFY(!m_form->acceptDrops());
    // After the close the list takes no more drops.
    m_form->close();
    // Closing turns drops off on the list.
    QVERIFY(!m_form->listPanel->FilesListBox->viewport()->acceptDrops());
}

void TestSettings::noDropsDuringRun()
{
    // A run disables the list and works on its own copy; drops wait for the run's end.
    m_form->listPanel->FilesListBox->setEnabled(false);
    // The disabled list refuses the drag-enter, so sendDrop returns null and nothing is added.
    QVERIFY(!sendDrop({makeFile("a.txt")}));
    QVERIFY(listed().isEmpty());
    m_form->listPanel->FilesListBox->setEnabled(true);
    // The same file is written again and, once the list is enabled, is added.
    QVERIFY(sendDrop({makeFile("a.txt")}));
    QCOMPARE(listed().size(), 1);
}

// QTEST_MAIN creates the application object and runs every private slot above.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
