// The file list's routines and the platform stand-ins they rest on.
#include "CleanUnit.h"
#include "FileDrop.h"
#include "FileFacts.h"
#include "RecentLists.h"
#include "UserDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace orvane::platform;

// Qt Test object for the file list: each slot ending in _data fills the rows its namesake fetches
// with QFETCH, and the test it feeds runs once per row, while the shared temporary folder holds
// the files that file() writes.
class TestFileList : public QObject {
    Q_OBJECT

private slots:
    void failureTextAddsFullStop_data();
    void failureTextAddsFullStop();
    void addFilterBecomesQtFilters();
    void addRefusesByExtension_data();
    void addRefusesByExtension();
    void addSkipsListedNames_data();
    void addSkipsListedNames();
    void dropSkipsListedNames_data();
    void dropSkipsListedNames();
    void manyNamesAsOneByOne_data();
    void manyNamesAsOneByOne();
    void folderPartKeepsTrailingSeparator();
    void factsAreExactTimeAndLargeSize();
    void factsOfVanishedFile();
    void removeSelectedFile_data();
    void removeSelectedFile();
    void detailsBoxShowsAndClears();
    void reopenCaption_data();
    void reopenCaption();
    void reopenEntryKeepsMenuNarrow();

private:
    // One temporary folder for every test of the object, removed with it, so files written by
    // file() in one test can still be seen by a later one under the same name.
    QTemporaryDir m_dir;
    // Writes content to the named file in m_dir, replacing what was there, and stops the whole run
    // with qFatal if the file cannot be opened or takes fewer bytes than given, so callers may
    // take the returned path as an existing file of exactly that size.
    QString file(const QString& name, const QByteArray& content = "x")
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};

// The rows expect a full stop after a final letter or slash, and no change when the text already
// ends in '.', '!', ')' or a blank, or is empty.
void TestFileList::failureTextAddsFullStop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a letter") << "Cannot create file /tmp/x.txt" << "Cannot create file /tmp/x.txt.";
    QTest::newRow("ends in a slash") << "Cannot create file /tmp/" << "Cannot create file /tmp/.";
    QTest::newRow("ends in a full stop") << "Done." << "Done.";
    QTest::newRow("ends in an exclamation mark") << "Failed!" << "Failed!";
    QTest::newRow("ends in a bracket") << "Failed (disk full)" << "Failed (disk full)";
    QTest::newRow("ends in a blank") << "Failed " << "Failed ";
    QTest::newRow("empty") << "" << "";
}

void TestFileList::failureTextAddsFullStop()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(failureText(text), shown);
}

// The filter is a flat list of description|patterns pairs; each pair becomes one Qt filter, the
// description kept as written and its patterns, with semicolons turned into blanks, put in
// brackets after it: "Text Files (*.txt)|*.txt" gives "Text Files (*.txt) (*.txt)".
void TestFileList::addFilterBecomesQtFilters()
{
    const QString filter = "Text Files (*.txt)|*.txt|HTML Files (*.htm, *.html, *.shtml)|*.htm;*.html;*.shtml|"
                           "Delphi Unit (*.pas)|*.pas|Visual Basic (*.frm, *.bas)|*.frm;*.bas|"
                           "Perl Files (*.pl, *.cgi)|*.pl;*.cgi|All files (*.*)|*.*";
    QCOMPARE(qtNameFilters(filter), QStringList({
        "Text Files (*.txt) (*.txt)",
        "HTML Files (*.htm, *.html, *.shtml) (*.htm *.html *.shtml)",
        "Delphi Unit (*.pas) (*.pas)",
        "Visual Basic (*.frm, *.bas) (*.frm *.bas)",
        "Perl Files (*.pl, *.cgi) (*.pl *.cgi)",
        "All files (*.*) (*.*)",
    }));
}

// Only the last extension of the file name counts, in any letter case: ".exe" or ".dll" there is
// refused, while ".exe" in a folder name, a middle extension, a bare "exe" or ".exe2" is not.
void TestFileList::addRefusesByExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    QTest::newRow("setup.exe") << "/apps/setup.exe" << true;
    QTest::newRow("LIB.Dll") << "/apps/LIB.Dll" << true;
    QTest::newRow("tool.EXE") << "/apps/tool.EXE" << true;
    QTest::newRow("notes.exe.txt") << "/docs/notes.exe.txt" << false;
    QTest::newRow("no extension") << "/docs/README" << false;
    QTest::newRow("dot in the folder only") << "/docs/old.exe/README" << false;
    QTest::newRow("exe without dot") << "/docs/exe" << false;
    QTest::newRow(".exe2") << "/docs/a.exe2" << false;
}

