// Add Folder in the window: its dialog, what joins the list and how, what it remembers, and a
// folder dropped with Ctrl held.
#include "AddFolderDialog.h"
#include "DesignFont.h"
#include "FileListPanel.h"
#include "ListFiles.h"
#include "MainUnit.h"
#include "PreferenceStore.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>
#include <unistd.h>

using orvane::platform::ScriptedDialogs;

// Each test gets a fresh temporary folder, a settings file inside it, and a new main window that
// shows its dialogs through m_dialogs; cleanup drops the window before the folder.
class TestAddFolder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useDesignFont(); }
    void init();
    void cleanup();

    void addsFilesAsAddDoes();
    void dialogRemembersChoice_data();
    void dialogRemembersChoice();
    void refusals_data();
    void refusals();
    void ctrlDropWalksFolders_data();
    void ctrlDropWalksFolders();
    void problemsAreNamed();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Opens Add Folder as its menu command does; `fill` acts on the dialog once it shows.
    void addFolder(const std::function<void(TAddFolderDialog*)>& fill);
    // Fills the dialog and presses Add.
    void addFolder(const QString& folder, const QString& include, const QString& exclude = {}, bool hidden = false);
    // The list's entries as the bytes the run uses, so a name that is not UTF-8 compares exactly.
    QByteArrayList listedBytes() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    // Takes the window's boxes and folder choices: boxes() gives each box shown as its kind and
    // text, shown records each dialog with its setup, and folderAnswers queues what a folder
    // dialog returns.
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TMainForm> m_form;
};

void TestAddFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs.clear();
    // The settings file is named before the window is built, so that window and every
    // PreferenceStore below read and write the temporary one.
    qputenv("ORVANE_SETTINGS_FILE", QFile::encodeName(m_dir->filePath("Orvane.ini")));
    m_form = std::make_unique<TMainForm>(m_dialogs);
    // The global MainForm points at the window under test, and is set again whenever a new one is
    // made.
    MainForm = m_form.get();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestAddFolder::cleanup()
{
    // The window goes first, while the folder holding its settings file still exists.
    m_form.reset();
    m_dir.reset();
}

void TestAddFolder::addFolder(const std::function<void(TAddFolderDialog*)>& fill)
{
    bool shown = false;
    // The dialog runs its own event loop: this comes once it is up.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<TAddFolderDialog*>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        if (!dialog)
            return;
        fill(dialog);
        // A dialog that fill left open, as after a refusal, is rejected so that the trigger below
        // can return.
        if (dialog->isVisible())
            dialog->reject();
    });
    m_form->AddFolderAction->trigger();
    // Fails when no Add Folder dialog was the active modal widget when the timer fired.
    QVERIFY(shown);
}

void TestAddFolder::addFolder(const QString& folder, const QString& include, const QString& exclude, bool hidden)
{
    // Capturing the arguments by reference holds because the outer addFolder runs this before it
    // returns.
    addFolder([&](TAddFolderDialog* dialog) {
        dialog->folderEdit->setText(folder);
        dialog->includeEdit->setText(include);
        dialog->excludeEdit->setText(exclude);
        dialog->hiddenCheckBox->setChecked(hidden);
        dialog->addButton->click();
    });
}

QByteArrayList TestAddFolder::listedBytes() const
{
    QByteArrayList names;
    for (const std::string& entry : orvane::listEntryBytes(m_form->listPanel->FilesListBox))
        names << QByteArray::fromStdString(entry);
    return names;
}

// In walk order, as Add adds chosen files: none twice, no program or library; a name that is
// not UTF-8 keeps its bytes for the run.
void TestAddFolder::addsFilesAsAddDoes()
{
    // The folder's name as file-system bytes, so that expected entries can hold the name that is
    // not UTF-8.
    const QByteArray tree = QFile::encodeName(path("tree"));
    for (const char* name : {"tree/a.txt", "tree/b.htm", "tree/c.txt", "tree/tool.exe", "tree/sub/d.txt",
                             "tree/.hidden/e.txt"}) {
        QVERIFY(QDir().mkpath(QFileInfo(path(name)).path()));
        QVERIFY(writeFile(path(name), "text\n"));
    }
    // This .txt holds only control bytes and is expected to be left out.
    QVERIFY(writeFile(path("tree/bin.txt"), QByteArray("\0\1\2", 3)));
    QVERIFY(writeFileNamed(tree + "/\xff.txt", "latin-1\n"));
    // Listed before the walk, so it keeps the first place and is not added again.
    m_form->listPanel->FilesListBox->addItem(path("tree/c.txt"));

    addFolder(path("tree"), "*");
    // The rest follow in the names' byte order, with sub/d.txt where sub falls; tool.exe, bin.txt
    // and the hidden folder's file are absent.
    const QByteArrayList expected{tree + "/c.txt", tree + "/a.txt", tree + "/b.htm", tree + "/sub/d.txt", tree + "/\xff.txt"};
    QCOMPARE(listedBytes(), expected);
    // An entry's shown text is the plain path.
    QCOMPARE(m_form->listPanel->FilesListBox->item(2)->text(), path("tree/b.htm"));
    // Add Folder moves OpenDialog's initial folder to the folder added, with a trailing slash.
    QCOMPARE(m_form->OpenDialog.initialFolder, path("tree") + "/");
    QCOMPARE(m_dialogs.boxes(), QStringList());

    // Again: everything is listed already.
    addFolder(path("tree") + "/", "*");
    QCOMPARE(listedBytes(), expected);
    // Removing the entry before it finds that file there, by its bytes.
    m_form->listPanel->FilesListBox->setCurrentRow(3);
    m_form->Remove1->trigger();
    QCOMPARE(listedBytes(), (QByteArrayList{tree + "/c.txt", tree + "/a.txt", tree + "/b.htm", tree + "/\xff.txt"}));
    QCOMPARE(m_dialogs.boxes(), QStringList());
    QCOMPARE(::unlink(tree.constData() + QByteArray("/\xff.txt")), 0);

    // A folder whose name ends in a blank, as Browse gives it, is not taken for a slip.
    QVERIFY(QDir().mkpath(path("blank ")) && writeFile(path("blank /z.txt"), "z\n"));
    addFolder(path("blank "), "*");
    // The entry keeps the trailing blank in its path.
    QCOMPARE(m_form->listPanel->FilesListBox->item(m_form->listPanel->FilesListBox->count() - 1)->text(), path("blank /z.txt"));
}

