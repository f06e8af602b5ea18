/*
 * Undoes the last replace recorded in the undo journal: it opens and locks the journal, checks
 * that the last run is ready and is the one expected, then writes each entry's kept previous
 * content back over its target through SafeFileWriter. Files restored by rename are staged and
 * committed in batches so that one flush serves many of them, while a file that must be rewritten
 * in place is written at once, after the batch is committed. Each entry settles exactly once, as
 * restored or left alone, and its report line goes out when every entry before it has settled. At
 * the end the journal keeps only the entries not reached or worth another try, and then the lock
 * is released.
 */
#include "UndoRun.h"

#include "EntryLock.h"
#include "FileReader.h"
#include "SafeFileWriter.h"
#include "UndoJournal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace orvane {

namespace {

// An undo waits this long for a finishing replace to let go of the journal.
constexpr auto kLockPatience = std::chrono::seconds(5);
// Restored files wait in temporary files so that one flush of the disk serves many of them.
constexpr std::size_t kBatchFiles = 64;
// 64 MiB of previous content; reaching either this or kBatchFiles commits the batch, a check made
// after each restore.
constexpr std::uint64_t kBatchBytes = std::uint64_t(64) << 20;

// Also used when the entry lock no longer describes the file; such entries are not tried again, so
// they leave the journal.
constexpr const char* kChangedSince = "The file changed since the replace";

// A name or text as one line of the report, as the replace report shows them: a control
// character in it would forge lines or drive a terminal.
void appendShown(std::string& out, std::string_view text)
{
    // Scrubbing starts where the appended text begins, so what out already held is not touched;
    // "a\nb" becomes "a?b", while a tab stays.
    const std::size_t from = out.size();
    out += text;
    for (std::size_t i = from; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            out[i] = '?';
    }
}

// Nanoseconds count too, so a rewrite of the same size within the same second still shows as a
// change.
bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file as the replace left it.
bool asLeft(const struct stat& now, const UndoManifest::Entry& entry)
{
    // Device, inode, size and modification time must all match what the replace left; a different
    // inode means the name now leads to another file.
    return S_ISREG(now.st_mode) && std::uint64_t(now.st_dev) == entry.device && std::uint64_t(now.st_ino) == entry.inode
        && now.st_size == entry.size && sameTime(now.st_mtim, entry.modified);
}

// The file holds its previous content again (an undo that died after restoring it).
bool asBefore(const struct stat& now, const UndoManifest::Entry& entry)
{
    // No device or inode check here: a restore by rename gives the name a new inode, so only the
    // previous size and date can tell.
    return S_ISREG(now.st_mode) && now.st_size == entry.oldSize && sameTime(now.st_mtim, entry.oldModified);
}

bool setDates(int fd, const UndoManifest::Entry& entry)
{
    // futimens takes the access time first and the modification time second.
    const struct timespec times[2] = {entry.oldAccessed, entry.oldModified};
    return ::futimens(fd, times) == 0;
}

}

UndoRun::UndoRun(ReportFormat format, FileOps& ops)
    : m_format(std::move(format))
    , m_ops(ops)
{
}

