// What a replace run does to the files it rewrites, and that no failure on the way costs a file
// its previous content.

#include "FileOps.h"
#include "FindRun.h"
#include "ReplaceRun.h"
#include "ReportSink.h"
#include "RunProgress.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using namespace orvane;

namespace {

enum class Call { CreateTemporary, OpenForRewrite, WriteAt, Truncate, CopyAttributes, CopyTimes, Sync, Close, Rename, Link };
// Which calls of a kind fail: those on a newly created file, those on the file rewritten in
// place, renames to a backup name, and the other renames.
enum class On { Temporary, InPlace, ToBackup, IntoPlace };

// Fails the first call of one kind (or every one, when persistent) as the system would,
// with errno set; every other call goes to the real file system. Keeps a log of the calls, from
// whichever of the run's threads makes them.
class FaultyOps : public FileOps {
public:
    FaultyOps() = default;
    FaultyOps(Call call, On on, int error, bool persistent = false, int times = 1)
        : m_fault(true), m_call(call), m_on(on), m_error(error), m_persistent(persistent), m_times(times)
    {
    }

    int fired = 0;
    QStringList log;

    int createUnnamed(const std::string& folder) override
    {
        if (strike(Call::CreateTemporary, On::Temporary, "create"))
            return -1;
        return FileOps::createUnnamed(folder);
    }
    int createExclusive(const std::string& path) override
    {
        if (strike(Call::CreateTemporary, On::Temporary, "create"))
            return -1;
        return FileOps::createExclusive(path);
    }
    int openForRewrite(const std::string& path) override
    {
        if (strike(Call::OpenForRewrite, On::InPlace, "open"))
            return -1;
        const int fd = FileOps::openForRewrite(path);
        const std::lock_guard lock(m_mutex);
        if (fd >= 0)
            m_inPlace.insert(fd);
        return fd;
    }
    bool writeAt(int fd, const char* data, std::size_t size, off_t offset) override
    {
        return !strike(Call::WriteAt, where(fd), "write") && FileOps::writeAt(fd, data, size, offset);
    }
    bool truncate(int fd, off_t size) override
    {
        return !strike(Call::Truncate, where(fd), "truncate") && FileOps::truncate(fd, size);
    }
    bool changeMode(int fd, mode_t mode) override
    {
        return !strike(Call::CopyAttributes, where(fd), "attributes") && FileOps::changeMode(fd, mode);
    }
    bool link(const std::string& from, const std::string& to) override
    {
        return !strike(Call::Link, On::ToBackup, "link") && FileOps::link(from, to);
    }
    bool copyTimes(int fd, const struct stat& from) override
    {
        return !strike(Call::CopyTimes, where(fd), "times") && FileOps::copyTimes(fd, from);
    }
    bool sync(int fd) override
    {
        return !strike(Call::Sync, where(fd), "sync") && FileOps::sync(fd);
    }
    bool syncFileSystem(int fd) override
    {
        // One flush serves many files; when it fails, each file's own flush is tried, and that
        // is where a sync fault strikes.
        const On on = where(fd);
        {
            const std::lock_guard lock(m_mutex);
            log << QString("sync %1").arg(on == On::InPlace ? "in place" : "temporary");
        }
        if (m_fault && m_call == Call::Sync && m_on == on) {
            errno = m_error;
            return false;
        }
        return FileOps::syncFileSystem(fd);
    }
    bool close(int fd) override
    {
        const On on = where(fd);
        {
            const std::lock_guard lock(m_mutex);
            m_inPlace.erase(fd);
        }
        // A failing close still releases the descriptor.
        const bool closed = FileOps::close(fd);
        if (strike(Call::Close, on, "close"))
            return false;
        return closed;
    }
    bool rename(const std::string& from, const std::string& to) override
    {
        const On on = to.ends_with(".BAK") ? On::ToBackup : On::IntoPlace;
        return !strike(Call::Rename, on, "rename") && FileOps::rename(from, to);
    }
    // New content takes the file's name by a swap: for the faults, a rename into place.
    bool exchange(const std::string& first, const std::string& second) override
    {
        return !strike(Call::Rename, On::IntoPlace, "rename") && FileOps::exchange(first, second);
    }

private:
    On where(int fd) const
    {
        const std::lock_guard lock(m_mutex);
        return m_inPlace.count(fd) ? On::InPlace : On::Temporary;
    }
    bool strike(Call call, On on, const char* what)
    {
        static const char* const places[] = {"temporary", "in place", "to backup", "into place"};
        const std::lock_guard lock(m_mutex);
        log << QString("%1 %2").arg(what, places[int(on)]);
        if (!m_fault || call != m_call || on != m_on || (fired >= m_times && !m_persistent))
            return false;
        ++fired;
        errno = m_error;
        return true;
    }

    bool m_fault = false;
    Call m_call = Call::CreateTemporary;
    On m_on = On::Temporary;
    int m_error = 0;
    bool m_persistent = false;
    int m_times = 1;
    std::set<int> m_inPlace;
    mutable std::mutex m_mutex;
};

// Asks the run to stop at one step of it, where a click on Stop could land: as the lock of a
// file is taken, or at the nth write of new content (a small file's goes in one write, a large
// one's a run of lines at a time).
class StoppingOps : public FileOps {
public:
    StoppingOps(std::stop_source& stop, const QString& lockOf, int atWrite)
        : m_stop(stop)
        , m_lockOf(lockOf.isEmpty() ? std::optional<ino_t>() : ino_t(statOf(lockOf).st_ino))
        , m_atWrite(atWrite)
    {
    }

    bool tryLock(int fd) override
    {
        struct stat info {};
        if (m_lockOf && ::fstat(fd, &info) == 0 && info.st_ino == *m_lockOf)
            m_stop.request_stop();
        return FileOps::tryLock(fd);
    }
    bool writeAt(int fd, const char* data, std::size_t size, off_t offset) override
    {
        if (++m_writes == m_atWrite)
            m_stop.request_stop();
        return FileOps::writeAt(fd, data, size, offset);
    }

private:
    static struct stat statOf(const QString& path)
    {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info;
    }

    std::stop_source& m_stop;
    std::optional<ino_t> m_lockOf;
    int m_atWrite;
    std::atomic<int> m_writes = 0;
};

struct StringSink : ReportSink {
    std::string text;
    void write(std::string_view lines) override { text += lines; }
};

// The steps of many files' saves, in one order across the run's threads: each file's new
// content written, each flush (when it began and when it ended), each new content taking its
// file's name, and each file's first hit line reaching the report. Files are f000.txt,
// f001.txt, ... and their new content begins with "dog " and their number.
struct SaveSteps {
    struct Flush {
        long began;
        long ended;
        int file;  // the one file flushed, or kDisk (every file on it), or kNames (a folder)
    };
    static constexpr int kDisk = -1;
    static constexpr int kNames = -2;

