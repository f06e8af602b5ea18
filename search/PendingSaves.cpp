#include "PendingSaves.h"

namespace orvane {

namespace {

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
    if (m_waiting.empty())
        return false;
    if (status == ReadStatus::Missing)
        return backup;
    if (status != ReadStatus::Read)
        return false;
    const FileId id = idOf(info);
    for (const Waiting& waiting : m_waiting)
        if (idOf(waiting.staged.info) == id || waiting.backupHolder == id)
            return true;
    return false;
}

bool PendingSaves::due() const
{
    return !m_waiting.empty()
        && (m_waiting.size() >= 64 || m_report.groupLines() >= 1000
            || std::chrono::steady_clock::now() - m_since >= std::chrono::milliseconds(50));
}

void PendingSaves::commit(std::size_t keepFrom)
{
    std::ptrdiff_t shift = 0;  // how far the notes put in so far moved the lines after them
    if (!m_waiting.empty()) {
        std::vector<SafeFileWriter::Staged*> staged;
        for (Waiting& waiting : m_waiting)
            staged.push_back(&waiting.staged);
        const std::vector<int> flushErrors = m_writer.flush(staged);
        for (std::size_t i = 0; i < m_waiting.size(); ++i) {
            Waiting& waiting = m_waiting[i];
            const std::size_t begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(waiting.hitsBegin) + shift);
            const std::size_t end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(waiting.hitsEnd) + shift);
            SafeFileWriter::Outcome outcome;
            if (flushErrors[i]) {
                outcome = {SafeFileWriter::Outcome::Kind::CannotWrite, systemErrorText(flushErrors[i])};
            } else if (const char* refusal = waiting.backupPath.empty()
                           ? nullptr
                           : backupRefusal(waiting.backupPath, idOf(waiting.staged.info))) {
                outcome = {SafeFileWriter::Outcome::Kind::CannotBackup, refusal};
            } else {
                outcome = m_writer.commit(waiting.staged, waiting.backupPath);
            }
            waiting.staged.file.discard();
            shift += note(outcome, begin, end);
            if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved)
                saved(waiting.backupPath, waiting.replaced);
        }
        m_writer.syncFolders();
        // Their locks go only now that the new names are on disk.
        m_waiting.clear();
    }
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
    if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved)
        saved(backupPath, replaced);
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

void PendingSaves::saved(const std::string& backupPath, std::int64_t replaced)
{
    m_summary.textCount += replaced;
    ++m_summary.fileCount;
    if (!backupPath.empty())
        if (auto made = idAt(backupPath))
            m_backups.insert(*made);
}

}
