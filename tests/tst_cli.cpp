// orvane-cli run as a user runs it: its standard output, standard error, exit status, and what it
// leaves in the files.

#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// The test's own environment: LiveRun copies it into the program's, since posix_spawn takes the
// environment as an explicit list rather than from the parent.
extern char** environ;

namespace {

// Everything a finished run wrote on standard output and standard error, and the code it exited
// with.
struct Result {
    QByteArray out;
    QByteArray err;
    // Stays -1 when the run did not end normally in its time, or, in LiveRun::finish, when it died
    // of a signal. An exit code is never negative, so any comparison with an expected status then
    // fails.
    int status = -1;
};

// The user and group number for the unprivileged runs. runCli passes the same figure to setpriv,
// otherUser gives it to files that user must be able to write, and it ends the name of the private
// folder otherUser looks for under TMPDIR.
constexpr int kNobody = 65534;

// Runs orvane-cli in `folder` with a UTF-8 locale, so that typed texts are UTF-8; as the
// unprivileged user when `asNobody` is set.
Result runCli(const QStringList& args, const QString& folder, bool asNobody = false, const QString& tmpDir = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every run gets C.UTF-8 whatever the test's locale, so command-line texts are read as UTF-8
    // and the messages compared word for word come out alike on any machine. LANGUAGE is dropped
    // so it cannot pick another language for them.
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("LANGUAGE");
    // Set only when asked. otherUser points it at a world-writable sticky folder, so the
    // unprivileged user has somewhere its temporary files may go.
    if (!tmpDir.isEmpty())
        env.insert("TMPDIR", tmpDir);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    if (asNobody) {
        // setpriv sets the real and effective user and group to 65534 and drops the extra groups,
        // then runs the program with the same arguments. The system's refusals are then those an
        // ordinary user meets.
        process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", ORVANE_CLI} + args);
    } else {
        process.start(ORVANE_CLI, args);
    }
    Result result;
    // Five minutes at most. A run that does not end in that time, or that crashes, gives back an
    // empty Result with status -1 rather than partial output.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    // Read only after the end: QProcess keeps gathering both streams while waitForFinished waits,
    // so even a report of megabytes does not leave the program stuck on a full pipe.
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.status = process.exitCode();
    return result;
}

// Long enough for any machine; only a program that hangs ever reaches it.
constexpr int kPatience = 120000;

// A pseudo-terminal `columns` wide, its output passed on untouched (no CR added to LF), for a
// program to write to as to a user's terminal.
class Terminal {
public:
    // The master end stays with the test and reads what the program writes. The other end, found
    // through ptsname, is what the program gets as a standard stream. O_NOCTTY keeps the terminal
    // from becoming the test's controlling terminal. O_CLOEXEC keeps both ends out of later
    // programs, except where LiveRun duplicates the program end onto a standard stream.
    explicit Terminal(unsigned short columns)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Any failure leaves m_program at -1, so isValid() is false and the tests that need a
        // terminal stop at their check.
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        // The terminal gets 24 rows and the given number of columns. TIOCSWINSZ sets the size a
        // program reads when it asks the terminal for its width.
        const winsize size {24, columns, 0, 0};
        ::ioctl(m_master, TIOCSWINSZ, &size);
        // The program end is opened by name from ptsname; if this fails, m_program stays negative
        // and the modes below are not set.
        m_program = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios modes {};
        if (m_program >= 0 && ::tcgetattr(m_program, &modes) == 0) {
            // With OPOST cleared, bytes pass as written. With it set, an LF could turn into CR LF,
            // and that CR would look like the start of a progress drawing to the checks.
            modes.c_oflag &= ~tcflag_t(OPOST);
            ::tcsetattr(m_program, TCSANOW, &modes);
        }
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
    // Closes the program end if the test still holds it, then the master.
    ~Terminal()
    {
        closeProgramEnd();
        if (m_master >= 0)
            ::close(m_master);
    }
    // True only when both ends opened. The size and modes set in the constructor are not checked.
    bool isValid() const { return m_master >= 0 && m_program >= 0; }
    int programEnd() const { return m_program; }
    int master() const { return m_master; }
    // Once the program has it: the terminal then ends when the program does.
    void closeProgramEnd()
    {
        // Setting -1 after closing keeps a second call, and the destructor, from closing that
        // number again once it may belong to another descriptor.
        if (m_program >= 0)
            ::close(m_program);
        m_program = -1;
    }
    // Takes what has arrived; false once the program's end is closed and all is read.
    bool read()
    {
        // Drains whatever is queued into m_seen. The constructor made the master non-blocking, so
        // an empty queue ends the loop instead of waiting.
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got > 0) {
                m_seen.append(buffer, got);
                continue;
            }
            // EAGAIN (nothing at the moment) and EINTR both count as still open, so callers poll
            // and come back. A zero-byte read or any other error counts as the end.
            return got < 0 && (errno == EAGAIN || errno == EINTR);
        }
    }
    // Takes at most `most` bytes of what has arrived: a slow reader, that the program must wait for.
    void readSome(int most)
    {
        // A single read, not a loop: the rest stays queued in the terminal, so a program writing
        // faster than this fills it and has to wait. On the non-blocking master, a read with
        // nothing queued gives -1 and appends nothing.
        QByteArray buffer(most, '\0');
        const ssize_t got = ::read(m_master, buffer.data(), std::size_t(most));
        if (got > 0)
            m_seen.append(buffer.constData(), got);
    }
    // Reads until `what` has been seen.
    bool waitFor(const QRegularExpression& what)
    {
        // The deadline is kPatience, two minutes, counted from the call.
        const QDeadlineTimer deadline(kPatience);
        for (;;) {
            const bool open = read();
            // Latin-1 maps each byte to one character, so escape and CR bytes in a pattern match
            // the raw bytes. The whole of m_seen is matched each time, so a match split across two
            // reads is still found.
            if (what.match(QString::fromLatin1(m_seen)).hasMatch())
                return true;
            // The match is checked before giving up, so text that arrived together with the end
            // still counts.
            if (!open || deadline.hasExpired())
                return false;
            // Waits at most 100 ms for more to arrive before reading again.
            pollfd in {m_master, POLLIN, 0};
            ::poll(&in, 1, 100);
        }
    }
    // Everything read from the master since construction; nothing is ever removed from it.
    const QByteArray& seen() const { return m_seen; }

private:
    // -1 until posix_openpt succeeds.
    int m_master = -1;
    // The end the program gets; -1 once it has been closed here.
    int m_program = -1;
    QByteArray m_seen;
};