void TestFileList::addRefusesByExtension()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    QCOMPARE(IsRefusedByAdd(path), refused);
}

void TestFileList::addSkipsListedNames_data()
{
    // Add compares names as the file system does: a name in other letters is another file here,
    // the same file on Windows.
#ifdef Q_OS_WIN
    constexpr bool lettersCount = false;
#else
    // True where the file system tells letter case apart, so a name spelt in other letters is a
    // new entry.
    constexpr bool lettersCount = true;
#endif
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("same spelling")
        << QStringList{"/docs/w.txt"} << QStringList{"/docs/w.txt"} << QStringList{"/docs/w.txt"};
    QTest::newRow("other letter case")
        << QStringList{"/docs/w.txt"} << QStringList{"/docs/W.TXT"}
        << (lettersCount ? QStringList{"/docs/w.txt", "/docs/W.TXT"} : QStringList{"/docs/w.txt"});
    // Non-ASCII capitals also count as the same name where case is ignored, so É and é match on
    // Windows.
    QTest::newRow("accented capital")
        << QStringList{"/docs/\u00e9t\u00e9.txt"} << QStringList{"/docs/\u00c9T\u00c9.txt"}
        << (lettersCount ? QStringList{"/docs/\u00e9t\u00e9.txt", "/docs/\u00c9T\u00c9.txt"}
                         : QStringList{"/docs/\u00e9t\u00e9.txt"});
    // A name repeated within one choice is added once, the later copy being compared with the
    // entries already added.
    QTest::newRow("chosen twice in one go")
        << QStringList{} << QStringList{"/docs/a.txt", "/docs/b.txt", "/docs/a.txt"}
        << QStringList{"/docs/a.txt", "/docs/b.txt"};
    // The refused .dll is dropped without shifting the others, which keep their chosen order after
    // the listed entries.
    QTest::newRow("order kept, programs refused")
        << QStringList{"/Docs/a.txt"} << QStringList{"/Docs/c.htm", "/Docs/d.dll", "/Docs/b.txt", "/Docs/A.txt"}
        << (lettersCount ? QStringList{"/Docs/a.txt", "/Docs/c.htm", "/Docs/b.txt", "/Docs/A.txt"}
                         : QStringList{"/Docs/a.txt", "/Docs/c.htm", "/Docs/b.txt"});
    // Repeats already in the list are left as they are: only the chosen names are checked against
    // the entries.
    QTest::newRow("duplicates already listed stay")
        << QStringList{"/d/a", "/d/a"} << QStringList{"/d/a", "/d/b"} << QStringList{"/d/a", "/d/a", "/d/b"};
}

void TestFileList::addSkipsListedNames()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, after);
    // Every path is made native first, so on Windows the function compares backslash paths, as it
    // would for names from the file dialog.
    for (QStringList* names : {&listed, &chosen, &after})
        for (QString& name : *names)
            name = QDir::toNativeSeparators(name);

    QStringList entries = listed;
    // The returned count is the number of names appended, which is how much the list grows.
    QCOMPARE(AddChosenFiles(entries, chosen), after.size() - listed.size());
    QCOMPARE(entries, after);
}

void TestFileList::dropSkipsListedNames_data()
{
    // Names are in the test's folder, which holds the folder "sub". Drops compare names
    // exactly everywhere.
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("same spelling") << QStringList{"w.txt"} << QStringList{"w.txt"} << QStringList{"w.txt"};
    QTest::newRow("other letter case")
        << QStringList{"w.txt"} << QStringList{"W.TXT"} << QStringList{"w.txt", "W.TXT"};
    QTest::newRow("dropped twice in one go")
        << QStringList{} << QStringList{"a.txt", "b.txt", "a.txt"} << QStringList{"a.txt", "b.txt"};
    // "sub" is a real folder made by the test, so it is refused as a folder, while "b", having no
    // extension, is taken as a file name.
    QTest::newRow("order kept, folders and programs refused")
        << QStringList{"a.txt"} << QStringList{"c.htm", "sub", "setup.EXE", "b", "lib.dll", "a.txt"}
        << QStringList{"a.txt", "c.htm", "b"};
    QTest::newRow("duplicates already listed stay")
        << QStringList{"a", "a"} << QStringList{"a", "b"} << QStringList{"a", "a", "b"};
}

