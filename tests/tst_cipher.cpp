/*
 * Tests a file scrambler that rewrites a file in place or writes its result to a second file.
 * Output bytes are checked against a keystream built by hand, and the tests cover password and key
 * checks and how names, links, owners and modes are handled. Most checks make sure any failure
 * leaves every file and the folder listing as they were. Faults are injected by handing the
 * scrambler FileOps subclasses, and some cases run in a forked child or on a small mounted file
 * system, so those need the privilege to mount, chown and switch users. initTestCase sets the
 * state folder before any scrambler exists, and cleanup unmounts the per-test disk after each
 * test.
 */
#include "Crypt.h"
#include "FileOps.h"
#include "TemporaryFile.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <memory>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using orvane::TCryptFile;

namespace {

// Byte i is (7*i + i/256) mod 256, e.g. i = 300 gives 2101 & 0xFF = 53, so the content never
// settles into a short repeating run.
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
    // Unsigned addition wraps, so key -2 with seed 'z' (122) gives a header of 120, written
    // little-endian as 0x78 0 0 0.
    const quint32 header = seed + static_cast<quint32>(key);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(header >> (8 * i));
    quint32 s = seed;
    for (char p : plain) {
        // The state advances before each byte, so even the first byte uses a stepped state and
        // never the seed itself.
        s = s * 134775813u + 1u;
        // s is below 2^32, so s*10 >> 32 always lands in 0..9.
        const int k = static_cast<int>((quint64(s) * 10u) >> 32);
        // The sum wraps modulo 256, e.g. 0xFF plus 3 is stored as 0x02.
        out += static_cast<char>(static_cast<unsigned char>(p) + k);
    }
    return out;
}

