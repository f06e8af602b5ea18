/*
 * Checks PreferenceStore, the window's INI preference store, and partly PreferenceReader. It
 * covers how texts become integers and booleans, how hand-typed and written texts read back, how a
 * write changes only its own key, and what a failed or refused write leaves behind. Several checks
 * change ownership, mount file systems or switch user, and skip themselves where that is not
 * possible. writeAsOtherUser runs this program with --write-pref under setpriv, so a write can be
 * made as kOtherUser. initTestCase points XDG_STATE_HOME at m_state before any slot makes a store.
 */
#include "PreferenceReader.h"
#include "PreferenceStore.h"
#include "TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace orvane;

namespace {

// The user id writeAsOtherUser switches to with setpriv.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 3000;  // kOtherUser is not in it

// Sets Main/LastDir of the store as kOtherUser, through this program (see main).
bool writeAsOtherUser(const QString& store, const QString& value, const QString& stateFolder)
{
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets its own state folder, which the calling test hands to kOtherUser, so a store
    // rewritten in place has somewhere to keep its copy.
    environment.insert("XDG_STATE_HOME", stateFolder);
    other.setProcessEnvironment(environment);
    const QString id = QString::number(kOtherUser);
    other.start("setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups", QCoreApplication::applicationFilePath(),
                            "--write-pref", store, value});
    // True only when the child exits normally with 0, which main returns when the store accepted
    // the write.
    return other.waitForFinished() && other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0;
}

}

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void integerParsing_data();
    void integerParsing();
    void storedTextsAndDefaults();
    void everyReadSeesTheStoreAsItIsNow();
    void handTypedValues_data();
    void handTypedValues();
    void writtenTextsReadBack_data();
    void writtenTextsReadBack();
    void writeKeepsTheRestOfTheFile();
    void failedWriteIsReported();
    void failedWriteLeavesStoreAsItWas();
    void refusedWriteLeavesNothingBehind_data();
    void refusedWriteLeavesNothingBehind();
    void storeKeepsWhatItIs_data();
    void storeKeepsWhatItIs();
    void storeOfAnotherUserIsLeftAlone_data();
    void storeOfAnotherUserIsLeftAlone();
    void storeLocationFromEnvironment();

private:
    QTemporaryDir m_state;  // where a store rewritten in place keeps its safety copy meanwhile
};

void TestPreferences::initTestCase()
{
    QVERIFY(m_state.isValid());
    // Set here, before any test slot runs, so every store made in this process sees it.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
}

void TestPreferences::integerParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // the default is 42
    QTest::newRow("decimal") << "2" << 2;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("0x hex") << "0x1" << 1;
    QTest::newRow("0X hex") << "0X1f" << 31;
    QTest::newRow("dollar hex") << "$FF" << 255;
    // Hex is read as a 32-bit pattern, so $FFFFFFFF is -1, while decimal is range-checked:
    // 2147483648 falls back to the default.
    QTest::newRow("hex is a 32-bit pattern") << "$FFFFFFFF" << -1;
    QTest::newRow("leading blank") << " 1" << 1;
    QTest::newRow("leading blanks before hex") << "  $10" << 16;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("empty") << "" << 42;
    QTest::newRow("word") << "yes" << 42;
    // Leading blanks are skipped but trailing ones are not, so "1 " gives the default 42.
    QTest::newRow("trailing blank") << "1 " << 42;
    QTest::newRow("0x alone") << "0x" << 42;
    QTest::newRow("dollar alone") << "$" << 42;
    QTest::newRow("sign alone") << "-" << 42;
    // A sign is taken only before decimal digits, so both "-$1" and "$+10" are refused.
    QTest::newRow("signed hex") << "-$1" << 42;
    QTest::newRow("beyond 32 bits") << "2147483648" << 42;
    QTest::newRow("hex beyond 32 bits") << "$100000000" << 42;
    // Leading zeros do not count toward the 32 bits: $000000001 is 1 and 0x00000000FFFFFFFF is -1,
    // but $0000100000000 still needs 33 bits.
    QTest::newRow("hex with leading zeros") << "$000000001" << 1;
    QTest::newRow("0x hex with leading zeros") << "0x00000000FFFFFFFF" << -1;
    QTest::newRow("hex beyond 32 bits after zeros") << "$0000100000000" << 42;
    QTest::newRow("0x after dollar") << "$0x3039" << 42;
    QTest::newRow("hex and a trailing blank") << "$10 " << 42;
    QTest::newRow("signed digits after dollar") << "$+10" << 42;
    QTest::newRow("blank after dollar") << "$ 10" << 42;
    QTest::newRow("letter beyond F") << "$1G" << 42;
    QTest::newRow("blank inside") << "1 2" << 42;
    QTest::newRow("exponent") << "1e3" << 42;
    // Only the space counts as a blank; a leading tab makes the text invalid.
    QTest::newRow("tab is no blank") << "\t1" << 42;
}