void TestFileList::dropSkipsListedNames()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, after);
    QTemporaryDir dir;
    // Each row gets its own fresh folder, because QTemporaryDir is local to the test body.
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    // Turns bare names into native paths in that folder; listed, dropped and expected names all
    // pass through it so they compare alike.
    const auto inDir = [&](QStringList names) {
        for (QString& name : names)
            name = QDir::toNativeSeparators(dir.filePath(name));
        return names;
    };

    QStringList entries = inDir(listed);
    QCOMPARE(AddDroppedNames(entries, inDir(dropped)), after.size() - listed.size());
    QCOMPARE(entries, inDir(after));
}

void TestFileList::manyNamesAsOneByOne_data()
{
    QTest::addColumn<bool>("dropping");
    QTest::newRow("add") << false;
    QTest::newRow("drop") << true;
}

void TestFileList::manyNamesAsOneByOne()
{
    // Thousands of names with repeats, other spellings and programs among them: the result is
    // what comparing each name with every entry gives.
    QFETCH(bool, dropping);
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity addCase = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity addCase = Qt::CaseSensitive;
#endif
    // Drops compare names exactly on every system, while adds follow the file system's letter
    // case.
    const Qt::CaseSensitivity sameName = dropping ? Qt::CaseSensitive : addCase;
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    QRandomGenerator random(20240305);
    const auto someNames = [&](int count) {
        static const char* const kinds[] = {".txt", ".TXT", ".exe", ".Dll", ".htm", ""};
        QStringList names;
        for (int i = 0; i < count; ++i) {
            // Five folders, 800 numbers and six endings allow 24,000 names, and a quarter are
            // lower-cased, so 1,500 listed and 3,000 given names collide often, in both exact and
            // other spellings.
            QString name = QStringLiteral("/data/d%1/File%2").arg(random.bounded(5)).arg(random.bounded(800))
                + kinds[random.bounded(6)];
            names << (random.bounded(4) == 0 ? name.toLower() : name);
        }
        return names;
    };
    const QStringList listed = someNames(1500);
    const QStringList given = someNames(3000);

    // The reference result: each given name is compared with every entry so far, including names
    // it has just added, so repeats within the given names are also skipped.
    QStringList expected = listed;
    for (const QString& name : given) {
        // Upper-casing the extension makes ".exe", ".EXE" and ".Dll" refused alike, as the
        // function must do.
        const QString ext = PathExtension(name).toUpper();
        if (ext == ".EXE" || ext == ".DLL" || expected.contains(name, sameName))
            continue;
        expected << name;
    }

    QStringList entries = listed;
    const int added = dropping ? AddDroppedNames(entries, given) : AddChosenFiles(entries, given);
    QCOMPARE(entries, expected);
    QCOMPARE(added, expected.size() - listed.size());
}

void TestFileList::folderPartKeepsTrailingSeparator()
{
    // The folder part keeps its trailing separator, and a bare file name has an empty one.
    QCOMPARE(FolderPart("/Docs/b.txt"), QString("/Docs/"));
    QCOMPARE(FolderPart("/b.txt"), QString("/"));
    QCOMPARE(FolderPart("b.txt"), QString());
}

void TestFileList::factsAreExactTimeAndLargeSize()
{
    // A sparse file past 2 GiB, written at an odd second: neither is rounded.
    const QString path = file("big.dat");
    // 3 GiB plus 5 bytes, or 3,221,225,477, is past what a signed 32-bit size can hold; resize
    // makes the file sparse, so it costs no disk space.
    constexpr qint64 size = 3LL * 1024 * 1024 * 1024 + 5;
    QVERIFY(QFile::resize(path, size));
    const QDateTime when(QDate(2024, 3, 5), QTime(13, 45, 7));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();

    // A British English locale writes the date day first, so 5 March 2024 reads "05/03/2024", with
    // the time on a 24-hour clock and with seconds.
    const FileFacts facts = fileFacts(path, QLocale(QLocale::English, QLocale::UnitedKingdom));
    QCOMPARE(facts.name, QString("big.dat"));
    QCOMPARE(facts.size, size);
    QCOMPARE(facts.date, QString("05/03/2024"));
    QCOMPARE(facts.time, QString("13:45:07"));
}