// orvane-cli running while the test watches. Its standard output is a pipe the test reads only
// in finish(): once the pipe is full the program waits, so the test knows it is in the middle of
// its run, whatever the machine's speed.
class LiveRun {
public:
    // Standard error goes to `terminal` when one is given, else to a pipe; standard output too
    // when `outputToTerminal`.
    LiveRun(const QStringList& args, const QString& folder, Terminal* terminal = nullptr, bool outputToTerminal = false)
        : m_terminal(terminal)
    {
        // O_CLOEXEC keeps every pipe end out of the program except the copies dup2 puts on its
        // standard streams. A stray write end left inside it would keep finish() from ever
        // reaching the end of the pipe.
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        // On failure m_pid stays -1, so started() is false.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        // The test keeps the read ends. The write ends are closed below, once the program has its
        // own copies.
        m_out = out[0];
        m_err = err[0];
        // argv[0] is the program's path, followed by each argument as UTF-8. The char pointers are
        // taken only after argBytes is complete, so they point into byte arrays that stay put
        // until posix_spawn has used them.
        std::vector<QByteArray> argBytes {QByteArray(ORVANE_CLI)};
        for (const QString& arg : args)
            argBytes.push_back(arg.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& arg : argBytes)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // LC_ALL=C.UTF-8 comes first, then each of the test's own variables except LC_ALL and
        // LANGUAGE, as in runCli. A variable the test has just set, such as TERM in progressLine,
        // passes on.
        std::vector<QByteArray> envBytes {"LC_ALL=C.UTF-8"};
        for (char** variable = environ; *variable; ++variable) {
            const QByteArray entry(*variable);
            if (!entry.startsWith("LC_ALL=") && !entry.startsWith("LANGUAGE="))
                envBytes.push_back(entry);
        }
        std::vector<char*> envp;
        for (QByteArray& entry : envBytes)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        // The folder in the file system's encoding. addchdir_np is the glibc extension that has
        // the child change into it before exec.
        const QByteArray where = QFile::encodeName(folder);
        ::posix_spawn_file_actions_addchdir_np(&actions, where.constData());
        ::posix_spawn_file_actions_adddup2(&actions, outputToTerminal ? terminal->programEnd() : out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, terminal ? terminal->programEnd() : err[1], STDERR_FILENO);
        // Whatever started the test (a background job ignores SIGINT), the program starts as from a shell.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        // The program starts with no signal blocked, and with SIGINT and SIGTERM at their default
        // action even if the test was started with them ignored. SIGHUP is left as the test has
        // it, which ignoredSignalStaysIgnored relies on.
        sigset_t none;
        sigset_t stops;
        sigemptyset(&none);
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &stops);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // A failed spawn leaves m_pid at -1, so started() is false and the destructor kills
        // nothing.
        if (::posix_spawn(&m_pid, ORVANE_CLI, &actions, &attributes, argv.data(), envp.data()) != 0)
            m_pid = -1;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // Once this copy is closed, only the program holds the terminal's other end. The terminal
        // then reads as ended when the program is gone, and finish() keeps reading it until then.
        if (terminal)
            terminal->closeProgramEnd();
    }
    // A program still running when the run goes out of scope, as when a check fails part way, is
    // killed and reaped so it does not outlive the test. After finish() has reaped it, m_pid is -1
    // and nothing is sent.
    ~LiveRun()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        // Closes the read ends kept by the constructor.
        for (const int fd : {m_out, m_err}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // True from a successful posix_spawn until finish() reaps the program.
    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Waits until the program can write no more to its standard output.
    bool waitUntilBlocked()
    {
        // The pipe's capacity in bytes, from Linux's F_GETPIPE_SZ. Once that much is queued, the
        // program's next write to standard output has to wait.
        const int capacity = ::fcntl(m_out, F_GETPIPE_SZ);
        const QDeadlineTimer deadline(kPatience);
        for (;;) {
            int queued = 0;
            // FIONREAD gives the bytes queued in the pipe. A failed query, an expired deadline, or
            // a program that has already ended all mean the run was not caught in its middle.
            if (::ioctl(m_out, FIONREAD, &queued) != 0 || deadline.hasExpired() || ended())
                return false;
            // Example: with a capacity of 65536 and 65536 bytes queued, the pipe is full and the
            // program waits at its next write.
            if (queued >= capacity)
                return true;
            // Keeps the terminal drained meanwhile, so a progress line written to it cannot be
            // what holds the program up.
            if (m_terminal)
                m_terminal->read();
            ::usleep(5000);
        }
    }

    // Sends the signal and waits until the program has taken it off its pending signals (or
    // ended), so that what it does next cannot race with the test reading its output.
    bool signal(int number)
    {
        // kill fails, for instance, once the process is gone and reaped.
        if (::kill(m_pid, number) != 0)
            return false;
        const QDeadlineTimer deadline(kPatience);
        while (!ended()) {
            // The file is read afresh on each turn; /proc shows the state at the moment of
            // reading.
            QFile status(QString("/proc/%1/status").arg(m_pid));
            if (!status.open(QIODevice::ReadOnly) || deadline.hasExpired())
                return false;
            const QByteArray text = status.readAll();
            // ShdPnd is the hexadecimal mask of signals pending for the process as a whole, bit
            // n-1 standing for signal n.
            const qsizetype at = text.indexOf("\nShdPnd:");
            bool parsed = false;
            // The 8 characters of "\nShdPnd:" and the tab after them make the 9 skipped; the rest
            // of that line is the mask. Example: "ShdPnd:\t0000000000000002" parses as 2, meaning
            // SIGINT (bit 1) is still pending.
            const qulonglong pending = text.mid(at + 9, text.indexOf('\n', at + 1) - at - 9).trimmed().toULongLong(&parsed, 16);
            // A missing field or a mask that does not parse fails the call, since the test cannot
            // then tell whether the signal was taken.
            if (at < 0 || !parsed)
                return false;
            // Example: SIGTERM is 15, so its bit is 1 << 14, which is 0x4000. Once that bit is
            // clear, the signal has been delivered.
            if (!(pending & (1ULL << (number - 1))))
                return true;
            ::usleep(2000);
        }
        // A program that has ended, whether by this signal or before it, leaves nothing to wait
        // for.
        return true;
    }

    // Waits until it has ended, reading none of its output: true when it ended by itself.
    bool waitForEnd()
    {
        // Only the terminal, if there is one, is drained; the pipes stay unread. A program that
        // still has report to write after waitUntilBlocked cannot end here, and the call gives
        // false at the deadline.
        const QDeadlineTimer deadline(kPatience);
        while (!ended()) {
            if (deadline.hasExpired())
                return false;
            if (m_terminal)
                m_terminal->read();
            ::usleep(5000);
        }
        // ended() leaves the program unreaped, so finish() can still collect its output and
        // status.
        return true;
    }

    // Reads everything it writes until it ends. The status is -1 when it died of a signal.
    Result finish()
    {
        Result result;
        // Each channel pairs a descriptor with where its bytes go. The terminal's master has no
        // target, because Terminal::read keeps its own copy. When standard error went to the
        // terminal, the err pipe's write end was closed with no copy in the program, so that
        // channel ends at its first read and result.err stays empty.
        std::vector<std::pair<int, QByteArray*>> open {{m_out, &result.out}, {m_err, &result.err}};
        if (m_terminal)
            open.push_back({m_terminal->master(), nullptr});
        const QDeadlineTimer deadline(kPatience);
        // Reads until every channel has reached its end, or the deadline passes.
        while (!open.empty() && !deadline.hasExpired()) {
            // The set is rebuilt from the channels still open on each turn, and poll waits at most
            // 100 ms for any of them.
            std::vector<pollfd> fds;
            for (const auto& channel : open)
                fds.push_back({channel.first, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 100);
            // Runs from the last entry down, so erasing entry i shifts only entries already
            // handled. fds and open stay parallel by index for the rest of the pass.
            for (std::size_t i = fds.size(); i-- > 0;) {
                if (!fds[i].revents)
                    continue;
                bool more = true;
                // A null target marks the terminal, whose read() says itself whether more may
                // come.
                if (!open[i].second) {
                    more = m_terminal->read();
                } else {
                    char buffer[65536];
                    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                    if (got > 0)
                        open[i].second->append(buffer, got);
                    // Zero bytes means every copy of the pipe's write end is closed. A read cut
                    // short by a signal is tried again on a later turn; any other error drops the
                    // channel.
                    more = got > 0 || (got < 0 && errno == EINTR);
                }
                if (!more)
                    open.erase(open.begin() + std::ptrdiff_t(i));
            }
        }
        int status = 0;
        // The program is reaped only when everything was read in time. Otherwise m_pid stays set,
        // and the destructor kills and reaps it.
        if (!deadline.hasExpired() && ::waitpid(m_pid, &status, 0) == m_pid) {
            m_pid = -1;
            // WEXITSTATUS is the code the program exited with, such as 130 when it stops itself
            // after SIGINT. Death by a signal's default action gives -1.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return result;
    }

private:
    bool ended() const
    {
        // WNOHANG returns at once, and WNOWAIT leaves an ended program waitable, so finish() can
        // still take its status. While the program runs, waitid succeeds but leaves si_pid zero,
        // which the second test catches.
        siginfo_t info {};
        return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid;
    }

    // Not owned: the Terminal must outlive the run, and its program end must still be open when
    // the run is built.
    Terminal* m_terminal;
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

// A long run: files of kCatLines lines "cat", which a find or replace reports line by line. A
// thousand of them make a report of 2 MB, far more than a pipe and the program's buffer hold.
constexpr int kCatLines = 50;
// With kCatLines at 50, a full run has 50 000 hit lines, 50 per file.
constexpr int kCatFiles = 1000;
// 200 bytes: 50 lines of "cat\n". Replacing cat by dog turns it into kDogs, of the same length.
const QByteArray kCats = QByteArray("cat\n").repeated(kCatLines);
const QByteArray kDogs = QByteArray("dog\n").repeated(kCatLines);
// A stopped report writes this line where the blank line ending the file in hand would be;
// fileBlocks ends a block on it.
constexpr char kStopLine[] = "       -=  Run stopped =-";

// One drawing of the progress line, or its rubbing out.
const QRegularExpression kDrawing("\r[^\r\n\x1b]*\x1b\\[K");

// A file's block in a report: its name and the lines under it.
struct Block {
    // The path exactly as written after "Seaching : ", which starts 11 bytes into the line.
    QByteArray name;
    // The lines under the name, up to a blank line or the stop line: hit lines, or the note saying
    // why a file was not searched through.
    QByteArrayList lines;
};

// Lines before the first name, such as the header, and after a block's end, such as the totals,
// belong to no block. A name line opens a block before anything is appended, so blocks.last()
// exists whenever inBlock is true.
QList<Block> fileBlocks(const QByteArray& report)
{
    QList<Block> blocks;
    bool inBlock = false;
    // Splits on LF only, so a CR, as from a progress drawing, stays inside its line and makes that
    // line differ from the expected one.
    for (const QByteArray& line : report.split('\n')) {
        if (line.startsWith("Seaching : ")) {
            blocks.append({line.mid(11), {}});
            inBlock = true;
        } else if (line.isEmpty() || line == kStopLine) {
            inBlock = false;
        } else if (inBlock) {
            blocks.last().lines << line;
        }
    }
    return blocks;
}

// The hit lines of a file with a hit at the start of each of its first `count` lines.
QByteArray catHits(int count, bool replacing)
{
    QByteArray lines;
    for (int line = 1; line <= count; ++line)
        lines += QByteArray(replacing ? "    ****** Replaced" : "    ****** Found") + " in line "
            + QByteArray::number(line) + " @ Position 0\n";
    return lines;
}

// Hidden and system entries count, so a stray dot file or a leftover link would show; "." and ".."
// do not.
QStringList listing(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // QString's default sort compares with case, unit by unit: "a.BAK" comes before "a.txt"
    // because 'B' is below 't'.
    names.sort();
    return names;
}

// Compares a report line by line; "<stamp>" in the expected text stands for a date and time.
bool sameReport(const QByteArray& actual, const QByteArray& expected, QByteArray& why)
{
    // A date as year, month 01 to 12 and day 01 to 31, then "@", then a 12-hour time with hours 01
    // to 12 and am or pm, with nothing after it.
    static const QRegularExpression stamp(
        "^\\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\\d|3[01]) @ (0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d [ap]m$");
    const QByteArrayList got = actual.split('\n');
    const QByteArrayList want = expected.split('\n');
    // The longer list sets the count, and a line missing on either side reads as "<no line>". A
    // report that stops short or runs on fails at its first missing or extra line.
    for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
        const QByteArray g = got.value(i, "<no line>");
        const QByteArray w = want.value(i, "<no line>");
        const qsizetype at = w.indexOf("<stamp>");
        // "<stamp>" must end the expected line. The text before it must begin the actual line, and
        // everything from the same offset must be a whole stamp. Example: "Report Log End:
        // <stamp>" has its stamp at 16, so the actual line must begin "Report Log End: " and hold
        // only a stamp from byte 16 on.
        const bool same = at < 0 ? g == w
                                 : g.startsWith(w.left(at)) && stamp.match(QString::fromUtf8(g.mid(at))).hasMatch();
        if (!same) {
            // The message gives the line number counted from 1, both lines, and then the whole
            // actual report for context.
            why = "line " + QByteArray::number(i + 1) + ": got '" + g + "', expected '" + w + "'\n" + actual;
            return false;
        }
    }
    return true;
}

// The hit lines of a report, in order.
QByteArrayList hitLines(const QByteArray& report)
{
    // Context and diff lines start with eight spaces and a bar, so they do not match the four
    // spaces and asterisks here; neither do "Not found" and the other notes.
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

// Each private slot is a test that runs orvane-cli through runCli, LiveRun or a shell, and checks
// its streams, status and files. init and cleanup give every test a fresh temporary folder, which
// path() names files in.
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
    void stopBySignal_data();
    void stopBySignal();
    void closedStreamsNeverReachFiles_data();
    void closedStreamsNeverReachFiles();
    void ignoredSignalStaysIgnored();
    void replaceWhoseReaderGoesSaysHowFar();
    void undoWhoseReaderGoesSaysHowFar();
    void secondSignal_data();
    void secondSignal();
    void progressLine_data();
    void progressLine();
    void progressBesideReport();
    void contextLines();
    void dryRunWritesNothing();
    void undoLastReplace();
    void recursive_data();
    void recursive();
    void filesFrom_data();
    void filesFrom();
    void unreadablePartsOfAWalk();
    void endlessNameSourceStops_data();
    void endlessNameSourceStops();
    void utf16FileLines();
    void lineTooLongForMemory();

private:
    // Joins with '/' only; name may hold subfolders, as "shared/theirs.txt" does.
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }
    QStringList writeCats(const QString& folder);
    void verifyStopped(const QByteArray& report, const QStringList& names, bool replacing, bool backup);
    // Made anew by init before each test function and destroyed by cleanup after it. Destroying a
    // QTemporaryDir removes the folder and what is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::init()
{
    // A new folder for each test function, so files from one test cannot affect the next.
    m_dir = std::make_unique<QTemporaryDir>();
    // A folder that could not be made fails the test before it starts.
    QVERIFY(m_dir->isValid());
}

void TestCli::cleanup()
{
    // Resetting here deletes each test's files as soon as that test ends.
    m_dir.reset();
}

void TestCli::findReport()
{
    const QByteArray a = "The cat sat.\r\nConcatenate CAT\r\n";
    QVERIFY(writeFile(path("a.txt"), a));
    QVERIFY(writeFile(path("b.txt"), "dog\r\n"));

    // gone.txt does not exist. It is counted in "File(s) : 3" but gets no block, and leaves the
    // status at 0 and standard error empty.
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
    // A find leaves the file byte for byte as it was.
    QCOMPARE(readAll(path("a.txt")), a);
    // A find adds nothing to the folder.
    QCOMPARE(listing(m_dir->path()), QStringList({"a.txt", "b.txt"}));
}

void TestCli::replaceReport()
{
    const QByteArray a = "The cat sat.\r\nConcatenate CAT\r\n";
    QVERIFY(writeFile(path("a.txt"), a));
    QVERIFY(writeFile(path("ro.txt"), "cat\r\n"));
    QVERIFY(writeFile(path("b.txt"), "dog\r\n"));
    // Mode 0444 makes the file read-only: the report says so and the file keeps its cat.
    QCOMPARE(::chmod(QFile::encodeName(path("ro.txt")).constData(), 0444), 0);

    // --backup keeps a copy of each replaced file beside it, its extension turned to .BAK. a.txt
    // gets a.BAK; ro.txt and b.txt, which are not replaced, get none.
    const Result result =
        runCli({"replace", "--backup", "cat", "dog", path("a.txt"), path("ro.txt"), path("b.txt")}, m_dir->path());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QByteArray());
    // A replace's first line reads "Report Log :" where a find's reads "Report Log Begin:".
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

    // Without -w, "Concatenate" becomes "Condogenate". Without -c, "CAT" becomes "dog". The CR LF
    // line ends are kept.
    QCOMPARE(readAll(path("a.txt")), QByteArray("The dog sat.\r\nCondogenate dog\r\n"));
    QCOMPARE(readAll(path("a.BAK")), a);
    QCOMPARE(readAll(path("ro.txt")), QByteArray("cat\r\n"));
    QCOMPARE(readAll(path("b.txt")), QByteArray("dog\r\n"));
    // The one backup is the only new entry, so no temporary files were left behind.
    QCOMPARE(listing(m_dir->path()), QStringList({"a.BAK", "a.txt", "b.txt", "ro.txt"}));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");  // the first line of standard error
    QTest::addColumn<bool>("usage");          // followed by the pointer to --help

    // The window's own message texts, word for word.
    QTest::newRow("no file") << QStringList{"find", "cat"} << QByteArray("You must select at least one file") << false;
    // A replace with no file gets the same message as a find.
    QTest::newRow("no file, replace") << QStringList{"replace", "cat", "dog"}
                                      << QByteArray("You must select at least one file") << false;
    QTest::newRow("empty find text") << QStringList{"find", "", "f.txt"} << QByteArray("Find Text must be entered")
                                     << false;
    QTest::newRow("empty find text, replace") << QStringList{"replace", "", "dog", "f.txt"}
                                              << QByteArray("Find Text and Replace Text must be entered") << false;
    QTest::newRow("empty replace text") << QStringList{"replace", "cat", "", "f.txt"}
                                        << QByteArray("Find Text and Replace Text must be entered") << false;

    // From here on each message starts with "orvane-cli: ". Most rows add the pointer to --help;
    // the two about a pattern, like the rows above, carry none.
    QTest::newRow("nothing at all") << QStringList{} << QByteArray("orvane-cli: missing command: find, replace or undo") << true;
    QTest::newRow("unknown command") << QStringList{"search", "cat", "f.txt"}
                                     << QByteArray("orvane-cli: unknown command 'search' (use find, replace or undo)") << true;
    QTest::newRow("unknown short option") << QStringList{"find", "-x", "cat", "f.txt"}
                                          << QByteArray("orvane-cli: unknown option '-x'") << true;
    // In "-wk" the -w is taken, and the -k is named alone in the message.
    QTest::newRow("unknown in a bundle") << QStringList{"find", "-wk", "cat", "f.txt"}
                                         << QByteArray("orvane-cli: unknown option '-k'") << true;
    QTest::newRow("unknown long option") << QStringList{"replace", "--force", "cat", "dog", "f.txt"}
                                         << QByteArray("orvane-cli: unknown option '--force'") << true;
    QTest::newRow("-e without a name") << QStringList{"find", "cat", "f.txt", "-e"}
                                       << QByteArray("orvane-cli: option -e needs an encoding name") << true;
    QTest::newRow("--encoding without a name") << QStringList{"find", "cat", "f.txt", "--encoding"}
                                               << QByteArray("orvane-cli: option --encoding needs an encoding name")
                                               << true;
    // The message names two encodings. Other rows of these tests also use the spellings cp1252,
    // utf8 and UTF-8.
    QTest::newRow("unknown encoding") << QStringList{"find", "-e", "latin-9", "cat", "f.txt"}
                                      << QByteArray("orvane-cli: unknown encoding 'latin-9' (use utf-8 or windows-1252)")
                                      << true;
    QTest::newRow("value for a switch") << QStringList{"find", "--match-case=yes", "cat", "f.txt"}
                                        << QByteArray("orvane-cli: option --match-case takes no value") << true;
    QTest::newRow("backup on a find") << QStringList{"find", "-b", "cat", "f.txt"}
                                      << QByteArray("orvane-cli: option -b applies to replace only") << true;
    QTest::newRow("dry run of a find") << QStringList{"find", "--dry-run", "cat", "f.txt"}
                                       << QByteArray("orvane-cli: option --dry-run applies to replace only") << true;
    // "-C" stands last with no number after it. The accepted range is 0 to 10000.
    QTest::newRow("-C without lines") << QStringList{"find", "cat", "f.txt", "-C"}
                                      << QByteArray("orvane-cli: option -C needs a number of lines from 0 to 10000")
                                      << true;
    QTest::newRow("-C with a word") << QStringList{"find", "--context=some", "cat", "f.txt"}
                                    << QByteArray("orvane-cli: option --context needs a number of lines from 0 to 10000")
                                    << true;
    // A mask is refused without -r, even when the file named is a plain file.
    QTest::newRow("masks without -r") << QStringList{"find", "--include", "*.txt", "cat", "f.txt"}
                                      << QByteArray("orvane-cli: options --include, --exclude, --hidden and --follow apply with -r only")
                                      << true;
    // As the message says, masks match names, so 'out/tmp' is refused even though -r is given.
    QTest::newRow("a mask with a path") << QStringList{"find", "-r", "--exclude=out/tmp", "cat", "."}
                                        << QByteArray("orvane-cli: option --exclude: a mask matches names, not paths: "
                                                      "'out/tmp' holds a '/'")
                                        << true;
    QTest::newRow("--files-from without a file") << QStringList{"find", "cat", "f.txt", "--files-from"}
                                                 << QByteArray("orvane-cli: option --files-from needs a file") << true;
    QTest::newRow("value for -r") << QStringList{"find", "--recursive=yes", "cat", "f.txt"}
                                  << QByteArray("orvane-cli: option --recursive takes no value") << true;
    // "c[at" leaves its character class open. The message passes on the regular expression's own
    // wording and position, and has no pointer to --help.
    QTest::newRow("pattern not valid")
        << QStringList{"find", "-E", "c[at", "f.txt"}
        << QByteArray("orvane-cli: The Find Text is not a valid regular expression: missing terminating ] for character "
                      "class (at character 5)")
        << false;
    // "${animal}" names a group that the pattern "c(a)t" does not have.
    QTest::newRow("replacement names a missing group")
        << QStringList{"replace", "--regex", "c(a)t", "${animal}", "f.txt"}
        << QByteArray("orvane-cli: The Replace Text cannot be used with the regular expression: the pattern has no group "
                      "named \"animal\" (at character 1)")
        << false;
    QTest::newRow("find without a text") << QStringList{"find"} << QByteArray("orvane-cli: missing FIND_TEXT") << true;
    QTest::newRow("replace without texts") << QStringList{"replace"}
                                           << QByteArray("orvane-cli: missing FIND_TEXT and REPLACE_TEXT") << true;
    QTest::newRow("replace without a replacement") << QStringList{"replace", "cat"}
                                                   << QByteArray("orvane-cli: missing REPLACE_TEXT") << true;
    // undo takes neither texts nor files.
    QTest::newRow("undo with a file") << QStringList{"undo", "f.txt"} << QByteArray("orvane-cli: undo takes no text or file")
                                      << true;
    // Of all options, undo takes -q alone.
    QTest::newRow("undo with an option") << QStringList{"undo", "-b"}
                                         << QByteArray("orvane-cli: undo takes no option but -q") << true;
    QTest::newRow("no journal for a find") << QStringList{"find", "--no-undo", "cat", "f.txt"}
                                           << QByteArray("orvane-cli: option --no-undo applies to replace only") << true;
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    QFETCH(bool, usage);

    // f.txt exists so that no row fails on a missing file before its usage error shows.
    QVERIFY(writeFile(path("f.txt"), "cat\n"));
    const Result result = runCli(args, m_dir->path());
    // Status 2 with nothing on standard output: no report is begun for a usage error.
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QByteArray());
    QByteArray expected = message + "\n";
    if (usage)
        expected += "Try 'orvane-cli --help' for more information.\n";
    QCOMPARE(result.err, expected);
    // The file is unchanged and nothing else appears in the folder, not even for the replace rows.
    QCOMPARE(readAll(path("f.txt")), QByteArray("cat\n"));
    QCOMPARE(listing(m_dir->path()), QStringList{"f.txt"});
}