void TestPreferences::integerParsing()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // parsePrefInteger returns the default for any text it refuses, so 42 marks a refused text in
    // every row.
    QCOMPARE(parsePrefInteger(text, 42), expected);
}

void TestPreferences::storedTextsAndDefaults()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Orvane.ini");
    PreferenceStore store(file);
    QCOMPARE(store.ReadPrefString("Main", "LastDir", "none"), QString("none"));
    QCOMPARE(store.ReadPrefInteger("Settings", "Launch", 0), 0);
    QCOMPARE(store.ReadPrefBool("Settings", "FileDetails", true), true);
    // A store comes into being only on the first write; reads of a missing file return the
    // defaults.
    QVERIFY(!QFile::exists(file));  // reads create nothing

    QVERIFY(store.WritePrefBool("Main", "MatchCase", true));
    // A new store names the user's files and folders: theirs alone, whatever the umask.
    const auto group = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
    const auto others = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(file).permissions() & (group | others), QFileDevice::Permissions());
    QVERIFY(QFileInfo(file).permissions() & QFileDevice::WriteOwner);
    QVERIFY(store.WritePrefBool("Main", "WholeWord", false));
    QVERIFY(store.WritePrefInteger("Settings", "Launch", -2));
    QVERIFY(store.WritePrefString("Main", "LastDir", "/home/user/work/"));
    QSettings raw(file, QSettings::IniFormat);
    // Booleans are written as the integers 1 and 0, read here as text through QSettings.
    QCOMPARE(raw.value("Main/MatchCase").toString(), QString("1"));
    QCOMPARE(raw.value("Main/WholeWord").toString(), QString("0"));
    QCOMPARE(raw.value("Settings/Launch").toString(), QString("-2"));
    QCOMPARE(store.ReadPrefString("Main", "LastDir", ""), QString("/home/user/work/"));
    QCOMPARE(store.ReadPrefInteger("Settings", "Launch", 0), -2);

    // Any integer but 0 reads as true.
    for (const char* stored : {"2", "-1", "0x1", " 1"}) {
        QVERIFY(store.WritePrefString("Main", "MatchCase", stored));
        QVERIFY2(store.ReadPrefBool("Main", "MatchCase", false), stored);
    }
    // "yes" and "" are not integers and "1 " has a trailing blank, so, like "0", they all read as
    // false.
    for (const char* stored : {"yes", "1 ", "", "0"}) {
        QVERIFY(store.WritePrefString("Main", "MatchCase", stored));
        QVERIFY2(!store.ReadPrefBool("Main", "MatchCase", false), stored);
    }
}

void TestPreferences::everyReadSeesTheStoreAsItIsNow()
{
    QTemporaryDir dir;
    PreferenceStore first(dir.filePath("Orvane.ini"));
    PreferenceStore second(dir.filePath("Orvane.ini"));
    // Both stores share one file, and each read reflects the other's last write, so neither
    // answers from what it saw earlier.
    QVERIFY(first.WritePrefString("Menu", "1", "/A.ORL"));
    QCOMPARE(second.ReadPrefString("Menu", "1", ""), QString("/A.ORL"));
    QVERIFY(second.WritePrefString("Menu", "1", "/B.ORL"));
    QCOMPARE(first.ReadPrefString("Menu", "1", ""), QString("/B.ORL"));
}