void TestFileList::factsOfVanishedFile()
{
    // A missing file still yields its name, with -1 as its size and an empty date.
    const FileFacts facts = fileFacts(m_dir.filePath("gone.txt"));
    QCOMPARE(facts.name, QString("gone.txt"));
    QCOMPARE(facts.size, qint64(-1));
    QVERIFY(facts.date.isEmpty());
    QVERIFY(!fileExists(m_dir.path()));  // a folder is no file
}

void TestFileList::removeSelectedFile_data()
{
    // Entries: a name ending in '!' stands for a file that has vanished.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("middle entry") << QStringList{"a", "b", "c"} << 1 << QStringList{"a", "c"} << 1 << QStringList{"show c"};
    QTest::newRow("last of several") << QStringList{"a", "b", "c"} << 2 << QStringList{"a", "b"} << 1 << QStringList{"show b"};
    QTest::newRow("only entry") << QStringList{"a"} << 0 << QStringList{} << -1 << QStringList{"clear"};
    QTest::newRow("nothing selected") << QStringList{"a", "b"} << -1 << QStringList{"a", "b"} << -1 << QStringList{"clear"};
    // After the selected entry is removed, the next one selected is checked: a vanished file gives
    // "clear" and "announce" and is removed in turn. Here a goes, b and c vanished are each
    // cleared, announced and removed, and d is shown.
    QTest::newRow("cascade over vanished files")
        << QStringList{"a", "b!", "c!", "d"} << 0 << QStringList{"d"} << 0
        << QStringList{"clear", "announce", "clear", "announce", "show d"};
    QTest::newRow("cascade to an empty list")
        << QStringList{"a", "b!"} << 0 << QStringList{} << -1 << QStringList{"clear", "announce", "clear"};
    // Removing the last entry selects the one before it, so the cascade runs backwards from c
    // through vanished b to a.
    QTest::newRow("cascade backwards from the end")
        << QStringList{"a", "b!", "c"} << 2 << QStringList{"a"} << 0 << QStringList{"clear", "announce", "show a"};
}

