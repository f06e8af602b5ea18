/*
 * Exercises the list-file layer below the window: splitting and parsing list text, formatting it,
 * reading it through a TCryptFile, refusing files that are not regular or too large, the window's
 * save and load helpers, the cipher settings taken from a PreferenceStore, and the five
 * recent-list slots. Several tests also start orvane-cli as a child process, either in the test's
 * own environment or in a C locale, and compare its exit status and output with the in-process
 * results. The custom main doubles as a small helper program: given --load-list and a path, it
 * loads that one list and exits, so a test can load a file as another user.
 */
#include "ListFileCipher.h"
#include "ListFileText.h"
#include "ListFiles.h"
#include "PreferenceStore.h"
#include "RecentLists.h"

#include "TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

using namespace orvane;

namespace {

// Status stays -1 when the process did not finish normally, so a crash or time-out fails any
// status comparison.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for a started orvane-cli and takes what it printed.
Run finished(QProcess& process)
{
    Run run;
    // waitForFinished uses Qt's default time-out; a hung program yields the -1 status.
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Runs orvane-cli in the C locale that cron and `env -i` give. Each argument goes through
// printf's %b first, so that "\\0351" passes the byte 0xE9, which no QString can carry.
Run runCliInCLocale(const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes every locale variable that could override LC_ALL's C.
    for (const char* name : {"LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES"})
        env.remove(name);
    env.insert("LC_ALL", "C");
    QProcess process;
    process.setProcessEnvironment(env);
    // The loop runs once per argument: it takes the first argument off the front and appends its
    // %b expansion at the end, so after n rounds every argument is expanded and back in order; $0
    // is ORVANE_CLI, the word after the script.
    const QString script = QStringLiteral(
        "n=$#; while [ \"$n\" -gt 0 ]; do a=$1; shift; set -- \"$@\" \"$(printf '%b' \"$a\")\"; n=$((n-1)); done; "
        "exec \"$0\" \"$@\"");
    process.start("/bin/sh", QStringList{"-c", script, ORVANE_CLI} + args);
    return finished(process);
}

// Runs orvane-cli with the test's own environment and locale.
Run runCli(const QStringList& args)
{
    QProcess process;
    process.start(ORVANE_CLI, args);
    return finished(process);
}

// "<absent>" marks a key never written, as distinct from an empty slot.
QStringList slotValues(const PreferenceStore& store)
{
    QStringList values;
    for (int slot = 1; slot <= 5; ++slot)
        values << store.ReadPrefString("Menu", QString::number(slot), "<absent>");
    return values;
}

}

// Tests the list-file functions directly, with helpers starting orvane-cli for comparison.
class TestListFile : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void formatRoundTrip();
    void readingLeavesTheFileAlone();
    void notPlainFiles_data();
    void notPlainFiles();
    void sizeLimitIsInclusive();
    void saveAndLoadInTheWindow();
    void readOnlyPlainListStaysAsItIs_data();
    void readOnlyPlainListStaysAsItIs();
    void cipherSettingsFromTheStore();
    void recentLists_data();
    void recentLists();
    void rebuildDropsVanishedFiles();
    void clearReopenList();
    void commandLineTakesTheListFirst();
    void codePageOfTheLocale_data();
    void codePageOfTheLocale();
    void cLocaleTakesTypedBytesAsTheyAre_data();
    void cLocaleTakesTypedBytesAsTheyAre();
};

