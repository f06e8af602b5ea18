// A run that dies while it rewrites a file in place leaves the file's old content in a safety
// copy: the next replace in orvane-cli, and the window at start-up, tell the user where it is,
// once.
#include "FileOps.h"
#include "MainUnit.h"
#include "ReplaceRun.h"
#include "ReportSink.h"
#include "ScriptedDialogs.h"

#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class NullSink : public orvane::ReportSink {
public:
    void write(std::string_view) override {}
};

// Dies in the middle of writing the new content over the old, as a killed run would.
class DyingOps : public orvane::FileOps {
public:
    int openForRewrite(const std::string& path) override
    {
        m_rewritten = FileOps::openForRewrite(path);
        return m_rewritten;
    }
    bool writeAt(int fd, const char* data, std::size_t size, off_t offset) override
    {
        if (fd != m_rewritten)
            return FileOps::writeAt(fd, data, size, offset);
        FileOps::writeAt(fd, data, size / 2, offset);
        ::_exit(9);
    }

private:
    int m_rewritten = -1;
};

const QByteArray kOld = "cat one\ncat two\ncat three\ncat four\n";

struct Result {
    QByteArray output;  // standard error and standard output as they came
    QByteArray err;
    int status = -1;
};

Result runCli(const QStringList& args, bool merged)
{
    QProcess process;
    if (merged)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ORVANE_CLI, args);
    Result result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.output = process.readAllStandardOutput();
    if (!merged)
        result.err = process.readAllStandardError();
    result.status = process.exitCode();
    return result;
}

}

class TestLeftoverCopies : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cliReplaceTellsBeforeItsReport();
    void windowTellsOnceAtStart();

private:
    // Writes the file (with a second name, so that it is rewritten in place) and kills a
    // replace while it rewrites it; the path of the safety copy left beside it.
    QString crashWhileRewriting(const QString& name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLeftoverCopies::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir("state"));
    // Never the user's own records or preferences.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath("state")));
    qputenv("ORVANE_SETTINGS_FILE", QFile::encodeName(m_dir->filePath("Orvane.ini")));
}

void TestLeftoverCopies::cleanup()
{
    m_dir.reset();
}

QString TestLeftoverCopies::crashWhileRewriting(const QString& name)
{
    const QString file = m_dir->filePath(name);
    const QStringList before = QDir(m_dir->path()).entryList({".orvane-copy-*"}, QDir::Files | QDir::Hidden);
    if (!writeFile(file, kOld) || ::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".link").constData()) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        DyingOps ops;
        orvane::RunRequest request;
        request.entries = {QFile::encodeName(file).toStdString()};
        request.findText = "cat";
        request.replaceText = "dog";
        NullSink sink;
        orvane::ReplaceRun(std::move(request), {}, ops).run(sink);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 9)
        return {};
    QStringList copies = QDir(m_dir->path()).entryList({".orvane-copy-*"}, QDir::Files | QDir::Hidden);
    for (const QString& old : before)
        copies.removeAll(old);
    // The file holds neither its old nor its new content: only the copy has it whole.
    if (copies.size() != 1 || readAll(file) == kOld || readAll(m_dir->filePath(copies[0])) != kOld)
        return {};
    return m_dir->filePath(copies[0]);
}

void TestLeftoverCopies::cliReplaceTellsBeforeItsReport()
{
    const QString file = m_dir->filePath("notes.txt");
    const QString copy = crashWhileRewriting("notes.txt");
    QVERIFY(!copy.isEmpty());
    const QString other = m_dir->filePath("other.txt");
    QVERIFY(writeFile(other, "cat\n"));

    // A find writes nothing and tells nothing.
    const Result find = runCli({"find", "cat", other}, false);
    QCOMPARE(find.status, 0);
    QCOMPARE(find.err, QByteArray());

    const Result replace = runCli({"replace", "cat", "dog", other}, true);
    QCOMPARE(replace.status, 0);
    const QByteArray told = "orvane-cli: the previous content of " + QFile::encodeName(file) + " is kept in "
        + QFile::encodeName(copy) + "\n";
    QVERIFY2(replace.output.startsWith(told), replace.output.constData());
    QVERIFY(replace.output.mid(told.size()).contains("Seaching : " + QFile::encodeName(other)));
    QCOMPARE(readAll(other), QByteArray("dog\n"));

    // Told once; the copy stays the user's.
    const Result again = runCli({"replace", "dog", "cat", other}, false);
    QCOMPARE(again.status, 0);
    QCOMPARE(again.err, QByteArray());
    QCOMPARE(readAll(copy), kOld);
}

void TestLeftoverCopies::windowTellsOnceAtStart()
{
    const QString first = crashWhileRewriting("a.txt");
    const QString second = crashWhileRewriting("b.txt");
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    orvane::platform::ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.ShowLeftoverCopies();
    const QStringList boxes = dialogs.boxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].startsWith("info: "));
    QStringList lines = boxes[0].mid(6).split('\n');
    lines.sort();
    QCOMPARE(lines, (QStringList{"The previous content of " + m_dir->filePath("a.txt") + " is kept in " + first,
                                 "The previous content of " + m_dir->filePath("b.txt") + " is kept in " + second}));

    dialogs.clear();
    TMainForm next(dialogs);
    next.ShowLeftoverCopies();
    QCOMPARE(dialogs.boxes(), QStringList());
}

QTEST_MAIN(TestLeftoverCopies)
#include "tst_leftover_copies.moc"