    long tick() { return ++m_clock; }
    void add(std::map<int, long>& when, int file)
    {
        const std::lock_guard lock(mutex);
        when[file] = tick();
    }

    std::mutex mutex;
    std::map<int, long> written, renamed, reported;
    std::vector<Flush> flushes;

private:
    long m_clock = 0;
};

int fileNumber(std::string_view name)
{
    const auto at = name.rfind("/f");
    return at == std::string_view::npos ? -1 : std::atoi(std::string(name.substr(at + 2, 3)).c_str());
}

// Real calls, their order kept in `steps`. Where `wholeDisk` is false a flush of the whole disk
// cannot be had, and the files in `failing` cannot be flushed.
class OrderedOps : public FileOps {
public:
    OrderedOps(SaveSteps& steps, bool wholeDisk, std::set<int> failing)
        : m_steps(steps), m_wholeDisk(wholeDisk), m_failing(std::move(failing))
    {
    }

    bool writeAt(int fd, const char* data, std::size_t size, off_t offset) override
    {
        const std::string_view bytes(data, size);
        if (offset == 0 && bytes.starts_with("dog ")) {
            const int file = std::atoi(std::string(bytes.substr(4, 3)).c_str());
            {
                const std::lock_guard lock(m_steps.mutex);
                m_fileOf[fd] = file;
            }
            const bool done = FileOps::writeAt(fd, data, size, offset);
            m_steps.add(m_steps.written, file);
            return done;
        }
        return FileOps::writeAt(fd, data, size, offset);
    }
    bool sync(int fd) override
    {
        int file = -1;
        {
            const std::lock_guard lock(m_steps.mutex);
            if (const auto it = m_fileOf.find(fd); it != m_fileOf.end())
                file = it->second;
        }
        if (m_failing.count(file)) {
            errno = EIO;
            return false;
        }
        return flushed(file, [&] { return FileOps::sync(fd); });
    }
    bool syncFileSystem(int fd) override
    {
        if (!m_wholeDisk) {
            errno = ENOTSUP;
            return false;
        }
        return flushed(SaveSteps::kDisk, [&] { return FileOps::syncFileSystem(fd); });
    }
    bool syncFolder(const std::string& folder) override
    {
        return flushed(SaveSteps::kNames, [&] { return FileOps::syncFolder(folder); });
    }
    bool exchange(const std::string& first, const std::string& second) override
    {
        m_steps.add(m_steps.renamed, fileNumber(second));
        return FileOps::exchange(first, second);
    }

private:
    bool flushed(int file, const std::function<bool()>& flush)
    {
        long began;
        {
            const std::lock_guard lock(m_steps.mutex);
            began = m_steps.tick();
        }
        const bool done = flush();
        const std::lock_guard lock(m_steps.mutex);
        if (done)
            m_steps.flushes.push_back({began, m_steps.tick(), file});
        return done;
    }

    SaveSteps& m_steps;
    bool m_wholeDisk;
    std::set<int> m_failing;
    std::map<int, int> m_fileOf;  // the file whose new content a descriptor holds
};

struct OrderedSink : ReportSink {
    explicit OrderedSink(SaveSteps& steps) : m_steps(steps) {}
    void write(std::string_view lines) override
    {
        text += lines;
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find('\n', at);
            const std::string_view line = lines.substr(at, end - at);
            if (line.starts_with("Seaching : "))
                m_file = fileNumber(line);
            else if (line.starts_with("    ****** Replaced") && !m_steps.reported.count(m_file))
                m_steps.add(m_steps.reported, m_file);
            at = end + 1;
        }
    }
    std::string text;

private:
    SaveSteps& m_steps;
    int m_file = -1;
};

ReportFormat fixedClock()
{
    return {[] { return ReportTime{2001, 2, 3, 16, 5, 6}; }, ":"};
}

struct Run {
    QByteArray report;
    RunSummary summary;
};

Run replace(const QStringList& entries, bool backup, FileOps& ops = FileOps::system(), const char* find = "cat",
            const char* replacement = "x", std::stop_token stop = {}, RunProgress* progress = nullptr)
{
    RunRequest request;
    for (const QString& entry : entries)
        request.entries.push_back(entry.toStdString());
    request.findText = find;
    request.replaceText = replacement;
    request.backup = backup;
    request.codePage = CodePage::Utf8;
    StringSink sink;
    const RunSummary summary = ReplaceRun(std::move(request), fixedClock(), ops).run(sink, stop, progress);
    return {QByteArray::fromStdString(sink.text), summary};
}

// The report's per-file blocks, in order: each from its "Seaching : " line to the last line
// before the next empty one.
QList<QByteArrayList> blocks(const QByteArray& report)
{
    QList<QByteArrayList> result;
    bool inBlock = false;
    for (const QByteArray& line : report.split('\n')) {
        if (line.startsWith("Seaching : ")) {
            result.append({line});
            inBlock = true;
        } else if (line.isEmpty()) {
            inBlock = false;
        } else if (inBlock) {
            result.last().append(line);
        }
    }
    return result;
}

