#include "PendingSaves.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>
#include <sys/resource.h>

namespace orvane {

namespace {

// A staged batch goes on at this many bytes of held report lines (some 6,000), or after this
// long, or at m_batchFiles files: each batch costs a flush of the disk, hidden behind the next
// batch's work only if that takes longer than the flush.
constexpr std::size_t kBatchReportBytes = std::size_t(256) << 10;
constexpr auto kBatchTime = std::chrono::milliseconds(50);

// A staged file holds two descriptors (its new content, its lock) until it is renamed, and its
// lock until its name is on disk; four batches are on their way at most (staged, flushed,
// renamed, waiting for their names' flush), each at most twice the batch size while slow
// threads hold it back. What a process may open (often 1024) bounds them, with room left for
// the rest of the program.
std::size_t batchFiles()
{
    rlim_t open = 1024;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        open = limit.rlim_cur;
    const rlim_t spare = open - std::min<rlim_t>(open / 2, 256);
    return std::clamp<std::size_t>(static_cast<std::size_t>(spare / (2 * (2 + 2 + 2 + 1))), 1, 64);
}

std::optional<PendingSaves::FileId> idAt(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return PendingSaves::idOf(info);
}

}

PendingSaves::PendingSaves(SafeFileWriter& writer, ReportWriter& report, RunSummary& summary, bool backup,
                           const std::vector<std::string>& entries)
    : m_writer(writer)
    , m_report(report)
    , m_summary(summary)
    , m_batchFiles(batchFiles())
{
    // A backup name may not take the place of a file of this run, listed or made by it as a
    // backup: that file would lose its only copy.
    if (backup)
        for (const std::string& entry : entries)
            if (auto id = idAt(entry))
                m_listed.emplace(*id, entry);
}

void PendingSaves::add(SafeFileWriter::Staged staged, EntryLock lock, std::string backupPath, std::int64_t replaced,
                       std::size_t hitsBegin, std::size_t hitsEnd)
{
    if (m_waiting.empty())
        m_since = std::chrono::steady_clock::now();
    Waiting waiting{std::move(staged), std::move(lock), {}, std::move(backupPath), replaced, hitsBegin, hitsEnd};
    if (!waiting.backupPath.empty())
        waiting.backupHolder = idAt(waiting.backupPath);
    m_waiting.push_back(std::move(waiting));
}

bool PendingSaves::touches(ReadStatus status, const struct stat& info, bool backup) const
{
    if (m_waiting.empty() && m_flushing.empty() && m_renaming.empty())
        return false;
    if (status == ReadStatus::Missing)
        return backup;
    if (status != ReadStatus::Read)
        return false;
    const FileId id = idOf(info);
    for (const auto* batch : {&m_waiting, &m_flushing, &m_renaming})
        for (const Waiting& waiting : *batch)
            if (idOf(waiting.staged.info) == id || waiting.backupHolder == id)
                return true;
    return false;
}

bool PendingSaves::due() const
{
    if (m_waiting.empty())
        return false;
    const std::size_t held = m_report.mark() - std::min(m_heldBefore, m_report.mark());
    const bool full = m_waiting.size() >= m_batchFiles || held >= kBatchReportBytes
        || std::chrono::steady_clock::now() - m_since >= kBatchTime;
    // While the batches before are still under way, this one grows, up to twice its size.
    return full && ((!m_flusher.busy() && !m_renamer.busy()) || m_waiting.size() >= 2 * m_batchFiles);
}

SafeFileWriter::Outcome PendingSaves::rename(Waiting& waiting, int flushError)
{
    SafeFileWriter::Outcome outcome;
    if (flushError) {
        outcome = {SafeFileWriter::Outcome::Kind::CannotWrite, systemErrorText(flushError)};
    } else if (const char* refusal = waiting.backupPath.empty()
                   ? nullptr
                   : backupRefusal(waiting.backupPath, idOf(waiting.staged.info))) {
        outcome = {SafeFileWriter::Outcome::Kind::CannotBackup, refusal};
    } else {
        outcome = m_writer.commit(waiting.staged, waiting.backupPath);
    }
    waiting.staged.file.discard();
    if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved)
        madeBackup(waiting.backupPath);
    return outcome;
}

