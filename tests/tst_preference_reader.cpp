/*
 * Checks that PreferenceReader, used by orvane-cli with std::string, and PreferenceStore, used by
 * the window with QString, read the same values from INI files written by QSettings. It also
 * checks that both find the same store location QSettings does and read nothing from a store they
 * cannot open. Some checks need a fresh process with its own environment or user, so main doubles
 * as a helper: with --read or --where it prints what the reader and the store see and then exits.
 * runSelf starts this program in those modes and returns its output lines. The last check runs
 * orvane-cli itself against a store in a temporary folder.
 */
#include "PreferenceReader.h"
#include "PreferenceStore.h"
#include "TestFiles.h"

#include <QDate>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;

namespace {

// The user and group id the child runs as when asOtherUser is set; the parent must be root for
// setpriv to switch to it.
constexpr uid_t kOtherUser = 65534;

// This program again, with the arguments and exactly the environment given (see main).
QStringList runSelf(const QStringList& arguments, const QStringList& environment, bool asOtherUser = false)
{
    QProcess child;
    // An empty environment, not the system one, so the child sees only the listed variables. Each
    // entry splits at its first '=', so "XDG_CONFIG_HOME=" sets the variable to empty.
    QProcessEnvironment env;
    for (const QString& variable : environment)
        env.insert(variable.section('=', 0, 0), variable.section('=', 1));
    child.setProcessEnvironment(env);
    const QString id = QString::number(kOtherUser);
    // setpriv sets the real and effective user and group to kOtherUser and drops supplementary
    // groups before running this program, so file access is checked for that user alone.
    if (asOtherUser)
        child.start("setpriv", QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", QCoreApplication::applicationFilePath()}
                                   + arguments);
    else
        child.start(QCoreApplication::applicationFilePath(), arguments);
    // A child that hangs, crashes or exits non-zero yields one line holding its error output. No
    // expected list matches that line, so the comparison fails and shows why.
    if (!child.waitForFinished() || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {"<the child failed: " + QString::fromUtf8(child.readAllStandardError()) + ">"};
    // Empty lines are dropped, so a run that prints three paths gives a list of three.
    return QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}

class TestPreferenceReader : public QObject {
    Q_OBJECT

private slots:
    void readsWhatQSettingsWrote_data();
    void readsWhatQSettingsWrote();
    void storeThatCannotBeReadHoldsNothing_data();
    void storeThatCannotBeReadHoldsNothing();
    void storeLocation_data();
    void storeLocation();
    void cliReadsTheUserStore();
};

void TestPreferenceReader::readsWhatQSettingsWrote_data()
{
    // Stored by QSettings under section/name; read back as text (the default "none") and as an
    // integer (the default 42), by orvane-cli's reader and by the window's store alike.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::newRow("undo limit") << "Settings" << "UndoLimit" << QVariant("64") << "64" << 64;
    QTest::newRow("list key as a number") << "Settings" << "ListKey" << QVariant(-12345) << "-12345" << -12345;
    // 0xFFFFFFFF is read as a 32-bit pattern, so the integer is -1.
    QTest::newRow("list seed in hex") << "Settings" << "ListSeed" << QVariant("0xFFFFFFFF") << "0xFFFFFFFF" << -1;
    // QSettings escapes spaces, commas, '=', ';' and non-ASCII characters in key names; both
    // readers must undo that to find the value.
    QTest::newRow("escaped name") << "Settings" << "List Key,=;\u00E9" << QVariant("7") << "7" << 7;
    QTest::newRow("name beyond Latin-1") << "Settings" << "\u20AC\U0001F600" << QVariant("8") << "8" << 8;
    QTest::newRow("escaped section") << "Sec tion \u00F6\u20AC" << "UndoLimit" << QVariant("9") << "9" << 9;
    QTest::newRow("commas, quoted") << "Main" << "Orvane" << QVariant("200,0,1,300,200,1000,700")
                                    << "200,0,1,300,200,1000,700" << 42;
    QTest::newRow("blanks beside a comma") << "Main" << "LastDir" << QVariant("/home/Smith, John/") << "/home/Smith, John/" << 42;
    QTest::newRow("leading blank, quoted") << "Settings" << "UndoLimit" << QVariant(" 7") << " 7" << 7;
    // A trailing blank keeps the text from being read as an integer, whereas the leading blank in
    // the row above does not.
    QTest::newRow("trailing blank, quoted") << "Settings" << "UndoLimit" << QVariant("7 ") << "7 " << 42;
    QTest::newRow("comment and equals signs") << "Main" << "LastDir" << QVariant("a;b=c") << "a;b=c" << 42;
    QTest::newRow("beyond ASCII") << "Main" << "LastDir" << QVariant("/home/j\u00FCrg/\u20AC \U0001F600") << "/home/j\u00FCrg/\u20AC \U0001F600"
                                  << 42;
    QTest::newRow("escapes") << "Main" << "LastDir" << QVariant("tab\tline\nC:\\x \"q\"\x01") << "tab\tline\nC:\\x \"q\"\x01" << 42;
    QTest::newRow("a nul inside") << "Main" << "LastDir" << QVariant(QString("a") + QChar(0) + "1") << QString("a") + QChar(0) + "1" << 42;
    QTest::newRow("@ first") << "Main" << "LastDir" << QVariant("@Variant(1)") << "@Variant(1)" << 42;
    // QSettings writes a QStringList as a comma-separated list, which both readers return as the
    // text "1, 2".
    QTest::newRow("a list, read as typed") << "Settings" << "UndoLimit" << QVariant(QStringList{"1", "2"}) << "1, 2" << 42;
    QTest::newRow("a boolean") << "Settings" << "UndoLimit" << QVariant(true) << "true" << 42;
    // Values of other types than text read as missing.
    QTest::newRow("bytes") << "Settings" << "UndoLimit" << QVariant(QByteArray("12")) << "none" << 42;
    QTest::newRow("a point") << "Settings" << "UndoLimit" << QVariant(QPoint(1, 2)) << "none" << 42;
    QTest::newRow("a date: @Variant") << "Settings" << "UndoLimit" << QVariant(QDate(2024, 1, 2)) << "none" << 42;
}

void TestPreferenceReader::readsWhatQSettingsWrote()
{
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QString, text);
    QFETCH(int, integer);
    QTemporaryDir dir;
    const QString file = dir.filePath("Orvane.ini");
    {
        QSettings settings(file, QSettings::IniFormat);
        // Neighbours of the same name or section that must not be taken for the value.
        settings.setValue("Other/" + name, "1");
        settings.setValue(section + "/A", "2");
        // The value sits between neighbours in the same file. A reader that matched on a prefix or
        // in the wrong section would return 1, 2 or 3 instead.
        settings.setValue(section + "/" + name, stored);
        settings.setValue(section + "/" + name + "x", "3");
        // sync writes the file and status reports whether that worked, before either reader opens
        // the file.
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    // toStdString gives UTF-8, which is the form the reader takes section and name in.
    const std::string sectionUtf8 = section.toStdString(), nameUtf8 = name.toStdString();
    const PreferenceReader reader(file.toStdString());
    const PreferenceStore store(file);
    // Both readers are checked against the same expected text and integer, so any difference
    // between them fails the row.
    QCOMPARE(QString::fromStdString(reader.ReadPrefString(sectionUtf8, nameUtf8, "none")), text);
    QCOMPARE(store.ReadPrefString(section, name, "none"), text);
    QCOMPARE(reader.ReadPrefInteger(sectionUtf8, nameUtf8, 42), integer);
    QCOMPARE(store.ReadPrefInteger(section, name, 42), integer);
}

void TestPreferenceReader::storeThatCannotBeReadHoldsNothing_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("text");  // Settings/UndoLimit, read by another user
    QTest::newRow("readable (the check itself)") << "file 0644" << "64";
    QTest::newRow("no read permission") << "file 0600" << "none";
    QTest::newRow("missing") << "nothing" << "none";
    QTest::newRow("a folder") << "folder" << "none";
}

// Both read as another user: root may read any file.
void TestPreferenceReader::storeThatCannotBeReadHoldsNothing()
{
    QFETCH(QString, what);
    QFETCH(QString, text);
    if (::geteuid() != 0)
        QSKIP("only root can read as another user");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv is not installed");
    QTemporaryDir dir;
    // In Qt's flag values, 0x7755 is read, write and execute for the owner and read and execute
    // for group and others, so the other user can enter the folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    const QString file = dir.filePath("Orvane.ini");
    // "file 0644" leaves the store readable by others and "file 0600" hides it from them. "folder"
    // puts a directory where the file is expected, and "nothing" creates nothing.
    if (what.startsWith("file")) {
        QVERIFY(writeFile(file, "[Settings]\nUndoLimit=64\n"));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), what.endsWith("0644") ? 0644 : 0600), 0);
    } else if (what == "folder") {
        QVERIFY(QDir().mkpath(file));
    }
    // The child prints one line from the reader and one from the store; both must show the value
    // or the default "none".
    QCOMPARE(runSelf({"--read", file}, {}, true), (QStringList{"reader " + text, "store " + text}));
}