void TestListFile::lines_data()
{
    // Rows show that CR or CR LF ends a line, LF alone stays inside one, Ctrl+Z ends the text,
    // empty lines are entries, and the header must match exactly.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("isList");
    QTest::newRow("CR LF") << QByteArray("ORL File Format\r\n/a\r\n/b c\r\n") << QStringList{"ORL File Format", "/a", "/b c"} << true;
    QTest::newRow("no final break") << QByteArray("ORL File Format\r\n/a") << QStringList{"ORL File Format", "/a"} << true;
    QTest::newRow("CR alone ends a line") << QByteArray("ORL File Format\r/a\r") << QStringList{"ORL File Format", "/a"} << true;
    QTest::newRow("LF alone stays in its line") << QByteArray("ORL File Format\n/a\n")
                                                << QStringList{"ORL File Format\n/a\n"} << false;
    QTest::newRow("empty line is an entry") << QByteArray("ORL File Format\r\n\r\n/b\r\n")
                                            << QStringList{"ORL File Format", "", "/b"} << true;
    QTest::newRow("Ctrl+Z ends the text") << QByteArray("ORL File Format\r\n/a\r\n\x1A/b\r\n")
                                          << QStringList{"ORL File Format", "/a"} << true;
    QTest::newRow("header only") << QByteArray("ORL File Format\r\n") << QStringList{"ORL File Format"} << true;
    QTest::newRow("other letter case") << QByteArray("ORL file format\r\n") << QStringList{"ORL file format"} << false;
    QTest::newRow("trailing blank") << QByteArray("ORL File Format \r\n") << QStringList{"ORL File Format "} << false;
    QTest::newRow("empty") << QByteArray() << QStringList{} << false;
}

void TestListFile::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QFETCH(bool, isList);
    QStringList got;
    for (const std::string& line : listFileLines(text.toStdString()))
        got << QString::fromStdString(line);
    QCOMPARE(got, lines);
    // The first line is the header, so a valid list has one entry fewer than lines: the CR LF row
    // has 3 lines and 2 entries.
    const auto entries = parseListFile(text.toStdString());
    QCOMPARE(entries.has_value(), isList);
    if (isList)
        QCOMPARE(int(entries->size()), lines.size() - 1);
}

void TestListFile::formatRoundTrip()
{
    const std::vector<std::string> entries = {"/home/user/a.txt", "", "/with blank/b.htm", "/\xE9t\xE9.txt"};
    const std::string text = formatListFile(entries);
    // Each entry, the empty one included, follows the header and ends with CR LF; bytes that are
    // not UTF-8 pass unchanged.
    QCOMPARE(QByteArray::fromStdString(text),
             QByteArray("ORL File Format\r\n/home/user/a.txt\r\n\r\n/with blank/b.htm\r\n/\xE9t\xE9.txt\r\n"));
    QCOMPARE(parseListFile(text), std::optional(entries));
}

void TestListFile::readingLeavesTheFileAlone()
{
    QTemporaryDir dir;
    const TCryptFile cipher = listFileCipher(PreferenceStore(dir.filePath("prefs.ini")));
    const std::vector<std::string> entries = {"/a.txt", "/b.txt"};

    const QString scrambled = dir.filePath("scrambled.orl");
    QVERIFY(writeFile(scrambled, QByteArray::fromStdString(formatListFile(entries))));
    // Infile and Outfile are the same path, so Encrypt scrambles the file in place.
    TCryptFile writer = cipher;
    writer.Infile = writer.Outfile = scrambled.toStdString();
    QVERIFY(writer.Encrypt());
    const QByteArray onDisk = readAll(scrambled);
    ListFileContent content = readListFile(scrambled.toStdString(), cipher);
    QCOMPARE(content.status, ListFileContent::Status::Loaded);
    QVERIFY(content.scrambled);
    QCOMPARE(content.entries, entries);
    // Reading a scrambled list writes nothing back.
    QCOMPARE(readAll(scrambled), onDisk);

    const QString plain = dir.filePath("plain.orl");
    QVERIFY(writeFile(plain, QByteArray::fromStdString(formatListFile(entries))));
    content = readListFile(plain.toStdString(), cipher);
    QCOMPARE(content.status, ListFileContent::Status::Loaded);
    // A plain list loads too, with the scrambled flag telling the two apart.
    QVERIFY(!content.scrambled);
    QCOMPARE(content.entries, entries);

    TCryptFile other;
    // A different key decodes the file into text without the header, so it reads as no list file,
    // and the file stays as it was.
    QVERIFY(other.setIntKey(99));
    QCOMPARE(readListFile(scrambled.toStdString(), other).status, ListFileContent::Status::NotAListFile);
    QCOMPARE(readAll(scrambled), onDisk);
    QCOMPARE(readListFile(dir.filePath("gone.orl").toStdString(), cipher).status, ListFileContent::Status::Missing);
    // A missing file and a missing folder both count as Missing, not Failed.
    QCOMPARE(readListFile(dir.filePath("gone/x.orl").toStdString(), cipher).status, ListFileContent::Status::Missing);
}

