// Undo Last Replace: what a replace keeps in its journal, and that an undo gives every file it
// changed its previous content and dates back, leaves alone what changed since, and never
// trusts a journal it did not make.

#include "FileOps.h"
#include "ReplaceRun.h"
#include "ReportSink.h"
#include "UndoJournal.h"
#include "UndoRun.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orvane;

namespace {

constexpr uid_t kNobody = 65534;
constexpr std::uint64_t kLimit = std::uint64_t(1) << 30;

struct StringSink : ReportSink {
    std::string text;
    void write(std::string_view lines) override { text += lines; }
};

ReportFormat fixedClock()
{
    return {[] { return ReportTime{2001, 2, 3, 16, 5, 6}; }, ":"};
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::lstat(encoded(path).constData(), &info);
    return info;
}

bool setDates(const QString& path, timespec accessed, timespec modified)
{
    const timespec times[2] = {accessed, modified};
    return ::utimensat(AT_FDCWD, encoded(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Fails the nth write (with `journalOnly`, every write into the undo journal) as a disk fails,
// with an error number, or (error 0) with an exception that ends the run.
class FailingOps : public FileOps {
public:
    FailingOps(int atWrite, int error, bool journalOnly = false) : m_atWrite(atWrite), m_error(error), m_journalOnly(journalOnly) {}
    bool writeAt(int fd, const char* data, std::size_t size, off_t offset) override
    {
        if (!m_journalOnly || inJournal(fd)) {
            if (++m_writes == m_atWrite || (m_journalOnly && m_atWrite == 0)) {
                if (m_error == 0)
                    throw std::runtime_error("the disk went away");
                errno = m_error;
                return false;
            }
        }
        return FileOps::writeAt(fd, data, size, offset);
    }

private:
    static bool inJournal(int fd)
    {
        char target[4096];
        const ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        return got > 0 && std::string_view(target, std::size_t(got)).find("/orvane/undo/") != std::string_view::npos;
    }
    int m_atWrite;
    int m_error;
    bool m_journalOnly;
    std::atomic<int> m_writes = 0;  // the journal is written on the run's renaming thread
};

// Asks the run to stop as the lock of one file is taken, where a click on Stop could land.
class StoppingOps : public FileOps {
public:
    StoppingOps(std::stop_source& stop, ino_t lockOf) : m_stop(stop), m_lockOf(lockOf) {}
    bool tryLock(int fd) override
    {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_ino == m_lockOf)
            m_stop.request_stop();
        return FileOps::tryLock(fd);
    }

private:
    std::stop_source& m_stop;
    ino_t m_lockOf;
};

// Another program appends to one file in the instant before its new content takes the name.
class LastInstantOps : public FileOps {
public:
    explicit LastInstantOps(std::string file) : m_file(std::move(file)) {}
    bool exchange(const std::string& first, const std::string& second) override
    {
        if (second == m_file && !m_done) {
            m_done = true;
            const int fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const bool appended = fd >= 0 && ::write(fd, "appended\n", 9) == 9;
            if (fd >= 0)
                ::close(fd);
            if (!appended)
                return false;
        }
        return FileOps::exchange(first, second);
    }

private:
    std::string m_file;
    std::atomic<bool> m_done = false;
};

// Another program appends to a file once the run's first batch of saves is on disk.
class AppendingOps : public FileOps {
public:
    explicit AppendingOps(std::string file) : m_file(std::move(file)) {}
    bool syncFolder(const std::string& folder) override
    {
        if (!m_done) {
            m_done = true;
            const int fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd >= 0 && ::write(fd, "mine\n", 5) == 5)
                ::close(fd);
        }
        return FileOps::syncFolder(folder);
    }

private:
    std::string m_file;
    std::atomic<bool> m_done = false;  // the run flushes on a thread of its own
};

struct Replaced {
    QByteArray report;
    RunSummary summary;
};

Replaced replace(const QStringList& entries, bool backup, std::optional<std::uint64_t> limit = kLimit,
                 FileOps& ops = FileOps::system(), std::stop_token stop = {}, const char* replacement = "dog")
{
    RunRequest request;
    for (const QString& entry : entries)
        request.entries.push_back(encoded(entry).toStdString());
    request.findText = "cat";
    request.replaceText = replacement;
    request.backup = backup;
    request.undoLimit = limit;
    StringSink sink;
    Replaced run;
    run.summary = ReplaceRun(std::move(request), fixedClock(), ops).run(sink, stop);
    run.report = QByteArray::fromStdString(sink.text);
    return run;
}

struct Undone {
    QByteArray report;
    UndoRun::Summary summary;
};

// A new undo each time, reading the journal from disk as a program started afresh does.
Undone undo(std::stop_token stop = {})
{
    StringSink sink;
    Undone run;
    run.summary = UndoRun(fixedClock()).run(sink, stop);
    run.report = QByteArray::fromStdString(sink.text);
    return run;
}

QByteArray undoReport(int files, const QByteArrayList& lines, int restored, int leftAlone)
{
    QByteArray report = "Report Log : 2001-02-03 @ 04:05:06 pm\n\nFile(s) : " + QByteArray::number(files)
        + "\nStatus  : (Undo Replace) cat -> dog\n\n";
    for (const QByteArray& line : lines)
        report += line + "\n";
    return report + "\n\nTotal Files Restored   : " + QByteArray::number(restored)
        + "\nTotal Files Left Alone : " + QByteArray::number(leftAlone) + "\n\nReport Log End: 2001-02-03 @ 04:05:06 pm\n";
}

// Runs `program` as nobody; its exit status, or -1.
int asNobody(const QStringList& program)
{
    QProcess other;
    other.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + program);
    if (!other.waitForFinished(60000) || other.exitStatus() != QProcess::NormalExit)
        return -1;
    return other.exitCode();
}

// Runs `work` in a child process as nobody, its state folder `state`; the child's exit status.
int asNobody(const QString& state, const std::function<int()>& work)
{
    if (!QDir().mkpath(state) || ::chown(encoded(state).constData(), kNobody, kNobody) != 0)
        return 101;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_STATE_HOME", encoded(state).constData(), 1);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0
            || ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(100);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}

class TestUndo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restoresBytesAndDates_data();
    void restoresBytesAndDates();
    void keptAsLinkOrCopy_data();
    void keptAsLinkOrCopy();
    void anotherUsersRun();
    void leavesAloneWhatChanged_data();
    void leavesAloneWhatChanged();
    void oneLastReplace();
    void stoppedOrFailedRun_data();
    void stoppedOrFailedRun();
    void runThatCannotBeUndone_data();
    void runThatCannotBeUndone();
    void unsafeJournalIsRefused_data();
    void unsafeJournalIsRefused();
    void tamperedJournal_data();
    void tamperedJournal();
    void heldJournal();
    void lastInstantWriterKeepsItsEdit();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString journal() const { return path("state/orvane/undo"); }
    QString runFolder() const;
    QString write(const QString& name, const QByteArray& content);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUndo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Never the user's own journal.
    qputenv("XDG_STATE_HOME", encoded(path("state")));
}