QByteArray totals(qint64 text, qint64 files)
{
    return "\n\nTotal Text Replaced  : " + QByteArray::number(text) + "\nTotal Files Replaced : "
        + QByteArray::number(files) + "\n\n";
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Every name in a folder, hidden ones and links included.
QStringList listing(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

bool hardLink(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QByteArray noteLine(const char* what, int error)
{
    return QByteArray("       -=  ") + what + ": " + std::strerror(error) + " =-";
}

// The file rewritten in most tests: three hits in two lines, LF breaks, no final break; and the
// file after it in the list, which must be changed whatever happened to the first.
const QByteArray kFirst = "cat and cat\nlast cat";
const QByteArray kFirstReplaced = "x and x\nlast x";
const QByteArrayList kFirstHits = {
    "    ****** Replaced in line 1 @ Position 0",
    "    ****** Replaced in line 1 @ Position 5",
    "    ****** Replaced in line 2 @ Position 5",
};
const QByteArray kNext = "one cat\r\n";
const QByteArray kNextReplaced = "one x\r\n";

}

Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(On)

class TestReplaceSafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failureLeavesFileAlone_data();
    void failureLeavesFileAlone();
    void inPlaceRewriteFailsForGood_data();
    void inPlaceRewriteFailsForGood();
    void previousContentOnDiskFirst_data();
    void previousContentOnDiskFirst();
    void backupNameIsAFolder_data();
    void backupNameIsAFolder();
    void lineBreaksAndBytesKept_data();
    void lineBreaksAndBytesKept();
    void attributesKept_data();
    void attributesKept();
    void backupIsThePreviousFile();
    void backupNameCollisions_data();
    void backupNameCollisions();
    void fileWithNulByte();
    void readOnlyByModeBits_data();
    void readOnlyByModeBits();
    void hardLinkedFile_data();
    void hardLinkedFile();
    void symlinkEntry_data();
    void symlinkEntry();
    void unreadableEntry_data();
    void unreadableEntry();
    void refusedByFileSystem_data();
    void refusedByFileSystem();
    void stopLeavesFilesWhole_data();
    void stopLeavesFilesWhole();
    void manyFilesFlushedBeforeRenamedBeforeReported_data();
    void manyFilesFlushedBeforeRenamedBeforeReported();

private:
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }
    // Copies and their records, in the user's private folder; TMPDIR must stay empty too.
    QStringList safetyCopiesLeft() const
    {
        return listing(m_safetyDir + "/orvane/copies") + listing(m_safetyDir + "/orvane/records") + listing(m_tmpDir);
    }

    QTemporaryDir m_root;
    QString m_safetyDir;
    QString m_tmpDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_attributesSet = false;
};

void TestReplaceSafety::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Safety copies of files rewritten in place go to the temporary folder: point it at an
    // empty folder of our own so that a copy left behind shows.
    m_safetyDir = m_root.path() + "/safety";
    m_tmpDir = m_root.path() + "/tmp";
    QVERIFY(QDir().mkpath(m_safetyDir));
    QVERIFY(QDir().mkpath(m_tmpDir));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_safetyDir));
    qputenv("TMPDIR", QFile::encodeName(m_tmpDir));
}

void TestReplaceSafety::init()
{
    m_dir = std::make_unique<QTemporaryDir>(m_root.path() + "/case-XXXXXX");
    QVERIFY(m_dir->isValid());
    m_attributesSet = false;
}

void TestReplaceSafety::cleanup()
{
    if (m_attributesSet)
        QProcess::execute("chattr", {"-R", "-i", "-a", m_dir->path()});
    m_dir.reset();
    for (const QString& folder : {m_safetyDir + "/orvane/copies", m_safetyDir + "/orvane/records", m_tmpDir})
        for (const QString& name : listing(folder))
            QFile::remove(folder + '/' + name);
}

void TestReplaceSafety::failureLeavesFileAlone_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<On>("on");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<QByteArray>("note");

    const QByteArray write = "Cannot Write File";
    const QByteArray backup = "Cannot Make Backup";

    // A file with one link: new content in a temporary file, renamed into place.
    QTest::newRow("temporary not created") << Call::CreateTemporary << On::Temporary << EIO << false << false << write;
    QTest::newRow("temporary not created, backup") << Call::CreateTemporary << On::Temporary << EMFILE << true << false << write;
    QTest::newRow("temporary not written") << Call::WriteAt << On::Temporary << ENOSPC << false << false << write;
    QTest::newRow("temporary not written, backup") << Call::WriteAt << On::Temporary << EDQUOT << true << false << write;
    QTest::newRow("mode not set") << Call::CopyAttributes << On::Temporary << EIO << false << false << write;
    QTest::newRow("temporary not synced") << Call::Sync << On::Temporary << EIO << false << false << write;
    QTest::newRow("temporary not synced, backup") << Call::Sync << On::Temporary << EIO << true << false << write;
    QTest::newRow("no link for backup") << Call::Link << On::ToBackup << EIO << true << false << backup;
    QTest::newRow("no rename to backup") << Call::Rename << On::ToBackup << EACCES << true << false << backup;
    QTest::newRow("no rename into place") << Call::Rename << On::IntoPlace << EBUSY << false << false << write;
    QTest::newRow("no rename into place, backup") << Call::Rename << On::IntoPlace << EBUSY << true << false << write;

    // A file with two links: rewritten in place after a copy of it was saved.
    QTest::newRow("links: safety copy not created") << Call::CreateTemporary << On::Temporary << EIO << false << true << write;
    QTest::newRow("links: safety copy not written") << Call::WriteAt << On::Temporary << ENOSPC << false << true << write;
    QTest::newRow("links: safety copy not synced") << Call::Sync << On::Temporary << EIO << false << true << write;
    QTest::newRow("links: backup not created") << Call::CreateTemporary << On::Temporary << EIO << true << true << backup;
    QTest::newRow("links: backup not written") << Call::WriteAt << On::Temporary << ENOSPC << true << true << backup;
    QTest::newRow("links: backup dates not set") << Call::CopyTimes << On::Temporary << EPERM << true << true << backup;
    QTest::newRow("links: no rename to backup") << Call::Rename << On::ToBackup << EACCES << true << true << backup;
    QTest::newRow("links: not opened") << Call::OpenForRewrite << On::InPlace << ETXTBSY << false << true << write;
    QTest::newRow("links: not opened, backup") << Call::OpenForRewrite << On::InPlace << EACCES << true << true << write;
    QTest::newRow("links: not written") << Call::WriteAt << On::InPlace << ENOSPC << false << true << write;
    QTest::newRow("links: not written, backup") << Call::WriteAt << On::InPlace << ENOSPC << true << true << write;
    QTest::newRow("links: not cut to length") << Call::Truncate << On::InPlace << EIO << false << true << write;
    QTest::newRow("links: not synced") << Call::Sync << On::InPlace << EIO << true << true << write;
    QTest::newRow("links: not closed") << Call::Close << On::InPlace << EIO << false << true << write;
}