void TestPreferences::handTypedValues_data()
{
    // Read as "Main", "Value" from a file typed by hand; the defaults are "none", 42 and false.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolean");
    QTest::newRow("placement without quotes")
        << QByteArray("[Main]\nValue=200,0,1,300,200,1000,700\n") << "200,0,1,300,200,1000,700" << 42 << false;
    QTest::newRow("blanks beside a comma") << QByteArray("[Main]\nValue=/home/Smith, John/\n") << "/home/Smith, John/" << 42 << false;
    QTest::newRow("numbers with a comma") << QByteArray("[Main]\nValue=1,2\n") << "1,2" << 42 << false;
    QTest::newRow("quoted") << QByteArray("[Main]\nValue=\"a;b, c\"\n") << "a;b, c" << 42 << false;
    // Blanks around the name and the value are dropped, so "7" parses and reads as true.
    QTest::newRow("blanks around") << QByteArray("[Main]\nValue =  7  \n") << "7" << 7 << true;
    QTest::newRow("quoted blanks") << QByteArray("[Main]\nValue=\" 7 \"\n") << " 7 " << 42 << false;
    QTest::newRow("comment after") << QByteArray("[Main]\nValue=1 ; on\n") << "1" << 1 << true;
    // In the file the value holds a doubled backslash, a \t tab, a \x41 hex escape and a \101
    // octal escape, both of which give A.
    QTest::newRow("escapes") << QByteArray("[Main]\nValue=C:\\\\Tools\\tx\\x41\\101\n") << "C:\\Tools\txAA" << 42 << false;
    // A backslash at the end of a line joins the next line to the value, giving "12".
    QTest::newRow("line joined by a backslash") << QByteArray("[Main]\nValue=1\\\n2\n") << "12" << 12 << true;
    QTest::newRow("hex with leading zeros") << QByteArray("[Main]\nValue=$000000001\n") << "$000000001" << 1 << true;
    QTest::newRow("UTF-8") << QByteArray("[Main]\nValue=/home/j\xC3\xBCrg/\n") << "/home/j\u00FCrg/" << 42 << false;
    // A doubled @ at the start reads as one @; a single @ followed by plain text is kept as
    // written.
    QTest::newRow("doubled @") << QByteArray("[Main]\nValue=@@home\n") << "@home" << 42 << false;
    QTest::newRow("single @") << QByteArray("[Main]\nValue=@home\n") << "@home" << 42 << false;
    QTest::newRow("empty") << QByteArray("[Main]\nValue=\n") << "" << 42 << false;
    // Section and key names may carry %XX and %UXXXX escapes, here giving "Main" and "Value".
    QTest::newRow("escaped name") << QByteArray("[M%61in]\nVal%U0075e=5\n") << "5" << 5 << true;
    QTest::newRow("byte-order mark and CR LF") << QByteArray("\xEF\xBB\xBF[Main]\r\nValue=3\r\n") << "3" << 3 << true;
    // Two \x escapes holding the halves of a surrogate pair make one character beyond 16 bits.
    QTest::newRow("a character in two escapes") << QByteArray("[Main]\nValue=\\xd83d\\xde00\n") << "\U0001F600" << 42 << false;
    // Sections and keys may repeat, and the value met last wins.
    QTest::newRow("the last of two") << QByteArray("[Main]\nValue=1\n[Other]\nX=0\n[Main]\nValue=2\n") << "2" << 2 << true;
    // QSettings marks values of other types than text; those read as missing.
    QTest::newRow("a stored number") << QByteArray("[Main]\nValue=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)\n") << "none" << 42
                                     << false;
    QTest::newRow("stored bytes") << QByteArray("[Main]\nValue=@ByteArray(1)\n") << "none" << 42 << false;
    QTest::newRow("another section") << QByteArray("[Other]\nValue=1\n") << "none" << 42 << false;
    // A key before the first section header belongs to no section.
    QTest::newRow("outside any section") << QByteArray("Value=1\n[Main]\n") << "none" << 42 << false;
    QTest::newRow("comment line") << QByteArray("[Main]\n; Value=1\n") << "none" << 42 << false;
    // Section and key names are matched with their case.
    QTest::newRow("other case") << QByteArray("[main]\nvalue=1\n") << "none" << 42 << false;
}

