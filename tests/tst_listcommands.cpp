// List files and recent lists as the window's File menu offers them, with the preferences in a
// temporary file and the boxes and dialogs scripted.
#include "FileListPanel.h"
#include "InputsPanel.h"
#include "ListFileCipher.h"
#include "ListFileText.h"
#include "ListFiles.h"
#include "LogMemo.h"
#include "LogPane.h"
#include "MainUnit.h"
#include "PreferenceStore.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>

using orvane::platform::ScriptedDialogs;

// Drives a TMainForm through its File menu actions while ScriptedDialogs answers every dialog and
// box from queues and records what was shown; init gives each test a fresh temporary folder and
// settings file.
class TestListCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saveThenStartWithTheList();
    void openAppendsAndSaveWritesTheMergedList();
    void saveAsOffersTheCurrentName();
    void newList();
    void refusedFiles_data();
    void refusedFiles();
    void emptyListIsNotSaved();
    void failedSaveChangesNothing();
    void fullDiskKeepsTheList();
    void notPlainFilesAreRefused_data();
    void notPlainFilesAreRefused();
    void entriesKeepTheirBytes();
    void reopenMenu();
    void savingByShortcutRebuildsFirst();

private:
    // Joins a name onto this test's temporary folder; it neither creates nor checks the file.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Texts of FilesListBox in display order, duplicates included.
    QStringList listed() const;
    // Calls File1Click first so the Reopen submenu is rebuilt as when the user opens the File
    // menu, then reads the action captions.
    QStringList reopenCaptions() const;
    // Reads the five Menu slots through a fresh PreferenceStore, returning "<absent>" for a
    // missing key, so an empty slot and a key never written can be told apart.
    QStringList slotValues() const;
    // Destroys the form and builds a new one on the same dialogs and settings file, as closing and
    // starting the program again.
    void restart();

    // Replaced in each init, so every test gets its own folder and its own Orvane.ini.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only after a mount succeeds, so cleanup detaches only what this test mounted; empty
    // means nothing to unmount.
    QByteArray m_mounted;  // a small file system to unmount after the test
    // Outlives single tests, so init clears its queued answers and its record of shown dialogs; an
    // empty confirm queue answers No, as newList relies on.
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TMainForm> m_form;
};

void TestListCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before the form is constructed, so the form and every PreferenceStore made here use the
    // temporary Orvane.ini.
    qputenv("ORVANE_SETTINGS_FILE", path("Orvane.ini").toLocal8Bit());
    m_dialogs.clear();
    m_form = std::make_unique<TMainForm>(m_dialogs);
}

void TestListCommands::cleanup()
{
    // The form goes first, while the settings variable still names the temporary file.
    m_form.reset();
    qunsetenv("ORVANE_SETTINGS_FILE");
    // MNT_DETACH detaches even a busy mount; the mount point must be free before the temporary
    // folder holding it can be removed.
    if (!m_mounted.isEmpty())
        ::umount2(m_mounted.constData(), MNT_DETACH);
    m_mounted.clear();
}

void TestListCommands::restart()
{
    m_form.reset();
    m_form = std::make_unique<TMainForm>(m_dialogs);
}

QStringList TestListCommands::listed() const
{
    QStringList items;
    for (int i = 0; i < m_form->listPanel->FilesListBox->count(); ++i)
        items << m_form->listPanel->FilesListBox->item(i)->text();
    return items;
}

QStringList TestListCommands::reopenCaptions() const
{
    // Opening the File menu is what rebuilds the Reopen list, so captions are read only after this
    // call.
    m_form->File1Click();
    QStringList captions;
    for (QAction* action : m_form->ReopenList1->actions())
        captions << action->text();
    return captions;
}

QStringList TestListCommands::slotValues() const
{
    // A new store on each call reads whatever the form has written so far.
    orvane::PreferenceStore store;
    QStringList values;
    for (int slot = 1; slot <= 5; ++slot)
        values << store.ReadPrefString("Menu", QString::number(slot), "<absent>");
    return values;
}