QStringList folderEntries(const QString& folder)
{
    // Hidden and system entries are included so leftover temporaries show up, and sorting by name
    // keeps comparisons with fixed lists stable; folders are not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList folderEntries(const QTemporaryDir& dir)
{
    return folderEntries(dir.path());
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct stat statOf(const QString& path)
{
    // On failure st_mode is zeroed, so mode checks fail instead of reading whatever the failed
    // call left behind.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_mode = 0;
    return info;
}

// Create covers both create calls, Link both link calls and Rename both rename and exchange, so
// one row fails whichever variant the scrambler uses.
enum class Step { Create, Write, Owner, Sync, Link, Rename, Open, Truncate };

// Fails the nth call of one kind as the system would, with errno set: among the calls on the
// file opened for a rewrite in place, or among all others. Every other call goes to the real
// file system.
class FaultyOps : public orvane::FileOps {
public:
    FaultyOps(Step step, int nth, int error, bool inPlace) : m_step(step), m_nth(nth), m_error(error), m_inPlace(inPlace) {}

    // The test expects exactly one injected failure, which shows the chosen step was really
    // reached.
    int fired = 0;

    int createUnnamed(const std::string& folder) override
    {
        return strike(Step::Create, false) ? -1 : FileOps::createUnnamed(folder);
    }
    int createExclusive(const std::string& path) override
    {
        return strike(Step::Create, false) ? -1 : FileOps::createExclusive(path);
    }
    int openForRewrite(const std::string& path) override
    {
        if (strike(Step::Open, true))
            return -1;
        // The descriptor is remembered so later writes, truncates, syncs and owner changes on it
        // count as in-place calls.
        m_rewritten = FileOps::openForRewrite(path);
        return m_rewritten;
    }
    bool writeAt(int fd, const char* data, std::size_t size, off_t offset) override
    {
        if (!strike(Step::Write, fd == m_rewritten))
            return FileOps::writeAt(fd, data, size, offset);
        // A full disk takes what fits before it refuses the rest.
        if (m_error == ENOSPC)
            FileOps::writeAt(fd, data, size / 2, offset);
        errno = m_error;
        return false;
    }
    bool truncate(int fd, off_t size) override
    {
        return !strike(Step::Truncate, fd == m_rewritten) && FileOps::truncate(fd, size);
    }
    bool changeOwner(int fd, uid_t owner, gid_t group) override
    {
        return !strike(Step::Owner, fd == m_rewritten) && FileOps::changeOwner(fd, owner, group);
    }
    bool sync(int fd) override
    {
        return !strike(Step::Sync, fd == m_rewritten) && FileOps::sync(fd);
    }
    bool linkUnnamed(int fd, const std::string& path) override
    {
        return !strike(Step::Link, false) && FileOps::linkUnnamed(fd, path);
    }
    bool link(const std::string& from, const std::string& to) override
    {
        return !strike(Step::Link, false) && FileOps::link(from, to);
    }
    bool rename(const std::string& from, const std::string& to) override
    {
        return !strike(Step::Rename, false) && FileOps::rename(from, to);
    }
    bool exchange(const std::string& first, const std::string& second) override
    {
        return !strike(Step::Rename, false) && FileOps::exchange(first, second);
    }
    bool close(int fd) override
    {
        // The descriptor is forgotten on close so a reused number for another file is not taken
        // for the rewritten one.
        if (fd == m_rewritten)
            m_rewritten = -1;
        return FileOps::close(fd);
    }

private:
    bool strike(Step step, bool onRewritten)
    {
        // Short-circuiting means m_seen only advances for calls of the chosen kind on the chosen
        // side. With Write, nth 3 and not in place, the third write to a non-rewritten descriptor
        // fails.
        if (step != m_step || onRewritten != m_inPlace || ++m_seen != m_nth)
            return false;
        ++fired;
        // errno is set as a real failure would set it, so the scrambler's lastError can be
        // compared with strerror of the same code.
        errno = m_error;
        return true;
    }

    Step m_step;
    int m_nth;
    int m_error;
    bool m_inPlace;
    int m_seen = 0;
    int m_rewritten = -1;
};

// Dies the moment the new content would take the file's name, as a killed run would.
class DyingOps : public orvane::FileOps {
public:
    // _exit ends the process before the new content is named, without running destructors or
    // cleanup.
    bool rename(const std::string&, const std::string&) override { ::_exit(0); }
    bool exchange(const std::string&, const std::string&) override { ::_exit(0); }
};

// Runs `work` in a child process under another user (and group 3000), or as root for uid 0;
// true when it returned true.
template <typename Work>
bool runAs(uid_t uid, Work work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t group = 3000;
        // Supplementary groups and the group are dropped before the user, because once the uid is
        // no longer root the process may not change its groups.
        const bool dropped = uid == 0
            || (::setgroups(1, &group) == 0 && ::setresgid(group, group, group) == 0 && ::setresuid(uid, uid, uid) == 0);
        ::_exit(dropped && work() ? 0 : 1);
    }
    int status = 0;
    // A failed fork (-1), a signal or a nonzero exit all give false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}

// QtTest runs each slot in turn, feeding it every row its _data slot adds.
class TestCipher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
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
    void fullDiskLeavesFilesAlone_data();
    void fullDiskLeavesFilesAlone();
    void failedStepLeavesFileAlone_data();
    void failedStepLeavesFileAlone();
    void ownerGroupAndModeKept_data();
    void ownerGroupAndModeKept();
    void killedRunLeavesNothingForGood();

private:
    QTemporaryDir m_state;     // the private folder for safety copies, never the user's
    std::unique_ptr<QTemporaryDir> m_disk;  // a small file system, unmounted after the test
    // Set only after a mount succeeds, so cleanup never tries to unmount a plain folder.
    bool m_mounted = false;
};

void TestCipher::initTestCase()
{
    QVERIFY(m_state.isValid());
    // Set before any scrambler is built, so safety copies made by every test land in m_state.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
}

void TestCipher::cleanup()
{
    // The lazy detach unmounts even while handles are still open, and it comes before the reset so
    // the temporary folder is removed from the real file system, not from the mounted one.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_disk->path()).constData(), MNT_DETACH);
    m_mounted = false;
    m_disk.reset();
}

void TestCipher::roundTripInPlace_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    // The rows sit on both sides of 16384 bytes, which they call a block, to catch mistakes at the
    // edge of a block.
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
    // The 0640 mode is checked again after scrambling to show the rewrite keeps it.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(crypt.Encrypt());
    const QByteArray scrambled = readAll(path);
    QCOMPARE(scrambled, scrambleByHand(plain, TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    // After an in-place run, Outfile points at a name in the same folder that starts with the
    // scrambler's prefix, so both fields are reset before each later run.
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
    // Only the list remains, so no temporary or safety copy was left in the folder.
    QCOMPARE(folderEntries(dir), QStringList{"list.orl"});
}

void TestCipher::layoutAndSeed_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("seed");
    // The expected seed is the password bytes read little-endian, e.g. "AB" gives 0x41 + 256*0x42
    // = 0x4241; an empty password uses EmptyPasswordSeed.
    QTest::newRow("no password") << QByteArray() << 12345 << quint32(TCryptFile::EmptyPasswordSeed);
    QTest::newRow("one character") << QByteArray("A") << 12345 << quint32(0x41);
    QTest::newRow("two characters") << QByteArray("AB") << 12345 << quint32(0x41 + 256 * 0x42);
    // The literal is split because a hex escape would otherwise swallow the following "bcd" as
    // more hex digits.
    QTest::newRow("four characters") << QByteArray("\xFF" "bcd") << 7 << quint32(0x646362FF);
    // A key of -2 is accepted, and the header wraps as shown in scrambleByHand.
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
    // In two-file mode the input is read only, never changed.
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
    // Three bytes cannot hold the four-byte header that scrambleByHand writes.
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
    // Empty content means a real scrambled file is made with default settings, so only the
    // password or key in the row differs from what wrote it.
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
    // Decrypting into memory must refuse the same input and return an empty optional.
    QVERIFY(!crypt.decryptToMemory(path.toStdString()));
}

void TestCipher::settingsAreChecked()
{
    TCryptFile crypt;
    QStringList shown;
    crypt.showMessage = [&](const std::string& message) { shown << QString::fromStdString(message); };
    QVERIFY(crypt.setPassword("abcd"));
    // Five characters are refused with a message, and the earlier password stays.
    QVERIFY(!crypt.setPassword("abcde"));
    QCOMPARE(crypt.Password(), std::string("abcd"));
    QVERIFY(crypt.setPassword(""));
    // Keys 0 and -1 are refused and the default stays, while -2 is accepted; the three refusals
    // give the three messages checked below, in order.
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
    // A large file already holds the prefix name; success with only the list left shows it was
    // replaced or removed and none of its content got into the result.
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
    // A symbolic link planted at the prefix name points at another file, which must not be written
    // through.
    QVERIFY(QFile::link(victim, dir.filePath("___.~--")));
    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(crypt.Encrypt());
    QCOMPARE(readAll(victim), QByteArray("precious"));
    // Eight bytes are the four-byte header plus the four bytes of "list".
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
    // The link itself is kept and the file it points to gets the new content.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(target), scrambleByHand("list", TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    // The target's folder holds no extra file afterwards.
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
    // The message names only the file, not its folder, and separates lines with carriage returns.
    QCOMPARE(asked, QString("The target file : out.bin\ralready exists.\rAny data will be lost.\r\rProceed ?"));
    QCOMPARE(readAll(out), QByteArray("keep me"));
    // The same object is reused: with consent the existing target is replaced and the input is
    // left unchanged.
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
    // The callback records any question and would consent; it must not be called, because
    // "./list.orl" names the same file as the input.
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
    // The input was scrambled with password "x" and key 5, so the default settings cannot decrypt
    // it.
    QVERIFY(writeFile(in, scrambleByHand("secret", 'x', 5)));
    QVERIFY(writeFile(out, "user data"));
    TCryptFile crypt;
    crypt.confirmOverwrite = [](const std::string&) { return true; };
    crypt.Infile = in.toStdString();
    crypt.Outfile = out.toStdString();
    // Consent was given, yet a failed decrypt must not touch the target.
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
    // 'k' is 107, the same seed that setPassword("k") gives.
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
    // Three bytes are shorter than the header, so unscrambling fails.
    QVERIFY(!crypt.unscramble("abc"));
}

void TestCipher::missingInputLeavesNothingBehind()
{
    QTemporaryDir dir;
    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = dir.filePath("missing.orl").toStdString();
    QVERIFY(!crypt.Encrypt());
    // A failed run leaves a readable reason in lastError.
    QVERIFY(!crypt.lastError().empty());
    QVERIFY(!crypt.Decrypt());
    // Neither run may create the missing file or any temporary.
    QCOMPARE(folderEntries(dir), QStringList{});
}

void TestCipher::fullDiskLeavesFilesAlone_data()
{
    QTest::addColumn<QString>("target");  // empty: in place
    QTest::addColumn<QByteArray>("before");  // the target's content; empty: none
    QTest::newRow("in place") << QString() << QByteArray();
    QTest::newRow("over another file") << "out.bin" << QByteArray("keep me");
    QTest::newRow("new file") << "out.bin" << QByteArray();
}

void TestCipher::fullDiskLeavesFilesAlone()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, before);
    m_disk = std::make_unique<QTemporaryDir>();
    const QTemporaryDir& dir = *m_disk;
    // Mounting needs privilege; without it the test is skipped rather than failed.
    if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("no small file system can be mounted here");
    // Set right after mounting, so cleanup unmounts even if a later check fails.
    m_mounted = true;
    // The input fits; the input and its scrambled copy do not.
    const QString in = dir.filePath("list.orl");
    // 40000 bytes fit on the 64 KiB disk, but the input plus its 40004-byte copy (80004 bytes) do
    // not.
    const QByteArray plain = pattern(40000);
    QVERIFY(writeFile(in, plain));
    const QString out = target.isEmpty() ? in : dir.filePath(target);
    if (!before.isEmpty())
        QVERIFY(writeFile(out, before));
    // The listing is taken before the run so any leftover shows up as a difference.
    const QStringList entries = folderEntries(dir);

    TCryptFile crypt;
    crypt.confirmOverwrite = [](const std::string&) { return true; };
    crypt.Infile = in.toStdString();
    crypt.Outfile = out.toStdString();
    QVERIFY(!crypt.Encrypt());
    QCOMPARE(QString::fromStdString(crypt.lastError()), reason(ENOSPC));
    QCOMPARE(readAll(in), plain);
    // A separate target exists afterwards only if it existed before the run.
    if (out != in)
        QCOMPARE(QFile::exists(out), !before.isEmpty());
    if (!before.isEmpty())
        QCOMPARE(readAll(out), before);
    QCOMPARE(folderEntries(dir), entries);
}