void TestPreferences::handTypedValues()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(bool, boolean);
    QTemporaryDir dir;
    const QString file = dir.filePath("Orvane.ini");
    // The bytes are written exactly as given, with no QSettings involved.
    QVERIFY(writeFile(file, ini));
    const PreferenceStore store(file);
    QCOMPARE(store.ReadPrefString("Main", "Value", "none"), text);
    QCOMPARE(store.ReadPrefInteger("Main", "Value", 42), integer);
    QCOMPARE(store.ReadPrefBool("Main", "Value", false), boolean);
    // orvane-cli reads the file as the window does.
    const PreferenceReader reader(file.toStdString());
    QCOMPARE(QString::fromStdString(reader.ReadPrefString("Main", "Value", "none")), text);
    QCOMPARE(reader.ReadPrefInteger("Main", "Value", 42), integer);
}

void TestPreferences::writtenTextsReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("placement") << "200,0,1,20,40,600,413";
    QTest::newRow("comment sign") << "a;b";
    QTest::newRow("equals sign") << "a=b";
    QTest::newRow("blanks around") << " a ";
    QTest::newRow("quotes and backslashes") << "C:\\a \"b\"\\";
    QTest::newRow("control characters") << QString("tab\tline\nnul") + QChar(0) + "1" + QChar(1) + "f";
    QTest::newRow("@ first") << "@Variant(1)";
    QTest::newRow("beyond ASCII") << "/home/j\u00FCrg/\u20AC \U0001F600";
    QTest::newRow("backslash and x") << "\\x41";
}

// What the store writes reads back the same, through the store and through QSettings.
void TestPreferences::writtenTextsReadBack()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString file = dir.filePath("Orvane.ini");
    PreferenceStore store(file);
    // Each text must survive the store's own quoting and escaping in both directions and still be
    // read the same way by QSettings.
    QVERIFY(store.WritePrefString("Main", "LastDir", text));
    QCOMPARE(store.ReadPrefString("Main", "LastDir", "none"), text);
    const QSettings raw(file, QSettings::IniFormat);
    QCOMPARE(raw.value("Main/LastDir").toString(), text);
}