void TestReplaceSafety::failureLeavesFileAlone()
{
    QFETCH(Call, call);
    QFETCH(On, on);
    QFETCH(int, error);
    QFETCH(bool, backup);
    QFETCH(bool, hardLinked);
    QFETCH(QByteArray, note);

    QVERIFY(writeFile(path("first.txt"), kFirst));
    QVERIFY(writeFile(path("next.txt"), kNext));
    QStringList expectedNames = {"first.txt", "next.txt"};
    // The old file is renamed to the backup name only where an earlier backup holds it (else it
    // is linked there): one does for the row that fails that rename, and must stay.
    const QByteArray earlier = "an earlier backup\n";
    const bool earlierBackup = call == Call::Rename && on == On::ToBackup && !hardLinked;
    if (earlierBackup)
        QVERIFY(writeFile(path("first.BAK"), earlier));
    if (hardLinked) {
        QVERIFY(hardLink(path("first.txt"), path("first-link.txt")));
        expectedNames << "first-link.txt";
    }
    if (backup)
        expectedNames << "next.BAK";

    // The safety copy of a file rewritten in place is tried beside it, then in the temporary
    // folder: both tries must fail for the save to fail.
    const int tries = hardLinked && !backup && on == On::Temporary ? 2 : 1;
    FaultyOps ops(call, on, error, false, tries);
    const Run run = replace({path("first.txt"), path("next.txt")}, backup, ops);
    QCOMPARE(ops.fired, tries);

    // A file not saved shows no hit lines: only its failure.
    const auto fileBlocks = blocks(run.report);
    QCOMPARE(fileBlocks.size(), 2);
    QCOMPARE(fileBlocks[0].size(), 2);
    QCOMPARE(fileBlocks[0][0], "Seaching : " + path("first.txt").toUtf8());
    const QByteArray& line = fileBlocks[0][1];
    QVERIFY2(line.startsWith("       -=  " + note + ": ") && line.endsWith(" =-")
                 && line.contains(std::strerror(error)),
             line.constData());
    QCOMPARE(run.summary.failures, 1);
    // Only the next file's one replacement counts.
    QVERIFY2(run.report.contains(totals(1, 1)), run.report.constData());

    QCOMPARE(readAll(path("first.txt")), kFirst);
    if (hardLinked)
        QCOMPARE(readAll(path("first-link.txt")), kFirst);
    QCOMPARE(readAll(path("next.txt")), kNextReplaced);
    if (backup)
        QCOMPARE(readAll(path("next.BAK")), kNext);

    // No temporary file is left, in the folder or in the temporary folder. A backup of the
    // failed file may stay only when it holds that file's content.
    // (The original becomes the backup only once the new content is on disk, and a failure after
    // that takes the backup name back: only a copy made for the in-place rewrite may stay.)
    // (The backup is made before the new content takes the name; a failure after that leaves
    // it holding the file's content, which is also still under the file's name.)
    QStringList names = listing(m_dir->path());
    if (backup && names.removeOne("first.BAK"))
        QCOMPARE(readAll(path("first.BAK")), earlierBackup ? earlier : kFirst);
    else
        QVERIFY(!earlierBackup);
    QCOMPARE(names, sorted(expectedNames));
    QCOMPARE(safetyCopiesLeft(), QStringList());
}

void TestReplaceSafety::inPlaceRewriteFailsForGood_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<bool>("backup");

    QTest::newRow("never cut to length") << Call::Truncate << false;
    QTest::newRow("never cut to length, backup") << Call::Truncate << true;
    QTest::newRow("never synced") << Call::Sync << false;
}

// When even putting the old content back fails, the file may be left damaged; a whole copy of
// its previous content must then be on disk, and the report must say where.
void TestReplaceSafety::inPlaceRewriteFailsForGood()
{
    QFETCH(Call, call);
    QFETCH(bool, backup);

    QVERIFY(writeFile(path("first.txt"), kFirst));
    QVERIFY(hardLink(path("first.txt"), path("first-link.txt")));
    FaultyOps ops(call, On::InPlace, EIO, true);
    const Run run = replace({path("first.txt")}, backup, ops);
    QVERIFY(ops.fired >= 2);

    const auto fileBlocks = blocks(run.report);
    QCOMPARE(fileBlocks.size(), 1);
    QCOMPARE(fileBlocks[0].size(), 2);
    const QByteArray line = fileBlocks[0][1];
    QVERIFY2(line.startsWith("       -=  Cannot Write File: "), line.constData());
    QVERIFY(run.report.contains(totals(0, 0)));

    QString copy;
    if (backup) {
        copy = path("first.BAK");
    } else {
        const auto kept = QRegularExpression(" kept in (.+)\\) =-$").match(QString::fromUtf8(line));
        QVERIFY2(kept.hasMatch(), line.constData());
        copy = kept.captured(1);
    }
    QCOMPARE(readAll(copy), kFirst);
}

void TestReplaceSafety::previousContentOnDiskFirst_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<QString>("firstSaved");  // the call that completes the saved copy
    QTest::addColumn<QString>("replacing");   // the call that first touches the file's name or bytes

    QTest::newRow("rename") << false << false << "sync temporary" << "rename into place";
    QTest::newRow("rename, backup") << true << false << "sync temporary" << "link to backup";
    QTest::newRow("in place") << false << true << "sync temporary" << "open in place";
    QTest::newRow("in place, backup") << true << true << "rename to backup" << "open in place";
}

// Before the file's name or bytes are touched, a whole copy of the content that will be lost
// (the new content, or the previous one for an in-place rewrite) is synced to disk.
void TestReplaceSafety::previousContentOnDiskFirst()
{
    QFETCH(bool, backup);
    QFETCH(bool, hardLinked);
    QFETCH(QString, firstSaved);
    QFETCH(QString, replacing);

    QVERIFY(writeFile(path("f.txt"), kFirst));
    if (hardLinked)
        QVERIFY(hardLink(path("f.txt"), path("g.txt")));
    FaultyOps ops;
    replace({path("f.txt")}, backup, ops);
    QCOMPARE(readAll(path("f.txt")), kFirstReplaced);
    const auto saved = ops.log.indexOf(firstSaved);
    const auto touched = ops.log.indexOf(replacing);
    QVERIFY2(saved >= 0 && touched > saved, qPrintable(ops.log.join(", ")));
    if (backup && !hardLinked) {
        // The new content is in place only after the original was renamed to the backup.
        QVERIFY2(ops.log.indexOf("rename into place") > touched, qPrintable(ops.log.join(", ")));
    }
}

void TestReplaceSafety::backupNameIsAFolder_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("rename") << false;
    QTest::newRow("in place") << true;
}

void TestReplaceSafety::backupNameIsAFolder()
{
    QFETCH(bool, hardLinked);

    QVERIFY(writeFile(path("a.txt"), kFirst));
    QVERIFY(QDir().mkpath(path("a.BAK")));
    QVERIFY(writeFile(path("a.BAK/inside"), "kept"));
    if (hardLinked)
        QVERIFY(hardLink(path("a.txt"), path("b.txt")));

    const Run run = replace({path("a.txt")}, true);
    const QByteArrayList block = blocks(run.report).value(0);
    QCOMPARE(block.size(), 2);
    QVERIFY2(block[1].startsWith("       -=  Cannot Make Backup: "), block[1].constData());
    QVERIFY(run.report.contains(totals(0, 0)));
    QCOMPARE(readAll(path("a.txt")), kFirst);
    QCOMPARE(readAll(path("a.BAK/inside")), QByteArray("kept"));
    QCOMPARE(listing(m_dir->path()), hardLinked ? QStringList({"a.BAK", "a.txt", "b.txt"}) : QStringList({"a.BAK", "a.txt"}));
    QCOMPARE(safetyCopiesLeft(), QStringList());
}