void TestUndo::cleanup()
{
    ::umask(022);
    m_dir.reset();
}

QString TestUndo::write(const QString& name, const QByteArray& content)
{
    if (!writeFile(path(name), content))
        qFatal("cannot write %s", qPrintable(name));
    return path(name);
}

QString TestUndo::runFolder() const
{
    const QStringList runs = QDir(journal()).entryList({"run-*"}, QDir::Dirs | QDir::System);
    return runs.size() == 1 ? journal() + "/" + runs.constFirst() : QString();
}

void TestUndo::restoresBytesAndDates_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<int>("size");  // larger than 4 MiB: streamed, never held whole
    QTest::newRow("backups off") << false << 100;
    QTest::newRow("backups on") << true << 100;
    QTest::newRow("large file") << false << (5 << 20);
}

// Every byte back, line breaks and all, with the modification and access dates to the
// nanosecond, the owner and mode the file has; the report has a line for each file.
void TestUndo::restoresBytesAndDates()
{
    QFETCH(bool, backup);
    QFETCH(int, size);
    QByteArray before = "a cat\r\nno break at the end: \xff\t cat";
    before += QByteArray(size, 'c').replace(50, 3, "cat");
    const QString a = write("a.txt", before);
    const QString b = write("b.txt", "cat\n");
    const QString untouched = write("c.txt", "dog\n");
    const timespec accessed{1000000000, 123456789};
    const timespec modified{1100000000, 987654321};
    QVERIFY(setDates(a, accessed, modified));
    QCOMPARE(::chown(encoded(a).constData(), kNobody, kNobody), 0);
    QCOMPARE(::chmod(encoded(a).constData(), 0640), 0);

    const Replaced replaced = replace({a, b, untouched}, backup);
    QCOMPARE(replaced.summary.fileCount, 2);
    QVERIFY(!replaced.report.contains("undone"));
    QVERIFY(readAll(a) != before);
    if (backup)
        QCOMPARE(readAll(path("a.BAK")), before);

    const Undone undone = undo();
    QCOMPARE(undone.summary.outcome, UndoRun::Outcome::Undone);
    QCOMPARE(undone.report, undoReport(2, {"Restored : " + encoded(a), "Restored : " + encoded(b)}, 2, 0));
    // Looked at before the file is read: reading it may set its access date.
    const struct stat now = statOf(a);
    QCOMPARE(now.st_mtim.tv_sec, modified.tv_sec);
    QCOMPARE(now.st_mtim.tv_nsec, modified.tv_nsec);
    QCOMPARE(now.st_atim.tv_sec, accessed.tv_sec);
    QCOMPARE(now.st_atim.tv_nsec, accessed.tv_nsec);
    QCOMPARE(now.st_uid, kNobody);
    QCOMPARE(now.st_mode & 07777, mode_t(0640));
    QCOMPARE(readAll(a), before);
    QCOMPARE(readAll(b), QByteArray("cat\n"));
    QCOMPARE(readAll(untouched), QByteArray("dog\n"));
    // Nothing of ours stays beside the files, and the journal is cleared.
    QStringList expected = {"a.txt", "b.txt", "c.txt", "state"};
    if (backup)
        expected << "a.BAK" << "b.BAK";
    expected.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name), expected);
    QCOMPARE(QDir(journal()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList{"lock"});
}