void TestCipher::failedStepLeavesFileAlone_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("inPlace");  // the file has a second name, so it is rewritten in place
    QTest::newRow("create") << Step::Create << 1 << EIO << false;
    QTest::newRow("header write") << Step::Write << 1 << EIO << false;
    // Per the row name, the first write is the header and the third falls in the second block of
    // the 40000-byte input.
    QTest::newRow("disk full in the second block") << Step::Write << 3 << ENOSPC << false;
    QTest::newRow("owner") << Step::Owner << 1 << EIO << false;
    QTest::newRow("flush") << Step::Sync << 1 << EIO << false;
    // (The first link is the old file's second name, which the save can do without.)
    QTest::newRow("naming the result") << Step::Link << 2 << EIO << false;
    QTest::newRow("rename") << Step::Rename << 1 << EIO << false;
    // These rows fail calls on the descriptor opened for the rewrite, not on new files.
    QTest::newRow("in place: open") << Step::Open << 1 << EACCES << true;
    QTest::newRow("in place: write") << Step::Write << 1 << EIO << true;
    QTest::newRow("in place: disk full") << Step::Write << 1 << ENOSPC << true;
    QTest::newRow("in place: truncate") << Step::Truncate << 1 << EIO << true;
    QTest::newRow("in place: flush") << Step::Sync << 1 << EIO << true;
}