void TestListFile::notPlainFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder" << "Is a directory";
    QTest::newRow("pipe without a writer") << "pipe" << "Not a regular file but a pipe";
    // The kind is used as the path itself in the last branch.
    QTest::newRow("endless device") << "/dev/zero" << "Not a regular file but a device";
    // A link to a device is refused as the device, so the check follows the link.
    QTest::newRow("link to a device") << "link" << "Not a regular file but a device";
    QTest::newRow("larger than 64 MiB") << "large" << "Larger than 64 MiB, too large for a list file";
}

// A list file must be a regular file of at most 64 MiB: anything else is refused with its
// reason before a byte is read, by the window's loader and by orvane-cli alike, with no hang.
void TestListFile::notPlainFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString list = dir.filePath("list.orl");
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(list));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    } else if (kind == "link") {
        QVERIFY(QFile::link("/dev/zero", list));
    } else if (kind == "large") {
        // Sparse: the size alone must refuse it.
        QVERIFY(writeFile(list, "ORL File Format\r\n"));
        QCOMPARE(::truncate(QFile::encodeName(list).constData(), off_t(MaxListFileSize) + 1), 0);
    } else {
        list = kind;
    }
    const TCryptFile cipher;

    // The path is passed as local bytes, as the window does.
    const ListFileContent content = readListFile(QFile::encodeName(list).toStdString(), cipher);
    QCOMPARE(content.status, ListFileContent::Status::Failed);
    QCOMPARE(QString::fromStdString(content.error), reason);

    // loadListFile puts "Cannot read list file" and the path before the reason, with no final
    // period.
    const LoadedList loaded = loadListFile(list, cipher);
    QCOMPARE(loaded.status, ListFileContent::Status::Failed);
    QCOMPARE(loaded.error, "Cannot read list file " + list + ": " + reason);
    QVERIFY(loaded.entries.empty());

    // The extra file argument does not help: the refused list stops the run with status 2 and no
    // output.
    const Run run = runCli({"find", "-l", list, "cat", dir.filePath("other.txt")});
    QCOMPARE(run.status, 2);
    QCOMPARE(QString::fromUtf8(run.err), "orvane-cli: cannot read list file " + list + ": " + reason + "\n");
    QCOMPARE(run.out, QByteArray());
}

void TestListFile::sizeLimitIsInclusive()
{
    QTemporaryDir dir;
    const QString list = dir.filePath("list.orl");
    QVERIFY(writeFile(list, "ORL File Format\r\n/a\r\n"));
    // Pads the file with zero bytes to exactly MaxListFileSize, the largest size still read.
    QCOMPARE(::truncate(QFile::encodeName(list).constData(), off_t(MaxListFileSize)), 0);
    const ListFileContent content = readListFile(list.toStdString(), TCryptFile());
    QCOMPARE(content.status, ListFileContent::Status::Loaded);
    QCOMPARE(content.entries.size(), std::size_t(2));
    // Zero bytes break no line, so they form one entry with no final break: its size is
    // MaxListFileSize minus the 21 bytes of "ORL File Format\r\n/a\r\n".
    QCOMPARE(content.entries[1].size(), MaxListFileSize - std::string_view("ORL File Format\r\n/a\r\n").size());
}