void TestReplaceSafety::lineBreaksAndBytesKept_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("LF") << QByteArray("a cat\nb cat\n") << QByteArray("a x\nb x\n");
    QTest::newRow("CR") << QByteArray("a cat\rb cat\r") << QByteArray("a x\rb x\r");
    QTest::newRow("CR LF") << QByteArray("a cat\r\nb cat\r\n") << QByteArray("a x\r\nb x\r\n");
    QTest::newRow("mixed") << QByteArray("cat\r\nplain\ncat\rcat\n\rcat") << QByteArray("x\r\nplain\nx\rx\n\rx");
    QTest::newRow("no final break") << QByteArray("one\ncat") << QByteArray("one\nx");
    QTest::newRow("hit before the break") << QByteArray("cat\r\n") << QByteArray("x\r\n");
    QTest::newRow("empty lines") << QByteArray("\n\r\n\rcat\n\n") << QByteArray("\n\r\n\rx\n\n");
    QTest::newRow("bytes that are not UTF-8") << QByteArray("caf\xe9 cat \xff\xfe\x80\n\xc3")
                                              << QByteArray("caf\xe9 x \xff\xfe\x80\n\xc3");
    QTest::newRow("tabs and blanks at the ends") << QByteArray("\tcat  \n  cat\t") << QByteArray("\tx  \n  x\t");
}

void TestReplaceSafety::lineBreaksAndBytesKept()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    QVERIFY(writeFile(path("f.txt"), before));
    const Run run = replace({path("f.txt")}, false);
    QCOMPARE(readAll(path("f.txt")), after);
    QCOMPARE(run.summary.fileCount, 1);
    QCOMPARE(listing(m_dir->path()), QStringList{"f.txt"});
}

void TestReplaceSafety::attributesKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("owner");

    QTest::newRow("0600") << 0600 << 0;
    QTest::newRow("0640") << 0640 << 0;
    QTest::newRow("0606") << 0606 << 0;
    QTest::newRow("0755") << 0755 << 0;
    QTest::newRow("0666, above the umask") << 0666 << 0;
    QTest::newRow("set-user-ID") << 04755 << 0;
    QTest::newRow("set-group-ID and sticky") << 03750 << 0;
    QTest::newRow("owned by nobody") << 0640 << 65534;
    QTest::newRow("set-user-ID, owned by nobody") << 04750 << 65534;
}

void TestReplaceSafety::attributesKept()
{
    QFETCH(int, mode);
    QFETCH(int, owner);

    const QString file = path("f.txt");
    QVERIFY(writeFile(file, kFirst));
    const QByteArray name = QFile::encodeName(file);
    if (owner != 0 && ::chown(name.constData(), owner, owner) != 0)
        QSKIP("cannot give the file away: not running as root");
    QCOMPARE(::chmod(name.constData(), static_cast<mode_t>(mode)), 0);

    replace({file}, false);
    QCOMPARE(readAll(file), kFirstReplaced);
    const struct stat info = statOf(file);
    QCOMPARE(int(info.st_mode & 07777), mode);
    QCOMPARE(int(info.st_uid), owner);
    QCOMPARE(int(info.st_gid), owner);
}

void TestReplaceSafety::backupIsThePreviousFile()
{
    const QString file = path("a.txt");
    const QString bak = path("a.BAK");
    QVERIFY(writeFile(file, kFirst));
    QVERIFY(writeFile(bak, "an older backup\n"));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const struct timeval old[2] = {{978307200, 0}, {978307200, 0}};
    QCOMPARE(::utimes(QFile::encodeName(file).constData(), old), 0);
    const struct stat before = statOf(file);

    const Run run = replace({file}, true);
    QVERIFY(run.report.contains(totals(3, 1)));
    QCOMPARE(readAll(file), kFirstReplaced);
    QCOMPARE(readAll(bak), kFirst);

    // The backup is the previous file itself, renamed: same inode, mode and dates.
    const struct stat backupInfo = statOf(bak);
    QCOMPARE(backupInfo.st_ino, before.st_ino);
    QCOMPARE(backupInfo.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(backupInfo.st_mode, before.st_mode);
    const struct stat after = statOf(file);
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(listing(m_dir->path()), QStringList({"a.BAK", "a.txt"}));
}

void TestReplaceSafety::backupNameCollisions_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("refused");
    QTest::addColumn<QString>("backupName");
    QTest::addColumn<QString>("backupOf");

    QTest::newRow("a.txt, then a.htm") << QStringList{"a.txt", "a.htm"} << QList<int>{1} << "a.BAK" << "a.txt";
    QTest::newRow("a.htm, then a.txt") << QStringList{"a.htm", "a.txt"} << QList<int>{1} << "a.BAK" << "a.htm";
    QTest::newRow("one entry twice") << QStringList{"a.txt", "a.txt"} << QList<int>{1} << "a.BAK" << "a.txt";
    QTest::newRow("one file by two paths") << QStringList{"a.txt", "./a.txt"} << QList<int>{1} << "a.BAK" << "a.txt";
    QTest::newRow("three share a name") << QStringList{"a.txt", "a.htm", "a.md"} << QList<int>{1, 2} << "a.BAK"
                                        << "a.txt";
    QTest::newRow("its own backup name") << QStringList{"notes.BAK"} << QList<int>{0} << "notes.BAK" << QString();
    QTest::newRow("own name, then a sibling") << QStringList{"notes.BAK", "notes.txt"} << QList<int>{0, 1}
                                              << "notes.BAK" << QString();
    QTest::newRow("a sibling, then own name") << QStringList{"notes.txt", "notes.BAK"} << QList<int>{0, 1}
                                              << "notes.BAK" << QString();
}

