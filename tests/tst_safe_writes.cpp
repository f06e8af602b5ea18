// What no save may do to a user's file: take it from its owner or group, show it to someone
// who could not read it, lose another writer's edit, or leave copies behind.

#include "FileOps.h"
#include "FileReplacement.h"
#include "ReplaceRun.h"
#include "ReportSink.h"
#include "SafetyCopy.h"
#include "TemporaryFile.h"

#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <functional>
#include <grp.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace orvane;

namespace {

struct StringSink : ReportSink {
    std::string text;
    void write(std::string_view lines) override { text += lines; }
};

ReportFormat fixedClock()
{
    return {[] { return ReportTime{2001, 2, 3, 16, 5, 6}; }, ":"};
}

std::string native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::lstat(native(path).c_str(), &info);
    return info;
}

QStringList listing(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

std::string replaceIn(const QStringList& paths, const char* find, const char* replacement, bool backup,
                      FileOps& ops = FileOps::system(), RunSummary* summary = nullptr)
{
    RunRequest request;
    for (const QString& path : paths)
        request.entries.push_back(native(path));
    request.findText = find;
    request.replaceText = replacement;
    request.backup = backup;
    StringSink sink;
    const RunSummary done = ReplaceRun(std::move(request), fixedClock(), ops).run(sink);
    if (summary)
        *summary = done;
    return sink.text;
}

// Runs `work` in a child process as another user, who belongs to `groups` and keeps its
// private state in `state`; its exit status.
int runAs(uid_t uid, gid_t gid, std::vector<gid_t> groups, const QString& state, const std::function<int()>& work)
{
    if (uid != 0) {
        QDir().mkpath(state);
        if (::chown(native(state).c_str(), uid, gid) != 0)
            return 101;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (uid != 0)
            ::setenv("XDG_STATE_HOME", native(state).c_str(), 1);
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0
            || ::setresuid(uid, uid, uid) != 0)
            ::_exit(100);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr uid_t kOwner = 2001;
constexpr uid_t kMember = 2002;
constexpr gid_t kGroup = 3000;

// Every call goes to the real file system; a hook can act just before one of them.
class HookedOps : public FileOps {
public:
    std::function<void(const std::string& from, const std::string& to)> beforeRename;
    std::function<void(const std::string& path)> beforeRewrite;
    std::function<bool(int fd)> onSyncFileSystem;
    std::function<bool(int fd)> onSync;
    std::function<void(int fd, off_t offset)> onWriteAt;
    std::function<void()> afterRewriteSync;
    std::function<void()> beforeCreate;
    bool failRewrite = false;
    std::atomic<int> syncs = 0;  // the run flushes and renames on threads of its own
    std::atomic<int> lockRefusals = 0;

    bool tryLock(int fd) override
    {
        const bool locked = FileOps::tryLock(fd);
        lockRefusals += !locked;
        return locked;
    }

    int createUnnamed(const std::string& folder) override
    {
        if (beforeCreate)
            beforeCreate();
        return FileOps::createUnnamed(folder);
    }

    bool rename(const std::string& from, const std::string& to) override
    {
        if (beforeRename)
            beforeRename(from, to);
        return FileOps::rename(from, to);
    }
    // New content takes the name by a swap; the hook sees it as the rename it is.
    bool exchange(const std::string& first, const std::string& second) override
    {
        if (beforeRename)
            beforeRename(first, second);
        return FileOps::exchange(first, second);
    }
    int openForRewrite(const std::string& path) override
    {
        if (beforeRewrite)
            beforeRewrite(path);
        const int fd = FileOps::openForRewrite(path);
        m_rewriting = fd;
        return fd;
    }
    bool writeAt(int fd, const char* data, std::size_t size, off_t offset) override
    {
        if (fd == m_rewriting && onWriteAt)
            onWriteAt(fd, offset);
        if (fd == m_rewriting && failRewrite) {
            errno = ENOSPC;
            return false;
        }
        return FileOps::writeAt(fd, data, size, offset);
    }
    bool syncFileSystem(int fd) override
    {
        return onSyncFileSystem ? onSyncFileSystem(fd) : FileOps::syncFileSystem(fd);
    }
    bool sync(int fd) override
    {
        ++syncs;
        const bool synced = onSync ? onSync(fd) : FileOps::sync(fd);
        if (fd == m_rewriting && afterRewriteSync)
            afterRewriteSync();
        return synced;
    }

private:
    int m_rewriting = -1;
};

const QByteArray kChangedNote = "       -=  Cannot Write File: The file changed during the run =-";

}

class TestSafeWrites : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ownerGroupAndModeKept_data();
    void ownerGroupAndModeKept();
    void copiesReadableOnlyAsTheFile_data();
    void copiesReadableOnlyAsTheFile();
    void changedFileIsLeftToItsWriter_data();
    void changedFileIsLeftToItsWriter();
    void rewriteInPlaceMeetsOtherWriters_data();
    void rewriteInPlaceMeetsOtherWriters();
    void failedRewriteKeepsEarlierBackup();
    void nulBetweenPassesOfALargeFile();
    void lastInstantChanges_data();
    void lastInstantChanges();
    void aReaderCannotHoldARun();
    void concurrentRunsLoseNoEdit_data();
    void concurrentRunsLoseNoEdit();
    void manyFilesFlushedEvenWithoutFileSystemFlush();
    void accessListKept_data();
    void accessListKept();
    void linkPlantedByAnotherUserIsNotFollowed();
    void staleTemporariesSwept();
    void crashedRewriteIsToldOnce();
    void wholeFileReplacement_data();
    void wholeFileReplacement();
    void wholeFileOnFullDisk();

private:
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }
    QString memberState() const { return m_state.path() + "/member"; }
    QStringList privateLeftovers() const
    {
        QStringList left;
        for (const QString& state : {m_state.path(), memberState()})
            left << listing(state + "/orvane/copies") << listing(state + "/orvane/records");
        return left;
    }

    QTemporaryDir m_state;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_mount;
};

