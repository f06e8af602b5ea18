// orvane-cli run as a user runs it: its standard output, standard error, exit status, and what it
// leaves in the files.

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Result {
    QByteArray out;
    QByteArray err;
    int status = -1;
};

constexpr int kNobody = 65534;

// Runs orvane-cli in `folder` with a UTF-8 locale, so that typed texts are UTF-8; as the
// unprivileged user when `asNobody` is set.
Result runCli(const QStringList& args, const QString& folder, bool asNobody = false, const QString& tmpDir = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("LANGUAGE");
    if (!tmpDir.isEmpty())
        env.insert("TMPDIR", tmpDir);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    if (asNobody) {
        process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", ORVANE_CLI} + args);
    } else {
        process.start(ORVANE_CLI, args);
    }
    Result result;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.status = process.exitCode();
    return result;
}

QStringList listing(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Compares a report line by line; "<stamp>" in the expected text stands for a date and time.
bool sameReport(const QByteArray& actual, const QByteArray& expected, QByteArray& why)
{
    static const QRegularExpression stamp(
        "^\\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\\d|3[01]) @ (0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d [ap]m$");
    const QByteArrayList got = actual.split('\n');
    const QByteArrayList want = expected.split('\n');
    for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
        const QByteArray g = got.value(i, "<no line>");
        const QByteArray w = want.value(i, "<no line>");
        const qsizetype at = w.indexOf("<stamp>");
        const bool same = at < 0 ? g == w
                                 : g.startsWith(w.left(at)) && stamp.match(QString::fromUtf8(g.mid(at))).hasMatch();
        if (!same) {
            why = "line " + QByteArray::number(i + 1) + ": got '" + g + "', expected '" + w + "'\n" + actual;
            return false;
        }
    }
    return true;
}

// The hit lines of a report, in order.
QByteArrayList hitLines(const QByteArray& report)
{
    QByteArrayList hits;
    for (const QByteArray& line : report.split('\n')) {
        if (line.startsWith("    ****** "))
            hits << line;
    }
    return hits;
}

QByteArrayList foundAt(const QList<int>& positions)
{
    QByteArrayList lines;
    for (int position : positions)
        lines << "    ****** Found in line 1 @ Position " + QByteArray::number(position);
    return lines;
}

}

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findReport();
    void replaceReport();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void textsAfterDoubleDash_data();
    void textsAfterDoubleDash();
    void bundledOptions_data();
    void bundledOptions();
    void bundledReplaceOptions();
    void exitStatus_data();
    void exitStatus();
    void manyFiles();
    void otherUser();
    void encodings_data();
    void encodings();
    void controlCharactersInNames();

private:
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCli::cleanup()
{
    m_dir.reset();
}

void TestCli::findReport()
{
    const QByteArray a = "The cat sat.\r\nConcatenate CAT\r\n";
    QVERIFY(writeFile(path("a.txt"), a));
    QVERIFY(writeFile(path("b.txt"), "dog\r\n"));

    const Result result = runCli({"find", "cat", path("a.txt"), path("b.txt"), path("gone.txt")}, m_dir->path());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QByteArray());
    const QByteArray expected = "Report Log Begin: <stamp>\n"
                                "\n"
                                "File(s) : 3\n"
                                "Status  : (Find Text) cat\n"
                                "\n"
                                "\n"
                                "Seaching : " + path("a.txt").toUtf8() + "\n"
                                "    ****** Found in line 1 @ Position 4\n"
                                "    ****** Found in line 2 @ Position 3\n"
                                "    ****** Found in line 2 @ Position 6\n"
                                "\n"
                                "Seaching : " + path("b.txt").toUtf8() + "\n"
                                "           Not found\n"
                                "\n"
                                "\n"
                                "Total Text Found  : 3\n"
                                "Total Files Found : 1\n"
                                "\n"
                                "Report Log End: <stamp>\n";
    QByteArray why;
    QVERIFY2(sameReport(result.out, expected, why), why.constData());
    QCOMPARE(readAll(path("a.txt")), a);
    QCOMPARE(listing(m_dir->path()), QStringList({"a.txt", "b.txt"}));
}