// Two entries that share a backup name: the second must not overwrite the first one's backup,
// and a file must never be its own backup. The refused file stays as it was.
void TestReplaceSafety::backupNameCollisions()
{
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, refused);
    QFETCH(QString, backupName);
    QFETCH(QString, backupOf);

    const auto original = [](const QString& name) { return "cat in " + name.toUtf8() + "\n"; };
    const auto fileOf = [](const QString& entry) { return QString(entry).remove("./"); };
    QStringList paths;
    for (const QString& entry : entries) {
        QVERIFY(writeFile(path(fileOf(entry)), original(fileOf(entry))));
        paths << path(entry);
    }

    // The replacement holds the find text, so a file listed again has hits again.
    const Run run = replace(paths, true, FileOps::system(), "cat", "cats");
    const auto fileBlocks = blocks(run.report);
    QCOMPARE(fileBlocks.size(), entries.size());
    int changed = 0;
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(fileBlocks[i].value(0), "Seaching : " + paths[i].toUtf8());
        QCOMPARE(fileBlocks[i].size(), 2);
        if (refused.contains(i)) {
            QVERIFY2(fileBlocks[i][1].startsWith("       -=  Cannot Make Backup: "), fileBlocks[i][1].constData());
        } else {
            QCOMPARE(fileBlocks[i][1], QByteArray("    ****** Replaced in line 1 @ Position 0"));
            ++changed;
        }
    }
    QVERIFY2(run.report.contains(totals(changed, changed)), run.report.constData());

    for (int i = 0; i < entries.size(); ++i) {
        const QString name = fileOf(entries[i]);
        if (name == backupName)
            continue;
        const bool everChanged = std::any_of(entries.begin(), entries.end(), [&](const QString& entry) {
            return fileOf(entry) == name && !refused.contains(int(entries.indexOf(entry)));
        });
        QCOMPARE(readAll(path(name)), everChanged ? "cats in " + name.toUtf8() + "\n" : original(name));
    }
    QCOMPARE(readAll(path(backupName)), original(backupOf.isEmpty() ? backupName : backupOf));
}

void TestReplaceSafety::fileWithNulByte()
{
    const QByteArray binary("cat\0cat\ncat", 11);
    QVERIFY(writeFile(path("bin.dat"), binary));
    QVERIFY(writeFile(path("next.txt"), kNext));
    const QStringList entries = {path("bin.dat"), path("next.txt")};

    for (bool backup : {false, true}) {
        const Run run = replace(entries, backup);
        const auto fileBlocks = blocks(run.report);
        QCOMPARE(fileBlocks.size(), 2);
        QCOMPARE(fileBlocks[0], QByteArrayList({"Seaching : " + entries[0].toUtf8(), "       -=  Binary File! =-"}));
        QCOMPARE(readAll(entries[0]), binary);
        QCOMPARE(listing(m_dir->path()).contains("bin.BAK"), false);
        QVERIFY2(run.report.contains(totals(1, 1)), run.report.constData());
        QCOMPARE(readAll(path("next.txt")), kNextReplaced);
        QVERIFY(writeFile(path("next.txt"), kNext));
    }

    // A find searches such a file up to its NUL.
    RunRequest request;
    request.entries = {entries[0].toStdString()};
    request.findText = "cat";
    StringSink sink;
    FindRun(request, fixedClock()).run(sink);
    QCOMPARE(blocks(QByteArray::fromStdString(sink.text)).value(0),
             QByteArrayList({"Seaching : " + entries[0].toUtf8(), "    ****** Found in line 1 @ Position 0"}));
}

void TestReplaceSafety::readOnlyByModeBits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("backup");

    QTest::newRow("0444") << 0444 << false;
    QTest::newRow("0444, backup") << 0444 << true;
    QTest::newRow("0466: owner may not write") << 0466 << false;
    QTest::newRow("0466, backup") << 0466 << true;
    QTest::newRow("0555, backup") << 0555 << true;
}

void TestReplaceSafety::readOnlyByModeBits()
{
    QFETCH(int, mode);
    QFETCH(bool, backup);

    const QString file = path("ro.txt");
    QVERIFY(writeFile(file, kFirst));
    QVERIFY(writeFile(path("next.txt"), kNext));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode)), 0);

    const Run run = replace({file, path("next.txt")}, backup);
    QCOMPARE(blocks(run.report).value(0),
             QByteArrayList({"Seaching : " + file.toUtf8(), "       -=  Read-Only File! =-"}));
    QVERIFY(run.report.contains(totals(1, 1)));
    QCOMPARE(readAll(file), kFirst);
    QCOMPARE(int(statOf(file).st_mode & 07777), mode);
    QCOMPARE(readAll(path("next.txt")), kNextReplaced);
    QCOMPARE(listing(m_dir->path()).contains("ro.BAK"), false);
}

void TestReplaceSafety::hardLinkedFile_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("no backup") << false;
    QTest::newRow("backup") << true;
}

void TestReplaceSafety::hardLinkedFile()
{
    QFETCH(bool, backup);

    QVERIFY(QDir().mkpath(path("other")));
    const QString file = path("a.txt");
    QVERIFY(writeFile(file, kFirst));
    QVERIFY(hardLink(file, path("other/b.txt")));
    const struct stat before = statOf(file);

    const Run run = replace({file}, backup);
    QVERIFY2(run.report.contains(totals(3, 1)), run.report.constData());
    QCOMPARE(readAll(file), kFirstReplaced);
    QCOMPARE(readAll(path("other/b.txt")), kFirstReplaced);
    const struct stat after = statOf(file);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(2));
    QCOMPARE(after.st_mode, before.st_mode);

    QStringList expected = {"a.txt", "other"};
    if (backup) {
        expected << "a.BAK";
        QCOMPARE(readAll(path("a.BAK")), kFirst);
    }
    QCOMPARE(listing(m_dir->path()), sorted(expected));
    QCOMPARE(listing(path("other")), QStringList{"b.txt"});
    QCOMPARE(safetyCopiesLeft(), QStringList());
}

void TestReplaceSafety::symlinkEntry_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("no backup") << false;
    QTest::newRow("backup") << true;
}

void TestReplaceSafety::symlinkEntry()
{
    QFETCH(bool, backup);

    QVERIFY(QDir().mkpath(path("real")));
    QVERIFY(QDir().mkpath(path("links")));
    QVERIFY(writeFile(path("real/target.txt"), kFirst));
    QVERIFY(QFile::link("../real/target.txt", path("links/link.txt")));

    const Run run = replace({path("links/link.txt")}, backup);
    QVERIFY2(run.report.contains(totals(3, 1)), run.report.constData());
    QVERIFY(QFileInfo(path("links/link.txt")).isSymLink());
    QCOMPARE(QFile::symLinkTarget(path("links/link.txt")), path("real/target.txt"));
    QCOMPARE(readAll(path("real/target.txt")), kFirstReplaced);
    QCOMPARE(listing(path("real")), QStringList{"target.txt"});
    if (backup) {
        QCOMPARE(listing(path("links")), QStringList({"link.BAK", "link.txt"}));
        QCOMPARE(readAll(path("links/link.BAK")), kFirst);
    } else {
        QCOMPARE(listing(path("links")), QStringList{"link.txt"});
    }
}