void TestCli::helpAndVersion()
{
    // Both spellings must pass the same checks.
    for (const char* option : {"--help", "-h"}) {
        const Result help = runCli({option}, m_dir->path());
        QCOMPARE(help.status, 0);
        QCOMPARE(help.err, QByteArray());
        QVERIFY(help.out.startsWith("Usage: orvane-cli find "));
        // Each of these must appear somewhere in the help; their order and the wording around them
        // are not checked.
        for (const char* named : {"-w, --whole-words", "-c, --match-case", "-b, --backup", "-e, --encoding NAME",
                                  "-q, --quiet", "-r, --recursive", "--include GLOB", "--exclude GLOB", "--hidden",
                                  "-L, --follow", "--files-from FILE", "utf-8", "windows-1252", "--  ", "Exit status",
                                  "SIGINT", "SIGTERM", "orvane-cli undo", "--no-undo"})
            QVERIFY2(help.out.contains(named), named);
    }
    // Help wins over whatever else stands on the line.
    QCOMPARE(runCli({"replace", "-h", "cat"}, m_dir->path()).status, 0);

    // -V and --version must give identical output, starting with the program's name.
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

    // In "a -x b --y", "-x" starts at 2 and "--y" at 7.
    const QByteArray text = "a -x b --y\n";
    QTest::newRow("find text with a dash") << QStringList{"find", "--", "-x", "f.txt"} << 0
                                           << QByteArrayList{"    ****** Found in line 1 @ Position 2"} << text;
    QTest::newRow("find text that looks like a long option")
        << QStringList{"find", "--", "--y", "f.txt"} << 0
        << QByteArrayList{"    ****** Found in line 1 @ Position 7"} << text;
    // -c stands before "--" and is still an option, so "-X" is matched with case and f.txt's "-x"
    // does not match: status 1.
    QTest::newRow("options before --") << QStringList{"find", "-c", "--", "-X", "f.txt"} << 1 << QByteArrayList{} << text;
    // Both texts after "--" may start with a dash; "-x" becomes "-z".
    QTest::newRow("replace texts with dashes")
        << QStringList{"replace", "--", "-x", "-z", "f.txt"} << 0
        << QByteArrayList{"    ****** Replaced in line 1 @ Position 2"} << QByteArray("a -z b --y\n");
    // Here "--" follows the find text, so "-f.txt" is a file name, not an option.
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
    // "-f.txt" holds "b", which is found at position 0.
    QVERIFY(writeFile(path("-f.txt"), "b\n"));
    const Result result = runCli(args, m_dir->path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.status, status);
    QCOMPARE(hitLines(result.out), hits);
    // Every row names one file, including "-w", which does not exist and still counts.
    QVERIFY(result.out.contains("File(s) : 1\n"));
    QCOMPARE(readAll(path("f.txt")), afterwards);
}

void TestCli::bundledOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArrayList>("hits");

    // In "Cat cat concat CAT".
    QTest::newRow("none") << QStringList{} << foundAt({0, 1, 4, 1});
    // The positions fit a count from the end of the previous match on the line, or from the line's
    // start. Cat is at 0; cat starts 1 past Cat's end at 3; the cat in concat starts at 11, 4 past
    // 7; CAT starts at 15, 1 past 14. With -w the cat inside concat is not reported, yet CAT's 1
    // is still counted from its end.
    QTest::newRow("-w") << QStringList{"-w"} << foundAt({0, 1, 1});
    // With -c only the lowercase ones match: cat at 4, then the cat in concat at 11, 4 past the
    // first's end at 7.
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
    // "@end" marks a row whose options go after the text and the file name instead of before them.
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
    // -b, -w and -c in one bundle: only the lowercase "cat" standing alone is replaced.
    const Result result = runCli({"replace", "-bwc", "cat", "dog", "f.txt"}, m_dir->path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.status, 0);
    QCOMPARE(hitLines(result.out), QByteArrayList{"    ****** Replaced in line 1 @ Position 4"});
    QCOMPARE(readAll(path("f.txt")), QByteArray("Cat dog concat CAT\n"));
    // The backup takes the file's name with .BAK for its extension.
    QCOMPARE(readAll(path("f.BAK")), QByteArray("Cat cat concat CAT\n"));
}

