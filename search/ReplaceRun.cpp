#include "ReplaceRun.h"

#include "BackupName.h"
#include "EntryLock.h"
#include "FileReader.h"
#include "LineScanner.h"
#include "ReplacementText.h"
#include "PendingSaves.h"
#include "ReportWriter.h"
#include "RunScanners.h"
#include "SafeFileWriter.h"
#include "StreamedReplace.h"
#include "UndoRecorder.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

namespace {

bool isReadOnly(const std::string& path, const struct stat& info)
{
    return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Larger files take long enough to scan that the saves waiting before them go first, so that
// their lines are not held back meanwhile.
constexpr std::size_t kLongFile = 1 << 20;
// Larger files stream through a buffer instead of being held whole, twice (old and new).
constexpr std::size_t kStreamAbove = 4 << 20;
// The hits of a streamed file kept from its first pass for the report (1 MiB of them).
constexpr std::size_t kKeptHits = 1 << 16;

// The file's new content in `changed`, its hits reported; false when it does not fit in memory.
// `trouble` says why the text could not be searched to its end; `encoded` is false when a
// replacement could not be written in the file's encoding.
bool replaceInMemory(const LineScanner& scanner, ReplacementText& replacement, MarkedText& text,
                     std::string& changed, ReportWriter& report, std::int64_t& replaced,
                     std::optional<std::string>& trouble, bool& encoded)
{
    changed.clear();
    std::size_t copied = 0;
    bool fits = true;
    encoded = true;
    try {
        changed.append(text.encoding().mark());
    } catch (const std::bad_alloc&) {
        fits = false;
    }
    trouble = text.scan(scanner, [&](const ScanHit& hit) {
        if (fits && encoded) {
            try {
                text.appendKept(changed, copied, hit.offset);
                encoded = text.appendEncoded(changed, replacement.textFor(hit));
            } catch (const std::bad_alloc&) {
                fits = false;
            }
        }
        copied = hit.offset + hit.length;
        report.hit(hit.line, hit.position);
        ++replaced;
    });
    try {
        if (fits && encoded)
            text.appendKept(changed, copied);
    } catch (const std::bad_alloc&) {
        fits = false;
    }
    if (!fits)
        changed = std::string();
    return fits;
}

}

ReplaceRun::ReplaceRun(RunRequest request, ReportFormat format, FileOps& ops)
    : m_request(std::move(request))
    , m_format(std::move(format))
    , m_ops(ops)
{
}

// A large file is read with nothing else waiting. With no more hits than its first pass keeps,
// it is then saved as the small ones are, its hit lines held with theirs. With more (a file may
// have millions), it is saved on its own and its hit lines are not held meanwhile: they are
// written from the old content only once the new content is saved.
bool ReplaceRun::saveLarge(const std::string& entry, const struct stat& info, const std::string& backupPath,
                           StreamedReplace& streamed, SafeFileWriter& writer, PendingSaves& pending,
                           ReportWriter& report, std::size_t hitsBegin, const std::function<EntryLock()>& lockFile,
                           const std::stop_token& stop)
{
    // Every pass reads this one open file: the file read, whatever its name holds later. It
    // stays readable after its name has gone to the new content.
    int old = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat opened {};
    if (old < 0 || ::fstat(old, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        if (old >= 0)
            ::close(old);
        pending.refuse(ReportWriter::Note::CannotWrite, SafeFileWriter::ChangedReason, hitsBegin, report.mark());
        return true;
    }
    // Each pass over a large file takes long (about a second per GB): a stop is looked at
    // between its runs of lines until the new content is complete. Past that the file is
    // finished: its save, and the listing of its hits, so that the report shows every
    // replacement it counts.
    bool finished = true;
    // A pass keeps the hits it finds, unless there are too many to hold: the report then reads
    // the file once more for them. The first pass ends at the first hit, which tells that the
    // file will be written; the pass that writes it finds them all. A dry run writes nothing:
    // its first pass reads the whole file.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> hits;
    std::int64_t found = 0;
    bool allKept = true;
    const auto keepHit = [&](std::uint64_t line, std::uint64_t position) {
        ++found;
        allKept = allKept && hits.size() < kKeptHits;
        try {
            // Room for all at once: only the pages used are touched, and none is copied.
            if (allKept && hits.empty())
                hits.reserve(kKeptHits);
            if (allKept)
                hits.emplace_back(line, position);
        } catch (const std::bad_alloc&) {
            allKept = false;
        }
    };
    const auto scan = streamed.scan(old, keepHit, stop, !m_request.dryRun);
    bool unwritten = false;  // the new content could not be made
    const auto writeNew = [&](int from, const SafeFileWriter::Put& put, std::stop_token stopAt) {
        hits.clear();
        found = 0;
        allKept = true;
        unwritten = !streamed.write(from, put, stopAt, keepHit);
        return !unwritten;
    };
    const auto writeHits = [&](int from) {
        report.release();
        if (allKept) {
            for (const auto& [line, position] : hits)
                report.hit(line, position);
        } else {
            streamed.scan(from, [&](std::uint64_t line, std::uint64_t position) { report.hit(line, position); });
        }
    };
    // What the first pass would have found past the first hit, had it read on.
    const auto foundWriting = [&]() -> bool {
        if (!unwritten || streamed.stopped())
            return false;
        struct stat now {};
        const bool same = ::fstat(old, &now) == 0 && now.st_size == info.st_size
            && now.st_mtim.tv_sec == info.st_mtim.tv_sec && now.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
        if (streamed.endedAtNul() && same)
            report.binaryFile();
        else if (const auto& trouble = streamed.searchTrouble())
            pending.refuse(ReportWriter::Note::CannotSearch, *trouble, hitsBegin, report.mark());
        else if (const auto unread = streamed.readTrouble())
            pending.refuse(ReportWriter::Note::CannotRead, *unread, hitsBegin, report.mark());
        else
            return false;
        return true;
    };
    const char* why = backupPath.empty() ? nullptr
        : pathKey(backupPath) == pathKey(entry) ? "The backup name is the file's own name"
                                          : pending.backupRefusal(backupPath, PendingSaves::idOf(info));
    if (scan.stopped) {
        finished = false;
    } else if (scan.trouble || streamed.trouble()) {
        pending.refuse(ReportWriter::Note::CannotSearch, scan.trouble ? *scan.trouble : *streamed.trouble(), hitsBegin,
                       report.mark());
    } else if (scan.status != ReadStatus::Read) {
        pending.refuse(ReportWriter::Note::CannotRead, scan.error, hitsBegin, report.mark());
    } else if (scan.binary) {
        report.binaryFile();
    } else if (scan.hits == 0) {
        report.notFound();
    } else if (scan.unwritable) {
        pending.refuse(ReportWriter::Note::CannotWrite, *scan.unwritable, hitsBegin, report.mark());
    } else if (why) {
        pending.refuse(ReportWriter::Note::CannotBackup, why, hitsBegin, report.mark());
    } else if (stop.stop_requested()) {
        // Before the lock: taking it opens the file for writing, which its watchers see.
        finished = false;
    } else if (m_request.dryRun) {
        if (const char* taken = dryRunRefusal(backupPath)) {
            pending.refuse(ReportWriter::Note::CannotBackup, taken, hitsBegin, report.mark());
        } else {
            writeHits(old);
            dryRunSaved(pending, backupPath, found, hitsBegin, report.mark());
        }
    } else {
        // The new content is made before the lock is taken, so that a file found past its first
        // hit to be one that is not written (a NUL, a line the pattern cannot search) is not
        // opened for writing either.
        auto staged =
            writer.stage(entry, info, [&](const SafeFileWriter::Put& put) { return writeNew(old, put, stop); });
        // Until the new content takes the name a stop abandons the file, its staged copy going
        // with `staged`; a rewrite in place is stopped only before it starts, as its passes
        // write the file itself.
        auto* file = std::get_if<SafeFileWriter::Staged>(&staged);
        if (std::holds_alternative<SafeFileWriter::Outcome>(staged) ? streamed.stopped() : stop.stop_requested()) {
            finished = false;
        } else if (auto* failed = std::get_if<SafeFileWriter::Outcome>(&staged)) {
            if (!foundWriting())
                pending.settle(*failed, backupPath, found, hitsBegin, report.mark());
        } else if (EntryLock lock = lockFile(); stop.stop_requested()) {
            finished = false;
        } else if (!lock.describes(info)) {
            pending.refuse(ReportWriter::Note::CannotWrite, SafeFileWriter::ChangedReason, hitsBegin, report.mark());
        } else if (file && allKept) {
            // Hits few enough to hold: the file waits with the others, its lines held with
            // theirs, and is flushed and renamed beside the work on the next files.
            for (const auto& [line, position] : hits)
                report.hit(line, position);
            pending.add(std::move(*file), std::move(lock), backupPath, found, hitsBegin, report.mark());
        } else if (file) {
#ifdef _WIN32
            // Windows gives no file's name to another while anyone holds it open (a second
            // name would count as a change): its hits are taken before the old file goes.
            std::vector<std::pair<std::uint64_t, std::uint64_t>> all;
            streamed.scan(old, [&](std::uint64_t line, std::uint64_t position) { all.emplace_back(line, position); });
            ::close(old);
            old = -1;
            const SafeFileWriter::Outcome outcome = pending.saveNow(std::move(*file), backupPath);
            if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved) {
                report.release();
                for (const auto& [line, position] : all)
                    report.hit(line, position);
            }
#else
            const SafeFileWriter::Outcome outcome = pending.saveNow(std::move(*file), backupPath);
            if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved)
                writeHits(old);
#endif
            pending.settle(outcome, backupPath, found, hitsBegin, report.mark());
        } else {
            const SafeFileWriter::Outcome outcome = writer.saveInPlace(
                entry, info, [&](int from, const SafeFileWriter::Put& put) { return writeNew(from, put, {}); },
                backupPath, writeHits);
            if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved || !foundWriting())
                pending.settle(outcome, backupPath, found, hitsBegin, report.mark());
        }
    }
    ::close(old);
    return finished;
}