void TestCli::replaceReport()
{
    const QByteArray a = "The cat sat.\r\nConcatenate CAT\r\n";
    QVERIFY(writeFile(path("a.txt"), a));
    QVERIFY(writeFile(path("ro.txt"), "cat\r\n"));
    QVERIFY(writeFile(path("b.txt"), "dog\r\n"));
    QCOMPARE(::chmod(QFile::encodeName(path("ro.txt")).constData(), 0444), 0);

    const Result result =
        runCli({"replace", "--backup", "cat", "dog", path("a.txt"), path("ro.txt"), path("b.txt")}, m_dir->path());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QByteArray());
    const QByteArray expected = "Report Log : <stamp>\n"
                                "\n"
                                "File(s) : 3\n"
                                "Status  : (Replace) cat -> dog\n"
                                "\n"
                                "\n"
                                "Seaching : " + path("a.txt").toUtf8() + "\n"
                                "    ****** Replaced in line 1 @ Position 4\n"
                                "    ****** Replaced in line 2 @ Position 3\n"
                                "    ****** Replaced in line 2 @ Position 6\n"
                                "\n"
                                "Seaching : " + path("ro.txt").toUtf8() + "\n"
                                "       -=  Read-Only File! =-\n"
                                "\n"
                                "Seaching : " + path("b.txt").toUtf8() + "\n"
                                "           Not found\n"
                                "\n"
                                "\n"
                                "Total Text Replaced  : 3\n"
                                "Total Files Replaced : 1\n"
                                "\n"
                                "Report Log End: <stamp>\n";
    QByteArray why;
    QVERIFY2(sameReport(result.out, expected, why), why.constData());

    QCOMPARE(readAll(path("a.txt")), QByteArray("The dog sat.\r\nCondogenate dog\r\n"));
    QCOMPARE(readAll(path("a.BAK")), a);
    QCOMPARE(readAll(path("ro.txt")), QByteArray("cat\r\n"));
    QCOMPARE(readAll(path("b.txt")), QByteArray("dog\r\n"));
    QCOMPARE(listing(m_dir->path()), QStringList({"a.BAK", "a.txt", "b.txt", "ro.txt"}));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");  // the first line of standard error
    QTest::addColumn<bool>("usage");          // followed by the pointer to --help

    // The window's own message texts, word for word.
    QTest::newRow("no file") << QStringList{"find", "cat"} << QByteArray("You must select at least one file") << false;
    QTest::newRow("no file, replace") << QStringList{"replace", "cat", "dog"}
                                      << QByteArray("You must select at least one file") << false;
    QTest::newRow("empty find text") << QStringList{"find", "", "f.txt"} << QByteArray("Find Text must be entered")
                                     << false;
    QTest::newRow("empty find text, replace") << QStringList{"replace", "", "dog", "f.txt"}
                                              << QByteArray("Find Text and Replace Text must be entered") << false;
    QTest::newRow("empty replace text") << QStringList{"replace", "cat", "", "f.txt"}
                                        << QByteArray("Find Text and Replace Text must be entered") << false;

    QTest::newRow("nothing at all") << QStringList{} << QByteArray("orvane-cli: missing command: find or replace") << true;
    QTest::newRow("unknown command") << QStringList{"search", "cat", "f.txt"}
                                     << QByteArray("orvane-cli: unknown command 'search' (use find or replace)") << true;
    QTest::newRow("unknown short option") << QStringList{"find", "-x", "cat", "f.txt"}
                                          << QByteArray("orvane-cli: unknown option '-x'") << true;
    QTest::newRow("unknown in a bundle") << QStringList{"find", "-wq", "cat", "f.txt"}
                                         << QByteArray("orvane-cli: unknown option '-q'") << true;
    QTest::newRow("unknown long option") << QStringList{"replace", "--force", "cat", "dog", "f.txt"}
                                         << QByteArray("orvane-cli: unknown option '--force'") << true;
    QTest::newRow("-e without a name") << QStringList{"find", "cat", "f.txt", "-e"}
                                       << QByteArray("orvane-cli: option -e needs an encoding name") << true;
    QTest::newRow("--encoding without a name") << QStringList{"find", "cat", "f.txt", "--encoding"}
                                               << QByteArray("orvane-cli: option --encoding needs an encoding name")
                                               << true;
    QTest::newRow("unknown encoding") << QStringList{"find", "-e", "latin-9", "cat", "f.txt"}
                                      << QByteArray("orvane-cli: unknown encoding 'latin-9' (use utf-8 or windows-1252)")
                                      << true;
    QTest::newRow("value for a switch") << QStringList{"find", "--match-case=yes", "cat", "f.txt"}
                                        << QByteArray("orvane-cli: option --match-case takes no value") << true;
    QTest::newRow("backup on a find") << QStringList{"find", "-b", "cat", "f.txt"}
                                      << QByteArray("orvane-cli: option -b applies to replace only") << true;
    QTest::newRow("find without a text") << QStringList{"find"} << QByteArray("orvane-cli: missing FIND_TEXT") << true;
    QTest::newRow("replace without texts") << QStringList{"replace"}
                                           << QByteArray("orvane-cli: missing FIND_TEXT and REPLACE_TEXT") << true;
    QTest::newRow("replace without a replacement") << QStringList{"replace", "cat"}
                                                   << QByteArray("orvane-cli: missing REPLACE_TEXT") << true;
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    QFETCH(bool, usage);

    QVERIFY(writeFile(path("f.txt"), "cat\n"));
    const Result result = runCli(args, m_dir->path());
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QByteArray());
    QByteArray expected = message + "\n";
    if (usage)
        expected += "Try 'orvane-cli --help' for more information.\n";
    QCOMPARE(result.err, expected);
    QCOMPARE(readAll(path("f.txt")), QByteArray("cat\n"));
    QCOMPARE(listing(m_dir->path()), QStringList{"f.txt"});
}