void TestListFile::saveAndLoadInTheWindow()
{
    QTemporaryDir dir;
    const TCryptFile cipher = listFileCipher(PreferenceStore(dir.filePath("prefs.ini")));
    const QString list = dir.filePath("work.orl");
    // Bytes that are no UTF-8 and a lone LF are kept as they are.
    const std::vector<std::string> entries = {"/home/user/a.txt", "/home/user/\xE9t\xE9.txt", "", "/two\nlines.txt",
                                              "/ends in a break\n"};
    // An empty QString means the save succeeded; otherwise it holds the error text.
    QCOMPARE(saveListFile(list, entries, cipher, CodePage::Utf8), QString());
    const QByteArray saved = readAll(list);
    // The file is the formatted text scrambled by the given cipher.
    QCOMPARE(saved, QByteArray::fromStdString(cipher.scramble(formatListFile(entries))));
    LoadedList loaded = loadListFile(list, cipher);
    QCOMPARE(loaded.status, ListFileContent::Status::Loaded);
    QCOMPARE(loaded.entries, entries);
    // Loading the scrambled list neither rewrites it nor leaves other files in the folder.
    QCOMPARE(readAll(list), saved);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"work.orl"});

    // A plain list loads, and is kept scrambled afterwards, as it was byte for byte.
    const QString plain = dir.filePath("plain.orl");
    // A CR-only break, a CR LF break, then Ctrl+Z and bytes after it.
    const QByteArray text = "ORL File Format\r/x.txt\r\n\x1A" "after the end";
    QVERIFY(writeFile(plain, text));
    loaded = loadListFile(plain, cipher);
    QCOMPARE(loaded.entries, std::vector<std::string>{"/x.txt"});
    // The plain file is replaced by its scrambled bytes, including those after Ctrl+Z.
    QCOMPARE(readAll(plain), QByteArray::fromStdString(cipher.scramble(text.toStdString())));

    // A path that would read back as other entries, or end the list, is refused before
    // anything is written.
    QCOMPARE(saveListFile(list, {"/a.txt", "/home/u/a\r/etc/passwd"}, cipher, CodePage::Utf8),
             QString("The path /home/u/a\r/etc/passwd cannot be kept in a list file"));
    // A Ctrl+Z would end the list early; the message decodes the path with the given code page, so
    // 0xE9 appears as U+00E9.
    QCOMPARE(saveListFile(list, {"/a\x1A\xE9.txt"}, cipher, CodePage::Windows1252),
             QString("The path /a\x1A\u00E9.txt cannot be kept in a list file"));
    // A refused save leaves the existing file as it was.
    QCOMPARE(readAll(list), saved);
    const QString nowhere = dir.filePath("no/such/folder/x.orl");
    // Writing errors carry the system's reason with no final period.
    QCOMPARE(saveListFile(nowhere, entries, cipher, CodePage::Utf8),
             "Cannot write file " + nowhere + ": No such file or directory");
}

void TestListFile::readOnlyPlainListStaysAsItIs_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asAnotherUser");
    QTest::addColumn<bool>("scrambled");
    QTest::newRow("the owner's, writable") << 0640 << false << true;
    QTest::newRow("owner-write bit clear") << 0444 << false << false;
    // Others may write, but the owner may not, and that is enough to leave the file plain.
    QTest::newRow("owner-write bit clear, others may write") << 0466 << false << false;
    QTest::newRow("another user's") << 0644 << true << false;
}