void TestUndo::keptAsLinkOrCopy_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("hardLinked");  // a second name: the file is rewritten in place
    QTest::newRow("renamed into place") << false << false;
    QTest::newRow("renamed into place, backup") << true << false;
    QTest::newRow("rewritten in place") << false << true;
    QTest::newRow("rewritten in place, backup") << true << true;
}

// Where the new content is renamed over the file, the journal holds the old file itself: no
// copy. Where the file is rewritten in place, a copy. The journal's folder is 0700 and its own
// files 0600, whatever the umask, and another user cannot read any of it.
void TestUndo::keptAsLinkOrCopy()
{
    QFETCH(bool, backup);
    QFETCH(bool, hardLinked);
    const QByteArray before = "the cat\n";
    const QString a = write("a.txt", before);
    if (hardLinked)
        QCOMPARE(::link(encoded(a).constData(), encoded(path("other-name")).constData()), 0);
    const struct stat old = statOf(a);
    ::umask(0);
    QCOMPARE(replace({a}, backup).summary.fileCount, 1);
    ::umask(022);

    const QString kept = runFolder() + "/1";
    const struct stat entry = statOf(kept);
    QCOMPARE(readAll(kept), before);
    if (hardLinked) {
        QVERIFY(entry.st_ino != old.st_ino);
        QCOMPARE(entry.st_nlink, nlink_t(1));
        QCOMPARE(entry.st_mode & 07777, mode_t(0600));
    } else {
        QCOMPARE(entry.st_ino, old.st_ino);
        QVERIFY(statOf(a).st_ino != old.st_ino);
        if (backup)
            QCOMPARE(statOf(path("a.BAK")).st_ino, old.st_ino);
    }
    QCOMPARE(statOf(journal()).st_mode & 07777, mode_t(0700));
    QCOMPARE(statOf(runFolder()).st_mode & 07777, mode_t(0700));
    for (const QString& file : {journal() + "/last", journal() + "/lock", runFolder() + "/manifest"})
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(0600));
    if (::geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty()) {
        // Readable by all as a file, the kept content still sits behind the private folder.
        for (const QString& open : {m_dir->path(), path("state"), path("state/orvane")})
            QCOMPARE(::chmod(encoded(open).constData(), 0755), 0);
        QCOMPARE(asNobody({"cat", a}), 0);
        for (const QString& file : {kept, runFolder() + "/manifest", journal() + "/last"})
            QVERIFY2(asNobody({"cat", file}) != 0, qPrintable(file));
        QVERIFY(asNobody({"ls", journal()}) != 0);
    }

    QCOMPARE(undo().summary.restored, 1);
    QCOMPARE(readAll(a), before);
    if (hardLinked) {
        QCOMPARE(statOf(a).st_ino, old.st_ino);
        QCOMPARE(readAll(path("other-name")), before);
    }
}