void TestCli::exitStatus_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");

    // Status is 0 when anything was found or replaced, 1 when nothing was, and 2 when something
    // could not be done. Standard error stays empty in every row.
    QTest::newRow("found") << QStringList{"find", "cat", "hit.txt", "miss.txt"} << 0;
    QTest::newRow("not found") << QStringList{"find", "cat", "miss.txt", "empty.txt"} << 1;
    // A missing file and a folder named without -r are not errors: status 1.
    QTest::newRow("no file there") << QStringList{"find", "cat", "gone.txt", "folder"} << 1;
    QTest::newRow("replaced") << QStringList{"replace", "cat", "dog", "miss.txt", "hit.txt"} << 0;
    QTest::newRow("nothing to replace") << QStringList{"replace", "cat", "dog", "miss.txt"} << 1;
    // A hit in a read-only file, or in a binary one, is not replaced and does not count.
    QTest::newRow("only a read-only file has it") << QStringList{"replace", "cat", "dog", "ro.txt"} << 1;
    QTest::newRow("only a binary file has it") << QStringList{"replace", "cat", "dog", "nul.bin"} << 1;
    // loop.txt is a link to itself, so it cannot be opened. Status 2, even though hit.txt has a
    // match.
    QTest::newRow("cannot be read") << QStringList{"find", "cat", "hit.txt", "loop.txt"} << 2;
    // hit.BAK is both the backup name that hit.txt takes and one of the files named for replacing.
    QTest::newRow("backup cannot be made") << QStringList{"replace", "-b", "cat", "dog", "hit.txt", "hit.BAK"} << 2;
    QTest::newRow("pattern found") << QStringList{"find", "-E", "c.t", "miss.txt", "hit.txt"} << 0;
    QTest::newRow("pattern replaced") << QStringList{"replace", "-E", "(c)at", "$1ow", "hit.txt"} << 0;
    // "(a+)+$" cannot match 40 'a's followed by '!'. A backtracking engine tries ways of splitting
    // the run of a's that grow exponentially with its length. The row expects status 2 for that
    // line.
    QTest::newRow("pattern too costly for a line") << QStringList{"find", "-E", "(a+)+$", "hit.txt", "costly.txt"} << 2;
}

void TestCli::exitStatus()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);

    QVERIFY(writeFile(path("hit.txt"), "a cat\n"));
    // hit.BAK starts with the same content as hit.txt.
    QVERIFY(writeFile(path("hit.BAK"), "a cat\n"));
    QVERIFY(writeFile(path("miss.txt"), "a dog\n"));
    QVERIFY(writeFile(path("empty.txt"), ""));
    QVERIFY(writeFile(path("ro.txt"), "a cat\n"));
    // The NUL byte makes nul.bin the binary file of its row.
    QVERIFY(writeFile(path("nul.bin"), QByteArray("cat\0", 4)));
    QCOMPARE(::chmod(QFile::encodeName(path("ro.txt")).constData(), 0444), 0);
    QVERIFY(QDir().mkpath(path("folder")));
    // A link named loop.txt that points at loop.txt, so resolving it never ends.
    QVERIFY(QFile::link("loop.txt", path("loop.txt")));
    // 40 'a's followed by '!' for the costly pattern row.
    QVERIFY(writeFile(path("costly.txt"), QByteArray(40, 'a') + "!\n"));

    const Result result = runCli(args, m_dir->path());
    QCOMPARE(result.status, status);
    // Even at status 2 nothing goes to standard error: the reasons are in the report.
    QCOMPARE(result.err, QByteArray());
}

void TestCli::manyFiles()
{
    // 20 000 names on one command line.
    constexpr int kFiles = 20000;
    QStringList names;
    int withHit = 0;
    for (int i = 0; i < kFiles; ++i) {
        // Zero-padded to five digits, from f00000.txt to f19999.txt.
        const QString name = QString("f%1.txt").arg(i, 5, 10, QChar('0'));
        // Every third file, from 0 to 19998, has a hit: 6667 of them, leaving 13 333 "Not found".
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
    // Every name once, in the order given.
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
    // Switching to another user needs root.
    if (::geteuid() != 0)
        QSKIP("needs root to run orvane-cli as another user");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv is not installed");

    const QString tmp = path("tmp");
    QVERIFY(QDir().mkpath(tmp));
    // Opened to other users so the unprivileged run can reach its files; they still cannot add
    // entries to it.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    // World-writable and sticky, like /tmp, to serve as the run's TMPDIR.
    QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
    // Writes "a cat\n", then sets owner, group and mode. Any step that fails gives false.
    const auto make = [&](const QString& name, mode_t mode, uid_t owner) {
        const QByteArray file = QFile::encodeName(path(name));
        return writeFile(path(name), "a cat\n") && ::chown(file.constData(), owner, owner) == 0
            && ::chmod(file.constData(), mode) == 0;
    };
    // secret.txt is root's and private; open.txt is root's and readable by all; mine.txt and
    // mine2.txt belong to the unprivileged user.
    QVERIFY(make("secret.txt", 0600, 0));
    QVERIFY(make("open.txt", 0644, 0));
    QVERIFY(make("mine.txt", 0644, kNobody));
    QVERIFY(make("mine2.txt", 0644, kNobody));
    // The inode before the replace, to show afterwards that mine.txt was rewritten rather than put
    // back as a new file.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path("mine.txt")).constData(), &before), 0);

    // A file that could not be read makes the status 2, even though another file had a hit.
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
    // Same inode: the file was written in place, since its folder allows the user no new entry.
    QCOMPARE(after.st_ino, before.st_ino);
    // Its owner is still the unprivileged user.
    QCOMPARE(after.st_uid, uid_t(kNobody));
    // Its private folder there may stay; no copy may.
    const QString own = tmp + "/orvane-" + QString::number(kNobody);
    // Under TMPDIR there is nothing but the program's own folder, named "orvane-" and the user
    // number: orvane-65534.
    QCOMPARE(listing(tmp), QStringList{QFileInfo(own).fileName()});
    QCOMPARE(QFileInfo(own).ownerId(), uint(kNobody));
    // The folder has no read bits for group or others.
    QCOMPARE(QFileInfo(own).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QCOMPARE(listing(own + "/copies"), QStringList());

    // No backup can be made in that folder: the file is left alone.
    result = runCli({"replace", "-b", "cat", "dog", "mine2.txt"}, m_dir->path(), true, tmp);
    // Status 2 when no backup could be made, and the replace leaves the file untouched.
    QCOMPARE(result.status, 2);
    QVERIFY2(result.out.contains("Seaching : mine2.txt\n       -=  Cannot Make Backup: Permission denied =-\n"),
             result.out.constData());
    QVERIFY(result.out.contains("Total Text Replaced  : 0\nTotal Files Replaced : 0\n"));
    QCOMPARE(readAll(path("mine2.txt")), QByteArray("a cat\n"));
    // No backup and no temporary file: the folder holds only what the test made.
    QCOMPARE(listing(m_dir->path()), QStringList({"mine.txt", "mine2.txt", "open.txt", "secret.txt", "tmp"}));
    QCOMPARE(listing(own + "/copies"), QStringList());

    // Anyone may write theirs.txt, but in a sticky folder only its owner may rename over it:
    // it is rewritten in place and stays root's.
    const QString shared = path("shared");
    // shared, world-writable and sticky like tmp.
    QVERIFY(QDir().mkpath(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    // theirs.txt is root's, with mode 0666.
    QVERIFY(make("shared/theirs.txt", 0666, 0));
    result = runCli({"replace", "cat", "dog", "shared/theirs.txt", "mine2.txt"}, m_dir->path(), true, tmp);
    // With no -b, mine2.txt is replaced this time too: status 0 and totals of 2.
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("Seaching : shared/theirs.txt\n    ****** Replaced in line 1 @ Position 2\n\n"),
             result.out.constData());
    QVERIFY(result.out.contains("Total Text Replaced  : 2\nTotal Files Replaced : 2\n"));
    QCOMPARE(readAll(path("shared/theirs.txt")), QByteArray("a dog\n"));
    // Still root's: the file was rewritten in place, not replaced by a new file made by the
    // unprivileged user.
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

    // The same two words as utf8 below, in windows-1252: one byte per accented letter.
    const QByteArray latin = "caf\xe9 CAF\xc9\n";
    // UTF-8 uses two bytes per accented letter.
    const QByteArray utf8 = "caf\xc3\xa9 CAF\xc3\x89\n";
    // Texts are typed in UTF-8 and searched in the file's encoding.
    QTest::newRow("windows-1252") << latin << QStringList{"find", "-e", "windows-1252", "café"} << 0
                                  << foundAt({0, 1}) << latin;
    // Without -c, "CAFÉ" matches both words: case is ignored for the accented letter too.
    QTest::newRow("windows-1252, typed in capitals") << latin << QStringList{"find", "-e", "windows-1252", "CAFÉ"} << 0
                                                     << foundAt({0, 1}) << latin;
    // -ce bundles -c with -e, and -e takes the next argument as its value.
    QTest::newRow("windows-1252, match case") << latin << QStringList{"find", "-ce", "windows-1252", "café"} << 0
                                              << foundAt({0}) << latin;
    // cp1252 is taken as a name for windows-1252. The hits are at 0 and at 5, which is 2 past the
    // first match's end at 3.
    QTest::newRow("windows-1252, whole words") << latin << QStringList{"find", "-w", "-e", "cp1252", "caf"} << 0
                                               << foundAt({0, 2}) << latin;
    // The replacement is written back in windows-1252.
    QTest::newRow("windows-1252, replace") << latin << QStringList{"replace", "-e", "windows-1252", "café", "thé"} << 0
                                           << QByteArrayList{"    ****** Replaced in line 1 @ Position 0",
                                                             "    ****** Replaced in line 1 @ Position 1"}
                                           << QByteArray("th\xe9 th\xe9\n");
    // Read as UTF-8, the windows-1252 bytes do not spell "café": nothing is found, status 1.
    QTest::newRow("utf-8 text in a windows-1252 file") << latin << QStringList{"find", "-e", "utf-8", "café"} << 1
                                                       << QByteArrayList{} << latin;
    QTest::newRow("utf-8") << utf8 << QStringList{"find", "-e", "UTF-8", "café"} << 0 << foundAt({0, 1}) << utf8;
    // "-eutf8" gives the value attached to the option.
    QTest::newRow("utf-8, replace") << utf8 << QStringList{"replace", "-eutf8", "CAFÉ", "thé"} << 0
                                    << QByteArrayList{"    ****** Replaced in line 1 @ Position 0",
                                                      "    ****** Replaced in line 1 @ Position 1"}
                                    << QByteArray("th\xc3\xa9 th\xc3\xa9\n");
    // The Cyrillic letters have no windows-1252 form. The run ends with status 2 before any
    // report, naming the encoding on standard error.
    QTest::newRow("not in windows-1252") << latin << QStringList{"find", "-e", "windows-1252", "жук"} << 2
                                         << QByteArrayList{} << latin;
    // A byte-order mark says the file's encoding whatever the run's; it is no text.
    const QByteArray utf16le = QByteArray("\xff\xfe") + QByteArray("c\0a\0f\0\xe9\0 \0C\0A\0F\0\xc9\0\n\0", 20);
    // The mark FF FE is followed by 20 bytes: ten characters of two bytes each, low byte first. -e
    // windows-1252 is given, but the mark decides, and the positions match the other rows.
    QTest::newRow("utf-16 le, windows-1252") << utf16le << QStringList{"find", "-e", "windows-1252", "café"} << 0
                                             << foundAt({0, 1}) << utf16le;
    // Big-endian: the mark FE FF, then high byte first. "ж" is 04 36, so two replaced words, a
    // space and an LF make 8 bytes, and the mark makes 10.
    QTest::newRow("utf-16 be, replace") << QByteArray("\xfe\xff") + QByteArray("\0c\0a\0f\0\xe9\0 \0C\0A\0F\0\xc9\0\n", 20)
                                        << QStringList{"replace", "-e", "utf-8", "CAFÉ", "ж"} << 0
                                        << QByteArrayList{"    ****** Replaced in line 1 @ Position 0",
                                                          "    ****** Replaced in line 1 @ Position 1"}
                                        << QByteArray("\xfe\xff\x04\x36\0 \x04\x36\0\n", 10);
    // The three-byte UTF-8 mark is not text: positions count from after it.
    QTest::newRow("utf-8 mark") << "\xef\xbb\xbf" + utf8 << QStringList{"find", "-e", "utf-8", "café"} << 0
                                << foundAt({0, 1}) << "\xef\xbb\xbf" + utf8;
}

void TestCli::encodings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArrayList, hits);
    QFETCH(QByteArray, afterwards);

    QVERIFY(writeFile(path("f.txt"), file));
    // The file name goes last. args is the row's fetched copy, so appending to it changes no row
    // data.
    const Result result = runCli(args << "f.txt", m_dir->path());
    QCOMPARE(result.status, status);
    QCOMPARE(hitLines(result.out), hits);
    // Status 2 in these rows means a text could not be put into the encoding: nothing on standard
    // output, and the reason on standard error.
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
    // The name holds an LF, a forged hit line, and an escape sequence that would clear a screen.
    const QString forged = "a.txt\n    ****** Found in line 7 @ Position 3\n\x1b[2J";
    QVERIFY(writeFile(path(forged), "a cat\n"));
    const Result result = runCli({"find", "cat", forged}, m_dir->path());
    QCOMPARE(result.status, 0);
    // Each control character shows as '?': the LF after "a.txt", and the LF and ESC before "[2J".
    QVERIFY2(result.out.contains("\nSeaching : a.txt?    ****** Found in line 7 @ Position 3??[2J\n"
                                 "    ****** Found in line 1 @ Position 2\n\n"),
             result.out.constData());
    // One count comes from the name line and one from the real hit; the name did not become a
    // second line.
    QCOMPARE(result.out.count("****** Found in line"), 2);
}

// kCatFiles files of cats in `folder`, named so long that a narrow progress line must shorten
// them; their names relative to the test's folder, in order.
QStringList TestCli::writeCats(const QString& folder)
{
    // under is relative to the test's folder. path() makes it absolute for writing, while the
    // names returned stay relative, as the runs are given them.
    const QString under = folder + "/a folder with a long name";
    QStringList names;
    if (!QDir().mkpath(path(under)))
        return names;
    for (int i = 0; i < kCatFiles; ++i) {
        // Zero-padded to four digits, so f0000 to f0999 come in order.
        const QString name = under + QString("/f%1.txt").arg(i, 4, 10, QChar('0'));
        // Any failure returns an empty list, which the callers' size checks catch.
        if (!writeFile(path(name), kCats))
            return {};
        names << name;
    }
    return names;
}

// A report stopped part way is whole: it went through the first files in order, each with all
// its hits (a find's file in hand may show fewer), then the stop line and totals that count
// what it shows. The files agree with it: whole new where it says replaced, else untouched.
void TestCli::verifyStopped(const QByteArray& report, const QStringList& names, bool replacing, bool backup)
{
    const QList<Block> blocks = fileBlocks(report);
    QVERIFY2(!blocks.isEmpty(), report.constData());
    // Fewer blocks than files shows that the run ended before the last file.
    QVERIFY2(blocks.size() < names.size(), "the run was not stopped");

    // The header counts all the files named, not the files reached.
    QByteArray expected = replacing ? "Report Log : <stamp>\n\nFile(s) : " : "Report Log Begin: <stamp>\n\nFile(s) : ";
    expected += QByteArray::number(names.size()) + "\n";
    expected += replacing ? "Status  : (Replace) cat -> dog\n\n" : "Status  : (Find Text) cat\n\n";
    std::int64_t text = 0;
    std::int64_t files = 0;
    QList<bool> replaced(names.size(), false);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // Block i must be file i, so the files were gone through in the order given.
        QCOMPARE(blocks[i].name, names[i].toUtf8());
        // Only the file in hand may be part done: a find reports the hits it got to, a replace
        // abandons the file whole.
        const bool inHand = i + 1 == blocks.size();
        // Each block but the last must have all 50 hits. The last may have any number in a find;
        // in a replace it must have none or all 50, so a half-replaced file fails the comparison.
        // Example: a find stopped in its third file after 17 hits expects 50, 50 and 17, totals
        // 117 hits in 3 files.
        const int hits = inHand && (!replacing || blocks[i].lines.isEmpty()) ? int(blocks[i].lines.size()) : kCatLines;
        // The leading LF gives the blank line that separates blocks.
        expected += "\nSeaching : " + blocks[i].name + "\n" + catHits(hits, replacing);
        text += hits;
        files += hits > 0;
        // Files replaced must now hold dogs; every other file, including those never reached, must
        // hold cats.
        replaced[i] = replacing && hits > 0;
    }
    // After the last block come the stop line, two blank lines, the totals of what the blocks
    // show, and the end line.
    expected += QByteArray(kStopLine) + "\n\n\nTotal Text " + (replacing ? "Replaced  : " : "Found  : ")
        + QByteArray::number(text) + "\nTotal Files " + (replacing ? "Replaced : " : "Found : ")
        + QByteArray::number(files) + "\n\nReport Log End: <stamp>\n";
    QByteArray why;
    QVERIFY2(sameReport(report, expected, why), why.constData());

    for (qsizetype i = 0; i < names.size(); ++i) {
        QCOMPARE(readAll(path(names[i])), replaced[i] ? kDogs : kCats);
        // The backup name: ".txt" cut off and ".BAK" put on.
        const QString copy = path(names[i]).chopped(4) + ".BAK";
        // A backup must exist only beside a file replaced in a run with -b, and it must hold the
        // cats.
        QCOMPARE(QFileInfo::exists(copy), backup && replaced[i]);
        if (backup && replaced[i])
            QCOMPARE(readAll(copy), kCats);
    }
}

