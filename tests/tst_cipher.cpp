#include "Crypt.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using orvane::TCryptFile;

namespace {

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// The keystream written out independently, so the test does not restate the implementation.
QByteArray scrambleByHand(const QByteArray& plain, quint32 seed, qint32 key)
{
    QByteArray out(4, '\0');
    const quint32 header = seed + static_cast<quint32>(key);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(header >> (8 * i));
    quint32 s = seed;
    for (char p : plain) {
        s = s * 134775813u + 1u;
        const int k = static_cast<int>((quint64(s) * 10u) >> 32);
        out += static_cast<char>(static_cast<unsigned char>(p) + k);
    }
    return out;
}

QStringList folderEntries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}

class TestCipher : public QObject {
    Q_OBJECT

private slots:
    void roundTripInPlace_data();
    void roundTripInPlace();
    void layoutAndSeed_data();
    void layoutAndSeed();
    void wrongSettingsLeaveFileAlone_data();
    void wrongSettingsLeaveFileAlone();
    void settingsAreChecked();
    void leftoverTemporaryIsReplaced();
    void plantedLinkIsNotFollowed();
    void linkedListStaysALink();
    void twoFileModeAsksBeforeOverwriting();
    void oneFileUnderTwoSpellingsIsInPlace();
    void mismatchLeavesTheTargetAlone();
    void decryptToMemoryLeavesFileAlone();
    void missingInputLeavesNothingBehind();
};

void TestCipher::roundTripInPlace_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("one block") << 16384;
    QTest::newRow("one block and a byte") << 16385;
    QTest::newRow("several blocks") << 50000;
}

void TestCipher::roundTripInPlace()
{
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.orl");
    const QByteArray plain = pattern(size);
    QVERIFY(writeFile(path, plain));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(crypt.Encrypt());
    const QByteArray scrambled = readAll(path);
    QCOMPARE(scrambled, scrambleByHand(plain, TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    QVERIFY(QString::fromStdString(crypt.Outfile).startsWith(dir.filePath("___.~--")));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, 0640u);

    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(crypt.Decrypt());
    QCOMPARE(readAll(path), plain);
    // Scrambling again reproduces the scrambled file byte for byte.
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(crypt.Encrypt());
    QCOMPARE(readAll(path), scrambled);
    QCOMPARE(folderEntries(dir), QStringList{"list.orl"});
}

void TestCipher::layoutAndSeed_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("no password") << QByteArray() << 12345 << quint32(TCryptFile::EmptyPasswordSeed);
    QTest::newRow("one character") << QByteArray("A") << 12345 << quint32(0x41);
    QTest::newRow("two characters") << QByteArray("AB") << 12345 << quint32(0x41 + 256 * 0x42);
    QTest::newRow("four characters") << QByteArray("\xFF" "bcd") << 7 << quint32(0x646362FF);
    QTest::newRow("negative key wraps") << QByteArray("z") << -2 << quint32('z');
}

void TestCipher::layoutAndSeed()
{
    QFETCH(QByteArray, password);
    QFETCH(int, key);
    QFETCH(quint32, seed);
    QTemporaryDir dir;
    const QString in = dir.filePath("plain.txt"), out = dir.filePath("scrambled.bin");
    const QByteArray plain = "ORL File Format\r\n/home/user/a.txt\r\n";
    QVERIFY(writeFile(in, plain));
    TCryptFile crypt;
    QVERIFY(crypt.setPassword(password.toStdString()));
    QVERIFY(crypt.setIntKey(key));
    crypt.Infile = in.toStdString();
    crypt.Outfile = out.toStdString();
    QVERIFY(crypt.Encrypt());
    QCOMPARE(readAll(out), scrambleByHand(plain, seed, key));
    QCOMPARE(readAll(in), plain);
}

void TestCipher::wrongSettingsLeaveFileAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("key");
    QTest::newRow("other password") << QByteArray() << QByteArray("pw") << int(TCryptFile::DefaultIntKey);
    QTest::newRow("other key") << QByteArray() << QByteArray() << 99;
    QTest::newRow("plain text") << QByteArray("ORL File Format\r\n") << QByteArray() << int(TCryptFile::DefaultIntKey);
    QTest::newRow("shorter than a header") << QByteArray("abc") << QByteArray() << int(TCryptFile::DefaultIntKey);
}

void TestCipher::wrongSettingsLeaveFileAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, password);
    QFETCH(int, key);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.orl");
    QByteArray bytes = content;
    if (bytes.isEmpty()) {
        QVERIFY(writeFile(path, "some list\r\n"));
        TCryptFile scrambler;
        scrambler.Infile = scrambler.Outfile = path.toStdString();
        QVERIFY(scrambler.Encrypt());
        bytes = readAll(path);
    } else {
        QVERIFY(writeFile(path, bytes));
    }
    TCryptFile crypt;
    QVERIFY(crypt.setPassword(password.toStdString()));
    QVERIFY(crypt.setIntKey(key));
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(!crypt.Decrypt());
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(folderEntries(dir), QStringList{"list.orl"});
    QVERIFY(!crypt.decryptToMemory(path.toStdString()));
}

void TestCipher::settingsAreChecked()
{
    TCryptFile crypt;
    QStringList shown;
    crypt.showMessage = [&](const std::string& message) { shown << QString::fromStdString(message); };
    QVERIFY(crypt.setPassword("abcd"));
    QVERIFY(!crypt.setPassword("abcde"));
    QCOMPARE(crypt.Password(), std::string("abcd"));
    QVERIFY(crypt.setPassword(""));
    QVERIFY(!crypt.setIntKey(0));
    QVERIFY(!crypt.setIntKey(-1));
    QCOMPARE(crypt.IntKey(), TCryptFile::DefaultIntKey);
    QVERIFY(crypt.setIntKey(-2));
    QCOMPARE(crypt.IntKey(), -2);
    QCOMPARE(shown, (QStringList{"Max. length 4 characters", "Value not allowed", "Value not allowed"}));
}