void TestSafeWrites::initTestCase()
{
    QVERIFY(m_state.isValid());
    QCOMPARE(::chmod(native(m_state.path()).c_str(), 0755), 0);
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
}

void TestSafeWrites::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Other users must reach into it.
    QCOMPARE(::chmod(native(m_dir->path()).c_str(), 0755), 0);
}

void TestSafeWrites::cleanup()
{
    if (!m_mount.isEmpty())
        ::umount2(native(m_mount).c_str(), MNT_DETACH);
    m_mount.clear();
    m_dir.reset();
    for (const QString& state : {m_state.path(), memberState()})
        for (const QString& folder : {state + "/orvane/copies", state + "/orvane/records"})
            for (const QString& name : listing(folder))
                QFile::remove(folder + '/' + name);
}

void TestSafeWrites::ownerGroupAndModeKept_data()
{
    QTest::addColumn<uid_t>("runner");
    QTest::addColumn<mode_t>("folderMode");
    QTest::addColumn<mode_t>("fileMode");
    QTest::addColumn<bool>("backup");

    // Root may give any owner back: the file is renamed into place.
    QTest::newRow("root") << uid_t(0) << mode_t(0755) << mode_t(0664) << false;
    QTest::newRow("root, backup") << uid_t(0) << mode_t(0755) << mode_t(04755) << true;
    // A member of the file's group may write it but not give it its owner back: in place.
    QTest::newRow("group member") << kMember << mode_t(0777) << mode_t(0664) << false;
    QTest::newRow("group member, backup") << kMember << mode_t(0777) << mode_t(0664) << true;
    QTest::newRow("group member, folder not writable") << kMember << mode_t(0755) << mode_t(0664) << false;
    // In a sticky folder another's file may be written, not renamed over.
    QTest::newRow("sticky folder") << kMember << mode_t(01777) << mode_t(0666) << false;
}

void TestSafeWrites::ownerGroupAndModeKept()
{
    QFETCH(uid_t, runner);
    QFETCH(mode_t, folderMode);
    QFETCH(mode_t, fileMode);
    QFETCH(bool, backup);

    QVERIFY(QDir().mkpath(path("work")));
    const QString file = path("work/notes.txt");
    QVERIFY(writeFile(file, "cat one\ncat two\n"));
    QCOMPARE(::chown(native(file).c_str(), kOwner, kGroup), 0);
    QCOMPARE(::chmod(native(file).c_str(), fileMode), 0);
    QCOMPARE(::chmod(native(path("work")).c_str(), folderMode), 0);
    const struct stat before = statOf(file);

    std::string report;
    const int status = runAs(runner, runner ? runner : 0, {kGroup}, memberState(), [&] {
        RunSummary summary;
        replaceIn({file}, "cat", "dog", backup, FileOps::system(), &summary);
        return summary.fileCount == 1 ? 0 : 1;
    });
    QCOMPARE(status, 0);

    QCOMPARE(readAll(file), QByteArray("dog one\ndog two\n"));
    const struct stat after = statOf(file);
    QCOMPARE(after.st_uid, kOwner);
    QCOMPARE(after.st_gid, kGroup);
    QCOMPARE(after.st_mode & 07777, fileMode);
    if (backup) {
        QCOMPARE(readAll(path("work/notes.BAK")), QByteArray("cat one\ncat two\n"));
        const struct stat copy = statOf(path("work/notes.BAK"));
        if (runner == 0) {
            // The backup is the previous file itself.
            QCOMPARE(copy.st_ino, before.st_ino);
        } else {
            QCOMPARE(copy.st_gid, kGroup);
            QCOMPARE(copy.st_mode & 0077, fileMode & 0077);
        }
    }
    QStringList names = listing(path("work"));
    names.removeOne("notes.BAK");
    QCOMPARE(names, QStringList{"notes.txt"});
    QCOMPARE(privateLeftovers(), QStringList());
}