// A user's file in a folder that user may not write is rewritten in place: the journal, in that
// user's own state folder, holds a copy of the previous content that only they may read, and
// their undo gives it back.
void TestUndo::anotherUsersRun()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run as another user");
    const QString a = write("a.txt", "a cat\n");
    QCOMPARE(::chown(encoded(a).constData(), kNobody, kNobody), 0);
    QCOMPARE(::chmod(encoded(m_dir->path()).constData(), 0755), 0);
    const struct stat old = statOf(a);
    const QString state = path("nobody");
    QCOMPARE(asNobody(state, [&] { return replace({a}, false).summary.fileCount == 1 ? 0 : 1; }), 0);
    QCOMPARE(readAll(a), QByteArray("a dog\n"));
    QCOMPARE(statOf(a).st_ino, old.st_ino);

    const QString folder = state + "/orvane/undo";
    const QStringList runs = QDir(folder).entryList({"run-*"}, QDir::Dirs);
    QCOMPARE(runs.size(), 1);
    const struct stat kept = statOf(folder + "/" + runs.constFirst() + "/1");
    QVERIFY(kept.st_ino != old.st_ino);
    QCOMPARE(kept.st_uid, kNobody);
    QCOMPARE(kept.st_mode & 07777, mode_t(0600));
    QCOMPARE(statOf(folder).st_uid, kNobody);
    QCOMPARE(statOf(folder).st_mode & 07777, mode_t(0700));

    QCOMPARE(asNobody(state, [] { return undo().summary.restored == 1 ? 0 : 1; }), 0);
    const struct stat now = statOf(a);
    QCOMPARE(now.st_ino, old.st_ino);
    QCOMPARE(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
    QCOMPARE(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    QCOMPARE(readAll(a), QByteArray("a cat\n"));
}

void TestUndo::leavesAloneWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<bool>("keptForAnotherTry");
    QTest::newRow("edited") << "edit" << false << QByteArray("The file changed since the replace") << false;
    QTest::newRow("saved anew, same content") << "copy" << false << QByteArray("The file changed since the replace")
                                              << false;
    QTest::newRow("removed") << "remove" << false << QByteArray("The file is missing") << false;
    QTest::newRow("made read-only") << "read-only" << false << QByteArray("Read-Only File") << true;
    QTest::newRow("its backup edited in place") << "edit backup" << true
                                                << QByteArray("Its previous content in the undo journal changed since the replace")
                                                << false;
}