UndoRun::Summary UndoRun::run(ReportSink& sink, std::stop_token stop, RunProgress* progress)
{
    Summary summary;
    // An unopened journal with no error text means there is simply no journal, which is reported
    // as nothing to undo rather than a failure.
    UndoJournal journal = UndoJournal::open(false);
    if (!journal.isOpen()) {
        summary.outcome = journal.error().empty() ? Outcome::NothingToUndo : Outcome::Unusable;
        summary.reason = journal.error();
        summary.message = journal.error().empty() ? "There is no replace to undo" : "The undo journal cannot be used: " + journal.error();
        return summary;
    }
    // Waits at most kLockPatience, or less if a stop comes; nothing has been touched when this
    // fails.
    if (!journal.lock(kLockPatience, stop)) {
        summary.outcome = Outcome::Busy;
        summary.message = "Another program is using the undo journal; try again when it is done";
        return summary;
    }
    const UndoJournal::Last last = journal.last();
    switch (last.status) {
    case UndoJournal::Last::Status::None:
        summary.outcome = Outcome::NothingToUndo;
        summary.message = "There is no replace to undo";
        return summary;
    case UndoJournal::Last::Status::Refused:
        summary.outcome = Outcome::Refused;
        summary.reason = last.reason;
        summary.message = "The last replace cannot be undone: " + last.reason;
        return summary;
    case UndoJournal::Last::Status::Unusable:
        summary.outcome = Outcome::Unusable;
        summary.reason = last.reason;
        summary.message = "The undo journal cannot be used: " + last.reason;
        return summary;
    case UndoJournal::Last::Status::Ready:
        break;
    }
    // An empty m_expected means expect() was not called, so any last replace is accepted.
    if (!m_expected.empty() && last.id != m_expected) {
        summary.outcome = Outcome::Changed;
        summary.message = "Another replace has finished since; nothing was undone";
        return summary;
    }
    // The run folder holds the kept contents, opened below by each entry's name relative to it.
    const int runFolder = journal.openRunFolder(last.id);
    if (runFolder < 0) {
        summary.outcome = Outcome::Unusable;
        summary.reason = "the undo journal is damaged";
        summary.message = "The undo journal cannot be used: " + summary.reason;
        return summary;
    }
    // Undone from here on even if every file ends up left alone; the counts tell what happened.
    summary.outcome = Outcome::Undone;

    const std::vector<UndoManifest::Entry>& entries = last.manifest.entries;
    RunProgress unwatched;
    // A local progress takes the stores when none is given, so settle never checks for null.
    RunProgress& shown = progress ? *progress : unwatched;

    // The report: header, one line per file in the journal's order, whatever order they are
    // restored in, and the totals.
    std::string text = "Report Log : " + formatReportStamp(m_format.clock(), m_format.timeSeparator) + "\n\nFile(s) : "
        + std::to_string(entries.size()) + "\nStatus  : (Undo Replace) ";
    appendShown(text, last.manifest.findText);
    text += " -> ";
    appendShown(text, last.manifest.replaceText);
    text += "\n\n";
    sink.write(text);
    std::vector<std::string> lines(entries.size());
    std::vector<bool> settled(entries.size(), false);
    std::vector<bool> keep(entries.size(), true);  // stays in the journal for another try
    std::size_t shownUpTo = 0;
    const auto flushLines = [&] {
        std::string group;
        for (; shownUpTo < entries.size() && settled[shownUpTo]; ++shownUpTo)
            group += lines[shownUpTo];
        if (!group.empty())
            sink.write(group);
    };
    const auto settle = [&](std::size_t index, bool restored, std::string_view note, bool retry) {
        std::string line = restored ? "Restored : " : "Left alone : ";
        appendShown(line, entries[index].target);
        if (!note.empty()) {
            line += " -=  ";
            appendShown(line, note);
            line += " =-";
        }
        lines[index] = line + "\n";
        settled[index] = true;
        // An entry stays in the journal only when it was not restored and another try could help;
        // missing or changed files leave it.
        keep[index] = !restored && retry;
        ++(restored ? summary.restored : summary.leftAlone);
        // hits mirrors the restored count.
        shown.hits.store(summary.restored, std::memory_order_relaxed);
        shown.filesDone.fetch_add(1, std::memory_order_relaxed);
    };

    SafeFileWriter writer(m_ops);
    struct Waiting {
        std::size_t index;
        SafeFileWriter::Staged staged;
        EntryLock lock;
        bool dated;
    };
    std::vector<Waiting> waiting;
    std::uint64_t waitingBytes = 0;
    const auto commitWaiting = [&] {
        if (waiting.empty())
            return;
        std::vector<SafeFileWriter::Staged*> staged;
        for (Waiting& w : waiting)
            staged.push_back(&w.staged);
        // One flush covers every staged file; errors comes back in the same order as staged, so
        // errors[i] belongs to waiting[i].
        const std::vector<int> errors = writer.flush(staged);
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Waiting& w = waiting[i];
            SafeFileWriter::Outcome outcome;
            if (errors[i])
                outcome = {SafeFileWriter::Outcome::Kind::CannotWrite, systemErrorText(errors[i])};
            else
                outcome = writer.commit(w.staged, {});
            w.staged.file.discard();
            const bool saved = outcome.kind == SafeFileWriter::Outcome::Kind::Saved;
            settle(w.index, saved, saved ? (w.dated ? "" : "Its dates could not be given back") : outcome.reason,
                   outcome.reason != SafeFileWriter::ChangedReason);
        }
        writer.syncFolders();
        waiting.clear();
        waitingBytes = 0;
        flushLines();
    };

    // One file: the later entries of a file the replace changed twice go first.
    const auto restore = [&](std::size_t index) {
        const UndoManifest::Entry& entry = entries[index];
        shown.current.store(index, std::memory_order_relaxed);
        EntryLock lock = EntryLock::take(m_ops, entry.target, commitWaiting, stop);
        struct stat now {};
        // lstat does not follow a link, so a link at the target fails the regular-file check in
        // asLeft.
        if (::lstat(entry.target.c_str(), &now) != 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return settle(index, false, "The file is missing", false);
            // Any other error, such as a permission problem, leaves the entry for another try.
            return settle(index, false, systemErrorText(error), true);
        }
        if (!asLeft(now, entry)) {
            // Already holds its previous content: counted as restored and dropped from the
            // journal.
            if (asBefore(now, entry))
                return settle(index, true, "", false);
            return settle(index, false, kChangedSince, false);
        }
        // Checks both the owner write bit and access(); it stays for a retry, since the file may
        // be made writable again.
        if ((now.st_mode & S_IWUSR) == 0 || ::access(entry.target.c_str(), W_OK) != 0)
            return settle(index, false, "Read-Only File", true);
        if (!lock.describes(now))
            return settle(index, false, kChangedSince, false);
        // O_NOFOLLOW refuses a link in the run folder, and O_NONBLOCK keeps a pipe there from
        // blocking the open.
        const int kept = ::openat(runFolder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (kept < 0 && errno == ENOENT)
            return settle(index, false, "Its previous content is no longer in the undo journal", false);
        struct stat keptInfo {};
        // The kept file must still have the size and modification date recorded for the previous
        // content.
        if (kept < 0 || ::fstat(kept, &keptInfo) != 0 || !S_ISREG(keptInfo.st_mode) || keptInfo.st_size != entry.oldSize
            || !sameTime(keptInfo.st_mtim, entry.oldModified)) {
            if (kept >= 0)
                ::close(kept);
            // A backup that was the kept content itself, edited in place since, say.
            return settle(index, false, "Its previous content in the undo journal changed since the replace", false);
        }
        // The variant holds either a failure, a staged temporary file to be renamed over the
        // target, or neither, which means a rewrite in place.
        auto staged = writer.stage(entry.target, now, SafeFileWriter::contentOf(kept));
        if (auto* failed = std::get_if<SafeFileWriter::Outcome>(&staged)) {
            settle(index, false, failed->reason, failed->reason != SafeFileWriter::ChangedReason);
        } else if (auto* file = std::get_if<SafeFileWriter::Staged>(&staged)) {
            // Dated before it takes the name: the rename keeps them.
            const bool dated = setDates(file->file.fd(), entry);
            // Counts toward kBatchBytes by the size of the previous content.
            waitingBytes += static_cast<std::uint64_t>(entry.oldSize);
            waiting.push_back({index, std::move(*file), std::move(lock), dated});
        } else {
            // Rewritten in place, its dates set once the content is in.
            commitWaiting();
            bool dated = false;
            const auto outcome = writer.saveInPlace(
                entry.target, now,
                [kept](int, const SafeFileWriter::Put& put) { return SafeFileWriter::contentOf(kept)(put); }, {},
                [&](int) {
                    const int fd = ::open(entry.target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                    struct stat opened {};
                    // The file is reopened by name, and its dates are set only if it is the same
                    // inode and device that was rewritten.
                    dated = fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == now.st_ino
                        && opened.st_dev == now.st_dev && setDates(fd, entry);
                    if (fd >= 0)
                        ::close(fd);
                });
            const bool saved = outcome.kind == SafeFileWriter::Outcome::Kind::Saved;
            settle(index, saved, saved ? (dated ? "" : "Its dates could not be given back") : outcome.reason,
                   outcome.reason != SafeFileWriter::ChangedReason);
        }
        ::close(kept);
    };

    // The journal's order; a file named by several entries (changed, then changed by another
    // program, then by the run again) is undone from its last change back.
    std::map<std::string, std::vector<std::size_t>> byTarget;
    // Collects each target's entry indices in journal order.
    for (std::size_t i = 0; i < entries.size(); ++i)
        byTarget[entries[i].target].push_back(i);
    for (std::size_t i = 0; i < entries.size() && !summary.stopped; ++i) {
        const std::vector<std::size_t>& group = byTarget[entries[i].target];
        // Only a target's first entry drives its group; its later entries are handled together
        // with it.
        if (group.front() != i)
            continue;
        // Last change first: if entries 2 and 5 name one file, restoring 5 leaves what replace 2
        // made, so entry 2's asLeft check can then hold.
        for (auto it = group.rbegin(); it != group.rend(); ++it) {
            if (stop.stop_requested()) {
                summary.stopped = true;
                break;
            }
            // The later change must be undone on disk before the earlier one is looked at.
            if (it != group.rbegin())
                commitWaiting();
            restore(*it);
            if (waiting.size() >= kBatchFiles || waitingBytes >= kBatchBytes)
                commitWaiting();
        }
        flushLines();
    }
    // Commits the last partial batch.
    commitWaiting();
    ::close(runFolder);

    // Files not reached stay, unsettled; settled ones stay only to be tried again.
    UndoManifest rest = last.manifest;
    // Keeps the manifest's find and replace texts with an empty entry list.
    rest.entries.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!settled[i] || keep[i])
            rest.entries.push_back(entries[i]);
    // The lines of files not reached (a stop) are not shown; those after them are.
    for (std::size_t i = shownUpTo; i < entries.size(); ++i)
        if (settled[i])
            sink.write(lines[i]);
    // Pruned while the lock is still held, so no other program sees restored entries still listed.
    journal.keepOnly(last.id, rest);
    journal.unlock();

    std::string closing;
    if (summary.stopped)
        closing += "       -=  Undo stopped =-\n";
    closing += "\n\nTotal Files Restored   : " + std::to_string(summary.restored)
        + "\nTotal Files Left Alone : " + std::to_string(summary.leftAlone) + "\n\nReport Log End: "
        + formatReportStamp(m_format.clock(), m_format.timeSeparator) + "\n";
    sink.write(closing);
    return summary;
}

}