void TestSafeWrites::copiesReadableOnlyAsTheFile_data()
{
    QTest::addColumn<mode_t>("folderMode");
    QTest::addColumn<bool>("backup");

    QTest::newRow("beside the file") << mode_t(0777) << false;
    QTest::newRow("backup") << mode_t(0777) << true;
    QTest::newRow("folder not writable") << mode_t(0755) << false;
}

// While a file is rewritten in place, its safety copy may be read by no one who could not read
// the file: beside it, it has the file's group and mode; elsewhere it is private.
void TestSafeWrites::copiesReadableOnlyAsTheFile()
{
    QFETCH(mode_t, folderMode);
    QFETCH(bool, backup);

    QVERIFY(QDir().mkpath(path("work")));
    const QString file = path("work/secret.txt");
    QVERIFY(writeFile(file, "password=cat\n"));
    QCOMPARE(::chown(native(file).c_str(), kOwner, kGroup), 0);
    QCOMPARE(::chmod(native(file).c_str(), 0660), 0);
    QCOMPARE(::chmod(native(path("work")).c_str(), folderMode), 0);

    // Looks at every copy there is at the moment the file itself is opened for the rewrite.
    const QString copies = memberState() + "/orvane/copies";
    const int status = runAs(kMember, kMember, {kGroup}, memberState(), [&] {
        HookedOps ops;
        int seen = 0;
        bool exposed = false;
        ops.beforeRewrite = [&](const std::string&) {
            for (const QString& folder : {path("work"), copies})
                for (const QString& name : listing(folder)) {
                    const QString copy = folder + '/' + name;
                    if (copy == file || (!name.startsWith(".orvane-") && !name.endsWith(".BAK")))
                        continue;
                    ++seen;
                    const struct stat info = statOf(copy);
                    const bool ok = readAll(copy) == "password=cat\n"
                        && (folder == copies ? (info.st_mode & 077) == 0
                                             : info.st_gid == kGroup && (info.st_mode & 07) == 0);
                    exposed = exposed || !ok;
                }
        };
        replaceIn({file}, "cat", "dog", backup, ops);
        return seen == 1 && !exposed ? 0 : 1 + seen;
    });
    QCOMPARE(status, 0);
    QCOMPARE(readAll(file), QByteArray("password=dog\n"));
    QCOMPARE(statOf(file).st_uid, kOwner);
    QCOMPARE(privateLeftovers(), QStringList());
}

void TestSafeWrites::changedFileIsLeftToItsWriter_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("lastInstant");  // between the check and the rename
    QTest::newRow("rename") << false << false << false;
    QTest::newRow("rename, backup") << false << true << false;
    QTest::newRow("rename, at the last instant") << false << false << true;
    QTest::newRow("in place") << true << false << false;
    QTest::newRow("in place, backup") << true << true << false;
}

// Another program appends to the file between the run's reading and its saving.
void TestSafeWrites::changedFileIsLeftToItsWriter()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, backup);
    QFETCH(bool, lastInstant);

    const QString file = path("log.txt");
    QVERIFY(writeFile(file, "cat\n"));
    QVERIFY(writeFile(path("other.txt"), "cat\n"));
    if (hardLinked)
        QCOMPARE(::link(native(file).c_str(), native(path("link.txt")).c_str()), 0);
    const auto append = [&] {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        f.write("appended\n");
    };
    HookedOps ops;
    bool done = false;
    const auto once = [&] {
        if (!done)
            append();
        done = true;
    };
    // Between writing the new content and giving it the name.
    ops.onSync = [&](int fd) {
        if (!lastInstant)
            once();
        return ::fsync(fd) == 0;
    };
    ops.beforeRename = [&](const std::string&, const std::string& to) {
        if (lastInstant && to == native(file))
            once();
    };
    ops.beforeRewrite = [&](const std::string& target) {
        if (target == native(file))
            once();
    };
    RunSummary summary;
    const std::string report = replaceIn({file, path("other.txt")}, "cat", "dog", backup, ops, &summary);
    QVERIFY(done);
    QVERIFY2(report.find("Seaching : " + native(file) + "\n" + kChangedNote.toStdString() + "\n") != std::string::npos,
             report.c_str());
    QCOMPARE(readAll(file), QByteArray("cat\nappended\n"));
    QCOMPARE(readAll(path("other.txt")), QByteArray("dog\n"));
    QCOMPARE(summary.fileCount, 1);
    QCOMPARE(summary.failures, 1);
    // No backup is made before the check; a copy made for the rewrite in place holds what was
    // read.
    if (backup && !hardLinked)
        QVERIFY(!QFile::exists(path("log.BAK")));
    else if (backup)
        QCOMPARE(readAll(path("log.BAK")), QByteArray("cat\n"));
}