std::ptrdiff_t PendingSaves::settle(const std::vector<Waiting>& batch,
                                    const std::vector<SafeFileWriter::Outcome>& outcomes, std::ptrdiff_t shift)
{
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Waiting& waiting = batch[i];
        const std::size_t begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(waiting.hitsBegin) + shift);
        const std::size_t end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(waiting.hitsEnd) + shift);
        shift += note(outcomes[i], begin, end);
        if (outcomes[i].kind == SafeFileWriter::Outcome::Kind::Saved)
            counted(waiting.replaced);
    }
    return shift;
}

void PendingSaves::flushBatch()
{
    // On the flushing thread, which alone touches the batch and these fields until the step.
    try {
        std::vector<SafeFileWriter::Staged*> staged;
        for (Waiting& waiting : m_flushing)
            staged.push_back(&waiting.staged);
        m_flushErrors = m_writer.flush(staged, m_flushFolders);
    } catch (...) {
        m_flushFailure = std::current_exception();
    }
}

void PendingSaves::renameBatch()
{
    // On the renaming thread, which alone touches the batch, the backups made and the writer's
    // renames until the step; what became of each file goes to the report there.
    try {
        for (std::size_t i = 0; i < m_renaming.size(); ++i)
            m_outcomes[i] = rename(m_renaming[i], m_renameErrors[i]);
        m_renamedFolders = m_writer.takeTouchedFolders();
    } catch (...) {
        m_renameFailure = std::current_exception();
    }
}

void PendingSaves::endJobs()
{
    m_flusher.wait();
    m_renamer.wait();
    for (std::exception_ptr* failure : {&m_flushFailure, &m_renameFailure})
        if (*failure)
            std::rethrow_exception(std::exchange(*failure, nullptr));
}

void PendingSaves::advance()
{
    // Why a crash at any moment leaves every file whole, old or new, and no line claims more:
    // a batch takes its names only once the flush of its content has ended (a file renamed
    // before its content is on disk could come back empty or cut), and its lines go, and its
    // locks, only once a flush begun after its renames had ended has ended too. Each step
    // starts the flush of the files staged since, which serves the names of the batch whose
    // renames have just ended as well, and the renames of the batch whose flush has just ended;
    // both run beside this thread, which reads and stages the next files.
    endJobs();
    // The flush that has just ended began after the renames settled at the last step.
    m_settledLocks.clear();
    std::vector<Waiting> renamed = std::move(m_renaming);
    m_renaming.clear();
    const std::ptrdiff_t shift = settle(renamed, m_outcomes, 0);
    // Everything before the batch just renamed is on disk: the batch renamed at the last step
    // and the files settled in between.
    const std::size_t keep = !renamed.empty() ? renamed.front().hitsBegin
        : !m_flushing.empty()                 ? m_flushing.front().hitsBegin
        : !m_waiting.empty()                  ? m_waiting.front().hitsBegin
                                              : m_report.mark();
    for (Waiting& waiting : renamed)
        m_settledLocks.push_back(std::move(waiting.lock));
    m_report.releaseUpTo(keep);
    for (auto* batch : {&m_flushing, &m_waiting}) {
        for (Waiting& waiting : *batch) {
            waiting.hitsBegin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(waiting.hitsBegin) + shift) - keep;
            waiting.hitsEnd = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(waiting.hitsEnd) + shift) - keep;
        }
    }

    m_renaming = std::move(m_flushing);
    m_flushing = std::move(m_waiting);
    m_waiting.clear();
    m_renameErrors = std::move(m_flushErrors);
    m_renameErrors.resize(m_renaming.size(), EIO);
    // Unless the threads say otherwise, their files are neither on disk nor renamed.
    m_outcomes.assign(m_renaming.size(), {SafeFileWriter::Outcome::Kind::CannotWrite, systemErrorText(EIO)});
    m_flushErrors.assign(m_flushing.size(), EIO);
    m_flushFolders = std::move(m_renamedFolders);
    m_renamedFolders.clear();
    if (!m_renaming.empty())
        m_renamer.start([this] { renameBatch(); });
    m_flusher.start([this] { flushBatch(); });
    m_heldBefore = m_report.mark();
}