// A signal in the middle of a run ends it as a stop does: the report is closed, every file is
// whole, and the status tells which signal it was.
void TestCli::stopBySignal_data()
{
    QTest::addColumn<QStringList>("command");  // before the file names
    QTest::addColumn<int>("signal");

    // Each row expects status 128 plus its signal: SIGINT 2 gives 130, SIGTERM 15 gives 143,
    // SIGHUP 1 gives 129.
    QTest::newRow("find, SIGINT") << QStringList{"find", "cat"} << SIGINT;
    QTest::newRow("find, SIGTERM") << QStringList{"find", "cat"} << SIGTERM;
    QTest::newRow("replace, SIGTERM") << QStringList{"replace", "cat", "dog"} << SIGTERM;
    QTest::newRow("replace with backups, SIGINT") << QStringList{"replace", "-b", "cat", "dog"} << SIGINT;
    QTest::newRow("replace, SIGHUP") << QStringList{"replace", "cat", "dog"} << SIGHUP;
}

void TestCli::stopBySignal()
{
    QFETCH(QStringList, command);
    QFETCH(int, signal);

    // Names such as "./a folder with a long name/f0000.txt".
    const QStringList names = writeCats(".");
    QCOMPARE(names.size(), kCatFiles);
    LiveRun run(command + names, m_dir->path());
    QVERIFY(run.started());
    // A full pipe shows the run is under way with more still to write.
    QVERIFY(run.waitUntilBlocked());
    // Returns once the signal has been taken, before the test reads anything.
    QVERIFY(run.signal(signal));
    // Reading now lets the program write the rest of its stopped report and end.
    const Result result = run.finish();
    QCOMPARE(result.status, 128 + signal);
    // Standard error is a pipe: no progress line, although the run went on long enough for one.
    QCOMPARE(result.err, QByteArray());
    // verifyStopped expects backups only in the row with -b.
    verifyStopped(result.out, names, command.first() == "replace", command.contains("-b"));
}

void TestCli::closedStreamsNeverReachFiles_data()
{
    QTest::addColumn<QString>("closing");  // as the shell writes it
    // ">&-" closes standard output alone; the next row closes input, output and error.
    QTest::newRow("standard output") << ">&-";
    QTest::newRow("all three") << "<&- >&- 2>&-";
}

void TestCli::closedStreamsNeverReachFiles()
{
    QFETCH(QString, closing);
    // Hard links make the replace rewrite each file in place, through a descriptor open for
    // writing: the first the program opens would take a closed stream's number.
    const QByteArray content = QByteArray("cat\n").repeated(50);
    // 40 files of 50 lines each, named f00.txt to f39.txt.
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = QString("f%1.txt").arg(i, 2, 10, QChar('0'));
        QVERIFY(writeFile(path(name), content));
        // A second name for each file, so that each has two links.
        QCOMPARE(::link(QFile::encodeName(path(name)).constData(), QFile::encodeName(path(name + ".lnk")).constData()), 0);
        names << name;
    }
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // "$0" is the program and "$@" the file names. exec runs the program in the shell's place with
    // the closings applied.
    process.start("/bin/sh", QStringList{"-c", "exec \"$0\" replace cat dog \"$@\" " + closing, ORVANE_CLI} + names);
    QVERIFY(process.waitForFinished(kPatience));
    // The status is not checked, only that the program ended by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Each file must hold exactly its replaced text. Report bytes written through a descriptor
    // that took a closed stream's number would show up here.
    for (const QString& name : names)
        QCOMPARE(readAll(path(name)), QByteArray(content).replace("cat", "dog"));
}

void TestCli::ignoredSignalStaysIgnored()
{
    // As nohup starts it: the terminal's closing is not the program's business.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    // Ignored in the test itself, because the spawned program keeps ignored dispositions except
    // for SIGINT and SIGTERM, which LiveRun resets.
    QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
    const QStringList names = writeCats(".");
    // The old action is restored right after the spawn.
    LiveRun run(QStringList{"find", "cat"} + names, m_dir->path());
    ::sigaction(SIGHUP, &before, nullptr);
    QVERIFY(run.started());
    QVERIFY(run.waitUntilBlocked());
    // An ignored signal does not stay pending, so this returns as soon as it reads the status.
    QVERIFY(run.signal(SIGHUP));
    const Result result = run.finish();
    // The run finished as if never signalled: status 0, no stop line, all 1000 files searched.
    QCOMPARE(result.status, 0);
    QVERIFY(!result.out.contains("Run stopped"));
    QCOMPARE(result.out.count("Seaching : "), qsizetype(names.size()));
}

void TestCli::replaceWhoseReaderGoesSaysHowFar()
{
    // The reader of the report leaves after its first byte, as `| head -c 1` does.
    const QStringList names = writeCats(".");
    // The files start as 1000 files of cats.
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // head reads one byte and exits, so the program's later writes to that pipe fail. Its standard
    // error is still the test's pipe.
    process.start("/bin/sh", QStringList{"-c", "\"$0\" replace cat dog \"$@\" | head -c 1 >/dev/null", ORVANE_CLI} + names);
    QVERIFY(process.waitForFinished(kPatience));
    const QByteArray err = process.readAllStandardError();
    // Anchored at the end: the message must be the last thing written.
    const QRegularExpression told("cannot write the report to standard output; the replace stopped there with "
                                  "every file whole, (\\d+) of them replaced\n$");
    const QRegularExpressionMatch match = told.match(QString::fromUtf8(err));
    QVERIFY2(match.hasMatch(), err.constData());
    int replaced = 0;
    for (const QString& name : names) {
        const QByteArray now = readAll(path(name));
        // Each file is whole: all cats or all dogs.
        QVERIFY(now == kCats || now == QByteArray(kCats).replace("cat", "dog"));
        replaced += now != kCats;
    }
    // The figure the message gives must equal the files that really changed.
    QCOMPARE(match.captured(1).toInt(), replaced);
    // The run was really cut short.
    QVERIFY(replaced < names.size());
}

// An undo whose reader leaves stops as a replace does, and says so: the files not reached
// still hold the replace, and the next undo gives them back.
void TestCli::undoWhoseReaderGoesSaysHowFar()
{
    QTemporaryDir state;
    const QByteArray userState = qgetenv("XDG_STATE_HOME");
    // Runs started from here see a fresh, empty XDG_STATE_HOME copied from the test's environment.
    // The scope guard restores the old value however the test ends, even after a failed check.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const auto restoreState = qScopeGuard([&] { qputenv("XDG_STATE_HOME", userState); });
    // Enough lines of report to outlast the pipe and the program's buffer.
    const QStringList names = writeCats(".") + writeCats("b") + writeCats("c");
    // 3000 files in three folders make enough report lines to outlast the pipe and the program's
    // buffer.
    QCOMPARE(names.size(), 3 * kCatFiles);
    // The replace to be undone, with -q so no progress line is drawn.
    QCOMPARE(runCli(QStringList{"replace", "-q", "cat", "dog"} + names, m_dir->path()).status, 0);

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // "$0" is the program; undo takes no files.
    process.start("/bin/sh", QStringList{"-c", "\"$0\" undo | head -c 1 >/dev/null", ORVANE_CLI});
    QVERIFY(process.waitForFinished(kPatience));
    const QByteArray err = process.readAllStandardError();
    const QRegularExpression told("cannot write the report to standard output; the undo stopped there with "
                                  "every file whole, (\\d+) of them restored\n$");
    const QRegularExpressionMatch match = told.match(QString::fromUtf8(err));
    QVERIFY2(match.hasMatch(), err.constData());
    int restored = 0;
    for (const QString& name : names) {
        const QByteArray now = readAll(path(name));
        QVERIFY(now == kCats || now == kDogs);
        // restored counts the files back to cats.
        restored += now == kCats;
    }
    QCOMPARE(match.captured(1).toInt(), restored);
    QVERIFY(restored < names.size());

    // The second undo takes over the files the first did not reach, and afterwards each file holds
    // cats again.
    QCOMPARE(runCli({"undo", "-q"}, m_dir->path()).status, 0);
    for (const QString& name : names)
        QCOMPARE(readAll(path(name)), kCats);
}