// A file changed since the replace (or gone, or read-only now) is left alone and said so; the
// other files are restored all the same. Only what may work later stays in the journal.
void TestUndo::leavesAloneWhatChanged()
{
    QFETCH(QString, change);
    QFETCH(bool, backup);
    QFETCH(QByteArray, note);
    QFETCH(bool, keptForAnotherTry);
    const QString a = write("a.txt", "a cat\n");
    const QString b = write("b.txt", "b cat\n");
    QCOMPARE(replace({a, b}, backup).summary.fileCount, 2);

    QByteArray left = "a dog\n";
    if (change == "edit") {
        left = "the user's own words\n";
        QVERIFY(writeFile(a, left));
    } else if (change == "copy") {
        QVERIFY(QFile::copy(a, path("copy")) && ::rename(encoded(path("copy")).constData(), encoded(a).constData()) == 0);
    } else if (change == "remove") {
        QVERIFY(QFile::remove(a));
    } else if (change == "read-only") {
        QCOMPARE(::chmod(encoded(a).constData(), 0444), 0);
    } else {
        QFile bak(path("a.BAK"));
        QVERIFY(bak.open(QIODevice::ReadWrite) && bak.write("a rat\n") == 6);
    }

    const Undone undone = undo();
    QCOMPARE(undone.report,
             undoReport(2, {"Left alone : " + encoded(a) + " -=  " + note + " =-", "Restored : " + encoded(b)}, 1, 1));
    QCOMPARE(readAll(b), QByteArray("b cat\n"));
    if (change != "remove")
        QCOMPARE(readAll(a), left);
    else
        QVERIFY(!QFile::exists(a));

    // Tried again once it may be written; what changed is not the undo's any more.
    QCOMPARE(::chmod(encoded(a).constData(), 0644) == 0, change != "remove");
    const Undone again = undo();
    if (keptForAnotherTry) {
        QCOMPARE(again.report, undoReport(1, {"Restored : " + encoded(a)}, 1, 0));
        QCOMPARE(readAll(a), QByteArray("a cat\n"));
    } else {
        QCOMPARE(again.summary.outcome, UndoRun::Outcome::NothingToUndo);
    }
}

// One last replace per user: a later run that changes files takes its place, one that changes
// nothing does not, and an undo cannot run twice.
void TestUndo::oneLastReplace()
{
    const QString a = write("a.txt", "a cat\n");
    const QString b = write("b.txt", "b cat\n");
    QCOMPARE(replace({a}, false).summary.fileCount, 1);
    QCOMPARE(replace({b}, false).summary.fileCount, 1);
    QCOMPARE(replace({a, b}, false).summary.fileCount, 0);

    const Undone undone = undo();
    QCOMPARE(undone.report, undoReport(1, {"Restored : " + encoded(b)}, 1, 0));
    QCOMPARE(readAll(a), QByteArray("a dog\n"));
    QCOMPARE(readAll(b), QByteArray("b cat\n"));
    const Undone again = undo();
    QCOMPARE(again.summary.outcome, UndoRun::Outcome::NothingToUndo);
    QCOMPARE(again.summary.message, std::string("There is no replace to undo"));
    QCOMPARE(again.report, QByteArray());

    // A file the run saves twice (listed twice) gets its first content back.
    const QString c = write("c.txt", "cat cat\n");
    QCOMPARE(::symlink(encoded(c).constData(), encoded(path("link")).constData()), 0);
    QCOMPARE(replace({c, path("link")}, false, kLimit, FileOps::system(), {}, "cats").summary.fileCount, 2);
    QCOMPARE(readAll(c), QByteArray("catss catss\n"));
    QCOMPARE(undo().summary.restored, 1);
    QCOMPARE(readAll(c), QByteArray("cat cat\n"));

    // Changed by another program between the run's two saves: the undo takes back the run's
    // changes, never that one.
    AppendingOps appending(encoded(c).toStdString());
    QCOMPARE(replace({c, path("link")}, false, kLimit, appending, {}, "cats").summary.fileCount, 2);
    QCOMPARE(readAll(c), QByteArray("catss catss\nmine\n"));
    const Undone twice = undo();
    QCOMPARE(twice.report, undoReport(2, {"Left alone : " + encoded(c) + " -=  The file changed since the replace =-",
                                          "Restored : " + encoded(c)}, 1, 1).replace("cat -> dog", "cat -> cats"));
    QCOMPARE(readAll(c), QByteArray("cats cats\nmine\n"));
}

void TestUndo::stoppedOrFailedRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QList<int>>("changed");  // of the files a, b, c
    QTest::newRow("stopped at the second file") << "stop" << QList<int>{0};
    QTest::newRow("the second file could not be written") << "write error" << QList<int>{0, 2};
    QTest::newRow("the run ended by an exception") << "exception" << QList<int>{0};
}