void TestCipher::leftoverTemporaryIsReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.orl");
    QVERIFY(writeFile(path, "short"));
    QVERIFY(writeFile(dir.filePath("___.~--"), QByteArray(100000, 'x')));
    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(crypt.Encrypt());
    QCOMPARE(readAll(path), scrambleByHand("short", TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    QCOMPARE(folderEntries(dir), QStringList{"list.orl"});
}

void TestCipher::plantedLinkIsNotFollowed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.orl"), victim = dir.filePath("victim.txt");
    QVERIFY(writeFile(path, "list"));
    QVERIFY(writeFile(victim, "precious"));
    QVERIFY(QFile::link(victim, dir.filePath("___.~--")));
    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(crypt.Encrypt());
    QCOMPARE(readAll(victim), QByteArray("precious"));
    QCOMPARE(readAll(path).size(), 8);
    QCOMPARE(folderEntries(dir), (QStringList{"list.orl", "victim.txt"}));
}

void TestCipher::linkedListStaysALink()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString target = dir.filePath("real/list.orl"), link = dir.filePath("list.orl");
    QVERIFY(writeFile(target, "list"));
    QVERIFY(QFile::link(target, link));
    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = link.toStdString();
    QVERIFY(crypt.Encrypt());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(target), scrambleByHand("list", TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"list.orl"});
}

void TestCipher::twoFileModeAsksBeforeOverwriting()
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.txt"), out = dir.filePath("out.bin");
    QVERIFY(writeFile(in, "plain"));
    QVERIFY(writeFile(out, "keep me"));
    TCryptFile crypt;
    QString asked;
    bool answer = false;
    crypt.confirmOverwrite = [&](const std::string& message) {
        asked = QString::fromStdString(message);
        return answer;
    };
    crypt.Infile = in.toStdString();
    crypt.Outfile = out.toStdString();
    QVERIFY(!crypt.Encrypt());
    QCOMPARE(asked, QString("The target file : out.bin\ralready exists.\rAny data will be lost.\r\rProceed ?"));
    QCOMPARE(readAll(out), QByteArray("keep me"));
    answer = true;
    QVERIFY(crypt.Encrypt());
    QCOMPARE(readAll(out), scrambleByHand("plain", TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    QCOMPARE(readAll(in), QByteArray("plain"));
}

void TestCipher::oneFileUnderTwoSpellingsIsInPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.orl");
    QVERIFY(writeFile(path, "ORL File Format\r\n"));
    TCryptFile crypt;
    bool asked = false;
    crypt.confirmOverwrite = [&](const std::string&) { return asked = true; };
    crypt.Infile = path.toStdString();
    crypt.Outfile = dir.filePath("./list.orl").toStdString();
    QVERIFY(crypt.Encrypt());
    QVERIFY(!asked);
    QCOMPARE(readAll(path), scrambleByHand("ORL File Format\r\n", TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    QCOMPARE(folderEntries(dir), QStringList{"list.orl"});
}

void TestCipher::mismatchLeavesTheTargetAlone()
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.bin"), out = dir.filePath("out.txt");
    QVERIFY(writeFile(in, scrambleByHand("secret", 'x', 5)));
    QVERIFY(writeFile(out, "user data"));
    TCryptFile crypt;
    crypt.confirmOverwrite = [](const std::string&) { return true; };
    crypt.Infile = in.toStdString();
    crypt.Outfile = out.toStdString();
    QVERIFY(!crypt.Decrypt());  // other settings
    QCOMPARE(readAll(out), QByteArray("user data"));
    QVERIFY(crypt.setPassword("x"));
    QVERIFY(crypt.setIntKey(5));
    QVERIFY(crypt.Decrypt());
    QCOMPARE(readAll(out), QByteArray("secret"));
    QCOMPARE(folderEntries(dir), (QStringList{"in.bin", "out.txt"}));
}

void TestCipher::decryptToMemoryLeavesFileAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.orl");
    const QByteArray plain = pattern(20000);
    QVERIFY(writeFile(path, scrambleByHand(plain, 'k', 42)));
    TCryptFile crypt;
    QVERIFY(crypt.setPassword("k"));
    QVERIFY(crypt.setIntKey(42));
    const auto result = crypt.decryptToMemory(path.toStdString());
    QVERIFY(result);
    QCOMPARE(QByteArray::fromStdString(*result), plain);
    QCOMPARE(readAll(path), scrambleByHand(plain, 'k', 42));
    // The same transform in memory.
    QCOMPARE(QByteArray::fromStdString(crypt.scramble(plain.toStdString())), scrambleByHand(plain, 'k', 42));
    QCOMPARE(crypt.unscramble(crypt.scramble("x")), std::optional<std::string>("x"));
    QVERIFY(!crypt.unscramble("abc"));
}

void TestCipher::missingInputLeavesNothingBehind()
{
    QTemporaryDir dir;
    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = dir.filePath("missing.orl").toStdString();
    QVERIFY(!crypt.Encrypt());
    QVERIFY(!crypt.lastError().empty());
    QVERIFY(!crypt.Decrypt());
    QCOMPARE(folderEntries(dir), QStringList{});
}

QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