// A second signal ends a find at once, report unfinished; a replace goes on to finish its file.
void TestCli::secondSignal_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("atOnce");

    QTest::newRow("find") << QStringList{"find", "cat"} << true;
    QTest::newRow("replace") << QStringList{"replace", "cat", "dog"} << false;
}

void TestCli::secondSignal()
{
    QFETCH(QStringList, command);
    QFETCH(bool, atOnce);

    const QStringList names = writeCats(".");
    QCOMPARE(names.size(), kCatFiles);
    // 200 columns give the progress line room.
    Terminal terminal(200);
    QVERIFY(terminal.isValid());
    // Standard error goes to the terminal and standard output to the pipe.
    LiveRun run(command + names, m_dir->path(), &terminal);
    QVERIFY(run.started());
    // The full pipe keeps the program at a write until finish() reads it.
    QVERIFY(run.waitUntilBlocked());
    // The progress line tells when the first signal has been taken.
    QVERIFY(terminal.waitFor(kDrawing));
    // The first SIGINT.
    QVERIFY(run.signal(SIGINT));
    // After the first SIGINT, the progress line shows "stopping..." in place of a file name.
    QVERIFY(terminal.waitFor(QRegularExpression("\r[^\r\x1b]*stopping\\.\\.\\.\x1b\\[K")));
    // The second SIGINT.
    QVERIFY(run.signal(SIGINT));
    // Its output is not read: a program that did not end at once could not end at all.
    if (atOnce)
        QVERIFY(run.waitForEnd());
    else
        QVERIFY(terminal.waitFor(QRegularExpression("\x1b\\[Korvane-cli: stopping once the file in hand is whole\n")));
    const Result result = run.finish();
    // Status 130 in both rows: 128 plus SIGINT's 2.
    QCOMPARE(result.status, 130);
    if (atOnce) {
        QVERIFY(!result.out.contains("Report Log End"));
        // The last bytes on the terminal rub the progress line out.
        QVERIFY(terminal.seen().endsWith("\r\x1b[K"));
        for (const QString& name : names)
            QCOMPARE(readAll(path(name)), kCats);
    } else {
        // The replace finished its file and wrote a whole stopped report.
        verifyStopped(result.out, names, true, false);
    }
}

void TestCli::progressLine_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("terminal");  // standard error is a terminal, else a pipe
    QTest::addColumn<QByteArray>("counted");  // what the line counts; empty when it is not shown
    QTest::addColumn<QByteArray>("term");     // TERM for the program; empty: as the test has it

    // With a terminal and no -q, the line counts hits for a find and replacements for a replace.
    QTest::newRow("find") << QStringList{"find", "cat"} << true << QByteArray("hits") << QByteArray();
    QTest::newRow("replace") << QStringList{"replace", "cat", "dog"} << true << QByteArray("replaced") << QByteArray();
    QTest::newRow("-q") << QStringList{"find", "-q", "cat"} << true << QByteArray() << QByteArray();
    QTest::newRow("--quiet") << QStringList{"replace", "--quiet", "cat", "dog"} << true << QByteArray() << QByteArray();
    // With standard error a pipe, no line is drawn.
    QTest::newRow("standard error a pipe") << QStringList{"find", "cat"} << false << QByteArray() << QByteArray();
    // A dumb terminal cannot take a line back.
    QTest::newRow("dumb terminal") << QStringList{"find", "cat"} << true << QByteArray() << QByteArray("dumb");
}

// The progress line: drawn on a terminal only, and not with -q; within the terminal's width;
// figures that fit the run, and the file in hand; rubbed out at the end.
void TestCli::progressLine()
{
    QFETCH(QStringList, command);
    QFETCH(bool, terminal);
    QFETCH(QByteArray, counted);
    QFETCH(QByteArray, term);

    // 40 columns is narrow enough that the long names must be shortened.
    constexpr unsigned short kColumns = 40;
    const QStringList names = writeCats("run");
    QCOMPARE(names.size(), kCatFiles);
    Terminal screen(kColumns);
    QVERIFY(screen.isValid());
    // The program copies TERM from the test's environment when it is spawned. TERM is set for that
    // moment and put back right after, unset again if it was unset.
    const QByteArray termBefore = qgetenv("TERM");
    if (!term.isEmpty())
        qputenv("TERM", term);
    LiveRun run(command + names, m_dir->path(), terminal ? &screen : nullptr);
    // isNull tells an unset TERM apart from one set to an empty value.
    if (termBefore.isNull())
        qunsetenv("TERM");
    else
        qputenv("TERM", termBefore);
    QVERIFY(run.started());
    QVERIFY(run.waitUntilBlocked());
    if (!counted.isEmpty()) {
        QVERIFY(screen.waitFor(kDrawing));
    } else {
        // A run started after this one has drawn its line: this one has gone on long enough to
        // have drawn its own.
        const QStringList others = writeCats("witness");
        // A second run, in its own folder with its own terminal, starts only after this run is
        // blocked.
        Terminal witnessScreen(kColumns);
        LiveRun witness(QStringList{"find", "cat"} + others, m_dir->path(), &witnessScreen);
        // The witness is blocked too before the test waits for its drawing.
        QVERIFY(witness.waitUntilBlocked());
        QVERIFY(witnessScreen.waitFor(kDrawing));
        QVERIFY(witness.signal(SIGINT));
        // The witness stops with status 130 after its SIGINT.
        QCOMPARE(witness.finish().status, 130);
    }
    QVERIFY(run.signal(SIGINT));
    const Result result = run.finish();
    QCOMPARE(result.status, 130);
    // Standard output is a pipe, so no CR or escape may reach the report.
    QVERIFY(!result.out.contains('\x1b') && !result.out.contains('\r'));
    // Where a line would be drawn: the terminal, or the standard error pipe in the row without a
    // terminal.
    const QByteArray shown = terminal ? screen.seen() : result.err;
    if (counted.isEmpty()) {
        // Nothing at all is shown when the line is off.
        QCOMPARE(shown, QByteArray());
        return;
    }

    // Nothing but drawings, the last one rubbing the line out.
    QVERIFY2(shown.endsWith("\r\x1b[K"), shown.constData());
    // Once every drawing is taken out, nothing remains: nothing else went to the terminal or error
    // stream.
    QCOMPARE(QString::fromLatin1(shown).remove(kDrawing), QString());
    // For instance, "[3/1000] 100 hits  ...ng name/f0002.txt" is 39 characters and captures 3,
    // 1000, 100 and the shortened name.
    const QRegularExpression line("^\\[(\\d+)/(\\d+)\\] (\\d+) " + QRegularExpression::escape(counted) + "  (.+)$");
    int withNames = 0;
    // Split at each ESC, the first piece is a CR and its text, and each later piece is "[K", a CR
    // and the next text. The last piece, after the final rub-out, is "[K" alone and ends up empty.
    for (const QByteArray& drawing : shown.split('\x1b')) {
        const QByteArray text = drawing.mid(drawing.startsWith("[K") ? 3 : 1);
        if (text.isEmpty())
            continue;
        // At most 39 characters on a 40-column terminal.
        QVERIFY2(text.size() < kColumns, text.constData());
        const QRegularExpressionMatch parts = line.match(QString::fromLatin1(text));
        QVERIFY2(parts.hasMatch(), text.constData());
        // The second figure is the number of files named; the first is the count reached so far.
        QCOMPARE(parts.captured(2).toInt(), kCatFiles);
        QVERIFY(parts.captured(1).toInt() <= kCatFiles);
        // The count is at most 1000 files times 50 hits.
        QVERIFY(parts.captured(3).toLongLong() <= qint64(kCatFiles) * kCatLines);
        const QString file = parts.captured(4);
        // After a SIGINT the name gives way to "stopping...".
        if (file == "stopping...")
            continue;
        // A name too long for the line keeps its end, and fills the line.
        const bool cut = file.startsWith("...");
        // A shortened name must be the end of some name; an unshortened one must be a whole name.
        QVERIFY2(std::any_of(names.begin(), names.end(),
                             [&](const QString& name) { return cut ? name.endsWith(file.mid(3)) : name == file; }),
                 text.constData());
        // A shortened line uses exactly 39 characters.
        if (cut)
            QCOMPARE(text.size(), kColumns - 1);
        ++withNames;
    }
    // At least one drawing named a file.
    QVERIFY(withNames > 0);
}

// Report and progress line on one terminal: the line steps aside for the report, which stays
// whole, and is drawn only at the start of a line of its own.
void TestCli::progressBesideReport()
{
    const QStringList names = writeCats(".");
    QCOMPARE(names.size(), kCatFiles);
    // 100 columns.
    Terminal screen(100);
    QVERIFY(screen.isValid());
    // Standard output and standard error both go to the one terminal.
    LiveRun run(QStringList{"find", "cat"} + names, m_dir->path(), &screen, true);
    QVERIFY(run.started());
    // Read slowly, so that the run lasts until its line shows.
    const QDeadlineTimer deadline(kPatience);
    // Waits for a drawing with figures in it, "\r[". A rub-out alone would not do.
    while (!QString::fromLatin1(screen.seen()).contains(QRegularExpression("\r\\[[^\x1b]*\x1b\\[K"))) {
        QVERIFY(!deadline.hasExpired());
        // Takes 4096 bytes every 10 ms, slower than the program writes.
        screen.readSome(4096);
        ::usleep(10000);
    }
    // SIGINT once the line has shown.
    QVERIFY(run.signal(SIGINT));
    const Result result = run.finish();
    QCOMPARE(result.status, 130);

    // Each drawing starts a line, and is rubbed out (or drawn over) before the report goes on.
    const QByteArray& seen = screen.seen();
    // Each match is one drawing, such as "\r[3/1000] 150 hits  ./a folder with a long
    // name/f0002.txt\x1b[K", or one rub-out, "\r\x1b[K". The middle holds no CR, LF or ESC, so a
    // match cannot run across two drawings or into report text.
    QRegularExpressionMatchIterator drawings = kDrawing.globalMatch(QString::fromLatin1(seen));
    while (drawings.hasNext()) {
        const QRegularExpressionMatch drawing = drawings.next();
        const qsizetype at = drawing.capturedStart();
        const qsizetype end = drawing.capturedEnd();
        // 80 bytes before and 160 after, for the failure message.
        const QByteArray around = seen.mid(at - 80, end - at + 160);
        // A drawing begins at the very start, after an LF, or right after the "\x1b[K" of the
        // drawing before it, so it never cuts into a report line.
        QVERIFY2(at == 0 || seen[at - 1] == '\n' || seen.mid(at - 3, 3) == "\x1b[K", around.constData());
        // A rub-out is the four bytes "\r\x1b[K". Any other drawing must be followed by a CR, that
        // is by the next drawing or a rub-out, so report text never follows a drawn line.
        QVERIFY2(drawing.capturedLength() == 4 || seen.mid(end, 1) == "\r", around.constData());
    }
    // With the drawings taken out, the terminal holds a whole stopped report.
    verifyStopped(QString::fromLatin1(seen).remove(kDrawing).toLatin1(), names, false, false);
}