void TestCipher::failedStepLeavesFileAlone()
{
    QFETCH(Step, step);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.orl");
    const QByteArray plain = pattern(40000);
    QVERIFY(writeFile(path, plain));
    if (inPlace)
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("other name")).constData()) == 0);
    const QStringList entries = folderEntries(dir);

    // ops is declared before crypt, so it is destroyed after the scrambler that holds it.
    FaultyOps ops(step, nth, error, inPlace);
    TCryptFile crypt;
    crypt.setFileOps(ops);
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(!crypt.Encrypt());
    QCOMPARE(ops.fired, 1);
    QCOMPARE(QString::fromStdString(crypt.lastError()), reason(error));
    QCOMPARE(readAll(path), plain);
    QCOMPARE(folderEntries(dir), entries);

    // The same settings without the fault scramble it.
    orvane::FileOps& real = orvane::FileOps::system();
    crypt.setFileOps(real);
    crypt.Infile = crypt.Outfile = path.toStdString();
    QVERIFY(crypt.Encrypt());
    QCOMPARE(readAll(path), scrambleByHand(plain, TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
}

void TestCipher::ownerGroupAndModeKept_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("runner");  // the user who scrambles it, a member of group 3000
    QTest::newRow("read-only, by root") << 0444u << 0u;
    QTest::newRow("group-owned, by root") << 0640u << 0u;
    // 2002 is not the owner 2001 but shares group 3000, so only the group write bit lets it
    // rewrite the file.
    QTest::newRow("group-writable, by a group member") << 0664u << 2002u;
}