void TestSafeWrites::rewriteInPlaceMeetsOtherWriters_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<bool>("large");  // streamed from its copy
    QTest::addColumn<bool>("backup");
    // Someone who may write the folder puts a file of theirs under the copy's name.
    QTest::newRow("copy swapped") << "swap copy" << false << false;
    QTest::newRow("copy swapped, large") << "swap copy" << true << false;
    QTest::newRow("backup swapped, large") << "swap copy" << true << true;
    // A pipe put under the file's name must not hold the run.
    QTest::newRow("pipe under the name") << "fifo" << false << false;
    // A line appended while the new content goes in is kept.
    QTest::newRow("appended meanwhile") << "append" << false << false;
    QTest::newRow("appended meanwhile, backup") << "append" << false << true;
    // Cut and written over while the new content goes in: neither is whole, the copy stays.
    QTest::newRow("written over meanwhile, large") << "overwrite" << true << false;
}

void TestSafeWrites::rewriteInPlaceMeetsOtherWriters()
{
    QFETCH(QString, attack);
    QFETCH(bool, large);
    QFETCH(bool, backup);
    const QString file = path("data.txt");
    const QByteArray line = "a cat sat\n";
    const QByteArray before = large ? line.repeated(700000) : line;
    QVERIFY(writeFile(file, before));
    QCOMPARE(::link(native(file).c_str(), native(path("other.txt")).c_str()), 0);
    QByteArray expected = QByteArray(before).replace("cat", "dog");

    HookedOps ops;
    bool struck = false;
    ops.beforeRewrite = [&](const std::string&) {
        if (struck || attack == "append" || attack == "overwrite")
            return;
        struck = true;
        if (attack == "swap copy") {
            for (const QString& name : listing(m_dir->path()))
                if (name.startsWith(".orvane-copy-") || name == "data.BAK")
                    QVERIFY(writeFile(path("mine"), "ATTACKER") && ::rename(native(path("mine")).c_str(), native(path(name)).c_str()) == 0);
        } else if (attack == "fifo") {
            QCOMPARE(::mkfifo(native(path("pipe")).c_str(), 0666), 0);
            QCOMPARE(::rename(native(path("pipe")).c_str(), native(file).c_str()), 0);
        }
    };
    ops.onWriteAt = [&](int, off_t offset) {
        if (attack == "overwrite" && !struck && offset > 0) {
            struck = true;
            QVERIFY(writeFile(file, "OTHER PROGRAM\n"));
        }
        if (attack == "append" && !struck) {
            struck = true;
            QFile f(file);
            QVERIFY(f.open(QIODevice::Append));
            f.write("appended\n");
        }
    };
    // In a child with an alarm, so that a run held by a pipe fails instead of hanging.
    StringSink sink;
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        RunSummary summary;
        const std::string report = replaceIn({file}, "cat", "dog", backup, ops, &summary);
        const bool changed = report.find("Cannot Write File: The file changed during the run") != std::string::npos;
        ::_exit(summary.fileCount == 1 ? 0 : changed ? 3 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY2(WIFEXITED(status), "the run was held");
    if (attack == "swap copy") {
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(readAll(file) == expected);
    } else if (attack == "fifo") {
        QCOMPARE(WEXITSTATUS(status), 3);
        QVERIFY(readAll(path("other.txt")) == before);
    } else if (attack == "overwrite") {
        QCOMPARE(WEXITSTATUS(status), 3);
        QStringList copies = listing(m_dir->path()).filter(".orvane-copy-");
        QCOMPARE(copies.size(), 1);
        QVERIFY(readAll(path(copies[0])) == before);
    } else {
        QCOMPARE(WEXITSTATUS(status), 3);
        QCOMPARE(readAll(file), before + "appended\n");
    }
}

// A rewrite in place that fails gives back the backup an earlier run left.
void TestSafeWrites::failedRewriteKeepsEarlierBackup()
{
    const QString file = path("f.txt");
    QVERIFY(writeFile(file, "a cat\n"));
    QCOMPARE(::link(native(file).c_str(), native(path("g.txt")).c_str()), 0);
    QVERIFY(writeFile(path("f.BAK"), "from an earlier run\n"));
    HookedOps ops;
    ops.failRewrite = true;
    RunSummary summary;
    const std::string report = replaceIn({file}, "cat", "dog", true, ops, &summary);
    QCOMPARE(summary.failures, 1);
    QCOMPARE(readAll(file), QByteArray("a cat\n"));
    QCOMPARE(readAll(path("f.BAK")), QByteArray("from an earlier run\n"));
    QCOMPARE(listing(m_dir->path()), QStringList({"f.BAK", "f.txt", "g.txt"}));
}

// The second pass over a large file finds a NUL that the first did not: the file changed.
void TestSafeWrites::nulBetweenPassesOfALargeFile()
{
    const QString file = path("big.txt");
    QVERIFY(writeFile(file, QByteArray("a cat sat\n").repeated(700000)));
    HookedOps ops;
    ops.beforeCreate = [&] {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(3000000);
        f.write(QByteArray(1, '\0'));
    };
    RunSummary summary;
    const std::string report = replaceIn({file}, "cat", "dog", false, ops, &summary);
    QVERIFY2(report.find("Seaching : " + native(file) + "\n" + kChangedNote.toStdString()) != std::string::npos,
             report.c_str());
    QCOMPARE(summary.fileCount, 0);
    QVERIFY(!readAll(file).contains("dog"));
}

void TestSafeWrites::lastInstantChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("whole");  // a list or a log, not a replace
    QTest::newRow("appended, backup") << "append" << true << false;
    QTest::newRow("made private") << "chmod" << false << false;
    QTest::newRow("made private, backup") << "chmod" << true << false;
    QTest::newRow("list appended") << "append" << false << true;
    QTest::newRow("list made private") << "chmod" << false << true;
    // Another program (or run) saves it by a rename in that instant.
    QTest::newRow("saved anew by another") << "rename" << false << false;
    QTest::newRow("saved anew by another, backup") << "rename" << true << false;
}