namespace {

// A report without the lines -C and --dry-run add.
QByteArray withoutAddedLines(const QByteArray& report)
{
    // Lines starting with eight spaces and a bar are those -C adds ("|  ", "|> ") and those a dry
    // run adds ("|- ", "|+ ").
    QByteArrayList kept;
    for (const QByteArray& line : report.split('\n'))
        if (!line.startsWith("        |"))
            kept << line;
    // Joining with LF again restores the other lines as they were, the final empty piece included.
    return kept.join('\n');
}

// The date and time of a report's first and last lines, which differ from run to run.
QByteArray withoutStamps(QByteArray report)
{
    // Any stamp of this shape becomes "<stamp>", so reports from runs at different times compare
    // equal.
    static const QRegularExpression stamp("\\d{4}-\\d\\d-\\d\\d @ \\d\\d:\\d\\d:\\d\\d [ap]m");
    return QString::fromUtf8(report).replace(stamp, "<stamp>").toUtf8();
}

// A file's content together with what stat said of it.
struct Facts {
    QByteArray bytes;
    // Starts zeroed, so a failed stat leaves zeros.
    struct stat info {};
};

Facts factsOf(const QString& path)
{
    Facts facts;
    // stat's result is not checked; a missing file leaves info zeroed and bytes as readAll gives
    // them.
    facts.bytes = readAll(path);
    ::stat(QFile::encodeName(path).constData(), &facts.info);
    return facts;
}

bool sameFacts(const Facts& a, const Facts& b)
{
    // Compares content, inode, mode, and modification and change times to the nanosecond. The
    // change time moves with a write, a chmod or a new link, so equal times mean the file was not
    // touched.
    return a.bytes == b.bytes && a.info.st_ino == b.info.st_ino && a.info.st_mtim.tv_sec == b.info.st_mtim.tv_sec
        && a.info.st_mtim.tv_nsec == b.info.st_mtim.tv_nsec && a.info.st_ctim.tv_sec == b.info.st_ctim.tv_sec
        && a.info.st_ctim.tv_nsec == b.info.st_ctim.tv_nsec && a.info.st_mode == b.info.st_mode;
}

}

void TestCli::contextLines()
{
    // Lines end as the engine counts them: CR LF, a lone LF, a lone CR; a name with a blank.
    QVERIFY(writeFile(path("a b.txt"), "zero\r\nThe cat sat.\ntwo\rthree cat\r\nfour\nfive\n"));
    QVERIFY(writeFile(path("long.txt"), QByteArray(3000, 'x') + "cat" + QByteArray(3000, 'y') + "\n"));
    // The first name has a blank in it.
    const QStringList files{path("a b.txt"), path("long.txt")};

    // The same files with and without -C, both with -q.
    const Result plain = runCli(QStringList{"find", "-q", "cat"} + files, m_dir->path());
    const Result context = runCli(QStringList{"find", "-q", "-C", "1", "cat"} + files, m_dir->path());
    QCOMPARE(context.status, plain.status);
    QCOMPARE(context.err, QByteArray());
    // The report itself is as without -C, byte for byte.
    QCOMPARE(withoutStamps(withoutAddedLines(context.out)), withoutStamps(plain.out));
    const QByteArray hits = "Seaching : " + path("a b.txt").toUtf8() + "\n"
                            "    ****** Found in line 2 @ Position 4\n"
                            "        |  1: zero\n"
                            "        |> 2: The cat sat.\n"
                            "        |  3: two\n"
                            "    ****** Found in line 4 @ Position 6\n"
                            "        |  3: two\n"
                            "        |> 4: three cat\n"
                            "        |  5: four\n"
                            "\n"
                            "Seaching : " + path("long.txt").toUtf8() + "\n"
                            "    ****** Found in line 1 @ Position 3000\n"
                            "        |> 1: ..." + QByteArray(160, 'x') + "cat" + QByteArray(1024 - 163, 'y') + "...\n";
    QVERIFY2(context.out.contains(hits), context.out.constData());

    // -C 0: the hit's line alone.
    const Result zero = runCli(QStringList{"find", "-q", "-C0", "three"} + files, m_dir->path());
    // "-C0" gives the count attached to the option.
    QVERIFY2(zero.out.contains("    ****** Found in line 4 @ Position 0\n        |> 4: three cat\n\n"), zero.out.constData());
}

void TestCli::dryRunWritesNothing()
{
    // A name that a shell would read, a rejected whole-word candidate before the hit, a line
    // with a multi-byte character, and a read-only file.
    const QString odd = path("-$(touch pwned) 'q\".txt");
    QVERIFY(writeFile(odd, "catcat cat\nno\nr\xc3\xa9sum\xc3\xa9 cat\n"));
    QVERIFY(writeFile(path("ro.txt"), "cat\n"));
    QCOMPARE(::chmod(QFile::encodeName(path("ro.txt")).constData(), 0444), 0);
    // The names before the dry run, to compare with afterwards.
    const QStringList names = listing(m_dir->path());
    const Facts oddBefore = factsOf(odd);
    const Facts roBefore = factsOf(path("ro.txt"));
    struct stat folderBefore {};
    QCOMPARE(::stat(QFile::encodeName(m_dir->path()).constData(), &folderBefore), 0);

    // Both runs take the same options; with -b, a backup made by the dry run would show up as a
    // new file.
    const QStringList args{"-q", "-w", "-b", "cat", "dog", "--", odd, path("ro.txt")};
    const Result dry = runCli(QStringList{"replace", "--dry-run"} + args, m_dir->path());
    QCOMPARE(dry.status, 0);
    QCOMPARE(dry.err, QByteArray());
    const QByteArray changed = "    ****** Replaced in line 1 @ Position 0\n"
                               "    ****** Replaced in line 1 @ Position 1\n"
                               "        |- 1: catcat cat\n"
                               "        |+ 1: catdog dog\n"
                               "    ****** Replaced in line 3 @ Position 9\n"
                               "        |- 3: r\xc3\xa9sum\xc3\xa9 cat\n"
                               "        |+ 3: r\xc3\xa9sum\xc3\xa9 dog\n";
    QVERIFY2(dry.out.contains(changed), dry.out.constData());

    // Nothing written: no file, backup or temporary; every byte, date and the folder as they were.
    QCOMPARE(listing(m_dir->path()), names);
    // Content, inode, mode and times all as before.
    QVERIFY(sameFacts(factsOf(odd), oddBefore));
    QVERIFY(sameFacts(factsOf(path("ro.txt")), roBefore));
    struct stat folderAfter {};
    QCOMPARE(::stat(QFile::encodeName(m_dir->path()).constData(), &folderAfter), 0);
    // The folder's modification time moves whenever an entry is added or removed, so even a
    // temporary file made and then deleted would change it.
    QCOMPARE(folderAfter.st_mtim.tv_nsec, folderBefore.st_mtim.tv_nsec);
    QCOMPARE(folderAfter.st_mtim.tv_sec, folderBefore.st_mtim.tv_sec);

    // The real replace writes the report the dry run showed.
    const Result real = runCli(QStringList{"replace"} + args, m_dir->path());
    // The real replace must give the dry run's status.
    QCOMPARE(real.status, dry.status);
    QCOMPARE(withoutStamps(real.out), withoutStamps(withoutAddedLines(dry.out)));
    // The real replace writes the change the dry run showed.
    QCOMPARE(readAll(odd), QByteArray("catdog dog\nno\nr\xc3\xa9sum\xc3\xa9 dog\n"));
}

// Undo from the command line, each step a program of its own: what one replace kept, the next
// program restores, and says what it left alone; the status tells whether all came back.
void TestCli::undoLastReplace()
{
    QTemporaryDir state;
    const QByteArray userState = qgetenv("XDG_STATE_HOME");
    // A fresh state folder for these runs, as in undoWhoseReaderGoesSaysHowFar.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const auto restoreState = qScopeGuard([&] { qputenv("XDG_STATE_HOME", userState); });
    const QByteArray a = "a cat\r\n";
    QVERIFY(writeFile(path("a.txt"), a) && writeFile(path("b.txt"), "b cat\n"));
    // Access and modification times set far from now, with nanoseconds, to check that undo brings
    // back the exact modification time.
    const timespec dates[2] = {{1000000000, 5}, {1100000000, 7}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path("a.txt")).constData(), dates, 0), 0);

    // Both files are replaced.
    QCOMPARE(runCli({"replace", "cat", "dog", "a.txt", "b.txt"}, m_dir->path()).status, 0);
    // b.txt changed after the replace, so undo must leave it alone.
    QVERIFY(writeFile(path("b.txt"), "my own edit\n"));
    Result result = runCli({"undo"}, m_dir->path());
    // One file left alone makes the status 2.
    QCOMPARE(result.status, 2);
    QCOMPARE(result.err, QByteArray());
    const QByteArray expected = "Report Log : <stamp>\n\nFile(s) : 2\nStatus  : (Undo Replace) cat -> dog\n\n"
                                "Restored : " + path("a.txt").toUtf8() + "\n"
                                "Left alone : " + path("b.txt").toUtf8() + " -=  The file changed since the replace =-\n"
                                "\n\nTotal Files Restored   : 1\nTotal Files Left Alone : 1\n\nReport Log End: <stamp>\n";
    QByteArray why;
    QVERIFY2(sameReport(result.out, expected, why), why.constData());
    struct stat restored {};
    QCOMPARE(::stat(QFile::encodeName(path("a.txt")).constData(), &restored), 0);
    // The modification time is back to the nanosecond.
    QCOMPARE(restored.st_mtim.tv_sec, dates[1].tv_sec);
    QCOMPARE(restored.st_mtim.tv_nsec, dates[1].tv_nsec);
    QCOMPARE(readAll(path("a.txt")), a);
    QCOMPARE(readAll(path("b.txt")), QByteArray("my own edit\n"));
    // The folder holds only the two files.
    QCOMPARE(listing(m_dir->path()), QStringList({"a.txt", "b.txt"}));

    // The replace has been undone once: status 1, a message on standard error and no report.
    result = runCli({"undo"}, m_dir->path());
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err, QByteArray("orvane-cli: There is no replace to undo\n"));

    // A replace with -b can be undone as well.
    QCOMPARE(runCli({"replace", "-b", "cat", "dog", "a.txt"}, m_dir->path()).status, 0);
    // -q is the one option undo takes; the report is still written.
    result = runCli({"undo", "-q"}, m_dir->path());
    QCOMPARE(result.status, 0);
    QVERIFY(result.out.contains("\nRestored : " + path("a.txt").toUtf8() + "\n"));
    QCOMPARE(readAll(path("a.txt")), a);

    // With --no-undo the replace itself runs as usual.
    result = runCli({"replace", "--no-undo", "cat", "dog", "a.txt"}, m_dir->path());
    QCOMPARE(result.status, 0);
    QVERIFY(!result.out.contains("undone"));
    result = runCli({"undo"}, m_dir->path());
    QCOMPARE(result.status, 1);
    // undo refuses, and a.txt keeps "a dog".
    QCOMPARE(result.err, QByteArray("orvane-cli: The last replace cannot be undone: the undo journal was turned off for it\n"));
    QCOMPARE(readAll(path("a.txt")), QByteArray("a dog\r\n"));
}

// A tree of files with cats for the walks below: every kind of name a walk takes or leaves.
static bool writeTree(const QString& root)
{
    // The names include ones starting with '-', a hidden file, a .git folder, a folder named
    // build, sub beside sub-1, a folder "-dir" outside t, a file named "-r", and names with a
    // space and with an LF.
    for (const char* name : {"t/a.txt", "t/B.htm", "t/-x.txt", "t/sub/c.txt", "t/sub-1/d.txt", "t/.hidden.txt",
                             "t/.git/e.txt", "t/build/f.txt", "-dir/g.txt", "a.txt", "sp ace.txt", "-r",
                             "new\nline.txt"}) {
        // Parent folders are made as needed.
        const QString path = root + '/' + QString::fromUtf8(name);
        if (!QDir().mkpath(QFileInfo(path).path()) || !writeFile(path, "a cat\n"))
            return false;
    }
    // bin.txt holds a NUL byte. t/linked is a link to the folder -dir, and t/l.txt a link to
    // t/a.txt.
    return writeFile(root + "/t/bin.txt", QByteArray("a cat\0", 6)) && QFile::link("../-dir", root + "/t/linked")
        && QFile::link("a.txt", root + "/t/l.txt");
}