void TestCli::helpAndVersion()
{
    for (const char* option : {"--help", "-h"}) {
        const Result help = runCli({option}, m_dir->path());
        QCOMPARE(help.status, 0);
        QCOMPARE(help.err, QByteArray());
        QVERIFY(help.out.startsWith("Usage: orvane-cli find "));
        for (const char* named : {"-w, --whole-words", "-c, --match-case", "-b, --backup", "-e, --encoding NAME",
                                  "utf-8", "windows-1252", "--  ", "Exit status"})
            QVERIFY2(help.out.contains(named), named);
    }
    // Help wins over whatever else stands on the line.
    QCOMPARE(runCli({"replace", "-h", "cat"}, m_dir->path()).status, 0);

    const Result version = runCli({"-V"}, m_dir->path());
    QCOMPARE(version.status, 0);
    QVERIFY(version.out.startsWith("orvane-cli "));
    QCOMPARE(runCli({"--version"}, m_dir->path()).out, version.out);
}

void TestCli::textsAfterDoubleDash_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("hits");
    QTest::addColumn<QByteArray>("afterwards");  // f.txt after the run

    const QByteArray text = "a -x b --y\n";
    QTest::newRow("find text with a dash") << QStringList{"find", "--", "-x", "f.txt"} << 0
                                           << QByteArrayList{"    ****** Found in line 1 @ Position 2"} << text;
    QTest::newRow("find text that looks like a long option")
        << QStringList{"find", "--", "--y", "f.txt"} << 0
        << QByteArrayList{"    ****** Found in line 1 @ Position 7"} << text;
    QTest::newRow("options before --") << QStringList{"find", "-c", "--", "-X", "f.txt"} << 1 << QByteArrayList{} << text;
    QTest::newRow("replace texts with dashes")
        << QStringList{"replace", "--", "-x", "-z", "f.txt"} << 0
        << QByteArrayList{"    ****** Replaced in line 1 @ Position 2"} << QByteArray("a -z b --y\n");
    QTest::newRow("file name with a dash") << QStringList{"find", "b", "--", "-f.txt"} << 0
                                           << QByteArrayList{"    ****** Found in line 1 @ Position 0"} << text;
    // After "--" an option's name is a file name like any other: here one that does not exist.
    QTest::newRow("option name as a file") << QStringList{"find", "x", "--", "-w"} << 1 << QByteArrayList{} << text;
}

void TestCli::textsAfterDoubleDash()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArrayList, hits);
    QFETCH(QByteArray, afterwards);

    QVERIFY(writeFile(path("f.txt"), "a -x b --y\n"));
    QVERIFY(writeFile(path("-f.txt"), "b\n"));
    const Result result = runCli(args, m_dir->path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.status, status);
    QCOMPARE(hitLines(result.out), hits);
    QVERIFY(result.out.contains("File(s) : 1\n"));
    QCOMPARE(readAll(path("f.txt")), afterwards);
}