void TestReplaceSafety::unreadableEntry_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to itself") << "loop";
    QTest::newRow("named pipe") << "fifo";
}

// Something that exists but cannot be read is reported, counts nowhere, and the run goes on.
void TestReplaceSafety::unreadableEntry()
{
    QFETCH(QString, kind);

    const QString entry = path("odd.txt");
    const QByteArray name = QFile::encodeName(entry);
    QByteArray reason;
    if (kind == "loop") {
        QCOMPARE(::symlink("odd.txt", name.constData()), 0);
        reason = std::strerror(ELOOP);
    } else {
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    }
    QVERIFY(writeFile(path("next.txt"), kNext));

    const Run run = replace({entry, path("next.txt")}, true);
    const auto fileBlocks = blocks(run.report);
    QCOMPARE(fileBlocks.size(), 2);
    QCOMPARE(fileBlocks[0].size(), 2);
    QCOMPARE(fileBlocks[0][0], "Seaching : " + entry.toUtf8());
    const QByteArray& line = fileBlocks[0][1];
    QVERIFY2(line.startsWith("       -=  Cannot Read File: " + reason) && line.endsWith(" =-"), line.constData());
    QCOMPARE(run.summary.failures, 1);
    QVERIFY(run.report.contains(totals(1, 1)));
    QCOMPARE(readAll(path("next.txt")), kNextReplaced);
    QCOMPARE(listing(m_dir->path()), QStringList({"next.BAK", "next.txt", "odd.txt"}));
}

void TestReplaceSafety::refusedByFileSystem_data()
{
    QTest::addColumn<QString>("where");  // "file" or "folder"
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QByteArray>("outcome");  // the note line's start, or empty when changed

    const QByteArray eperm = std::strerror(EPERM);
    QTest::newRow("immutable file") << "file" << "+i" << false << QByteArray("       -=  Read-Only File! =-");
    QTest::newRow("immutable file, backup") << "file" << "+i" << true << QByteArray("       -=  Read-Only File! =-");
    QTest::newRow("append-only file") << "file" << "+a" << false << noteLine("Cannot Write File", EPERM);
    // Such a file takes no second name: its backup is a copy, which stays once made.
    QTest::newRow("append-only file, backup") << "file" << "+a" << true << noteLine("Cannot Write File", EPERM);
    QTest::newRow("immutable folder") << "folder" << "+i" << false << QByteArray();
    QTest::newRow("immutable folder, backup") << "folder" << "+i" << true << noteLine("Cannot Make Backup", EPERM);
}

// The file system itself refuses: no fake involved.
void TestReplaceSafety::refusedByFileSystem()
{
    QFETCH(QString, where);
    QFETCH(QString, attribute);
    QFETCH(bool, backup);
    QFETCH(QByteArray, outcome);

    QVERIFY(QDir().mkpath(path("locked")));
    QVERIFY(writeFile(path("next.txt"), kNext));
    const QString file = path("locked/f.txt");
    QVERIFY(writeFile(file, kFirst));
    const struct stat before = statOf(file);
    m_attributesSet = true;
    QProcess chattr;
    chattr.start("chattr", {attribute, where == "file" ? file : path("locked")});
    if (!chattr.waitForFinished() || chattr.exitStatus() != QProcess::NormalExit || chattr.exitCode() != 0)
        QSKIP("chattr is not available or the file system has no such attribute");

    const Run run = replace({file, path("next.txt")}, backup);
    const auto fileBlocks = blocks(run.report);
    QCOMPARE(fileBlocks.size(), 2);
    QCOMPARE(readAll(path("next.txt")), kNextReplaced);
    QStringList names = listing(path("locked"));
    if (attribute == "+a" && backup && names.removeOne("f.BAK"))
        QCOMPARE(readAll(path("locked/f.BAK")), kFirst);
    QCOMPARE(names, QStringList{"f.txt"});
    QCOMPARE(safetyCopiesLeft(), QStringList());
    if (outcome.isEmpty()) {
        // Rewritten in place, as the folder takes no new name.
        QCOMPARE(fileBlocks[0], QByteArrayList{"Seaching : " + file.toUtf8()} + kFirstHits);
        QCOMPARE(readAll(file), kFirstReplaced);
        QCOMPARE(statOf(file).st_ino, before.st_ino);
        QVERIFY(run.report.contains(totals(4, 2)));
    } else {
        QCOMPARE(fileBlocks[0].last(), outcome);
        QCOMPARE(readAll(file), kFirst);
        QVERIFY(run.report.contains(totals(1, 1)));
    }
}

void TestReplaceSafety::stopLeavesFilesWhole_data()
{
    // The run goes through a small file, a large one (streamed) and a small one.
    QTest::addColumn<bool>("stopFirst");    // asked before the run starts
    QTest::addColumn<int>("atLockOf");      // the file whose lock is being taken, or -1
    QTest::addColumn<int>("atWrite");       // the write of new content, or 0
    QTest::addColumn<bool>("backup");
    QTest::addColumn<int>("replaced");      // the files that get their new content
    QTest::addColumn<bool>("inHand");       // the report names the file abandoned
    QTest::newRow("not asked") << false << -1 << 0 << false << 3 << false;
    QTest::newRow("before the first file") << true << -1 << 0 << false << 0 << false;
    QTest::newRow("at the lock of a small file") << false << 0 << 0 << false << 0 << true;
    QTest::newRow("once a small file is staged") << false << -1 << 1 << false << 1 << false;
    QTest::newRow("at the lock of the large file") << false << 1 << 0 << false << 1 << true;
    QTest::newRow("inside the large file's new content") << false << -1 << 2 << false << 1 << true;
    QTest::newRow("inside the large file's new content, backup") << false << -1 << 2 << true << 1 << true;
    QTest::newRow("at the lock of the last file") << false << 2 << 0 << false << 2 << true;
}