// The files a report searched, in order.
static QByteArrayList searched(const QByteArray& report)
{
    QByteArrayList files;
    for (const QByteArray& line : report.split('\n'))
        if (line.startsWith("Seaching : "))
            files << line.mid(11);
    return files;
}

void TestCli::recursive_data()
{
    // The plain walk below leaves out the hidden file, .git, bin.txt and both links, yet walks
    // build.
    QTest::addColumn<QStringList>("args");
    // "sub" is a prefix of "sub-1", so it comes first, even though '/' (0x2F) is above '-' (0x2D).
    QTest::addColumn<QByteArrayList>("files");
    // Path order, name by name and byte by byte: "-x" < "B" < "a", "sub/" before "sub-1/".
    QTest::newRow("text files in path order") << QStringList{"-r", "cat", "t"}
                                              << QByteArrayList{"t/-x.txt", "t/B.htm", "t/a.txt", "t/build/f.txt",
                                                                "t/sub/c.txt", "t/sub-1/d.txt"};
    // Two --include masks take files that match either one; "*.HTM" takes B.htm despite the
    // different case.
    QTest::newRow("includes, either letter case") << QStringList{"-r", "--include", "a*", "--include=*.HTM", "cat", "t"}
                                                  << QByteArrayList{"t/B.htm", "t/a.txt"};
    // "--exclude build" drops the folder, and "-*" drops -x.txt; the value after --exclude is not
    // read as an option.
    QTest::newRow("excluded folder and files") << QStringList{"-r", "--exclude", "build", "--exclude=-*", "cat", "t"}
                                               << QByteArrayList{"t/B.htm", "t/a.txt", "t/sub/c.txt", "t/sub-1/d.txt"};
    // --hidden takes .hidden.txt and what is under .git; the options may follow the find text.
    QTest::newRow("hidden and version control") << QStringList{"cat", "--include", "*.txt", "-r", "--hidden", "t"}
                                                << QByteArrayList{"t/-x.txt", "t/.git/e.txt", "t/.hidden.txt",
                                                                  "t/a.txt", "t/build/f.txt", "t/sub/c.txt",
                                                                  "t/sub-1/d.txt"};
    // -rL follows links, so t/l.txt and the file under t/linked are searched under their link
    // names.
    QTest::newRow("links followed with -L") << QStringList{"-rL", "cat", "t"}
                                            << QByteArrayList{"t/-x.txt", "t/B.htm", "t/a.txt", "t/build/f.txt", "t/l.txt",
                                                              "t/linked/g.txt", "t/sub/c.txt", "t/sub-1/d.txt"};
    // Files named on the command line are searched whatever the masks, bin.txt included. t/sub is
    // walked with the masks and holds no .htm file.
    QTest::newRow("files named stay as given") << QStringList{"-r", "--include", "*.htm", "cat", "t/bin.txt", "t/sub", "a.txt"}
                                               << QByteArrayList{"t/bin.txt", "a.txt"};
    // After "--", "-dir" is a folder to walk and "-r" is a file.
    QTest::newRow("a folder named with a dash") << QStringList{"-r", "--", "cat", "-dir", "-r"}
                                                << QByteArrayList{"-dir/g.txt", "-r"};
    // Without -r the folder t is passed over, with status 0 and nothing on standard error.
    QTest::newRow("without -r a folder is passed over") << QStringList{"cat", "t", "a.txt"} << QByteArrayList{"a.txt"};
}

void TestCli::recursive()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, files);
    QVERIFY(writeTree(m_dir->path()));
    const Result result = runCli(QStringList{"find"} + args, m_dir->path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.status, 0);
    // In walk order, each file once.
    QCOMPARE(searched(result.out), files);
    // Each file holds "a cat", so each has its one hit at position 2.
    QCOMPARE(result.out.count("****** Found in line 1 @ Position 2"), files.size());
}

void TestCli::filesFrom_data()
{
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QStringList>("args");  // "@" stands for the file that holds the names
    QTest::addColumn<QByteArrayList>("files");
    // CR LF and LF both end names, an empty line is skipped, and the last name needs no line end.
    QTest::newRow("lines") << QByteArray("a.txt\r\nsp ace.txt\n\n-r") << QStringList{"--files-from", "@", "cat"}
                           << QByteArrayList{"a.txt", "sp ace.txt", "-r"};
    // NUL-separated, the LF is part of a name; the report shows it as '?'. The list is 16 bytes.
    QTest::newRow("NUL-separated, any name") << QByteArray("new\nline.txt\0-r\0", 16) << QStringList{"--files-from=@", "cat"}
                                             << QByteArrayList{"new?line.txt", "-r"};
    // "-" reads the names from standard input.
    QTest::newRow("standard input") << QByteArray("-r\0a.txt", 8) << QStringList{"cat", "--files-from", "-"}
                                    << QByteArrayList{"-r", "a.txt"};
    // Names from the list come before those on the command line, and a folder in the list is
    // walked with -r.
    QTest::newRow("before the files named, folders walked") << QByteArray("t/sub\nsp ace.txt\n")
                                                            << QStringList{"-r", "--files-from", "-", "cat", "a.txt"}
                                                            << QByteArrayList{"t/sub/c.txt", "sp ace.txt", "a.txt"};
}

void TestCli::filesFrom()
{
    QFETCH(QByteArray, names);
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, files);
    QVERIFY(writeTree(m_dir->path()));
    QVERIFY(writeFile(path("names"), names));
    // "@" at the end of an argument, alone or after "=", becomes the path of the list file.
    args.replaceInStrings(QRegularExpression("@$"), path("names"));

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(ORVANE_CLI, QStringList{"find"} + args);
    QVERIFY(process.waitForStarted());
    // The names go to standard input in every row; a row reading a file never reads them.
    process.write(names);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(kPatience));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(searched(process.readAllStandardOutput()), files);

    // A list file that is missing gives status 2 and the system's reason.
    const Result missing = runCli({"find", "--files-from", "gone", "cat"}, m_dir->path());
    QCOMPARE(missing.status, 2);
    QCOMPARE(missing.err, QByteArray("orvane-cli: cannot read gone: No such file or directory\n"));
}

// What an unprivileged user may not read is named on standard error, the rest searched, and
// the exit status says that something was missed.
void TestCli::unreadablePartsOfAWalk()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run orvane-cli as another user");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv is not installed");
    QVERIFY(writeTree(m_dir->path()));
    // A folder whose name holds an LF.
    QVERIFY(QDir().mkpath(path("t/lo\ncked")) && writeFile(path("t/lo\ncked/secret.txt"), "a cat\n"));
    // The test folder is opened so the unprivileged user can reach it.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    // A folder only root may enter.
    QCOMPARE(::chmod(QFile::encodeName(path("t/lo\ncked")).constData(), 0700), 0);
    // A file only root may read.
    QCOMPARE(::chmod(QFile::encodeName(path("t/sub/c.txt")).constData(), 0600), 0);

    const Result result = runCli({"find", "-r", "cat", "t"}, m_dir->path(), true);
    QCOMPARE(result.status, 2);
    // Each is named with '?' for the LF, in walk order.
    QCOMPARE(result.err, QByteArray("orvane-cli: cannot read t/lo?cked: Permission denied\n"
                                    "orvane-cli: cannot read t/sub/c.txt: Permission denied\n"));
    // The rest of the walk is still searched.
    QCOMPARE(searched(result.out), (QByteArrayList{"t/-x.txt", "t/B.htm", "t/a.txt", "t/build/f.txt", "t/sub-1/d.txt"}));
}

void TestCli::endlessNameSourceStops_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("a pipe no one writes to") << "pipe";
    QTest::newRow("endless NUL bytes") << "/dev/zero";
}

// Names that never end, or never come, still leave the program stoppable by Ctrl+C.
void TestCli::endlessNameSourceStops()
{
    QFETCH(QString, source);
    if (source == "pipe") {
        // A FIFO that nobody writes to.
        QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
        source = path("pipe");
    }
    // No file is named, so the names can come only from the source.
    LiveRun run({"find", "--files-from", source, "cat"}, m_dir->path());
    QVERIFY(run.started());
    // Reading: the source is open.
    const QString fds = QString("/proc/%1/fd").arg(run.pid());
    // /proc/<pid>/fd lists the program's open descriptors as links to what they refer to. The wait
    // ends once one of them points at the source.
    QVERIFY(QTest::qWaitFor([&] {
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System))
            if (fd.symLinkTarget() == source)
                return true;
        return false;
    }, kPatience));
    // SIGINT while the program is still reading names.
    QVERIFY(run.signal(SIGINT));
    const Result result = run.finish();
    QCOMPARE(result.status, 130);
    // It stopped before writing any report.
    QCOMPARE(result.out, QByteArray());
}

// -C and a dry run show the lines of a UTF-16 file as text, and a replace keeps its encoding.
void TestCli::utf16FileLines()
{
    const QString text = "zero\r\nжёлтый cat 😀 cat\r\nlast\r\n";
    QByteArray bytes = "\xff\xfe";
    // Each UTF-16 unit is written low byte first; the emoji's two surrogates are two units.
    for (const QChar c : text)
        bytes += QByteArray(1, char(c.unicode() & 0xFF)) + char(c.unicode() >> 8);
    QVERIFY(writeFile(path("u.txt"), bytes));
    const Result context = runCli({"find", "-q", "-C", "1", "cat", "u.txt"}, m_dir->path());
    QCOMPARE(context.status, 0);
    // Positions count UTF-16 code units: the emoji takes two.
    const QByteArray lines = "Seaching : u.txt\n"
                             "    ****** Found in line 2 @ Position 7\n"
                             "    ****** Found in line 2 @ Position 4\n"
                             "        |  1: zero\n"
                             "        |> 2: жёлтый cat 😀 cat\n"
                             "        |  3: last\n";
    QVERIFY2(context.out.contains(lines), context.out.constData());

    // A dry run with -C 0 and a Cyrillic replacement.
    const Result dry = runCli({"replace", "-q", "--dry-run", "-C", "0", "cat", "ёж", "u.txt"}, m_dir->path());
    QVERIFY2(dry.out.contains("        |- 2: жёлтый cat 😀 cat\n        |+ 2: жёлтый ёж 😀 ёж\n"), dry.out.constData());
    // The dry run left the file byte for byte as it was.
    QCOMPARE(readAll(path("u.txt")), bytes);
    const Result real = runCli({"replace", "-q", "cat", "ёж", "u.txt"}, m_dir->path());
    QCOMPARE(real.status, 0);
    const QByteArray after = readAll(path("u.txt"));
    // The replace keeps the little-endian mark.
    QVERIFY(after.startsWith("\xff\xfe"));
    // The rest, read as UTF-16, is the text with its replacements.
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(after.constData() + 2), (after.size() - 2) / 2),
             QString(text).replace("cat", "ёж"));
}

// A line that does not fit in the memory the program may take makes its file unreadable; the
// run goes on with the next file.
void TestCli::lineTooLongForMemory()
{
    // 24 << 20 is 25 165 824 'x's, followed by " cat" on the same line.
    const QString line = QString(24 << 20, 'x') + " cat\n";
    QByteArray utf16 = "\xff\xfe";
    // Two bytes per character after the mark: 50 331 658 bytes.
    utf16.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
    QVERIFY(writeFile(path("long.txt"), utf16));
    QVERIFY(writeFile(path("short.txt"), "a cat\n"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_dir->path());
    // prlimit caps the program's address space at 112 << 20 bytes, which is 117 440 512.
    process.start("prlimit", {"--as=" + QString::number(112 << 20), ORVANE_CLI, "find", "-q", "cat", "long.txt", "short.txt"});
    QVERIFY(process.waitForFinished(kPatience));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Status 2, because long.txt could not be read.
    QCOMPARE(process.exitCode(), 2);
    const QByteArray out = process.readAllStandardOutput();
    // The run went on, and short.txt was still searched.
    QVERIFY2(out.contains("Seaching : long.txt\n       -=  Cannot Read File: Cannot allocate memory =-\n\n"
                          "Seaching : short.txt\n    ****** Found in line 1 @ Position 2\n"),
             out.constData());
}

// Gives main a QCoreApplication and runs each private slot of TestCli as a test, each between init
// and cleanup.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