void TestPreferenceReader::storeLocation_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expected");  // empty: where QSettings puts it
    QTest::newRow("home") << QStringList{"HOME=/home/u"} << "";
    QTest::newRow("config home") << QStringList{"HOME=/home/u", "XDG_CONFIG_HOME=/cfg/"} << "";
    QTest::newRow("empty config home") << QStringList{"HOME=/home/u", "XDG_CONFIG_HOME="} << "";
    // Doubled slashes and dot and dot-dot segments must be cleaned the same way QSettings cleans
    // them.
    QTest::newRow("path to clean") << QStringList{"XDG_CONFIG_HOME=//a/./b/../c//"} << "";
    QTest::newRow("above the root") << QStringList{"XDG_CONFIG_HOME=/../x/.."} << "";
    QTest::newRow("no home") << QStringList{} << "";
    QTest::newRow("named by the variable") << QStringList{"HOME=/home/u", "ORVANE_SETTINGS_FILE=rel/my.ini"} << "rel/my.ini";
    // QSettings takes these from the current folder; the store passes them over.
    QTest::newRow("relative config home") << QStringList{"HOME=/home/u", "XDG_CONFIG_HOME=.cfg"}
                                          << "/home/u/.config/Orvane/Orvane.ini";
    // A relative HOME is passed over too, which leaves an empty home in front of "/.config".
    QTest::newRow("relative home") << QStringList{"HOME=u"} << "/.config/Orvane/Orvane.ini";
}