void TestCipher::ownerGroupAndModeKept()
{
    QFETCH(uint, mode);
    QFETCH(uint, runner);
    QTemporaryDir dir;
    // The folder is opened to everyone so a non-root runner can create temporaries beside the
    // file.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    QTemporaryDir state;  // the runner's own private folder
    // The runner owns its own state folder so it can write safety copies there.
    QVERIFY(::chown(QFile::encodeName(state.path()).constData(), runner, 3000) == 0);
    const QString path = dir.filePath("list.orl");
    const QByteArray plain = pattern(1000);
    QVERIFY(writeFile(path, plain));
    const QByteArray name = QFile::encodeName(path);
    // The file belongs to neither runner, so the owner, group and mode checked afterwards must
    // have been restored explicitly.
    QVERIFY(::chown(name.constData(), 2001, 3000) == 0);
    QVERIFY(::chmod(name.constData(), mode) == 0);

    QVERIFY(runAs(runner, [&] {
        ::setenv("XDG_STATE_HOME", QFile::encodeName(state.path()).constData(), 1);
        TCryptFile crypt;
        crypt.Infile = crypt.Outfile = path.toStdString();
        return crypt.Encrypt();
    }));
    QCOMPARE(readAll(path), scrambleByHand(plain, TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    const struct stat info = statOf(path);
    QCOMPARE(uint(info.st_uid), 2001u);
    QCOMPARE(uint(info.st_gid), 3000u);
    QCOMPARE(uint(info.st_mode & 07777), mode);
    QCOMPARE(folderEntries(dir), QStringList{"list.orl"});
}

void TestCipher::killedRunLeavesNothingForGood()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.orl");
    QVERIFY(writeFile(path, "plain"));
    // A run killed as its result takes the name leaves that result under our prefix, and the
    // second name the old file had meanwhile.
    QVERIFY(runAs(0, [&] {
        // dying is declared before crypt, so it outlives it for the child's short run.
        DyingOps dying;
        TCryptFile crypt;
        crypt.setFileOps(dying);
        crypt.Infile = crypt.Outfile = path.toStdString();
        crypt.Encrypt();
        // runAs still returns true, because DyingOps exits with status 0 before Encrypt can
        // return; reaching this line would give status 1, so the check shows the run got as far as
        // naming its result.
        return false;
    }));
    // The leftovers are the prefix followed by exactly ten characters.
    const QStringList left = folderEntries(dir).filter(QRegularExpression("^___\\.~--.{10}$"));
    QCOMPARE(left.size(), 2);
    QCOMPARE(readAll(path), QByteArray("plain"));
    // One that a live run still writes is left to it; a file that only looks like ours stays.
    const QString live = QString::fromStdString(orvane::TemporaryFile::temporaryName(dir.path().toStdString(), "___.~--"));
    QVERIFY(writeFile(live, "being written"));
    // held stays open to the end of the test, so the lock lasts through the Encrypt call.
    QFile held(live);
    QVERIFY(held.open(QIODevice::ReadWrite));
    QVERIFY(orvane::FileOps::takeWriteLock(held.handle()));
    // This name starts with the prefix but is not followed by ten characters, so it must be left
    // alone.
    QVERIFY(writeFile(dir.filePath("___.~--notes.txt"), "mine"));

    TCryptFile crypt;
    crypt.Infile = crypt.Outfile = path.toStdString();
    // On failure the scrambler's own reason is printed.
    QVERIFY2(crypt.Encrypt(), crypt.lastError().c_str());
    QCOMPARE(readAll(path), scrambleByHand("plain", TCryptFile::EmptyPasswordSeed, TCryptFile::DefaultIntKey));
    QStringList expected = {QFileInfo(live).fileName(), "___.~--notes.txt", "list.orl"};
    expected.sort();
    // The two killed-run leftovers are gone, while the locked file and the look-alike remain.
    QCOMPARE(folderEntries(dir), expected);
}

// Builds a main without a GUI application; the moc include after it is needed because the Q_OBJECT
// class is defined in this file.
QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