void TestAddFolder::dialogRemembersChoice_data()
{
    QTest::addColumn<int>("filter");    // the Add dialog's filter
    QTest::addColumn<QString>("masks");  // offered first
    // Before any choice is saved, the include masks offered follow OpenDialog's filter index: 0
    // gives text files, 1 HTML files, 5 all files.
    QTest::newRow("Text Files") << 0 << "*.txt";
    QTest::newRow("HTML Files") << 1 << "*.htm;*.html;*.shtml";
    QTest::newRow("All files") << 5 << "*";
}

void TestAddFolder::dialogRemembersChoice()
{
    QFETCH(int, filter);
    QFETCH(QString, masks);
    QVERIFY(QDir().mkpath(path("docs")) && QDir().mkpath(path("other")));
    // The answer Browse's folder dialog gives.
    m_dialogs.folderAnswers.enqueue(path("other"));
    m_form->OpenDialog.filterIndex = filter;
    // The dialog offers this folder without the trailing slash, as the first check shows.
    m_form->OpenDialog.initialFolder = path("docs") + "/";

    TAddFolderDialog::Choice first;
    addFolder([&](TAddFolderDialog* dialog) {
        first = dialog->choice();
        // Browse opens the desktop's folder dialog at the folder typed.
        dialog->browseButton->click();
        // Typed after Browse has put the chosen folder into the folder field.
        dialog->includeEdit->setText("*.pl; *.cgi");
        dialog->excludeEdit->setText("old");
        dialog->hiddenCheckBox->setChecked(true);
        dialog->followCheckBox->setChecked(true);
        dialog->addButton->click();
    });
    QCOMPARE(first.folder, path("docs"));
    QCOMPARE(first.include, masks);
    QCOMPARE(first.exclude, QString());
    QVERIFY(!first.hidden);
    QVERIFY(!first.followLinks);
    QCOMPARE(m_dialogs.shown.first().kind, ScriptedDialogs::Shown::ChooseFolder);
    QCOMPARE(m_dialogs.shown.first().setup.initialFolder, path("docs"));
    // The folder Browse gave holds no text file, so Add ends in an information box and adds no
    // entries.
    QCOMPARE(m_dialogs.boxes(), QStringList{"info: No text file under " + path("other") + " matches the masks"});
    // The initial folder still moves to the folder added, even with nothing found.
    QCOMPARE(m_form->OpenDialog.initialFolder, path("other") + "/");

    // Kept in the preferences, and offered again by a new window.
    m_form = std::make_unique<TMainForm>(m_dialogs);
    MainForm = m_form.get();
    TAddFolderDialog::Choice again;
    addFolder([&](TAddFolderDialog* dialog) { again = dialog->choice(); });
    QCOMPARE(again.include, QString("*.pl; *.cgi"));
    QCOMPARE(again.exclude, QString("old"));
    QVERIFY(again.hidden);
    QVERIFY(again.followLinks);
    // The exclude masks are kept under Main, AddFolderExclude.
    QCOMPARE(orvane::PreferenceStore().ReadPrefString("Main", "AddFolderExclude", ""), QString("old"));

    // Off with Add Files, as during a run.
    m_form->AddFilesAction->setEnabled(false);
    QVERIFY(!m_form->AddFolderAction->isEnabled());
    m_form->AddFilesAction->setEnabled(true);
    QVERIFY(m_form->AddFolderAction->isEnabled());
}