void PendingSaves::commit(std::size_t keepFrom)
{
    endJobs();
    std::ptrdiff_t shift = settle(m_renaming, m_outcomes, 0);
    // The batch flushed, and then the one staged, are renamed here; the names of all three go
    // on disk with the flush of the last one's content, or after it.
    std::vector<SafeFileWriter::Outcome> outcomes;
    m_flushErrors.resize(m_flushing.size(), EIO);
    for (std::size_t i = 0; i < m_flushing.size(); ++i)
        outcomes.push_back(rename(m_flushing[i], m_flushErrors[i]));
    shift = settle(m_flushing, outcomes, shift);
    std::set<std::string> folders = m_writer.takeTouchedFolders();
    folders.merge(m_renamedFolders);
    std::vector<SafeFileWriter::Staged*> staged;
    for (Waiting& waiting : m_waiting)
        staged.push_back(&waiting.staged);
    const std::vector<int> errors = m_writer.flush(staged, folders);
    outcomes.clear();
    for (std::size_t i = 0; i < m_waiting.size(); ++i)
        outcomes.push_back(rename(m_waiting[i], errors[i]));
    shift = settle(m_waiting, outcomes, shift);
    m_writer.syncFolders();
    // Their locks go only now that the new names are on disk.
    m_waiting.clear();
    m_flushing.clear();
    m_renaming.clear();
    m_settledLocks.clear();
    m_renamedFolders.clear();
    m_heldBefore = 0;
    if (keepFrom == std::string::npos)
        m_report.release();
    else
        m_report.releaseUpTo(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(keepFrom) + shift));
}

SafeFileWriter::Outcome PendingSaves::saveNow(SafeFileWriter::Staged staged, const std::string& backupPath)
{
    SafeFileWriter::Outcome outcome;
    if (const int error = m_writer.flush({&staged})[0])
        outcome = {SafeFileWriter::Outcome::Kind::CannotWrite, systemErrorText(error)};
    else if (const char* refusal = backupPath.empty() ? nullptr : backupRefusal(backupPath, idOf(staged.info)))
        outcome = {SafeFileWriter::Outcome::Kind::CannotBackup, refusal};
    else
        outcome = m_writer.commit(staged, backupPath);
    staged.file.discard();
    m_writer.syncFolders();
    return outcome;
}

void PendingSaves::settle(const SafeFileWriter::Outcome& outcome, const std::string& backupPath,
                          std::int64_t replaced, std::size_t hitsBegin, std::size_t hitsEnd)
{
    note(outcome, hitsBegin, hitsEnd);
    if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved) {
        counted(replaced);
        madeBackup(backupPath);
    }
}

void PendingSaves::refuse(ReportWriter::Note kind, std::string_view reason, std::size_t hitsBegin,
                          std::size_t hitsEnd)
{
    m_report.replaceHeld(hitsBegin, hitsEnd, kind, reason);
    ++m_summary.failures;
}

const char* PendingSaves::backupRefusal(const std::string& backupPath, const FileId& id) const
{
    struct stat info {};
    if (::stat(backupPath.c_str(), &info) != 0)
        return nullptr;
    const FileId holder = idOf(info);
    // A second name of the file (one a run that died left as its backup) may become the
    // backup again; the one name a file has (on a disk that ignores case, say) may not.
    if (holder == id)
        return info.st_nlink > 1 ? nullptr : "The backup name is the file's own name";
    if (m_backups.count(holder))
        return "The backup name belongs to another file of this run";
    // A listed file that still has its name; one that another run has since saved anew is only
    // that run's backup now.
    const auto listed = m_listed.equal_range(holder);
    for (auto it = listed.first; it != listed.second; ++it)
        if (idAt(it->second) == holder)
            return "The backup name belongs to another file of this run";
    return nullptr;
}

std::ptrdiff_t PendingSaves::note(const SafeFileWriter::Outcome& outcome, std::size_t hitsBegin, std::size_t hitsEnd)
{
    switch (outcome.kind) {
    case SafeFileWriter::Outcome::Kind::Saved:
        return 0;
    case SafeFileWriter::Outcome::Kind::CannotWrite:
        ++m_summary.failures;
        return m_report.replaceHeld(hitsBegin, hitsEnd, ReportWriter::Note::CannotWrite, outcome.reason);
    case SafeFileWriter::Outcome::Kind::CannotBackup:
        ++m_summary.failures;
        return m_report.replaceHeld(hitsBegin, hitsEnd, ReportWriter::Note::CannotBackup, outcome.reason);
    }
    return 0;
}

void PendingSaves::counted(std::int64_t replaced)
{
    m_summary.textCount += replaced;
    ++m_summary.fileCount;
}

void PendingSaves::madeBackup(const std::string& backupPath)
{
    if (!backupPath.empty())
        if (auto made = idAt(backupPath))
            m_backups.insert(*made);
}

}