// A run cut short is the last replace for the files it changed, and those are undone.
void TestUndo::stoppedOrFailedRun()
{
    QFETCH(QString, how);
    QFETCH(QList<int>, changed);
    // b is long enough that the saves waiting before it go first.
    const QStringList files = {write("a.txt", "a cat\n"), write("b.txt", QByteArray(1 << 20, 'b') + " cat\n"),
                               write("c.txt", "c cat\n")};
    std::stop_source stop;
    StoppingOps stopping(stop, statOf(files[1]).st_ino);
    FailingOps failing(2, how == "exception" ? 0 : EIO);
    FileOps& ops = how == "stop" ? static_cast<FileOps&>(stopping) : failing;
    try {
        replace(files, false, kLimit, ops, stop.get_token());
        QVERIFY(how != "exception");
    } catch (const std::runtime_error&) {
        QCOMPARE(how, QString("exception"));
    }
    QByteArrayList lines;
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(readAll(files[i]).contains("dog"), changed.contains(i));
        if (changed.contains(i))
            lines << "Restored : " + encoded(files[i]);
    }
    QCOMPARE(undo().report, undoReport(int(changed.size()), lines, int(changed.size()), 0));
    for (const QString& file : files)
        QVERIFY(readAll(file).contains("cat"));
}

void TestUndo::runThatCannotBeUndone_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QByteArray>("why");
    QTest::addColumn<bool>("told");  // the report says so: the user did not turn the journal off
    QTest::newRow("over the limit") << qint64(1 << 20) << false
                                    << QByteArray("its previous contents are larger than the undo limit of 1 MiB") << true;
    QTest::newRow("journal turned off") << qint64(0) << false << QByteArray("the undo journal was turned off for it")
                                        << false;
    QTest::newRow("disk full while copying") << qint64(kLimit) << true
                                             << QByteArray("its undo journal cannot be written: No space left on device")
                                             << true;
}

// A run whose journal cannot hold it goes on: every file is replaced and whole, the report says
// the run cannot be undone, and an undo says why instead of undoing the run before it.
void TestUndo::runThatCannotBeUndone()
{
    QFETCH(qint64, limit);
    QFETCH(bool, fullDisk);
    QFETCH(QByteArray, why);
    QFETCH(bool, told);
    const QString earlier = write("earlier.txt", "cat\n");
    QCOMPARE(replace({earlier}, false).summary.fileCount, 1);

    // 700 KiB each; hard-linked, so that the journal copies them.
    QStringList files;
    const QByteArray before = QByteArray(700 << 10, 'x') + " cat\n";
    for (const QString name : {"a.txt", "b.txt"}) {
        files << write(name, before);
        QCOMPARE(::link(encoded(path(name)).constData(), encoded(path(name + ".second")).constData()), 0);
    }
    FailingOps failing(0, ENOSPC, true);
    FileOps& ops = fullDisk ? static_cast<FileOps&>(failing) : FileOps::system();
    const Replaced replaced = replace(files, false, std::uint64_t(limit), ops);

    QCOMPARE(replaced.summary.fileCount, 2);
    QCOMPARE(replaced.summary.failures, 0);
    for (const QString& file : files)
        QCOMPARE(readAll(file), QByteArray(700 << 10, 'x') + " dog\n");
    const QByteArray note = "       -=  This replace cannot be undone: " + why + " =-\n";
    QCOMPARE(replaced.report.contains(note), told);
    QVERIFY(replaced.report.endsWith("\n\nTotal Text Replaced  : 2\nTotal Files Replaced : 2\n\nReport Log End: 2001-02-03 @ 04:05:06 pm\n"));
    // Nothing of the previous contents is held.
    QCOMPARE(QDir(runFolder()).entryList(QDir::Files), QStringList{"manifest"});

    const Undone undone = undo();
    QCOMPARE(undone.summary.outcome, UndoRun::Outcome::Refused);
    QCOMPARE(undone.summary.message, "The last replace cannot be undone: " + why.toStdString());
    QCOMPARE(undone.report, QByteArray());
    QCOMPARE(readAll(earlier), QByteArray("dog\n"));
}