void TestListCommands::saveThenStartWithTheList()
{
    // The duplicate a.txt and the name with a blank check that order, repeats and spaces survive a
    // save and a load.
    const QStringList entries = {path("a.txt"), path("b c.txt"), path("a.txt")};
    m_form->listPanel->FilesListBox->addItems(entries);
    // No list file is current yet, so Save List asks for a name; this queued answer supplies it.
    m_dialogs.saveAnswers.enqueue(path("work.orl"));
    m_form->SaveFileList1->trigger();
    QCOMPARE(m_dialogs.shown.last().kind, ScriptedDialogs::Shown::SaveFile);
    QCOMPARE(m_dialogs.shown.last().setup.title, QString("Save Orvane List"));
    QCOMPARE(m_dialogs.shown.last().setup.defaultExtension, QString("orl"));
    QCOMPARE(m_form->windowTitle(), "Orvane - " + path("work.orl"));
    const QByteArray saved = readAll(path("work.orl"));
    QVERIFY(!saved.startsWith("ORL File Format"));  // scrambled on disk
    // Recording writes all five slots: the saved list first and empty strings, not missing keys,
    // after it.
    QCOMPARE(slotValues(), (QStringList{path("work.orl"), "", "", "", ""}));

    // The start-up with the list named on the command line.
    restart();
    // Called directly, as the start-up does with a list named on the command line.
    m_form->LoadFileList(path("work.orl"));
    QCOMPARE(listed(), entries);
    QCOMPARE(m_form->windowTitle(), "Orvane - " + path("work.orl"));
    // Loading a list that is already scrambled writes nothing back.
    QCOMPARE(readAll(path("work.orl")), saved);
    // No backup or temporary file is left beside the list.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Orvane.ini", "work.orl"}));

    // The command line takes the same entries from it, in the same order.
    for (const QString& entry : entries)
        QVERIFY(writeFile(entry, "cat\n"));
    // ORVANE_CLI names the command-line program; it reads the same list file with its own copy of
    // the settings.
    QProcess cli;
    cli.start(ORVANE_CLI, {"find", "-l", path("work.orl"), "cat"});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    QStringList searched;
    // Only lines with this prefix name a searched file; mid(11) drops the 11-character prefix.
    for (const QString& line : QString::fromUtf8(cli.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Seaching : "))
            searched << line.mid(11);
    // Both copies of a.txt are searched, so the command line does not drop repeated entries
    // either.
    QCOMPARE(searched, entries);
    QCOMPARE(readAll(path("work.orl")), saved);
}

void TestListCommands::openAppendsAndSaveWritesTheMergedList()
{
    m_form->listPanel->FilesListBox->addItems({path("x.txt")});
    m_dialogs.saveAnswers.enqueue(path("one.orl"));
    // Saves [x.txt] as one.orl and makes one.orl the current list.
    m_form->SaveFileListAs1->trigger();
    m_form->listPanel->FilesListBox->clear();
    m_form->listPanel->FilesListBox->addItems({path("first.txt"), path("x.txt")});

    // An open answer is a list of names, although the dialog here allows only one.
    m_dialogs.openAnswers.enqueue({path("one.orl")});
    m_form->LoadFileList1->trigger();
    QCOMPARE(m_dialogs.shown.last().setup.title, QString("Open Orvane List"));
    QVERIFY(!m_dialogs.shown.last().setup.multiSelect);
    // Opening appends the file's entries after the two already shown, with no replacement and no
    // removal of the repeated x.txt.
    QCOMPARE(listed(), (QStringList{path("first.txt"), path("x.txt"), path("x.txt")}));

    const qsizetype shownBefore = m_dialogs.shown.size();
    // With one.orl current, Save List writes at once without a dialog or an overwrite question.
    m_form->SaveFileList1->trigger();
    QCOMPARE(m_dialogs.shown.size(), shownBefore);  // no dialog, no question
    // Decoded with the form's own cipher; three entries means the merged list was written.
    const auto content = orvane::readListFile(path("one.orl").toStdString(), m_form->CryptFile);
    QCOMPARE(content.entries.size(), std::size_t(3));
}

void TestListCommands::saveAsOffersTheCurrentName()
{
    m_form->listPanel->FilesListBox->addItems({path("x.txt")});
    m_dialogs.saveAnswers.enqueue(path("one.orl"));
    m_form->SaveFileListAs1->trigger();
    // An empty answer is how the script cancels the Save dialog.
    m_dialogs.saveAnswers.enqueue(QString());  // cancelled
    m_form->SaveFileListAs1->trigger();
    // The second Save As dialog is filled with the current list's name, and cancelling it leaves
    // the title as it was.
    QCOMPARE(m_dialogs.shown.last().setup.fileName, path("one.orl"));
    QCOMPARE(m_form->windowTitle(), "Orvane - " + path("one.orl"));
}

void TestListCommands::newList()
{
    // An empty list: nothing at all, even with a list file current.
    m_form->listPanel->FilesListBox->addItems({path("x.txt")});
    m_dialogs.saveAnswers.enqueue(path("one.orl"));
    m_form->SaveFileListAs1->trigger();
    m_form->listPanel->FilesListBox->clear();
    // Clears the record so only what NewFileList1 shows is counted below.
    m_dialogs.clear();
    m_form->NewFileList1->trigger();
    QVERIFY(m_dialogs.shown.isEmpty());
    // An empty list keeps the current list name, since nothing was cleared.
    QCOMPARE(m_form->windowTitle(), "Orvane - " + path("one.orl"));

    m_form->listPanel->FilesListBox->addItems({path("y.txt")});
    m_form->NewFileList1->trigger();  // answered No
    QCOMPARE(m_dialogs.boxes(), QStringList{"confirm: Create New File List?"});
    QCOMPARE(listed(), QStringList{path("y.txt")});

    m_dialogs.confirmAnswers.enqueue(true);
    m_form->NewFileList1->trigger();
    QVERIFY(listed().isEmpty());
    QCOMPARE(m_form->windowTitle(), QString("Orvane - Untitled"));
    // The current name is dropped, so the next Save List opens the dialog again.
    QVERIFY(m_form->SaveDialog2.fileName.isEmpty());
}

void TestListCommands::refusedFiles_data()
{
    // Each row is close to a valid list but fails the exact CR LF header check, and the last is
    // scrambled with a default TCryptFile instead of the form's settings.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("other letter case") << QByteArray("ORL file format\r\n/a\r\n");
    QTest::newRow("trailing blank") << QByteArray("ORL File Format \r\n/a\r\n");
    QTest::newRow("LF breaks") << QByteArray("ORL File Format\n/a\n");
    QTest::newRow("other settings") << QByteArray::fromStdString(orvane::TCryptFile().scramble("ORL File Format\r\n/a\r\n"));
}

void TestListCommands::refusedFiles()
{
    QFETCH(QByteArray, content);
    const QString file = path("odd.orl");
    QVERIFY(writeFile(file, content));
    m_form->listPanel->FilesListBox->addItems({path("keep.txt")});
    m_form->LoadFileList(file);
    // The refusal names the file after a CR LF inside the message text.
    QCOMPARE(m_dialogs.boxes(), QStringList{"refusal: Not an Orvane File:\r\n" + file});
    QCOMPARE(listed(), QStringList{path("keep.txt")});
    QCOMPARE(m_form->windowTitle(), QString("Orvane - Untitled"));
    // The refused file keeps its bytes, and slot 1 shows it was not recorded.
    QCOMPARE(readAll(file), content);
    QCOMPARE(slotValues()[0], QString("<absent>"));

    // A missing file: silently nothing.
    m_dialogs.clear();
    // A missing file shows no box at all, unlike a refused one.
    m_form->LoadFileList(path("gone.orl"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestListCommands::emptyListIsNotSaved()
{
    // Both actions refuse an empty list before any file dialog.
    m_form->SaveFileList1->trigger();
    m_form->SaveFileListAs1->trigger();
    QCOMPARE(m_dialogs.boxes(), (QStringList{"info: The Files List is empty", "info: The Files List is empty"}));
    // Two shown items are the two info boxes, so no save dialog opened.
    QCOMPARE(m_dialogs.shown.size(), 2);
}

void TestListCommands::failedSaveChangesNothing()
{
    m_form->listPanel->FilesListBox->addItems({path("x.txt")});
    // The folder does not exist, so writing fails with the system's reason after the message text.
    m_dialogs.saveAnswers.enqueue(path("no/such/folder/list.orl"));
    m_form->SaveFileListAs1->trigger();
    QCOMPARE(m_dialogs.boxes(),
             QStringList{"error: Cannot write file " + path("no/such/folder/list.orl") + ": No such file or directory."});
    QCOMPARE(m_form->windowTitle(), QString("Orvane - Untitled"));
    // A failed save neither renames the window nor records the file in the Reopen slots.
    QCOMPARE(slotValues()[0], QString("<absent>"));
}

// A list that does not fit on the disk is not cut: the error box gives the system's reason, the
// list saved before stays byte for byte, and nothing acts as if it had been saved.
void TestListCommands::fullDiskKeepsTheList()
{
    // mount takes the path as local bytes.
    const QByteArray disk = QFile::encodeName(path("disk"));
    QVERIFY(QDir().mkdir(path("disk")));
    // Mounting needs privileges the test may lack; the test is skipped rather than failed.
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("no small file system can be mounted here");
    m_mounted = disk;
    const QString list = path("disk/work.orl");
    m_form->listPanel->FilesListBox->addItems({path("a.txt"), path("b.txt")});
    m_dialogs.saveAnswers.enqueue(list);
    // Two short entries fit in the 64k file system, giving a saved list to compare against.
    m_form->SaveFileListAs1->trigger();
    QCOMPARE(m_form->windowTitle(), "Orvane - " + list);
    const QByteArray before = readAll(list);
    const QStringList slotsBefore = slotValues();

    // Some 200 KiB of entries.
    for (int i = 0; i < 3000; ++i)
        m_form->listPanel->FilesListBox->addItem(path(QString("documents/reports/file-%1.txt").arg(i, 4, 10, QChar('0'))));
    const QString fresh = path("disk/new.orl");
    for (const QString& target : {QString(), list, fresh}) {  // Save List, Save As answered Yes, Save As
        // Cleared each round so boxes() holds only this round's error.
        m_dialogs.clear();
        if (target.isEmpty()) {
            m_form->SaveFileList1->trigger();
        } else {
            m_dialogs.saveAnswers.enqueue(target);
            m_form->SaveFileListAs1->trigger();
        }
        QCOMPARE(m_dialogs.boxes(),
                 QStringList{"error: Cannot write file " + (target.isEmpty() ? list : target) + ": No space left on device."});
        // The old list stays byte for byte even when the failed write was aimed at it, and the
        // title and slots stay unchanged.
        QCOMPARE(readAll(list), before);
        QCOMPARE(m_form->windowTitle(), "Orvane - " + list);
        QCOMPARE(slotValues(), slotsBefore);
    }
    // No partial new.orl and no temporary file are left on the full disk.
    QCOMPARE(QDir(path("disk")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"work.orl"});
}

void TestListCommands::notPlainFilesAreRefused_data()
{
    // The reason column is the text the error box shows after the path.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder" << "Is a directory";
    QTest::newRow("pipe without a writer") << "pipe" << "Not a regular file but a pipe";
    QTest::newRow("endless device") << "device" << "Not a regular file but a device";
    QTest::newRow("larger than 64 MiB") << "large" << "Larger than 64 MiB, too large for a list file";
}

// Open List, a Reopen entry and the list named on the command line each refuse a list file that
// is no regular file of sane size with a box, at once, and change nothing.
void TestListCommands::notPlainFilesAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString list = path("list.orl");
    const QByteArray name = QFile::encodeName(list);
    // The Reopen menu is opened while the name is still a list file.
    QVERIFY(writeFile(list, "ORL File Format\r\n"));
    orvane::PreferenceStore store;
    QVERIFY(store.WritePrefString("Menu", "1", list));
    QCOMPARE(reopenCaptions(), QStringList{"&1 " + list});
    // The regular file is replaced only after the menu was built, so the Reopen action still
    // points at the path.
    QVERIFY(QFile::remove(list));
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(list));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "device") {
        // A link to a device that never ends reading, checked before any byte is read.
        QVERIFY(QFile::link("/dev/zero", list));
    } else {
        QVERIFY(writeFile(list, "ORL File Format\r\n"));
        // Extends the file sparsely to one byte over MaxListFileSize, so only its size can refuse
        // it.
        QCOMPARE(::truncate(name.constData(), off_t(orvane::MaxListFileSize) + 1), 0);
    }
    m_form->listPanel->FilesListBox->addItems({path("keep.txt")});
    // The window adds a final period to the loader's message.
    const QStringList box{"error: Cannot read list file " + list + ": " + reason + "."};

    m_dialogs.openAnswers.enqueue({list});
    m_form->LoadFileList1->trigger();
    QCOMPARE(m_dialogs.boxes(), box);
    m_dialogs.clear();
    // The Reopen entry built before the swap, now naming a non-regular file.
    m_form->ReopenList1->actions().at(0)->trigger();
    QCOMPARE(m_dialogs.boxes(), box);
    m_dialogs.clear();
    m_form->LoadFileList(list);
    QCOMPARE(m_dialogs.boxes(), box);

    QCOMPARE(listed(), QStringList{path("keep.txt")});
    QCOMPARE(m_form->windowTitle(), QString("Orvane - Untitled"));
    // A refused load keeps the slot and records nothing new, so slots 2 to 5 stay missing.
    QCOMPARE(slotValues(), (QStringList{list, "<absent>", "<absent>", "<absent>", "<absent>"}));
}

// Paths whose bytes are no UTF-8, and a lone LF inside a path, go through the window as they
// are: saved back byte for byte, and searched as orvane-cli searches them from the same list.
void TestListCommands::entriesKeepTheirBytes()
{
    // Paths are handled as raw bytes here, since one name is not valid UTF-8.
    const QByteArray folder = QFile::encodeName(m_dir->path());
    const std::vector<std::string> entries = {(folder + "/caf\xE9.txt").toStdString(),
                                              (folder + "/two\nlines.txt").toStdString(),
                                              (folder + "/plain.txt").toStdString()};
    for (const std::string& entry : entries)
        QVERIFY(writeFileNamed(QByteArray::fromStdString(entry), "cat\n"));
    const QString original = path("original.orl");
    // Written directly with the form's cipher, so the window's save can be compared byte for byte.
    QVERIFY(writeFile(original, QByteArray::fromStdString(m_form->CryptFile.scramble(orvane::formatListFile(entries)))));
    m_form->LoadFileList(original);
    QVERIFY(m_dialogs.boxes().isEmpty());
    // listEntryBytes reads the stored bytes back from the widget, not its display text.
    QCOMPARE(orvane::listEntryBytes(m_form->listPanel->FilesListBox), entries);
    // The first entry is skipped because its bytes have no exact QString text.
    QCOMPARE(listed().mid(1), (QStringList{path("two\nlines.txt"), path("plain.txt")}));

    m_dialogs.saveAnswers.enqueue(path("copy.orl"));
    m_form->SaveFileListAs1->trigger();
    QVERIFY(m_dialogs.boxes().isEmpty());
    // Save As reproduces the original file exactly, including the odd bytes and the LF inside an
    // entry.
    QCOMPARE(readAll(path("copy.orl")), readAll(original));

    m_form->inputsPanel->FindEdit->setText("cat");
    m_form->FindButton->click();
    // The search runs in the background; this waits until the form reports it has stopped.
    QVERIFY(QTest::qWaitFor([this] { return !m_form->isRunning(); }));
    QVERIFY(!m_form->logPane->LogMemo->saveToFile(path("log.txt")));
    QProcess cli;
    cli.start(ORVANE_CLI, {"find", "-l", path("copy.orl"), "cat"});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);

    // The lines of the files and hits (the report's dates differ); the window's log ends its
    // lines with CR LF.
    const auto reportLines = [](QByteArray report) {
        report.replace("\r\n", "\n");
        QByteArrayList lines;
        for (const QByteArray& line : report.split('\n'))
            if (line.startsWith("Seaching : ") || line.startsWith("    ****** ") || line.startsWith("Total "))
                lines << line;
        return lines;
    };
    const QByteArrayList windowLines = reportLines(readAll(path("log.txt")));
    // Same searched files, hits and totals in the same order from window and command line.
    QCOMPARE(windowLines, reportLines(cli.readAllStandardOutput()));
    QVERIFY(windowLines.contains("Seaching : " + QByteArray::fromStdString(entries[0])));
    // Three hits: each of the three files holds "cat" once.
    QVERIFY(windowLines.contains("Total Text Found  : 3"));
}

void TestListCommands::reopenMenu()
{
    m_form->listPanel->FilesListBox->addItems({path("x.txt")});
    // Saved in this order, so c.orl ends up newest; the ampersand in a&b checks caption quoting.
    for (const char* name : {"a&b.orl", "b.orl", "c.orl"}) {
        m_dialogs.saveAnswers.enqueue(path(name));
        m_form->SaveFileListAs1->trigger();
    }
    // Newest first, and the ampersand is doubled so the menu shows it instead of taking it as a
    // shortcut key.
    QCOMPARE(reopenCaptions(), (QStringList{"&1 " + path("c.orl"), "&2 " + path("b.orl"), "&3 " + path("a&&b.orl")}));

    // An entry loads its list and goes to the top.
    m_form->listPanel->FilesListBox->clear();
    // Index 2 is a&b.orl in the menu just built.
    m_form->ReopenList1->actions().at(2)->trigger();
    QCOMPARE(listed(), QStringList{path("x.txt")});
    QCOMPARE(m_form->windowTitle(), "Orvane - " + path("a&b.orl"));
    // Recording a&b from slot 3: it goes to the top, the others move down, and its old place
    // becomes the "Last" marker: c,b,a&b,"","" gives a&b,c,b,Last,"".
    QCOMPARE(slotValues(), (QStringList{path("a&b.orl"), path("c.orl"), path("b.orl"), "Last", ""}));

    // A vanished file goes at the next rebuild, and the later entries move up.
    QVERIFY(QFile::remove(path("c.orl")));
    // The rebuild drops c.orl and the marker, and moves later entries up.
    QCOMPARE(reopenCaptions(), (QStringList{"&1 " + path("a&&b.orl"), "&2 " + path("b.orl")}));

    // An entry whose file went after the menu opened does nothing.
    QVERIFY(QFile::remove(path("b.orl")));
    m_dialogs.clear();
    // Index 1 is b.orl, removed after the menu was rebuilt; triggering it shows nothing and keeps
    // the title.
    m_form->ReopenList1->actions().at(1)->trigger();
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(m_form->windowTitle(), "Orvane - " + path("a&b.orl"));
}

void TestListCommands::savingByShortcutRebuildsFirst()
{
    QStringList lists;
    for (const char* name : {"A.orl", "B.orl", "C.orl", "D.orl", "E.orl"}) {
        lists << path(name);
        QVERIFY(writeFile(lists.last(), {}));
    }
    orvane::PreferenceStore store;
    for (int i = 0; i < 5; ++i)
        QVERIFY(store.WritePrefString("Menu", QString::number(i + 1), lists[i]));
    m_form->listPanel->FilesListBox->addItems({path("x.txt")});
    // Makes A current without a dialog, so Save List writes A and records it.
    m_form->SaveDialog2.fileName = lists[0];
    for (int round = 0; round < 3; ++round) {
        // Each save rebuilds before recording: A,Last,B,C,D rebuilds to A,B,C,D,"" and recording A
        // gives A,Last,B,C,D again; recording without the rebuild would give A,Last,Last,B,C and
        // lose D.
        m_form->SaveFileList1->trigger();
        QCOMPARE(slotValues(), (QStringList{lists[0], "Last", lists[1], lists[2], lists[3]}));
    }
    // The marker is not shown, so four captions remain.
    QCOMPARE(reopenCaptions().size(), 4);
}

QTEST_MAIN(TestListCommands)
#include "tst_listcommands.moc"