// Between the check and the rename the owner changes the file: their change stands, the
// save is reported as not done, and a backup from an earlier run is still there.
void TestSafeWrites::lastInstantChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, backup);
    QFETCH(bool, whole);
    const QString file = path("f.txt");
    QVERIFY(writeFile(file, "a cat\n"));
    QVERIFY(writeFile(path("f.BAK"), "from an earlier run\n"));
    HookedOps ops;
    ops.beforeRename = [&](const std::string&, const std::string& to) {
        if (to != native(file))
            return;
        if (change == "append") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::Append));
            f.write("edit\n");
        } else if (change == "rename") {
            QVERIFY(writeFile(path("theirs"), "a cat\nedit\n"));
            QCOMPARE(::rename(native(path("theirs")).c_str(), native(file).c_str()), 0);
        } else {
            QCOMPARE(::chmod(native(file).c_str(), 0600), 0);
        }
    };
    if (whole) {
        std::string error;
        QVERIFY(!replaceFileContent(native(file), "the new list\n", error, ops));
        QCOMPARE(error, std::string("The file changed during the run"));
    } else {
        RunSummary summary;
        const std::string report = replaceIn({file}, "cat", "dog", backup, ops, &summary);
        QVERIFY2(report.find(kChangedNote.toStdString()) != std::string::npos, report.c_str());
        QCOMPARE(summary.fileCount, 0);
    }
    QCOMPARE(readAll(file), change == "chmod" ? QByteArray("a cat\n") : QByteArray("a cat\nedit\n"));
    QCOMPARE(statOf(file).st_mode & 0777, change == "chmod" ? mode_t(0600) : mode_t(0644));
    QCOMPARE(readAll(path("f.BAK")), QByteArray("from an earlier run\n"));
    QCOMPARE(listing(m_dir->path()), QStringList({"f.BAK", "f.txt"}));
}

// A user who may only read a file takes no lock a run waits for.
void TestSafeWrites::aReaderCannotHoldARun()
{
    const QString file = path("f.txt");
    QVERIFY(writeFile(file, "a cat\n"));
    const int reader = ::open(native(file).c_str(), O_RDONLY);
    QVERIFY(reader >= 0);
    QCOMPARE(::flock(reader, LOCK_EX), 0);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    QCOMPARE(::fcntl(reader, F_OFD_SETLK, &shared), 0);
    HookedOps ops;
    RunSummary summary;
    replaceIn({file}, "cat", "dog", false, ops, &summary);
    ::close(reader);
    QCOMPARE(summary.fileCount, 1);
    QCOMPARE(ops.lockRefusals.load(), 1);  // refused once by the read lock, and not waited for
}

void TestSafeWrites::concurrentRunsLoseNoEdit_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("no backup") << false;
    QTest::newRow("backup") << true;
}