// Loading scrambles a plain list only where the user may write it, and keeps its owner and mode.
// The folder may be written by everyone, so that replacing the file would succeed.
void TestListFile::readOnlyPlainListStaysAsItIs()
{
    QFETCH(int, mode);
    QFETCH(bool, asAnotherUser);
    QFETCH(bool, scrambled);
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString list = dir.filePath("list.orl");
    const QByteArray text = "ORL File Format\r\n/a.txt\r\n/b.txt\r\n";
    QVERIFY(writeFile(list, text));
    const QByteArray name = QFile::encodeName(list);
    // The file belongs to uid 0 and gid 4, so the later checks see whether rewriting kept that
    // owner.
    QCOMPARE(::chown(name.constData(), 0, 4), 0);
    QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
    const TCryptFile cipher;

    if (asAnotherUser) {
        // setpriv runs this test binary as uid and gid 65534 with no supplementary groups; main's
        // --load-list branch loads the list and exits 0 only if it loaded.
        QProcess other;
        other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                QCoreApplication::applicationFilePath(), "--load-list", list});
        QVERIFY(other.waitForFinished());
        QCOMPARE(other.exitCode(), 0);
    } else {
        const LoadedList loaded = loadListFile(list, cipher);
        QCOMPARE(loaded.status, ListFileContent::Status::Loaded);
        QCOMPARE(loaded.entries, (std::vector<std::string>{"/a.txt", "/b.txt"}));
    }
    // Only the writable owner row is scrambled; in every other row the plain bytes stay.
    QCOMPARE(readAll(list), scrambled ? QByteArray::fromStdString(cipher.scramble(text.toStdString())) : text);
    struct stat after {};
    QCOMPARE(::stat(name.constData(), &after), 0);
    // Mode, owner and group are the same after a rewrite.
    QCOMPARE(int(after.st_mode & 07777), mode);
    QCOMPARE(after.st_uid, uid_t(0));
    QCOMPARE(after.st_gid, gid_t(4));
    // No temporary file is left, even where the folder allows creating one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.orl"});
}

void TestListFile::cipherSettingsFromTheStore()
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.ini"));
    TCryptFile cipher = listFileCipher(store);
    // With nothing stored, the key and the seed come from ListFileIntKey and ListFileSeed, and the
    // password is empty.
    QCOMPARE(cipher.IntKey(), ListFileIntKey);
    QCOMPARE(cipher.emptyPasswordSeed(), ListFileSeed);
    QVERIFY(cipher.Password().empty());
    QVERIFY(store.WritePrefInteger("Settings", "ListKey", 12345));
    // The seed is stored as text and read back as the unsigned value compared below.
    QVERIFY(store.WritePrefString("Settings", "ListSeed", "$FFFFFFFF"));
    cipher = listFileCipher(store);
    QCOMPARE(cipher.IntKey(), 12345);
    QCOMPARE(cipher.emptyPasswordSeed(), 0xFFFFFFFFu);
    QVERIFY(store.WritePrefInteger("Settings", "ListKey", -1));  // refused by the cipher
    // A key the cipher refuses falls back to the default instead of failing.
    QCOMPARE(listFileCipher(store).IntKey(), ListFileIntKey);
}

void TestListFile::recentLists_data()
{
    // Rows trace the slots: pushing F onto A..E gives F,A,B,C,D; pushing C gives C,A,B,Last,D, the
    // moved copy becoming "Last" and E dropping off.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("shown");  // after the next rebuild
    QTest::newRow("first") << QStringList{} << "A" << QStringList{"A", "", "", "", ""} << QStringList{"A"};
    QTest::newRow("pushes down") << QStringList{"A", "B", "C", "D", "E"} << "F" << QStringList{"F", "A", "B", "C", "D"}
                                 << QStringList{"F", "A", "B", "C", "D"};
    QTest::newRow("again from the middle") << QStringList{"A", "B", "C", "D", "E"} << "C"
                                           << QStringList{"C", "A", "B", "Last", "D"} << QStringList{"C", "A", "B", "D"};
    QTest::newRow("again from the top") << QStringList{"A", "B", "C", "D", "E"} << "A"
                                        << QStringList{"A", "Last", "B", "C", "D"} << QStringList{"A", "B", "C", "D"};
    // An earlier marker is kept and pushed down, so A,Last,B,C,D recording A gives A,Last,Last,B,C
    // and D is lost.
    QTest::newRow("marker left by an earlier run") << QStringList{"A", "Last", "B", "C", "D"} << "A"
                                                   << QStringList{"A", "Last", "Last", "B", "C"} << QStringList{"A", "B", "C"};
}