// A replace asked to stop leaves every file whole: files saved or staged before are saved as
// usual, the file in hand keeps its old content byte for byte and counts nowhere, no copy of
// ours stays behind, and the report says it stopped, its totals counting what was saved.
void TestReplaceSafety::stopLeavesFilesWhole()
{
    QFETCH(bool, stopFirst);
    QFETCH(int, atLockOf);
    QFETCH(int, atWrite);
    QFETCH(bool, backup);
    QFETCH(int, replaced);
    QFETCH(bool, inHand);

    // Longer than the 4 MiB held whole, a hit on every line.
    QByteArray largeLine = "the cat " + QByteArray(55, '.') + "\n";
    constexpr int kLargeLines = 70000;
    QByteArrayList largeHits;
    for (int line = 1; line <= kLargeLines; ++line)
        largeHits << "    ****** Replaced in line " + QByteArray::number(line) + " @ Position 4";
    const QStringList names = {path("first.txt"), path("large.txt"), path("last.txt")};
    const QList<QByteArray> before = {kFirst, largeLine.repeated(kLargeLines), kNext};
    const QList<QByteArray> after = {kFirstReplaced, QByteArray("the x " + QByteArray(55, '.') + "\n").repeated(kLargeLines),
                                     kNextReplaced};
    const QList<QByteArrayList> hits = {kFirstHits, largeHits, {"    ****** Replaced in line 1 @ Position 4"}};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(writeFile(names[i], before[i]));

    std::stop_source stop;
    if (stopFirst)
        stop.request_stop();
    StoppingOps ops(stop, atLockOf >= 0 ? names[atLockOf] : QString(), atWrite);
    RunProgress progress;
    const Run run = replace(names, backup, ops, "cat", "x", stop.get_token(), &progress);

    const bool stopped = replaced < names.size();
    QByteArray expected = "Report Log : 2001-02-03 @ 04:05:06 pm\n\nFile(s) : 3\nStatus  : (Replace) cat -> x\n\n";
    qint64 text = 0;
    for (int i = 0; i < replaced; ++i) {
        expected += "\nSeaching : " + names[i].toUtf8() + "\n" + hits[i].join('\n') + "\n";
        text += hits[i].size();
    }
    if (inHand)
        expected += "\nSeaching : " + names[replaced].toUtf8() + "\n";
    if (stopped)
        expected += "       -=  Run stopped =-\n";
    expected += totals(text, replaced) + "Report Log End: 2001-02-03 @ 04:05:06 pm\n";
    QCOMPARE(run.report, expected);
    QCOMPARE(run.summary.stopped, stopped);
    QCOMPARE(run.summary.textCount, text);
    QCOMPARE(run.summary.fileCount, replaced);
    QCOMPARE(run.summary.failures, 0);

    QStringList expectedNames;
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY2(readAll(names[i]) == (i < replaced ? after[i] : before[i]), qPrintable(names[i]));
        expectedNames << QFileInfo(names[i]).fileName();
        if (backup && i < replaced) {
            QCOMPARE(readAll(QString(names[i]).replace(".txt", ".BAK")), before[i]);
            expectedNames << QFileInfo(names[i]).completeBaseName() + ".BAK";
        }
    }
    QCOMPARE(listing(m_dir->path()), sorted(expectedNames));
    QCOMPARE(safetyCopiesLeft(), QStringList());

    // The counters end where the report does.
    QCOMPARE(progress.filesDone.load(), std::size_t(replaced));
    QCOMPARE(progress.hits.load(), text);
    QCOMPARE(progress.current.load(), std::size_t(std::max(replaced + inHand - 1, 0)));
}

void TestReplaceSafety::manyFilesFlushedBeforeRenamedBeforeReported_data()
{
    QTest::addColumn<bool>("wholeDisk");
    QTest::addColumn<QList<int>>("failing");
    QTest::newRow("one flush for the disk") << true << QList<int>{};
    QTest::newRow("each file flushed alone, some fail") << false << QList<int>{10, 100, 149};
}

// Enough files for several batches, whose flushes run beside the next batch's work: each file's
// new content takes its name only once a flush that began after it was written has ended, and
// its hit lines reach the report only once a flush that began after the rename has ended.
void TestReplaceSafety::manyFilesFlushedBeforeRenamedBeforeReported()
{
    QFETCH(bool, wholeDisk);
    QFETCH(QList<int>, failing);

    constexpr int kFiles = 150;
    QStringList entries;
    QByteArray expected;
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(3, '0');
        entries << path("f" + number + ".txt");
        QVERIFY(writeFile(entries.last(), "cat " + number + "\nquiet\ncat cat\n"));
        expected += "\nSeaching : " + entries.last().toUtf8() + "\n";
        if (failing.contains(i))
            expected += noteLine("Cannot Write File", EIO) + "\n";
        else
            expected += "    ****** Replaced in line 1 @ Position 0\n    ****** Replaced in line 3 @ Position 0\n"
                        "    ****** Replaced in line 3 @ Position 1\n";
    }
    SaveSteps steps;
    OrderedOps ops(steps, wholeDisk, {failing.begin(), failing.end()});
    OrderedSink sink(steps);
    RunRequest request;
    for (const QString& entry : entries)
        request.entries.push_back(entry.toStdString());
    request.findText = "cat";
    request.replaceText = "dog";
    request.codePage = CodePage::Utf8;
    const RunSummary summary = ReplaceRun(std::move(request), fixedClock(), ops).run(sink);

    const QByteArray report = QByteArray::fromStdString(sink.text);
    const qsizetype bodyStart = report.indexOf("\nSeaching");
    QCOMPARE(report.mid(bodyStart, report.indexOf("\n\nTotal Text") - bodyStart), expected);
    QCOMPARE(summary.fileCount, kFiles - failing.size());
    QCOMPARE(summary.failures, failing.size());
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(3, '0');
        const QByteArray content = failing.contains(i) ? "cat " + number + "\nquiet\ncat cat\n"
                                                       : "dog " + number + "\nquiet\ndog dog\n";
        QCOMPARE(readAll(entries[i]), content);
        if (failing.contains(i)) {
            QVERIFY(!steps.renamed.count(i));
            continue;
        }
        const long renamed = steps.renamed.at(i);
        const auto flushedBetween = [&](long from, long to, int scope) {
            return std::any_of(steps.flushes.begin(), steps.flushes.end(), [&](const SaveSteps::Flush& flush) {
                return flush.began > from && flush.ended < to && (flush.file == SaveSteps::kDisk || flush.file == scope);
            });
        };
        QVERIFY2(flushedBetween(steps.written.at(i), renamed, i), qPrintable(entries[i] + " renamed unflushed"));
        QVERIFY2(flushedBetween(renamed, steps.reported.at(i), SaveSteps::kNames),
                 qPrintable(entries[i] + " reported before its name was on disk"));
    }
    QCOMPARE(listing(m_dir->path()).size(), kFiles);
}

QTEST_GUILESS_MAIN(TestReplaceSafety)
#include "tst_replace_safety.moc"