// Two runs over the same files at once, each replacing its own word.
void TestSafeWrites::concurrentRunsLoseNoEdit()
{
    QFETCH(bool, backup);
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        files << path(QString("f%1.txt").arg(i));
        QVERIFY(writeFile(files.last(), "alpha\nbeta\n"));
    }
    std::string first, second;
    std::thread a([&] { first = replaceIn(files, "alpha", "ALPHA", backup); });
    std::thread b([&] { second = replaceIn(files, "beta", "BETA", backup); });
    a.join();
    b.join();
    int lost = 0;
    for (const QString& file : files) {
        const QByteArray content = readAll(file);
        const std::string block = "Seaching : " + native(file) + "\n" + kChangedNote.toStdString();
        const bool alphaKept = content.contains("ALPHA") || first.find(block) != std::string::npos;
        const bool betaKept = content.contains("BETA") || second.find(block) != std::string::npos;
        lost += !alphaKept + !betaKept;
        // The backup is what the file held before the run that saved last.
        const QByteArray before = readAll(QString(file).replace(".txt", ".BAK"));
        if (backup && content == "ALPHA\nBETA\n")
            lost += before != "alpha\nBETA\n" && before != "ALPHA\nbeta\n";
    }
    QCOMPARE(lost, 0);
    QCOMPARE(listing(m_dir->path()).size(), files.size() * (backup ? 2 : 1));
}

// Where the file system's own flush is not to be trusted, every file is flushed on its own,
// and a file whose flush fails keeps its old content.
void TestSafeWrites::manyFilesFlushedEvenWithoutFileSystemFlush()
{
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        files << path(QString("f%1.txt").arg(i));
        QVERIFY(writeFile(files.last(), "cat\n"));
    }
    HookedOps ops;
    ops.onSyncFileSystem = [](int) {
        errno = ENOTSUP;
        return false;
    };
    ops.onSync = [](int) {
        errno = EIO;
        return false;
    };
    RunSummary summary;
    const std::string report = replaceIn(files, "cat", "dog", false, ops, &summary);
    QVERIFY(ops.syncs >= 4);
    QCOMPARE(summary.failures, 4);
    for (const QString& file : files)
        QCOMPARE(readAll(file), QByteArray("cat\n"));

    // With a working flush of the whole disk, one serves them all.
    HookedOps counting;
    replaceIn(files, "cat", "dog", false, counting, &summary);
    QCOMPARE(summary.fileCount, 4);
    QCOMPARE(counting.syncs.load(), 0);
    QCOMPARE(listing(m_dir->path()).size(), 4);
}

// The binary form of an access list: owner rw, user 2004 r, group nothing, mask r, others
// nothing.
QByteArray accessList()
{
    QByteArray list;
    const auto add = [&](quint16 tag, quint16 perm, quint32 id) {
        list.append(reinterpret_cast<const char*>(&tag), 2).append(reinterpret_cast<const char*>(&perm), 2);
        list.append(reinterpret_cast<const char*>(&id), 4);
    };
    const quint32 version = 2;
    list.append(reinterpret_cast<const char*>(&version), 4);
    add(0x01, 6, 0xFFFFFFFF);
    add(0x02, 4, 2004);
    add(0x04, 0, 0xFFFFFFFF);
    add(0x10, 4, 0xFFFFFFFF);
    add(0x20, 0, 0xFFFFFFFF);
    return list;
}

QByteArray accessListOf(const QString& path)
{
    QByteArray value(256, '\0');
    const ssize_t size = ::getxattr(native(path).c_str(), "system.posix_acl_access", value.data(), value.size());
    return size < 0 ? QByteArray() : value.left(size);
}

void TestSafeWrites::accessListKept_data()
{
    QTest::addColumn<uid_t>("runner");
    QTest::addColumn<bool>("backup");
    QTest::newRow("root") << uid_t(0) << false;
    QTest::newRow("root, backup") << uid_t(0) << true;
    QTest::newRow("owner") << kOwner << false;
    QTest::newRow("owner, backup") << kOwner << true;
}

