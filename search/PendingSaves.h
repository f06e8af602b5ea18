#pragma once

#include "BackgroundJob.h"
#include "EntryLock.h"
#include "FileReader.h"
#include "ReportWriter.h"
#include "RunRequest.h"
#include "SafeFileWriter.h"

#include <chrono>
#include <exception>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace orvane {

// Changed files of a replace run whose new content waits in temporary files, so that one flush
// of the disk serves many of them. The report is held meanwhile: a file's hit lines reach the
// sink only once its new content has its name on disk; one that could not be saved keeps only
// its failure note. Backups and renames happen in list order, as if each file were saved alone.
//
// The flushes and the renames run on threads of their own while the run goes on with the next
// files: a batch is staged, flushed while the next is staged, renamed while the next is flushed,
// and its names go on disk with the flush after that.
class PendingSaves {
public:
    using FileId = std::pair<dev_t, ino_t>;

    PendingSaves(SafeFileWriter& writer, ReportWriter& report, RunSummary& summary, bool backup,
                 const std::vector<std::string>& entries);

    // The hit lines of the file are [hitsBegin, hitsEnd) of the held report.
    void add(SafeFileWriter::Staged staged, EntryLock lock, std::string backupPath, std::int64_t replaced,
             std::size_t hitsBegin, std::size_t hitsEnd);
    // Saves one file at once, outside the batch; the outcome is the caller's to settle.
    SafeFileWriter::Outcome saveNow(SafeFileWriter::Staged staged, const std::string& backupPath);
    // A file saved at once: its outcome, in place of its hit lines when it failed.
    void settle(const SafeFileWriter::Outcome& outcome, const std::string& backupPath, std::int64_t replaced,
                std::size_t hitsBegin, std::size_t hitsEnd);
    // A file that could not be saved for a reason found before saving.
    void refuse(ReportWriter::Note note, std::string_view reason, std::size_t hitsBegin, std::size_t hitsEnd);

    // Whether the file just read is one a waiting save is about to change, or (with backups)
    // the entry may name a backup not made yet: it must then be read after the saves.
    bool touches(ReadStatus status, const struct stat& info, bool backup) const;
    bool empty() const
    {
        return m_waiting.empty() && m_flushing.empty() && m_renaming.empty() && m_settledLocks.empty();
    }
    // Whether the files staged are enough to go on to the next step.
    bool due() const;

    // The next step, between two files: the batch whose names are on disk hands its lines over,
    // the one renamed since has its failures noted, the one flushed since starts its renames and
    // the files staged since their flush.
    void advance();
    // Saves everything that waits, on this thread, and hands the report over up to `keepFrom`
    // (all of it by default); the lines from there on stay held and now start at 0.
    void commit(std::size_t keepFrom = std::string::npos);

    // The refusal for a backup name that is the file itself or belongs to another file of the
    // run; checked just before the backup is made, so earlier saves of the run count. Only while
    // nothing waits (empty()): the renaming thread makes backups meanwhile.
    const char* backupRefusal(const std::string& backupPath, const FileId& id) const;

    static FileId idOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

private:
    struct Waiting {
        SafeFileWriter::Staged staged;
        EntryLock lock;
        std::optional<FileId> backupHolder;  // the file the backup name held when staged
        std::string backupPath;
        std::int64_t replaced;
        std::size_t hitsBegin;
        std::size_t hitsEnd;
    };

    // The backup and the name of a file whose content is on disk (or failed to get there).
    SafeFileWriter::Outcome rename(Waiting& waiting, int flushError);
    // The outcomes of a batch, in the report and the totals; returns how far the notes of its
    // failures moved the lines after them, plus `shift`.
    std::ptrdiff_t settle(const std::vector<Waiting>& batch, const std::vector<SafeFileWriter::Outcome>& outcomes,
                          std::ptrdiff_t shift);
    // The two threads' parts of a step.
    void flushBatch();
    void renameBatch();
    // Waits for both threads; what they threw, the run throws.
    void endJobs();
    std::ptrdiff_t note(const SafeFileWriter::Outcome& outcome, std::size_t hitsBegin, std::size_t hitsEnd);
    void counted(std::int64_t replaced);
    void madeBackup(const std::string& backupPath);

    SafeFileWriter& m_writer;
    ReportWriter& m_report;
    RunSummary& m_summary;
    std::multimap<FileId, std::string> m_listed;  // the entries, as they were when the run began
    std::set<FileId> m_backups;                   // the backups the run made
    std::vector<Waiting> m_waiting;               // staged since the last step
    std::chrono::steady_clock::time_point m_since;
    std::size_t m_heldBefore = 0;                 // report bytes held for the batches before them
    std::size_t m_batchFiles;                     // files a batch takes, from the descriptors at hand
    // The batches on the two threads, and what each writes there, read once it has ended.
    std::vector<Waiting> m_flushing;
    std::set<std::string> m_flushFolders;         // names flushed with its content
    std::vector<int> m_flushErrors;
    std::exception_ptr m_flushFailure;
    std::vector<Waiting> m_renaming;
    std::vector<int> m_renameErrors;              // of its flush
    std::vector<SafeFileWriter::Outcome> m_outcomes;
    std::set<std::string> m_renamedFolders;       // where its renames changed names
    std::exception_ptr m_renameFailure;
    std::vector<EntryLock> m_settledLocks;        // renamed and noted, their names being flushed
    // Declared last: they end (and so stop using the batches above) before those go.
    BackgroundJob m_flusher;
    BackgroundJob m_renamer;
};

}