void TestUndo::unsafeJournalIsRefused_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("journal folder is a link elsewhere") << "undo link";
    QTest::newRow("state folder is a link elsewhere") << "state link";
    QTest::newRow("journal folder open to others") << "undo open";
    QTest::newRow("journal folder of another user") << "undo nobody";
}

// A journal folder that is not this user's alone is neither written nor read, nor mended: a
// link is not followed. The replace goes on and says it cannot be undone.
void TestUndo::unsafeJournalIsRefused()
{
    QFETCH(QString, setup);
    const QString elsewhere = path("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere) && QDir().mkpath(path("state/orvane")));
    QCOMPARE(::chmod(encoded(path("state/orvane")).constData(), 0700), 0);
    if (setup == "undo link") {
        QCOMPARE(::symlink(encoded(elsewhere).constData(), encoded(journal()).constData()), 0);
    } else if (setup == "state link") {
        QVERIFY(QDir(path("state/orvane")).removeRecursively());
        QCOMPARE(::symlink(encoded(elsewhere).constData(), encoded(path("state/orvane")).constData()), 0);
    } else {
        QCOMPARE(::mkdir(encoded(journal()).constData(), 0700), 0);
        QCOMPARE(::chmod(encoded(journal()).constData(), setup == "undo open" ? 0755 : 0700), 0);
        if (setup == "undo nobody")
            QCOMPARE(::chown(encoded(journal()).constData(), kNobody, kNobody), 0);
    }
    const struct stat folderBefore = statOf(journal());

    const QString a = write("a.txt", "a cat\n");
    const Replaced replaced = replace({a}, false);
    QCOMPARE(readAll(a), QByteArray("a dog\n"));
    QVERIFY2(replaced.report.contains("       -=  This replace cannot be undone: the undo journal's folder "
                                      + encoded(journal()) + " is not a private folder of this user =-\n"),
             replaced.report.constData());
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(statOf(journal()).st_mode, folderBefore.st_mode);
    QCOMPARE(statOf(journal()).st_uid, folderBefore.st_uid);

    const Undone undone = undo();
    QCOMPARE(undone.summary.outcome, UndoRun::Outcome::Unusable);
    QCOMPARE(readAll(a), QByteArray("a dog\n"));
}

void TestUndo::tamperedJournal_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QByteArray>("result");  // the undo's line for a.txt, or its message
    QTest::newRow("manifest names another file") << "target"
                                                 << QByteArray("Left alone : <victim> -=  The file changed since the replace =-");
    QTest::newRow("manifest's entry climbs out of its folder") << "entry name"
                                                               << QByteArray("The undo journal cannot be used: the undo journal is damaged");
    QTest::newRow("manifest cut short") << "cut" << QByteArray("The undo journal cannot be used: the undo journal is damaged");
    QTest::newRow("pointer climbs out of the journal") << "pointer"
                                                       << QByteArray("The undo journal cannot be used: the undo journal is damaged");
    QTest::newRow("kept content is a link to another file") << "entry link"
                                                            << QByteArray("Left alone : <a> -=  Its previous content in the undo journal changed since the replace =-");
}