void TestCli::bundledOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArrayList>("hits");

    // In "Cat cat concat CAT".
    QTest::newRow("none") << QStringList{} << foundAt({0, 1, 4, 1});
    QTest::newRow("-w") << QStringList{"-w"} << foundAt({0, 1, 1});
    QTest::newRow("-c") << QStringList{"-c"} << foundAt({4, 4});
    QTest::newRow("-w -c") << QStringList{"-w", "-c"} << foundAt({4});
    QTest::newRow("-wc") << QStringList{"-wc"} << foundAt({4});
    QTest::newRow("-cw") << QStringList{"-cw"} << foundAt({4});
    QTest::newRow("long names") << QStringList{"--whole-words", "--match-case"} << foundAt({4});
    QTest::newRow("-wce NAME") << QStringList{"-wce", "utf-8"} << foundAt({4});
    QTest::newRow("-wceNAME") << QStringList{"-wcewindows-1252"} << foundAt({4});
    QTest::newRow("--encoding=NAME") << QStringList{"--encoding=windows-1252", "-cw"} << foundAt({4});
    QTest::newRow("options after the texts") << QStringList{"@end", "-w", "-c"} << foundAt({4});
}

void TestCli::bundledOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArrayList, hits);

    QVERIFY(writeFile(path("f.txt"), "Cat cat concat CAT\n"));
    QStringList args = {"find"};
    if (options.value(0) == "@end")
        args << "cat" << "f.txt" << options.mid(1);
    else
        args << options << "cat" << "f.txt";
    const Result result = runCli(args, m_dir->path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.status, 0);
    QCOMPARE(hitLines(result.out), hits);
}

void TestCli::bundledReplaceOptions()
{
    QVERIFY(writeFile(path("f.txt"), "Cat cat concat CAT\n"));
    const Result result = runCli({"replace", "-bwc", "cat", "dog", "f.txt"}, m_dir->path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.status, 0);
    QCOMPARE(hitLines(result.out), QByteArrayList{"    ****** Replaced in line 1 @ Position 4"});
    QCOMPARE(readAll(path("f.txt")), QByteArray("Cat dog concat CAT\n"));
    QCOMPARE(readAll(path("f.BAK")), QByteArray("Cat cat concat CAT\n"));
}

void TestCli::exitStatus_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");

    QTest::newRow("found") << QStringList{"find", "cat", "hit.txt", "miss.txt"} << 0;
    QTest::newRow("not found") << QStringList{"find", "cat", "miss.txt", "empty.txt"} << 1;
    QTest::newRow("no file there") << QStringList{"find", "cat", "gone.txt", "folder"} << 1;
    QTest::newRow("replaced") << QStringList{"replace", "cat", "dog", "miss.txt", "hit.txt"} << 0;
    QTest::newRow("nothing to replace") << QStringList{"replace", "cat", "dog", "miss.txt"} << 1;
    QTest::newRow("only a read-only file has it") << QStringList{"replace", "cat", "dog", "ro.txt"} << 1;
    QTest::newRow("only a binary file has it") << QStringList{"replace", "cat", "dog", "nul.bin"} << 1;
    QTest::newRow("cannot be read") << QStringList{"find", "cat", "hit.txt", "loop.txt"} << 2;
    QTest::newRow("backup cannot be made") << QStringList{"replace", "-b", "cat", "dog", "hit.txt", "hit.BAK"} << 2;
}

void TestCli::exitStatus()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);

    QVERIFY(writeFile(path("hit.txt"), "a cat\n"));
    QVERIFY(writeFile(path("hit.BAK"), "a cat\n"));
    QVERIFY(writeFile(path("miss.txt"), "a dog\n"));
    QVERIFY(writeFile(path("empty.txt"), ""));
    QVERIFY(writeFile(path("ro.txt"), "a cat\n"));
    QVERIFY(writeFile(path("nul.bin"), QByteArray("cat\0", 4)));
    QCOMPARE(::chmod(QFile::encodeName(path("ro.txt")).constData(), 0444), 0);
    QVERIFY(QDir().mkpath(path("folder")));
    QVERIFY(QFile::link("loop.txt", path("loop.txt")));

    const Result result = runCli(args, m_dir->path());
    QCOMPARE(result.status, status);
    QCOMPARE(result.err, QByteArray());
}