void TestListFile::recentLists()
{
    QFETCH(QStringList, before);
    QFETCH(QString, recorded);
    QFETCH(QStringList, after);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.ini"));
    // "Last" and empty strings pass through, so rows can hold markers and empty slots as they are.
    const auto path = [&](const QString& name) { return name == "Last" || name.isEmpty() ? name : dir.filePath(name + ".orl"); };
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
        QVERIFY(writeFile(path(name), "list"));
    for (int i = 0; i < before.size(); ++i)
        QVERIFY(store.WritePrefString("Menu", QString::number(i + 1), path(before[i])));

    // Returns true once the slots were written.
    QVERIFY(AddToReopenList(store, path(recorded)));
    QStringList expected;
    for (const QString& name : after)
        expected << path(name);
    QCOMPARE(slotValues(store), expected);
    QStringList expectedShown;
    for (const QString& name : shown)
        expectedShown << path(name);
    // The rebuild returns only the paths it shows, markers removed.
    QCOMPARE(RebuildReopenSlots(store), expectedShown);
}

void TestListFile::rebuildDropsVanishedFiles()
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.ini"));
    QStringList paths;
    for (const char* name : {"A", "B", "C", "D"}) {
        paths << dir.filePath(QString(name) + ".orl");
        QVERIFY(writeFile(paths.last(), "list"));
    }
    for (int i = 0; i < 4; ++i)
        QVERIFY(store.WritePrefString("Menu", QString::number(i + 1), paths[i]));
    // Removing B makes the later entries move up and leaves empty strings at the tail.
    QVERIFY(QFile::remove(paths[1]));
    QCOMPARE(RebuildReopenSlots(store), (QStringList{paths[0], paths[2], paths[3]}));
    QCOMPARE(slotValues(store), (QStringList{paths[0], paths[2], paths[3], "", ""}));

    // An empty slot ends the list: what follows is neither shown nor removed.
    QVERIFY(store.WritePrefString("Menu", "2", ""));
    QVERIFY(store.WritePrefString("Menu", "3", dir.filePath("gone.orl")));
    // Only A is shown, though slot 3 names a missing file.
    QCOMPARE(RebuildReopenSlots(store), QStringList{paths[0]});
    // The entry after the empty slot is kept, not removed.
    QCOMPARE(slotValues(store)[2], dir.filePath("gone.orl"));
}

void TestListFile::clearReopenList()
{
    QMenu menu;
    QPointer<QAction> first = menu.addAction("&1 /a.orl");
    menu.addAction("&2 /b.orl");
    ClearReopenList(&menu);
    QVERIFY(menu.actions().isEmpty());
    // QPointer turns null when its object is deleted, so the actions are deleted, not just taken
    // off the menu.
    QVERIFY(first.isNull());
}

void TestListFile::commandLineTakesTheListFirst()
{
    QTemporaryDir dir;
    const QString settings = dir.filePath("prefs.ini");
    PreferenceStore store(settings);
    QVERIFY(store.WritePrefInteger("Settings", "ListKey", 777));  // a key of the user's own
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt"), list = dir.filePath("work.orl");
    QVERIFY(writeFile(a, "cat\n"));
    QVERIFY(writeFile(b, "no\n"));
    // The list holds b.txt and a missing file, and is scrambled in place with the user's key.
    QVERIFY(writeFile(list, QByteArray::fromStdString(formatListFile({b.toStdString(), dir.filePath("gone").toStdString()}))));
    TCryptFile writer = listFileCipher(store);
    writer.Infile = writer.Outfile = list.toStdString();
    QVERIFY(writer.Encrypt());
    const QByteArray onDisk = readAll(list);

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANE_SETTINGS_FILE", settings);
    cli.setProcessEnvironment(env);
    cli.start(ORVANE_CLI, {"find", "-l", list, "cat", a});
    QVERIFY(cli.waitForFinished());
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QCOMPARE(cli.exitCode(), 0);
    // Three files: the list's two entries, the missing one included, and a.txt.
    QVERIFY(out.contains("File(s) : 3\n"));
    // Files from the list are searched before the files named on the command line.
    QVERIFY(out.indexOf("Seaching : " + b) < out.indexOf("Seaching : " + a));
    // Without this, a missing b line would give index -1 and the order check above would still
    // pass.
    QVERIFY(out.indexOf("Seaching : " + b) > 0);
    QCOMPARE(readAll(list), onDisk);

    // Without the user's key the file is no list file.
    cli.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // env still holds the first settings file; it is replaced with one that holds no key, so the
    // default cipher is used.
    env.insert("ORVANE_SETTINGS_FILE", dir.filePath("other.ini"));
    cli.setProcessEnvironment(env);
    cli.start(ORVANE_CLI, {"find", "-l", list, "cat"});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 2);
    // This refusal has no "orvane-cli:" prefix and puts the path on its own line.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), "Not an Orvane File:\n" + list + "\n");
    QCOMPARE(readAll(list), onDisk);
}