// A journal edited by hand (or by someone with the user's rights) never makes an undo write a
// file the replace did not leave as it is now, nor read one outside the journal's folder.
void TestUndo::tamperedJournal()
{
    QFETCH(QString, tamper);
    QFETCH(QByteArray, result);
    const QString a = write("a.txt", "a cat\n");
    // As long as a's previous content: only what it is, not its size, tells them apart.
    const QString victim = write("victim.txt", "keep!\n");
    const struct stat old = statOf(a);
    QCOMPARE(replace({a}, false).summary.fileCount, 1);
    const QString manifestPath = runFolder() + "/manifest";
    QByteArray manifest = readAll(manifestPath);
    const auto rewrite = [&](const QByteArray& text) {
        QFile file(manifestPath);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    };
    if (tamper == "target") {
        // Everything as it was but the name: the length in front of it too.
        auto parsed = UndoManifest::parse(manifest.toStdString());
        QVERIFY(parsed);
        parsed->entries[0].target = encoded(victim).toStdString();
        QVERIFY(rewrite(QByteArray::fromStdString(parsed->text())));
    } else if (tamper == "entry name") {
        QVERIFY(rewrite(manifest.replace("entry 1 ", "entry ../../victim ")));
    } else if (tamper == "cut") {
        QVERIFY(rewrite(manifest.left(manifest.indexOf("end "))));
    } else if (tamper == "pointer") {
        QFile pointer(journal() + "/last");
        QVERIFY(pointer.open(QIODevice::WriteOnly | QIODevice::Truncate) && pointer.write("../../state\n") > 0);
    } else {
        QVERIFY(QFile::remove(runFolder() + "/1"));
        QCOMPARE(::symlink(encoded(victim).constData(), encoded(runFolder() + "/1").constData()), 0);
        QVERIFY(setDates(victim, old.st_atim, old.st_mtim));
    }

    const Undone undone = undo();
    result.replace("<victim>", encoded(victim)).replace("<a>", encoded(a));
    if (result.startsWith("Left alone"))
        QVERIFY2(undone.report.contains("\n" + result + "\n"), undone.report.constData());
    else
        QCOMPARE(QByteArray::fromStdString(undone.summary.message), result);
    QCOMPARE(readAll(victim), QByteArray("keep!\n"));
    QCOMPARE(readAll(a), QByteArray("a dog\n"));
}

// While another program holds the journal, an undo does not touch it, and a replace that
// finishes waits to become the last replace.
void TestUndo::heldJournal()
{
    const QString a = write("a.txt", "a cat\n");
    const QString b = write("b.txt", "b cat\n");
    QCOMPARE(replace({a}, false).summary.fileCount, 1);
    UndoJournal holder = UndoJournal::open(false);
    QVERIFY(holder.lock(std::chrono::milliseconds(0)));
    const std::string first = holder.last().id;

    // A stop ends the undo's wait for the lock at once.
    std::stop_source stop;
    stop.request_stop();
    const Undone busy = undo(stop.get_token());
    QCOMPARE(busy.summary.outcome, UndoRun::Outcome::Busy);
    QCOMPARE(readAll(a), QByteArray("a dog\n"));

    std::thread later([&] { replace({b}, false); });
    QVERIFY(QTest::qWaitFor([&] { return readAll(b) == "b dog\n"; }, 20000));
    QCOMPARE(holder.last().id, first);
    holder.unlock();
    later.join();
    QVERIFY(UndoJournal::open(false).last().id != first);
    QCOMPARE(undo().summary.restored, 1);
    QCOMPARE(readAll(b), QByteArray("b cat\n"));
    QCOMPARE(readAll(a), QByteArray("a dog\n"));
}

// The old file's name in the journal is also what gives it its name back when another program
// wrote to it in the last instant: the edit stays, and the journal does not claim the file.
void TestUndo::lastInstantWriterKeepsItsEdit()
{
    const QString a = write("a.txt", "a cat\n");
    const QString b = write("b.txt", "b cat\n");
    LastInstantOps ops(encoded(a).toStdString());
    const Replaced replaced = replace({a, b}, false, kLimit, ops);
    QVERIFY2(replaced.report.contains("Seaching : " + encoded(a) + "\n       -=  Cannot Write File: The file changed during the run =-\n"),
             replaced.report.constData());
    QCOMPARE(readAll(a), QByteArray("a cat\nappended\n"));
    QCOMPARE(readAll(b), QByteArray("b dog\n"));
    // a's old file went back to its name from the journal; only b's stays there.
    QCOMPARE(QDir(runFolder()).entryList(QDir::Files, QDir::Name), QStringList({"2", "manifest"}));

    QCOMPARE(undo().report, undoReport(1, {"Restored : " + encoded(b)}, 1, 0));
    QCOMPARE(readAll(a), QByteArray("a cat\nappended\n"));
    QCOMPARE(readAll(b), QByteArray("b cat\n"));
}

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