void TestCli::manyFiles()
{
    constexpr int kFiles = 20000;
    QStringList names;
    int withHit = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("f%1.txt").arg(i, 5, 10, QChar('0'));
        const bool hit = i % 3 == 0;
        QVERIFY(writeFile(path(name), hit ? "a cat\n" : "a dog\n"));
        withHit += hit;
        names << name;
    }
    const Result result = runCli(QStringList{"find", "cat"} + names, m_dir->path());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QByteArray());

    QStringList searched;
    for (const QByteArray& line : result.out.split('\n')) {
        if (line.startsWith("Seaching : "))
            searched << QString::fromUtf8(line.mid(11));
    }
    QCOMPARE(searched.size(), kFiles);
    QCOMPARE(searched, names);
    QVERIFY(result.out.contains("File(s) : 20000\n"));
    const QByteArray totals = "Total Text Found  : " + QByteArray::number(withHit) + "\nTotal Files Found : "
        + QByteArray::number(withHit) + "\n";
    QVERIFY(result.out.contains(totals));
    QCOMPARE(result.out.count("           Not found\n"), kFiles - withHit);
}

// Real refusals by the system, as an unprivileged user: a file that may not be read, a file that
// may not be written, a folder that may not be written.
void TestCli::otherUser()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run orvane-cli as another user");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv is not installed");

    const QString tmp = path("tmp");
    QVERIFY(QDir().mkpath(tmp));
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
    const auto make = [&](const QString& name, mode_t mode, uid_t owner) {
        const QByteArray file = QFile::encodeName(path(name));
        return writeFile(path(name), "a cat\n") && ::chown(file.constData(), owner, owner) == 0
            && ::chmod(file.constData(), mode) == 0;
    };
    QVERIFY(make("secret.txt", 0600, 0));
    QVERIFY(make("open.txt", 0644, 0));
    QVERIFY(make("mine.txt", 0644, kNobody));
    QVERIFY(make("mine2.txt", 0644, kNobody));
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path("mine.txt")).constData(), &before), 0);

    Result result = runCli({"find", "cat", "secret.txt", "open.txt"}, m_dir->path(), true, tmp);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.out.contains("Seaching : secret.txt\n       -=  Cannot Read File: Permission denied =-\n\n"
                                 "Seaching : open.txt\n    ****** Found in line 1 @ Position 2\n"),
             result.out.constData());
    QVERIFY(result.out.contains("Total Text Found  : 1\nTotal Files Found : 1\n"));

    // open.txt may not be written by this user: read-only. mine.txt is, but its folder is not:
    // rewritten in place, safety copy in the temporary folder and gone afterwards.
    result = runCli({"replace", "cat", "dog", "secret.txt", "open.txt", "mine.txt"}, m_dir->path(), true, tmp);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.out.contains("Seaching : secret.txt\n       -=  Cannot Read File: Permission denied =-\n\n"
                                 "Seaching : open.txt\n       -=  Read-Only File! =-\n\n"
                                 "Seaching : mine.txt\n    ****** Replaced in line 1 @ Position 2\n\n"),
             result.out.constData());
    QVERIFY(result.out.contains("Total Text Replaced  : 1\nTotal Files Replaced : 1\n"));
    QCOMPARE(readAll(path("open.txt")), QByteArray("a cat\n"));
    QCOMPARE(readAll(path("mine.txt")), QByteArray("a dog\n"));
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path("mine.txt")).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, uid_t(kNobody));
    // Its private folder there may stay; no copy may.
    const QString own = tmp + "/orvane-" + QString::number(kNobody);
    QCOMPARE(listing(tmp), QStringList{QFileInfo(own).fileName()});
    QCOMPARE(QFileInfo(own).ownerId(), uint(kNobody));
    QCOMPARE(QFileInfo(own).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QCOMPARE(listing(own + "/copies"), QStringList());

    // No backup can be made in that folder: the file is left alone.
    result = runCli({"replace", "-b", "cat", "dog", "mine2.txt"}, m_dir->path(), true, tmp);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.out.contains("Seaching : mine2.txt\n       -=  Cannot Make Backup: Permission denied =-\n"),
             result.out.constData());
    QVERIFY(result.out.contains("Total Text Replaced  : 0\nTotal Files Replaced : 0\n"));
    QCOMPARE(readAll(path("mine2.txt")), QByteArray("a cat\n"));
    QCOMPARE(listing(m_dir->path()), QStringList({"mine.txt", "mine2.txt", "open.txt", "secret.txt", "tmp"}));
    QCOMPARE(listing(own + "/copies"), QStringList());

    // Anyone may write theirs.txt, but in a sticky folder only its owner may rename over it:
    // it is rewritten in place and stays root's.
    const QString shared = path("shared");
    QVERIFY(QDir().mkpath(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    QVERIFY(make("shared/theirs.txt", 0666, 0));
    result = runCli({"replace", "cat", "dog", "shared/theirs.txt", "mine2.txt"}, m_dir->path(), true, tmp);
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("Seaching : shared/theirs.txt\n    ****** Replaced in line 1 @ Position 2\n\n"),
             result.out.constData());
    QVERIFY(result.out.contains("Total Text Replaced  : 2\nTotal Files Replaced : 2\n"));
    QCOMPARE(readAll(path("shared/theirs.txt")), QByteArray("a dog\n"));
    QCOMPARE(QFileInfo(path("shared/theirs.txt")).ownerId(), 0u);
    QCOMPARE(readAll(path("mine2.txt")), QByteArray("a dog\n"));
    QCOMPARE(listing(shared), QStringList{"theirs.txt"});
}

