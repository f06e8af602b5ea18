#include "PreferenceStore.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace orvane;

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void integerParsing_data();
    void integerParsing();
    void storedTextsAndDefaults();
    void everyReadSeesTheStoreAsItIsNow();
    void otherTypesReadAsMissing();
    void failedWriteIsReported();
    void failedWriteLeavesStoreAsItWas();
    void storeOfAnotherUserIsLeftAlone();
    void storeLocationFromEnvironment();
};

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
    QTest::newRow("hex is a 32-bit pattern") << "$FFFFFFFF" << -1;
    QTest::newRow("leading blank") << " 1" << 1;
    QTest::newRow("leading blanks before hex") << "  $10" << 16;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("empty") << "" << 42;
    QTest::newRow("word") << "yes" << 42;
    QTest::newRow("trailing blank") << "1 " << 42;
    QTest::newRow("0x alone") << "0x" << 42;
    QTest::newRow("dollar alone") << "$" << 42;
    QTest::newRow("sign alone") << "-" << 42;
    QTest::newRow("signed hex") << "-$1" << 42;
    QTest::newRow("beyond 32 bits") << "2147483648" << 42;
    QTest::newRow("hex beyond 32 bits") << "$100000000" << 42;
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
    QTest::newRow("tab is no blank") << "\t1" << 42;
}

void TestPreferences::integerParsing()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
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
    QVERIFY(!QFile::exists(file));  // reads create nothing

    QVERIFY(store.WritePrefBool("Main", "MatchCase", true));
    QVERIFY(store.WritePrefBool("Main", "WholeWord", false));
    QVERIFY(store.WritePrefInteger("Settings", "Launch", -2));
    QVERIFY(store.WritePrefString("Main", "LastDir", "/home/user/work/"));
    QSettings raw(file, QSettings::IniFormat);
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
    QVERIFY(first.WritePrefString("Menu", "1", "/A.ORL"));
    QCOMPARE(second.ReadPrefString("Menu", "1", ""), QString("/A.ORL"));
    QVERIFY(second.WritePrefString("Menu", "1", "/B.ORL"));
    QCOMPARE(first.ReadPrefString("Menu", "1", ""), QString("/B.ORL"));
}

void TestPreferences::otherTypesReadAsMissing()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Orvane.ini");
    {
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\nLastDir=a, b\nMatchCase=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)\n");
    }
    PreferenceStore store(file);
    QCOMPARE(store.ReadPrefString("Main", "LastDir", "default"), QString("default"));
    QCOMPARE(store.ReadPrefBool("Main", "MatchCase", true), true);
}

void TestPreferences::failedWriteIsReported()
{
    PreferenceStore store("/proc/orvane-cannot-be-here/Orvane.ini");
    QVERIFY(!store.WritePrefBool("Main", "Backup", true));
    QCOMPARE(store.lastError(), QString("Failed to set data for 'Backup'"));
    QVERIFY(store.WritePrefBool("Main", "Backup", true) == false);
}

void TestPreferences::failedWriteLeavesStoreAsItWas()
{
    QTemporaryDir dir;
    const QByteArray disk = QFile::encodeName(dir.path());
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("no small file system can be mounted here");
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
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    const QString longText(8192, 'n');
    QVERIFY(!store.WritePrefString("Main", "LastDir", longText));
    QCOMPARE(store.lastError(), QString("Failed to set data for 'LastDir'"));
    QVERIFY(!store.WritePrefString("Main", "Custom", longText));
    // Neither refused value reads as stored.
    QCOMPARE(store.ReadPrefString("Main", "LastDir", "none"), QString("/old/"));
    QCOMPARE(store.ReadPrefString("Main", "Custom", "none"), QString("none"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), before);
    stored.close();

    // Nor does a later write that succeeds carry them to disk.
    QVERIFY(filler.remove());
    QVERIFY(store.WritePrefBool("Main", "Backup", true));
    QSettings raw(file, QSettings::IniFormat);
    QCOMPARE(raw.value("Main/LastDir").toString(), QString("/old/"));
    QVERIFY(!raw.contains("Main/Custom"));
    QCOMPARE(raw.value("Main/Backup").toString(), QString("1"));
}

void TestPreferences::storeOfAnotherUserIsLeftAlone()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Orvane.ini");
    PreferenceStore store(file);
    QVERIFY(store.WritePrefString("Main", "LastDir", "/old/"));
    const QByteArray name = QFile::encodeName(file);
    QVERIFY(::chown(name.constData(), 2001, 3000) == 0);

    QVERIFY(!store.WritePrefString("Main", "LastDir", "/new/"));
    QCOMPARE(store.lastError(), QString("Failed to set data for 'LastDir'"));
    QCOMPARE(store.ReadPrefString("Main", "LastDir", "none"), QString("/old/"));
    struct stat info {};
    QCOMPARE(::stat(name.constData(), &info), 0);
    QCOMPARE(uint(info.st_uid), 2001u);
    QCOMPARE(uint(info.st_gid), 3000u);
}

void TestPreferences::storeLocationFromEnvironment()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("elsewhere.ini");
    qputenv("ORVANE_SETTINGS_FILE", file.toLocal8Bit());
    PreferenceStore store;
    QVERIFY(store.WritePrefString("Main", "LastDir", "/x/"));
    qunsetenv("ORVANE_SETTINGS_FILE");
    QCOMPARE(store.location(), file);
    QCOMPARE(PreferenceStore(file).ReadPrefString("Main", "LastDir", ""), QString("/x/"));
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