void TestFileList::removeSelectedFile()
{
    QFETCH(QStringList, entries);
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    QFETCH(int, selectedAfter);
    QFETCH(QStringList, steps);

    QTemporaryDir dir;
    QListWidget list;
    // Names marked with '!' are listed by path but never created, so the list holds files that do
    // not exist.
    for (const QString& name : entries) {
        const QString path = dir.filePath(QString(name).remove('!'));
        if (!name.endsWith('!')) {
            QFile f(path);
            // Opening for writing creates an empty file, closed when f leaves the block.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        list.addItem(path);
    }
    list.setCurrentRow(selected);

    // Records which callback ran, in order; the callbacks are given as show with a path, clear,
    // and announce.
    QStringList done;
    ::RemoveSelectedFile(&list, {
        [&](const QString& path) { done << "show " + QFileInfo(path).fileName(); },
        [&] { done << "clear"; },
        [&] { done << "announce"; },
    });

    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << QFileInfo(list.item(i)->text()).fileName();
    QCOMPARE(names, left);
    QCOMPARE(list.currentRow(), selectedAfter);
    QCOMPARE(done, steps);
}

void TestFileList::detailsBoxShowsAndClears()
{
    QLabel icon, name, date, size;
    const DetailsBox box{&icon, &name, &date, &size};
    const QString path = file("readme.txt", QByteArray(1024, 'r'));
    ShowFileDetails(box, path);
    QCOMPARE(name.text(), QString("File Name : readme.txt"));
    // The date depends on the clock and locale, so only its label and a plausible length are
    // checked.
    QVERIFY2(date.text().startsWith("File Date : ") && date.text().size() > 20, qPrintable(date.text()));
    QCOMPARE(size.text(), QString("File Size : 1024"));
    QVERIFY(!icon.pixmap().isNull());

    // Fresh facts the second time, for the same path.
    QFile f(path);
    // Four more bytes give 1,028, which shows that the second call reads the file's facts again
    // rather than reusing the first.
    QVERIFY(f.open(QIODevice::Append));
    f.write("more");
    f.close();
    ShowFileDetails(box, path);
    QCOMPARE(size.text(), QString("File Size : 1028"));

    // Clearing empties all three labels and drops the icon's pixmap.
    ClearFileDetails(box);
    QVERIFY(name.text().isEmpty() && date.text().isEmpty() && size.text().isEmpty());
    QVERIFY(icon.pixmap().isNull());
}

void TestFileList::reopenCaption_data()
{
    // Forty copies of "deep/" make a 200-character middle, far wider than the 40 average
    // characters the caption is allowed.
    const QString deep = QString("deep/").repeated(40);
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("head");   // how the caption begins
    QTest::addColumn<QString>("tail");   // and ends
    QTest::addColumn<bool>("cut");
    QTest::newRow("short path whole") << 1 << "/docs/a.orl" << "&1 /docs/" << "a.orl" << false;
    // Ampersands in the path are doubled so the menu shows them rather than taking them as access
    // key marks; only the "&n" prefix marks a key.
    QTest::newRow("ampersands doubled") << 3 << "/docs/R&D/a&b.orl" << "&3 /docs/R&&D/" << "a&&b.orl" << false;
    // A long path keeps its head and its last folder and file name, with the middle replaced by an
    // ellipsis.
    QTest::newRow("long path cut in the middle")
        << 2 << "/home/ann/" + deep + "list.orl" << "&2 /home/ann/" << "deep/list.orl" << true;
    QTest::newRow("long path with ampersands")
        << 5 << "/R&D/" + deep + "a&b.orl" << "&5 /R&&D/" << "deep/a&&b.orl" << true;
}

void TestFileList::reopenCaption()
{
    QFETCH(int, n);
    QFETCH(QString, path);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    QFETCH(bool, cut);
    const QFontMetrics metrics(QApplication::font());
    // The width limit is 40 average characters of the application font, the same measure used for
    // the check below.
    const int width = 40 * metrics.averageCharWidth();

    const QString caption = orvane::reopenCaption(n, path, metrics, width);
    QVERIFY2(caption.startsWith(head) && caption.endsWith(tail), qPrintable(caption));
    // The ellipsis, U+2026, appears exactly when the path had to be cut.
    QCOMPARE(caption.contains(QChar(0x2026)), cut);
    if (!cut)
        QCOMPARE(caption, head + tail);
    // As the menu shows it: the access key's mark gone, doubled ampersands single.
    const QString shown = caption.mid(1).replace("&&", "&");
    // Measured as the menu draws it, the caption fits the width given.
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
}

void TestFileList::reopenEntryKeepsMenuNarrow()
{
    // The angle brackets would be read as markup in a rich-text tooltip, so reading the tooltip
    // back as HTML checks that the path is shown as plain text.
    const QString longPath = "/home/ann/" + QString("a<b>/").repeated(100) + "list.orl";
    QMenu narrow, menu;
    orvane::addReopenEntry(&narrow, 1, "/x.orl");
    QAction* entry = orvane::addReopenEntry(&menu, 1, longPath);
    orvane::addReopenEntry(&menu, 2, "/x.orl");

    // The long path widens the menu by no more than 60 characters of its font.
    const QFontMetrics metrics(menu.font());
    // A second menu with only a short entry gives the baseline width; the long path may add at
    // most 60 average characters to it.
    QVERIFY(menu.sizeHint().width() <= narrow.sizeHint().width() + 60 * metrics.averageCharWidth());
    QVERIFY(entry->text().startsWith("&1 /home/ann/") && entry->text().endsWith("/list.orl"));
    // The whole path shows as its tooltip, as plain text.
    QVERIFY(menu.toolTipsVisible());
    QTextDocument tip;
    tip.setHtml(entry->toolTip());
    QCOMPARE(tip.toPlainText(), longPath);
}

// QTEST_MAIN creates a full QApplication, which the widgets, fonts and icons in these tests need.
QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