void TestAddFolder::refusals_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<QString>("box");
    // A folder field of blanks only counts as none.
    QTest::newRow("no folder") << " " << "" << "refusal: Choose a folder";
    QTest::newRow("missing folder") << "gone" << "" << "refusal: The folder <dir>/gone does not exist";
    QTest::newRow("a file") << "a.txt" << "" << "refusal: <dir>/a.txt is not a folder";
    // "." is the temporary folder itself, which exists, so the refusal comes from the exclude mask
    // holding a slash.
    QTest::newRow("a mask with a path") << "." << "*.txt;out/tmp" << "refusal: A mask matches names, not paths: out/tmp";
}

void TestAddFolder::refusals()
{
    QFETCH(QString, folder);
    QFETCH(QString, exclude);
    QFETCH(QString, box);
    QVERIFY(writeFile(path("a.txt"), "a\n"));
    bool stillOpen = false;
    addFolder([&](TAddFolderDialog* dialog) {
        // Blank text is typed as it is; any other name is made a path inside the temporary folder.
        dialog->folderEdit->setText(folder == "." ? m_dir->path() : folder.trimmed().isEmpty() ? folder : path(folder));
        dialog->excludeEdit->setText(exclude);
        dialog->addButton->click();
        // Read before addFolder rejects the dialog: a refusal leaves it open.
        stillOpen = dialog->isVisible();
    });
    QVERIFY(stillOpen);
    QCOMPARE(m_dialogs.boxes(), QStringList{QString(box).replace("<dir>", m_dir->path())});
    QCOMPARE(m_form->listPanel->FilesListBox->count(), 0);
    // The default "unset" tells an absent key from an empty one: a refused Add saves no choice.
    QCOMPARE(orvane::PreferenceStore().ReadPrefString("Main", "AddFolderExclude", "unset"), QString("unset"));
}

void TestAddFolder::ctrlDropWalksFolders_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("plain drop: the file only") << int(Qt::NoModifier) << QStringList{"one.txt"};
    QTest::newRow("Ctrl held: the folder's files too")
        << int(Qt::ControlModifier) << QStringList{"one.txt", "tree/a.txt", "tree/sub/b.txt"};
}

void TestAddFolder::ctrlDropWalksFolders()
{
    QFETCH(int, keys);
    QFETCH(QStringList, added);
    for (const char* name : {"one.txt", "tree/a.txt", "tree/a.htm", "tree/sub/b.txt"}) {
        QVERIFY(QDir().mkpath(QFileInfo(path(name)).path()));
        QVERIFY(writeFile(path(name), "text\n"));
    }
    // These are the include masks a Ctrl drop walks with, so tree/a.htm is left out.
    QVERIFY(orvane::PreferenceStore().WritePrefString("Main", "AddFolderInclude", "*.txt"));

    QMimeData data;
    // The folder is dropped before the file, yet the file is expected first.
    data.setUrls({QUrl::fromLocalFile(path("tree")), QUrl::fromLocalFile(path("one.txt"))});
    QWidget* viewport = m_form->listPanel->FilesListBox->viewport();
    // The drag enter comes before the drop, in the order the list sees in a real drag.
    QDragEnterEvent enter(QPoint(10, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::KeyboardModifiers(keys));
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(10, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::KeyboardModifiers(keys));
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());

    QStringList expected;
    for (const QString& name : added)
        expected << path(name);
    // The folder's files can arrive after the drop returns, so the count is awaited.
    QTRY_COMPARE(m_form->listPanel->FilesListBox->count(), expected.size());
    // A short further wait lets any extra entry show before the whole list is compared.
    QTest::qWait(50);
    QStringList listed;
    for (int i = 0; i < m_form->listPanel->FilesListBox->count(); ++i)
        listed << m_form->listPanel->FilesListBox->item(i)->text();
    QCOMPARE(listed, expected);
    QCOMPARE(m_dialogs.boxes(), QStringList());
}

// What could not be read is named in one box, after what could was added.
void TestAddFolder::problemsAreNamed()
{
    QVERIFY(QDir().mkpath(path("tree")));
    QVERIFY(writeFile(path("tree/ok.txt"), "ok\n"));
    // Its first bytes cannot be read: there is nothing at address 0 of a process.
    QVERIFY(QFile::link("/proc/self/mem", path("tree/mem.txt")));
    addFolder([this](TAddFolderDialog* dialog) {
        dialog->folderEdit->setText(path("tree"));
        dialog->includeEdit->setText("*.txt");
        // With links followed, the link to the process's memory is read, and that read fails.
        dialog->followCheckBox->setChecked(true);
        dialog->addButton->click();
    });
    // The readable file is added despite the failure beside it.
    QCOMPARE(m_form->listPanel->FilesListBox->count(), 1);
    QCOMPARE(m_form->listPanel->FilesListBox->item(0)->text(), path("tree/ok.txt"));
    // One error box names the file and the system's text for the failure.
    QCOMPARE(m_dialogs.boxes(), QStringList{"error: Cannot read " + path("tree/mem.txt") + ": Input/output error."});
}

QTEST_MAIN(TestAddFolder)
#include "tst_addfolder.moc"