// A file whose access list lets one more user read it keeps that list, and no copy of it lets
// anyone else read it.
void TestSafeWrites::accessListKept()
{
    QFETCH(uid_t, runner);
    QFETCH(bool, backup);
    const QString file = path("notes.txt");
    QVERIFY(writeFile(file, "cat\n"));
    QCOMPARE(::chown(native(file).c_str(), kOwner, kGroup), 0);
    QCOMPARE(::chmod(native(file).c_str(), 0600), 0);
    const QByteArray list = accessList();
    if (::setxattr(native(file).c_str(), "system.posix_acl_access", list.constData(), list.size(), 0) != 0)
        QSKIP("this file system keeps no access lists");
    QCOMPARE(::chmod(native(m_dir->path()).c_str(), 0777), 0);
    const struct stat before = statOf(file);
    const QByteArray kept = accessListOf(file);

    QCOMPARE(runAs(runner, runner ? kGroup : 0, {kGroup}, memberState(), [&] {
                 RunSummary summary;
                 replaceIn({file}, "cat", "dog", backup, FileOps::system(), &summary);
                 return summary.fileCount == 1 ? 0 : 1;
             }),
             0);
    QCOMPARE(readAll(file), QByteArray("dog\n"));
    QCOMPARE(accessListOf(file), kept);
    QCOMPARE(statOf(file).st_mode & 07777, before.st_mode & 07777);
    if (backup) {
        const QString copy = path("notes.BAK");
        QCOMPARE(readAll(copy), QByteArray("cat\n"));
        QVERIFY(accessListOf(copy) == kept || (statOf(copy).st_mode & 077) == 0);
    }
}

// In a folder a group shares, a member links a name of the list to a file only root may
// write: root's run must not write it, nor a list saved under that name.
void TestSafeWrites::linkPlantedByAnotherUserIsNotFollowed()
{
    QVERIFY(QDir().mkpath(path("private")));
    QCOMPARE(::chmod(native(path("private")).c_str(), 0700), 0);
    const QString victim = path("private/secret.txt");
    QVERIFY(writeFile(victim, "cat\n"));
    QVERIFY(QDir().mkpath(path("shared")));
    QCOMPARE(::chown(native(path("shared")).c_str(), 0, kGroup), 0);
    QCOMPARE(::chmod(native(path("shared")).c_str(), 02775), 0);
    for (const char* name : {"b.txt", "team.orl"})
        QCOMPARE(runAs(kMember, kMember, {kGroup}, memberState(), [&] {
                     return ::symlink(native(victim).c_str(), native(path("shared/") + name).c_str()) == 0 ? 0 : 1;
                 }),
                 0);
    // A link of root's own is followed as before.
    QCOMPARE(::symlink(native(victim).c_str(), native(path("shared/mine.txt")).c_str()), 0);

    const std::string report = replaceIn({path("shared/b.txt")}, "cat", "dog", false);
    QVERIFY2(report.find("Seaching : " + native(path("shared/b.txt"))
                         + "\n       -=  Cannot Write File: The link was made by another user =-\n")
                 != std::string::npos,
             report.c_str());
    std::string error;
    QVERIFY(!replaceFileContent(native(path("shared/team.orl")), "list", error));
    QCOMPARE(error, std::string("The link was made by another user"));
    QCOMPARE(readAll(victim), QByteArray("cat\n"));

    replaceIn({path("shared/mine.txt")}, "cat", "dog", false);
    QCOMPARE(readAll(victim), QByteArray("dog\n"));
}

void TestSafeWrites::staleTemporariesSwept()
{
    const auto ours = [&] { return QString::fromStdString(TemporaryFile::temporaryName(native(m_dir->path()), ".orvane-")); };
    QVERIFY(writeFile(path("f.txt"), "cat\n"));
    const QString dead = ours(), alive = ours();
    QVERIFY(writeFile(dead, "left by a run that died"));
    QVERIFY(writeFile(alive, "being written"));
    // Names like ours that we never made: a user's, owned by another, and a safety copy.
    QVERIFY(writeFile(path(".orvane-notes1"), "a name of the user's"));
    QCOMPARE(::chown(native(path(".orvane-notes1")).c_str(), kOwner, kGroup), 0);
    QVERIFY(writeFile(path(".orvane-copy-kept01"), "a safety copy"));
    // A live writer holds its lock.
    const int held = ::open(native(alive).c_str(), O_RDWR);
    QVERIFY(held >= 0);
    QVERIFY(FileOps::takeWriteLock(held));

    replaceIn({path("f.txt")}, "cat", "dog", false);
    ::close(held);
    QStringList expected = {QFileInfo(alive).fileName(), ".orvane-copy-kept01", ".orvane-notes1", "f.txt"};
    expected.sort();
    QCOMPARE(listing(m_dir->path()), expected);
}