void TestListFile::codePageOfTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    // -1 is what the test records when localeCodePage returns no code page.
    QTest::addColumn<int>("named");  // -1: none of ours
    QTest::addColumn<int>("chosen");
    const int utf8 = int(CodePage::Utf8);
    QTest::newRow("UTF-8") << QByteArray("C.UTF-8") << utf8 << utf8;
    QTest::newRow("C") << QByteArray("C") << -1 << utf8;
    QTest::newRow("POSIX") << QByteArray("POSIX") << -1 << utf8;
    QTest::newRow("not installed") << QByteArray("xx_YY.ISO-8859-1") << -1 << utf8;
}

void TestListFile::codePageOfTheLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, named);
    QFETCH(int, chosen);
    // LC_ALL is restored before any comparison, since a failing QCOMPARE returns at once and would
    // leave it changed.
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", locale);
    const std::optional<CodePage> fromLocale = localeCodePage();
    const CodePage system = systemCodePage();
    qputenv("LC_ALL", saved);
    QCOMPARE(fromLocale ? int(*fromLocale) : -1, named);
    // C, POSIX and a locale that is not installed all fall back to UTF-8.
    QCOMPARE(int(system), chosen);
}

void TestListFile::cLocaleTakesTypedBytesAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("args");  // FILE is added at the end
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("after");
    // The expected files show matching ignores case: "CAF" plus 0xC9 under windows-1252 matches
    // caf plus 0xE9.
    QTest::newRow("UTF-8 typed, -e utf-8") << QByteArray("tea\n") << QStringList{"replace", "-e", "utf-8", "tea", "thé"}
                                           << 0 << QByteArray("th\xC3\xA9\n");
    QTest::newRow("UTF-8 by default") << QByteArray("TH\xC3\x89\n") << QStringList{"find", "thé"} << 0
                                      << QByteArray("TH\xC3\x89\n");
    // The printf step turns "caf\\0351" into the bytes c, a, f and 0xE9, matching the file's raw
    // byte.
    QTest::newRow("byte 0xE9, -e utf-8") << QByteArray("caf\xE9\n") << QStringList{"replace", "-e", "utf-8", "caf\\0351", "tea"}
                                         << 0 << QByteArray("tea\n");
    QTest::newRow("byte 0xE9, -e windows-1252") << QByteArray("CAF\xC9\n")
                                                << QStringList{"replace", "-e", "windows-1252", "caf\\0351", "tea"} << 0
                                                << QByteArray("tea\n");
}

// Under cron or `env -i` the locale is C: typed texts are the bytes given, and files are UTF-8
// unless -e says otherwise.
void TestListFile::cLocaleTakesTypedBytesAsTheyAre()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    QVERIFY(writeFile(file, content));
    // The file goes last, after the row's arguments.
    const Run run = runCliInCLocale(args << file);
    // No warning is printed either, even where the typed bytes are no valid UTF-8.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, status);
    QCOMPARE(readAll(file), after);
}

int main(int argc, char** argv)
{
    // readOnlyPlainListStaysAsItIs loads a list as another user through this.
    if (argc == 3 && std::string_view(argv[1]) == "--load-list")
        return loadListFile(QFile::decodeName(argv[2]), TCryptFile()).status == ListFileContent::Status::Loaded ? 0 : 1;
    QApplication app(argc, argv);
    TestListFile test;
    // Lets QtTest find data files relative to this source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_listfile.moc"