const char* ReplaceRun::dryRunRefusal(const std::string& backupPath) const
{
    return !backupPath.empty() && m_dryRunBackups.count(pathKey(backupPath)) ? "The backup name belongs to another file of this run"
                                                                   : nullptr;
}

void ReplaceRun::dryRunSaved(PendingSaves& pending, const std::string& backupPath, std::int64_t replaced,
                             std::size_t hitsBegin, std::size_t hitsEnd)
{
    if (!backupPath.empty())
        m_dryRunBackups.insert(pathKey(backupPath));
    pending.settle({}, std::string(), replaced, hitsBegin, hitsEnd);
}

RunSummary ReplaceRun::run(ReportSink& sink, std::stop_token stop, RunProgress* progress)
{
    RunScanners scanners(m_request);
    ReportWriter report(sink, ReportWriter::Kind::Replace, m_format.clock, m_format.timeSeparator);
    report.header(m_request.entries.size(), m_request.findText, m_request.replaceText);
    report.flush();

    RunSummary summary;
    FileReader reader;
    StreamedReplace streamed(scanners);
    SafeFileWriter writer(m_ops);
    // What the run changes is kept for Undo Last Replace as each file's new content takes its name.
    UndoRecorder undo(m_request, m_ops);
    writer.setKeeper(undo.keeper());
    PendingSaves pending(writer, report, summary, m_request.backup, m_request.entries);
    // Before any file is read: a leftover may be a second name of one, and its removal would
    // look like a change.
    for (const std::string& entry : m_request.entries) {
        if (m_request.dryRun)
            break;
        writer.sweepOnce(folderOf(entry));
        writer.sweepOnce(folderOf(SafeFileWriter::resolved(entry)));
    }
    std::string changed;
    const auto readEntry = [&](const std::string& entry) {
        FileReader::Status status = reader.read(entry, kStreamAbove);
        return status == ReadStatus::Deferred ? ReadStatus::Read : status;
    };

    // A stop came before the file in hand was written: it stays as it was, and counts nowhere.
    bool abandoned = false;
    // One entry, read and saved; true when it must be read again, because another run saved
    // it between our reading and our locking it.
    const auto replaceEntry = [&](const std::string& entry, bool lastTry) {
        FileReader::Status status = readEntry(entry);
        if (pending.touches(status, reader.info(), m_request.backup)) {
            pending.commit();
            status = readEntry(entry);
        }
        if (status == FileReader::Status::Missing)
            return false;
        const bool large = reader.info().st_size > static_cast<off_t>(kStreamAbove);
        if (status == FileReader::Status::Read && (large || reader.size() >= kLongFile) && !pending.empty())
            pending.commit();

        // Held until the file's outcome is known, so that its lines can still be taken back.
        report.hold();
        std::size_t fileStart = report.mark();
        report.fileLine(entry);
        std::size_t hitsBegin = report.mark();
        const auto done = [&] {
            if (pending.empty())
                report.release();
            return false;
        };
        // Its hit lines go, as those of a file that could not be saved, without a note.
        const auto abandon = [&] {
            report.discardHeld(hitsBegin);
            abandoned = true;
            return done();
        };
        // Saves waiting go first, the lines of this file staying held.
        const auto saveWaiting = [&] {
            if (pending.empty())
                return;
            hitsBegin -= fileStart;
            pending.commit(fileStart);
            fileStart = 0;
        };
        // The lock is taken only on a file about to be written: opening one for writing tells
        // every watcher of the file it changed.
        const auto lockFile = [&] { return EntryLock::take(m_ops, entry, saveWaiting, stop); };
        if (status == FileReader::Status::Failed) {
            report.cannotRead(reader.error());
            ++summary.failures;
            return done();
        }
        const struct stat info = reader.info();
        if (isReadOnly(entry, info)) {
            report.readOnly();
            return done();
        }

        const std::string backupPath = m_request.backup ? backupNameFor(entry) : std::string();
        const auto refusal = [&] {
            if (pathKey(backupPath) == pathKey(entry))
                return "The backup name is the file's own name";
            return backupPath.empty() ? nullptr : pending.backupRefusal(backupPath, PendingSaves::idOf(info));
        };
        if (large) {
            if (!saveLarge(entry, info, backupPath, streamed, writer, pending, report, hitsBegin, lockFile, stop))
                return abandon();
            return done();
        }

        const char* text = reader.data();
        MarkedText& marked = reader.text();
        // The text ends at a NUL; rewriting would drop everything after it.
        if (marked.endsEarly()) {
            report.binaryFile();
            return done();
        }
        std::int64_t replaced = 0;
        // A replace text naming a group the pattern lacks (the front ends check it first) leaves
        // every file as it is.
        ReplacementText& replacement = scanners.replacement(marked.encoding());
        std::optional<std::string> trouble = replacement.trouble();
        bool encoded = true;
        const LineScanner* scanner = scanners.scanner(marked.encoding());
        if (!trouble && scanner
            && !replaceInMemory(*scanner, replacement, marked, changed, report, replaced, trouble, encoded)) {
            // The new content does not fit in memory: the file stays as it is.
            pending.refuse(ReportWriter::Note::CannotWrite, systemErrorText(ENOMEM), hitsBegin, report.mark());
            return done();
        }
        if (trouble) {
            pending.refuse(ReportWriter::Note::CannotSearch, *trouble, hitsBegin, report.mark());
            return done();
        }
        if (replaced == 0) {
            report.notFound();
            return done();
        }
        // A replace text that a UTF-16 file cannot hold leaves it as it is.
        if (auto why = scanners.unwritable(marked.encoding()); why || !encoded) {
            pending.refuse(ReportWriter::Note::CannotWrite,
                           why ? *why : "A replacement cannot be written in the file's encoding", hitsBegin,
                           report.mark());
            return done();
        }
        // Before the lock (taking it opens the file for writing, which its watchers see) and
        // after it, whose wait a stop ends.
        if (stop.stop_requested())
            return abandon();
        if (m_request.dryRun) {
            const char* why = refusal();
            if (!why)
                why = dryRunRefusal(backupPath);
            if (why)
                pending.refuse(ReportWriter::Note::CannotBackup, why, hitsBegin, report.mark());
            else
                dryRunSaved(pending, backupPath, replaced, hitsBegin, report.mark());
            return done();
        }
        EntryLock lock = lockFile();
        if (stop.stop_requested())
            return abandon();
        if (!lock.describes(info) && !lastTry) {
            report.discardHeld(fileStart);
            return true;
        }
        // Refused at once when that is clear from the names; any other refusal is found just
        // before the backup is made, on the thread that makes it, when earlier saves count.
        if (backupPath == entry) {
            pending.refuse(ReportWriter::Note::CannotBackup, refusal(), hitsBegin, report.mark());
            return done();
        }
        auto staged = writer.stage(entry, info, changed);
        if (auto* outcome = std::get_if<SafeFileWriter::Outcome>(&staged)) {
            pending.settle(*outcome, backupPath, replaced, hitsBegin, report.mark());
        } else if (auto* file = std::get_if<SafeFileWriter::Staged>(&staged)) {
            pending.add(std::move(*file), std::move(lock), backupPath, replaced, hitsBegin, report.mark());
        } else {
            // Saved at once, so the files before it go first, as the list orders them.
            saveWaiting();
            if (const char* why = refusal())
                pending.refuse(ReportWriter::Note::CannotBackup, why, hitsBegin, report.mark());
            else
                pending.settle(writer.saveInPlace(entry, info, std::string_view(text, reader.size()), changed, backupPath),
                               backupPath, replaced, hitsBegin, report.mark());
        }
        return done();
    };

    RunProgress unwatched;
    RunProgress& shown = progress ? *progress : unwatched;
    for (std::size_t index = 0; index < m_request.entries.size(); ++index) {
        if (stop.stop_requested()) {
            summary.stopped = true;
            break;
        }
        shown.current.store(index, std::memory_order_relaxed);
        if (pending.due())
            pending.advance();
        for (int attempt = 1; replaceEntry(m_request.entries[index], attempt == 3); ++attempt) {
        }
        if (abandoned) {
            summary.stopped = true;
            break;
        }
        // Replacements count once saved, so the figure moves as batches of saves land.
        shown.hits.store(summary.textCount, std::memory_order_relaxed);
        shown.filesDone.fetch_add(1, std::memory_order_relaxed);
    }
    pending.commit();
    shown.hits.store(summary.textCount, std::memory_order_relaxed);
    if (summary.stopped)
        report.runStopped();
    if (const std::string why = undo.finish(); !why.empty())
        report.cannotUndo(why);
    report.totals(summary.textCount, summary.fileCount);
    return summary;
}

}