void TestPreferenceReader::storeLocation()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, expected);
    // The child prints the path from QSettings, then the store's, then the reader's (see main).
    const QStringList where = runSelf({"--where"}, environment);
    QCOMPARE(where.size(), 3);
    // An empty expectation means the store and the reader must both agree with QSettings.
    if (expected.isEmpty())
        expected = where[0];
    QCOMPARE(where[1], expected);  // the window's store
    QCOMPARE(where[2], expected);  // orvane-cli's reader
}

// orvane-cli finds the user's own store and takes its undo limit: 0 keeps no journal.
void TestPreferenceReader::cliReadsTheUserStore()
{
    QTemporaryDir dir;
    {
        // The value "0" is written as text. The scope closes so that the QSettings destructor
        // writes the file before orvane-cli reads it.
        QSettings settings(dir.filePath("config/Orvane/Orvane.ini"), QSettings::IniFormat);
        settings.setValue("Settings/UndoLimit", "0");
    }
    QVERIFY(writeFile(dir.filePath("a.txt"), "a cat\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With ORVANE_SETTINGS_FILE removed, the store location comes from XDG_CONFIG_HOME, which
    // points into the temporary folder; XDG_STATE_HOME is pointed there as well.
    env.remove("ORVANE_SETTINGS_FILE");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(dir.path());
    // ORVANE_CLI is defined by the build. The relative path a.txt resolves against the working
    // directory set above.
    cli.start(ORVANE_CLI, {"replace", "-q", "cat", "dog", "a.txt"});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    cli.start(ORVANE_CLI, {"undo"});
    QVERIFY(cli.waitForFinished());
    // The undo is refused with this message on standard error, and the file keeps the replaced
    // text.
    QCOMPARE(cli.readAllStandardError(),
             QByteArray("orvane-cli: The last replace cannot be undone: the undo journal was turned off for it\n"));
    QCOMPARE(readAll(dir.filePath("a.txt")), QByteArray("a dog\n"));
}

int main(int argc, char** argv)
{
    // --read FILE: Settings/UndoLimit as the reader and the store read it.
    if (argc == 3 && std::string_view(argv[1]) == "--read") {
        const PreferenceReader reader(argv[2]);
        const PreferenceStore store(QFile::decodeName(argv[2]));
        // qPrintable gives the store's text in the local 8-bit encoding for printf.
        std::printf("reader %s\nstore %s\n", reader.ReadPrefString("Settings", "UndoLimit", "none").c_str(),
                    qPrintable(store.ReadPrefString("Settings", "UndoLimit", "none")));
        return 0;
    }
    // --where: the user's store as QSettings, the store and the reader place it.
    if (argc == 2 && std::string_view(argv[1]) == "--where") {
        // A QSettings in user scope for organisation and application "Orvane" names the path
        // QSettings itself would use. It is printed first so storeLocation can compare against it.
        std::printf("%s\n%s\n%s\n",
                    qPrintable(QSettings(QSettings::IniFormat, QSettings::UserScope, "Orvane", "Orvane").fileName()),
                    qPrintable(PreferenceStore().location()), PreferenceReader().location().c_str());
        return 0;
    }
    // Created only after both helper modes have returned, so a child run never starts the test
    // slots.
    QCoreApplication app(argc, argv);
    TestPreferenceReader test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preference_reader.moc"