void TestCli::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("args");  // before the file name
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("hits");
    QTest::addColumn<QByteArray>("afterwards");

    const QByteArray latin = "caf\xe9 CAF\xc9\n";
    const QByteArray utf8 = "caf\xc3\xa9 CAF\xc3\x89\n";
    // Texts are typed in UTF-8 and searched in the file's encoding.
    QTest::newRow("windows-1252") << latin << QStringList{"find", "-e", "windows-1252", "café"} << 0
                                  << foundAt({0, 1}) << latin;
    QTest::newRow("windows-1252, typed in capitals") << latin << QStringList{"find", "-e", "windows-1252", "CAFÉ"} << 0
                                                     << foundAt({0, 1}) << latin;
    QTest::newRow("windows-1252, match case") << latin << QStringList{"find", "-ce", "windows-1252", "café"} << 0
                                              << foundAt({0}) << latin;
    QTest::newRow("windows-1252, whole words") << latin << QStringList{"find", "-w", "-e", "cp1252", "caf"} << 0
                                               << foundAt({0, 2}) << latin;
    QTest::newRow("windows-1252, replace") << latin << QStringList{"replace", "-e", "windows-1252", "café", "thé"} << 0
                                           << QByteArrayList{"    ****** Replaced in line 1 @ Position 0",
                                                             "    ****** Replaced in line 1 @ Position 1"}
                                           << QByteArray("th\xe9 th\xe9\n");
    QTest::newRow("utf-8 text in a windows-1252 file") << latin << QStringList{"find", "-e", "utf-8", "café"} << 1
                                                       << QByteArrayList{} << latin;
    QTest::newRow("utf-8") << utf8 << QStringList{"find", "-e", "UTF-8", "café"} << 0 << foundAt({0, 1}) << utf8;
    QTest::newRow("utf-8, replace") << utf8 << QStringList{"replace", "-eutf8", "CAFÉ", "thé"} << 0
                                    << QByteArrayList{"    ****** Replaced in line 1 @ Position 0",
                                                      "    ****** Replaced in line 1 @ Position 1"}
                                    << QByteArray("th\xc3\xa9 th\xc3\xa9\n");
    QTest::newRow("not in windows-1252") << latin << QStringList{"find", "-e", "windows-1252", "жук"} << 2
                                         << QByteArrayList{} << latin;
}

void TestCli::encodings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArrayList, hits);
    QFETCH(QByteArray, afterwards);

    QVERIFY(writeFile(path("f.txt"), file));
    const Result result = runCli(args << "f.txt", m_dir->path());
    QCOMPARE(result.status, status);
    QCOMPARE(hitLines(result.out), hits);
    if (status == 2) {
        QCOMPARE(result.out, QByteArray());
        QVERIFY2(result.err.contains("windows-1252"), result.err.constData());
    } else {
        QCOMPARE(result.err, QByteArray());
    }
    QCOMPARE(readAll(path("f.txt")), afterwards);
}

// A file named so that its name reads as report lines, or drives a terminal, shows as one line.
void TestCli::controlCharactersInNames()
{
    const QString forged = "a.txt\n    ****** Found in line 7 @ Position 3\n\x1b[2J";
    QVERIFY(writeFile(path(forged), "a cat\n"));
    const Result result = runCli({"find", "cat", forged}, m_dir->path());
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("\nSeaching : a.txt?    ****** Found in line 7 @ Position 3??[2J\n"
                                 "    ****** Found in line 1 @ Position 2\n\n"),
             result.out.constData());
    QCOMPARE(result.out.count("****** Found in line"), 2);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