void TestPreferences::writeKeepsTheRestOfTheFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Orvane.ini");
    QVERIFY(writeFile(file, "; typed by hand\n"
                            "[Main]\n"
                            "Orvane=200,0,1,300,200,1000,700\n"
                            "LastDir=/old/ ; where I was\n"
                            "\n"
                            "[Mine]\n"
                            "Colour=red, green\n"));
    // The file is given a group-readable mode that the store does not give a file it creates, so a
    // kept mode shows up below.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    PreferenceStore store(file);
    // The rewritten line keeps its trailing comment, a new key goes to the end of its section
    // before the blank line, and a new section is added after one blank line.
    QVERIFY(store.WritePrefString("Main", "LastDir", "/new/"));
    QVERIFY(store.WritePrefBool("Main", "Backup", true));
    QVERIFY(store.WritePrefInteger("Settings", "Launch", 2));
    QCOMPARE(readAll(file), QByteArray("; typed by hand\n"
                                       "[Main]\n"
                                       "Orvane=200,0,1,300,200,1000,700\n"
                                       "LastDir=/new/ ; where I was\n"
                                       "Backup=1\n"
                                       "\n"
                                       "[Mine]\n"
                                       "Colour=red, green\n"
                                       "\n"
                                       "[Settings]\n"
                                       "Launch=2\n"));
    // For a file the process owns, the owner and user flags go together, so this is the owner
    // read-write, group read mode set above.
    QCOMPARE(QFile::permissions(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                           | QFile::ReadGroup);

    // A store the program makes is the user's alone.
    const QString made = dir.filePath("new/Orvane.ini");
    // The missing folder "new" is created along with the file.
    QVERIFY(PreferenceStore(made).WritePrefString("Main", "LastDir", "/x/"));
    QCOMPARE(QFile::permissions(made), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // No temporary or lock file is left beside the store after the write.
    QCOMPARE(QDir(dir.filePath("new")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Orvane.ini"});
}

void TestPreferences::failedWriteIsReported()
{
    // No folder can be made under /proc, so this write cannot take place.
    PreferenceStore store("/proc/orvane-cannot-be-here/Orvane.ini");
    QVERIFY(!store.WritePrefBool("Main", "Backup", true));
    QCOMPARE(store.lastError(), QString("Failed to set data for 'Backup'"));
    // A second try fails as well.
    QVERIFY(store.WritePrefBool("Main", "Backup", true) == false);
}

void TestPreferences::failedWriteLeavesStoreAsItWas()
{
    QTemporaryDir dir;
    const QByteArray disk = QFile::encodeName(dir.path());
    // Mounting needs privileges, so the check is skipped where the mount fails; the 64k size lets
    // the disk be filled quickly.
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("no small file system can be mounted here");
    // The mount is detached when the check ends by any path, even if something still holds it
    // open.
    const auto unmount = qScopeGuard([&] { ::umount2(disk.constData(), MNT_DETACH); });
    const QString file = dir.filePath("Orvane.ini");
    PreferenceStore store(file);
    QVERIFY(store.WritePrefString("Main", "LastDir", "/old/"));
    QVERIFY(store.WritePrefBool("Main", "Backup", false));
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();

    // Whatever fits, and then the disk is full.
    QFile filler(dir.filePath("filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // Unbuffered writes report a short write at once, so the loop stops at the first block that no
    // longer fits.
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    // Room left for the lock file, not for the value: the write itself is what fails.
    QVERIFY(filler.resize(filler.size() - 2 * block.size()));
    // The 8192 characters plus the rest of the file need more than the 8192 bytes freed above, so
    // the write runs out of room.
    const QString longText(8192, 'n');
    QVERIFY(!store.WritePrefString("Main", "LastDir", longText));
    QCOMPARE(store.lastError(), QString("Failed to set data for 'LastDir'"));
    // A key that did not exist yet is refused the same way.
    QVERIFY(!store.WritePrefString("Main", "Custom", longText));
    // Neither refused value reads as stored.
    QCOMPARE(store.ReadPrefString("Main", "LastDir", "none"), QString("/old/"));
    QCOMPARE(store.ReadPrefString("Main", "Custom", "none"), QString("none"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The file on disk is byte for byte what it was before the refused writes.
    QCOMPARE(stored.readAll(), before);
    stored.close();
    // A store that was not there before is not there after.
    const QString fresh = dir.filePath("fresh.ini");
    QVERIFY(!PreferenceStore(fresh).WritePrefString("Main", "LastDir", longText));
    QVERIFY(!QFile::exists(fresh));

    // Nor does a later write that succeeds carry them to disk.
    QVERIFY(filler.remove());
    // Removing the filler gives the disk room for this write.
    QVERIFY(store.WritePrefBool("Main", "Backup", true));
    QSettings raw(file, QSettings::IniFormat);
    QCOMPARE(raw.value("Main/LastDir").toString(), QString("/old/"));
    QVERIFY(!raw.contains("Main/Custom"));
    QCOMPARE(raw.value("Main/Backup").toString(), QString("1"));
}

void TestPreferences::refusedWriteLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("mount");
    QTest::newRow("file without write permission") << false;
    QTest::newRow("read-only mount") << true;
}

// QSettings kept a refused change in a cache of the whole process and, while the file could not
// be written, answered every read from there: a change made meanwhile by another program went
// unseen, and the next write that succeeded put the old value back over it.
void TestPreferences::refusedWriteLeavesNothingBehind()
{
    QFETCH(bool, mount);
    QTemporaryDir dir;
    // The store is used through `view`; another program writes it through `real`.
    const QString real = dir.filePath("real");
    // In the mount row, view is a bind mount of real that is later made read-only, while writes
    // through real still succeed; otherwise both name the same folder.
    const QString view = mount ? dir.filePath("view") : real;
    QVERIFY(QDir().mkpath(real) && QDir().mkpath(view));
    const QByteArray viewName = QFile::encodeName(view);
    if (mount && ::mount(QFile::encodeName(real).constData(), viewName.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("no folder can be mounted here");
    const auto unmount = qScopeGuard([&] {
        if (mount)
            ::umount2(viewName.constData(), MNT_DETACH);
    });
    const QString file = view + "/Orvane.ini";
    PreferenceStore store(file);
    QVERIFY(store.WritePrefBool("Main", "Backup", false));
    QVERIFY(store.WritePrefString("Main", "LastDir", "/old/"));

    if (mount) {
        // Remounting with MS_BIND and MS_RDONLY makes only the view read-only; real stays
        // writable.
        QCOMPARE(::mount(nullptr, viewName.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    } else {
        // Only the file loses its write bits; the folder stays as it was.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    QVERIFY(!store.WritePrefBool("Main", "Backup", true));
    QCOMPARE(store.lastError(), QString("Failed to set data for 'Backup'"));
    QVERIFY(!store.WritePrefString("Main", "Custom", "/refused/"));
    // Reads after the refused writes give the last stored values, not the refused ones.
    QCOMPARE(store.ReadPrefBool("Main", "Backup", true), false);
    QCOMPARE(store.ReadPrefString("Main", "Custom", "none"), QString("none"));

    const QByteArray changed = "[Main]\nBackup=1\nMatchCase=1\nLastDir=/old/\n";
    // Another program rewrites the file through real while view still refuses writes.
    QVERIFY(writeFile(real + "/Orvane.ini", changed));
    // The store sees that change at once, so no refused change is held anywhere that would hide
    // it.
    QCOMPARE(store.ReadPrefBool("Main", "Backup", false), true);
    QCOMPARE(store.ReadPrefBool("Main", "MatchCase", false), true);

    // Once the store may be written again, the next write carries only itself to disk.
    if (mount)
        QCOMPARE(::mount(nullptr, viewName.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0);
    else
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(store.WritePrefBool("Main", "WholeWord", true));
    // The file is exactly the other program's text plus the new line: MatchCase survives and the
    // refused Custom does not appear.
    QCOMPARE(readAll(real + "/Orvane.ini"), changed + "WholeWord=1\n");
}

void TestPreferences::storeKeepsWhatItIs_data()
{
    QTest::addColumn<uint>("user");         // who writes
    QTest::addColumn<bool>("secondName");  // a hard link
    QTest::newRow("replaced by a rename") << 0u << false;
    QTest::newRow("rewritten in place: a second hard link") << 0u << true;
    QTest::newRow("rewritten in place: a group its user is not in") << uint(kOtherUser) << false;
}

// A store reached through a symbolic link, with a group, a mode and an extended attribute of
// its own: a write keeps all of them, the link stays a link and a second name sees the change.
void TestPreferences::storeKeepsWhatItIs()
{
    QFETCH(uint, user);
    QFETCH(bool, secondName);
    QTemporaryDir dir;
    // Read and execute for others on the top folder, so kOtherUser can reach the store folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    const QString folder = dir.filePath("store");
    const QString state = dir.filePath("state");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(state));
    const QString real = folder + "/real.ini";
    const QString link = folder + "/Orvane.ini";
    const QString second = dir.filePath("second.ini");
    QVERIFY(writeFile(real, "[Main]\nLastDir=/old/\n"));
    // The link target is relative, so the link names real.ini in the same folder.
    QVERIFY(QFile::link("real.ini", link));
    const QByteArray realName = QFile::encodeName(real);
    // The store folder, the state folder and the link belong to the writing user, so that user can
    // write in both folders; lchown changes the link itself rather than real.ini.
    for (const QString& path : {folder, state, link}) {
        QCOMPARE(::lchown(QFile::encodeName(path).constData(), user, user), 0);
    }
    // The store file gets kOtherGroup, mode 0640 and an extended attribute. kOtherUser is not in
    // that group, so a new file made by that user could not carry it.
    QCOMPARE(::chown(realName.constData(), user, kOtherGroup), 0);
    QCOMPARE(::chmod(realName.constData(), 0640), 0);
    // File systems without user extended attributes skip the check.
    if (::setxattr(realName.constData(), "user.orvane", "kept", 4, 0) != 0)
        QSKIP("no extended attributes here");
    // A second hard link exposes a replacement by rename, because the second name would keep the
    // old text.
    if (secondName)
        QCOMPARE(::link(realName.constData(), QFile::encodeName(second).constData()), 0);

    if (user == 0)
        QVERIFY(PreferenceStore(link).WritePrefString("Main", "LastDir", "/new/"));
    else
        QVERIFY(writeAsOtherUser(link, "/new/", state));

    const QByteArray expected = "[Main]\nLastDir=/new/\n";
    QCOMPARE(readAll(link), expected);
    // The link still points at real.ini, so the write went through it rather than putting a file
    // in its place.
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    struct stat info {};
    QCOMPARE(::stat(realName.constData(), &info), 0);
    QCOMPARE(uint(info.st_uid), user);
    QCOMPARE(uint(info.st_gid), uint(kOtherGroup));
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    // One link in the plain rows and two with the second name: the written inode is the one both
    // names share.
    QCOMPARE(info.st_nlink, nlink_t(secondName ? 2 : 1));
    char attribute[16] = {};
    QCOMPARE(::getxattr(realName.constData(), "user.orvane", attribute, sizeof attribute), ssize_t(4));
    QCOMPARE(QByteArray(attribute), QByteArray("kept"));
    if (secondName)
        QCOMPARE(readAll(second), expected);
    // Only the link and its target remain in the store folder, hidden files included.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{"Orvane.ini", "real.ini"}));
}

void TestPreferences::storeOfAnotherUserIsLeftAlone_data()
{
    QTest::addColumn<bool>("plantedLink");
    // The chown calls need root. In the first row the file itself belongs to user 2001 and group
    // 3000; in the second only the link does, and the file stays ours.
    QTest::newRow("the store is theirs") << false;
    // Written through, it could point anywhere its maker wants us to write.
    QTest::newRow("a link to ours that they made") << true;
}

void TestPreferences::storeOfAnotherUserIsLeftAlone()
{
    QFETCH(bool, plantedLink);
    QTemporaryDir dir;
    const QString file = dir.filePath("Orvane.ini");
    QVERIFY(PreferenceStore(file).WritePrefString("Main", "LastDir", "/old/"));
    const QByteArray name = QFile::encodeName(file);
    QString used = file;
    if (plantedLink) {
        used = dir.filePath("link.ini");
        QVERIFY(QFile::link(file, used));
        // lchown gives the link, not the file it names, to the other owner.
        QCOMPARE(::lchown(QFile::encodeName(used).constData(), 2001, 3000), 0);
    } else {
        QCOMPARE(::chown(name.constData(), 2001, 3000), 0);
    }
    struct stat before {};
    QCOMPARE(::stat(name.constData(), &before), 0);

    PreferenceStore store(used);
    // The store refuses rather than writing to, or through, a file or link that another user owns.
    QVERIFY(!store.WritePrefString("Main", "LastDir", "/new/"));
    QCOMPARE(store.lastError(), QString("Failed to set data for 'LastDir'"));
    QCOMPARE(store.ReadPrefString("Main", "LastDir", "none"), QString("/old/"));
    struct stat after {};
    QCOMPARE(::stat(name.constData(), &after), 0);
    // Same inode, owner and group: the file was neither replaced nor handed to a new owner.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
}

void TestPreferences::storeLocationFromEnvironment()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("elsewhere.ini");
    // The variable is set only while the store is made and written.
    qputenv("ORVANE_SETTINGS_FILE", file.toLocal8Bit());
    PreferenceStore store;
    QVERIFY(store.WritePrefString("Main", "LastDir", "/x/"));
    qunsetenv("ORVANE_SETTINGS_FILE");
    // The location found while the variable was set stays the store's location after it is unset.
    QCOMPARE(store.location(), file);
    QCOMPARE(PreferenceStore(file).ReadPrefString("Main", "LastDir", ""), QString("/x/"));
}

int main(int argc, char** argv)
{
    // storeKeepsWhatItIs writes a store as another user through this.
    if (argc == 4 && std::string_view(argv[1]) == "--write-pref")
        return PreferenceStore(QFile::decodeName(argv[2])).WritePrefString("Main", "LastDir", QFile::decodeName(argv[3])) ? 0 : 1;
    QCoreApplication app(argc, argv);
    TestPreferences test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preferences.moc"