// A run killed while it rewrites a file in place leaves a safety copy; the next one tells
// where it is, once, and leaves it to the user.
void TestSafeWrites::crashedRewriteIsToldOnce()
{
    const QString file = path("f.txt");
    QVERIFY(writeFile(file, "cat one\ncat two\n"));
    QCOMPARE(::link(native(file).c_str(), native(path("g.txt")).c_str()), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        HookedOps ops;
        ops.onWriteAt = [](int fd, off_t) {
            ::pwrite(fd, "dog", 3, 0);
            ::_exit(9);
        };
        // Named from its folder: the next run, started elsewhere, must still find it.
        if (::chdir(native(m_dir->path()).c_str()) != 0)
            ::_exit(1);
        replaceIn({"f.txt"}, "cat", "dogs", false, ops);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    QCOMPARE(WEXITSTATUS(status), 9);
    QCOMPARE(readAll(file), QByteArray("dog one\ncat two\n"));

    const auto leftovers = SafetyCopy::leftovers();
    QCOMPARE(leftovers.size(), std::size_t(1));
    QCOMPARE(leftovers[0].target, native(file));
    QCOMPARE(readAll(QFile::decodeName(leftovers[0].copy.c_str())), QByteArray("cat one\ncat two\n"));
    QVERIFY(SafetyCopy::leftovers().empty());
    QVERIFY(QFile::exists(QFile::decodeName(leftovers[0].copy.c_str())));

    // Killed after the rewrite was whole: nothing to tell, nothing left.
    const pid_t again = ::fork();
    if (again == 0) {
        HookedOps ops;
        ops.afterRewriteSync = [] { ::_exit(9); };
        replaceIn({file}, "cat", "dog", false, ops);
        ::_exit(0);
    }
    ::waitpid(again, &status, 0);
    QCOMPARE(WEXITSTATUS(status), 9);
    QCOMPARE(readAll(file), QByteArray("dog one\ndog two\n"));
    QVERIFY(SafetyCopy::leftovers().empty());
    QStringList names = listing(m_dir->path());
    names.removeAll(QFileInfo(QFile::decodeName(leftovers[0].copy.c_str())).fileName());
    QCOMPARE(names, QStringList({"f.txt", "g.txt"}));
    QCOMPARE(privateLeftovers(), QStringList());
}

void TestSafeWrites::wholeFileReplacement_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("new file") << false << false;
    QTest::newRow("existing file") << true << false;
    QTest::newRow("file with two names") << true << true;
}

// A list file or a log: the whole new content or the file as it was, with its attributes.
void TestSafeWrites::wholeFileReplacement()
{
    QFETCH(bool, exists);
    QFETCH(bool, hardLinked);

    const QString file = path("list.orl");
    if (exists) {
        QVERIFY(writeFile(file, "old content"));
        QCOMPARE(::chown(native(file).c_str(), kOwner, kGroup), 0);
        QCOMPARE(::chmod(native(file).c_str(), 0444), 0);
    }
    if (hardLinked)
        QCOMPARE(::link(native(file).c_str(), native(path("other.orl")).c_str()), 0);
    const std::string content(300000, 'x');
    std::string error;
    QVERIFY2(replaceFileContent(native(file), content, error), error.c_str());
    QCOMPARE(readAll(file), QByteArray::fromStdString(content));
    if (hardLinked)
        QCOMPARE(readAll(path("other.orl")), QByteArray::fromStdString(content));
    const struct stat info = statOf(file);
    if (exists) {
        QCOMPARE(info.st_uid, kOwner);
        QCOMPARE(info.st_gid, kGroup);
        QCOMPARE(info.st_mode & 07777, mode_t(0444));
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(info.st_mode & 07777, mode_t(0666 & ~mask));
    }
    QStringList names = listing(m_dir->path());
    names.removeOne("other.orl");
    QCOMPARE(names, QStringList{"list.orl"});
    QCOMPARE(privateLeftovers(), QStringList());
}

void TestSafeWrites::wholeFileOnFullDisk()
{
    m_mount = path("small");
    QVERIFY(QDir().mkpath(m_mount));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", m_mount}) != 0) {
        m_mount.clear();
        QSKIP("a small file system cannot be mounted here");
    }
    const QString file = m_mount + "/list.orl";
    QVERIFY(writeFile(file, "the list as it was"));
    std::string error;
    QVERIFY(!replaceFileContent(native(file), std::string(200000, 'x'), error));
    QCOMPARE(QString::fromStdString(error), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QCOMPARE(readAll(file), QByteArray("the list as it was"));
    QCOMPARE(listing(m_mount), QStringList{"list.orl"});
    // And a replace run there: the file keeps its content, the report says why.
    QVERIFY(writeFile(file, QByteArray("cat\n").repeated(7500)));
    RunSummary summary;
    const std::string report = replaceIn({file}, "cat", "elephant", false, FileOps::system(), &summary);
    QCOMPARE(summary.failures, 1);
    QVERIFY2(report.find("Cannot Write File: " + std::string(std::strerror(ENOSPC))) != std::string::npos, report.c_str());
    QCOMPARE(readAll(file), QByteArray("cat\n").repeated(7500));
    QCOMPARE(listing(m_mount), QStringList{"list.orl"});
}

QTEST_GUILESS_MAIN(TestSafeWrites)
#include "tst_safe_writes.moc"
