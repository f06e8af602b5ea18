#include "ReplaceRun.h"

#include "BackupName.h"
#include "FileReader.h"
#include "LineScanner.h"
#include "ReportWriter.h"
#include "SafeFileWriter.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

using FileId = std::pair<dev_t, ino_t>;

FileId idOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino};
}

bool isReadOnly(const std::string& path, const struct stat& info)
{
    return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

std::optional<FileId> idAt(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return idOf(info);
}

// Changed files whose new content waits in temporary files, so that one flush of the disk
// serves many of them; their report lines are held until each one's outcome is known. The
// backups and renames then happen in list order, as if each file had been saved on its own.
class PendingSaves {
public:
    PendingSaves(SafeFileWriter& writer, ReportWriter& report, RunSummary& summary, bool backup,
                 const std::vector<std::string>& entries)
        : m_writer(writer)
        , m_report(report)
        , m_summary(summary)
    {
        // A backup name may not take the place of a file of this run, listed or made by it as
        // a backup: that file would lose its only copy.
        if (backup)
            for (const std::string& entry : entries)
                if (auto id = idAt(entry))
                    m_protected.insert(*id);
    }

    ~PendingSaves()
    {
        // Left only when the run ends by an error: the files keep their old content.
        for (const Waiting& waiting : m_waiting)
            m_writer.discard(waiting.staged);
    }

    void add(SafeFileWriter::Staged staged, const struct stat& info, std::string backupPath, std::int64_t replaced)
    {
        if (m_waiting.empty()) {
            m_report.hold();
            m_since = std::chrono::steady_clock::now();
        }
        Waiting waiting{std::move(staged), idOf(info), {}, std::move(backupPath), replaced, m_report.mark()};
        if (!waiting.backupPath.empty())
            waiting.backupHolder = idAt(waiting.backupPath);
        m_waiting.push_back(std::move(waiting));
    }

    // Whether the file just read is one a waiting save is about to change, or (with backups)
    // the entry may name a backup not made yet: it must then be read after the saves.
    bool touches(ReadStatus status, const struct stat& info, bool backup) const
    {
        if (m_waiting.empty())
            return false;
        if (status == ReadStatus::Missing)
            return backup;
        if (status != ReadStatus::Read)
            return false;
        const FileId id = idOf(info);
        for (const Waiting& waiting : m_waiting)
            if (waiting.id == id || waiting.backupHolder == id)
                return true;
        return false;
    }

    bool due() const
    {
        return !m_waiting.empty()
            && (m_waiting.size() >= 64 || m_report.groupLines() >= 1000
                || std::chrono::steady_clock::now() - m_since >= std::chrono::milliseconds(50));
    }

    void commit()
    {
        if (m_waiting.empty())
            return;
        std::vector<SafeFileWriter::Staged*> staged;
        for (Waiting& waiting : m_waiting)
            staged.push_back(&waiting.staged);
        const std::vector<int> flushErrors = m_writer.flush(staged);
        std::size_t shift = 0;  // what notes put in before the next file's mark
        for (std::size_t i = 0; i < m_waiting.size(); ++i) {
            const Waiting& waiting = m_waiting[i];
            const std::size_t at = waiting.mark + shift;
            if (flushErrors[i]) {
                m_writer.discard(waiting.staged);
                shift += m_report.insertCannotWrite(at, systemErrorText(flushErrors[i]));
                ++m_summary.failures;
                continue;
            }
            if (const char* refusal = backupRefusal(waiting)) {
                m_writer.discard(waiting.staged);
                shift += m_report.insertCannotBackup(at, refusal);
                ++m_summary.failures;
                continue;
            }
            const auto outcome = m_writer.commit(waiting.staged, waiting.backupPath);
            shift += note(at, outcome);
            if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved)
                saved(waiting.backupPath, waiting.replaced);
        }
        m_waiting.clear();
        m_report.release();
    }

    // A file saved at once (in place): its outcome goes straight after its lines.
    void settle(const SafeFileWriter::Outcome& outcome, const std::string& backupPath, std::int64_t replaced)
    {
        note(m_report.mark(), outcome);
        if (outcome.kind == SafeFileWriter::Outcome::Kind::Saved)
            saved(backupPath, replaced);
    }

    // The refusal for a backup name that is the file itself or belongs to another file of the
    // run; checked just before the backup is made, so earlier saves of the run count.
    const char* backupRefusal(const std::string& backupPath, const FileId& id) const
    {
        const auto holder = idAt(backupPath);
        if (!holder)
            return nullptr;
        if (*holder == id)
            return "The backup name is the file's own name";
        if (m_protected.count(*holder))
            return "The backup name belongs to another file of this run";
        return nullptr;
    }

private:
    struct Waiting {
        SafeFileWriter::Staged staged;
        FileId id;
        std::optional<FileId> backupHolder;  // the file the backup name held when staged
        std::string backupPath;
        std::int64_t replaced;
        std::size_t mark;  // where its outcome note goes in the held report
    };

    const char* backupRefusal(const Waiting& waiting) const
    {
        return waiting.backupPath.empty() ? nullptr : backupRefusal(waiting.backupPath, waiting.id);
    }

    std::size_t note(std::size_t at, const SafeFileWriter::Outcome& outcome)
    {
        switch (outcome.kind) {
        case SafeFileWriter::Outcome::Kind::Saved:
            return 0;
        case SafeFileWriter::Outcome::Kind::CannotWrite:
            ++m_summary.failures;
            return m_report.insertCannotWrite(at, outcome.reason);
        case SafeFileWriter::Outcome::Kind::CannotBackup:
            ++m_summary.failures;
            return m_report.insertCannotBackup(at, outcome.reason);
        }
        return 0;
    }

    void saved(const std::string& backupPath, std::int64_t replaced)
    {
        m_summary.textCount += replaced;
        ++m_summary.fileCount;
        if (!backupPath.empty())
            if (auto made = idAt(backupPath))
                m_protected.insert(*made);
    }

    SafeFileWriter& m_writer;
    ReportWriter& m_report;
    RunSummary& m_summary;
    std::set<FileId> m_protected;
    std::vector<Waiting> m_waiting;
    std::chrono::steady_clock::time_point m_since;
};

}

ReplaceRun::ReplaceRun(RunRequest request, ReportFormat format, FileOps& ops)
    : m_request(std::move(request))
    , m_format(std::move(format))
    , m_ops(ops)
{
}

RunSummary ReplaceRun::run(ReportSink& sink, std::stop_token stop)
{
    const LineScanner scanner(m_request.findText, m_request.wholeWords, m_request.matchCase, m_request.codePage);
    const std::size_t keyLength = scanner.keyLength();
    const std::string& replacement = m_request.replaceText;
    ReportWriter report(sink, ReportWriter::Kind::Replace, m_format.clock, m_format.timeSeparator);
    report.header(m_request.entries.size(), m_request.findText, m_request.replaceText);

    RunSummary summary;
    FileReader reader;
    SafeFileWriter writer(m_ops);
    PendingSaves pending(writer, report, summary, m_request.backup, m_request.entries);
    std::string changed;

    for (const std::string& entry : m_request.entries) {
        if (stop.stop_requested()) {
            summary.stopped = true;
            break;
        }
        FileReader::Status status = reader.read(entry);
        if (pending.touches(status, reader.info(), m_request.backup)) {
            pending.commit();
            status = reader.read(entry);
        }
        if (status == FileReader::Status::Missing)
            continue;
        report.fileLine(entry);
        const auto done = [&] {
            if (pending.due())
                pending.commit();
            report.flush();
        };
        if (status == FileReader::Status::Failed) {
            report.cannotRead(reader.error());
            ++summary.failures;
            done();
            continue;
        }
        const struct stat& info = reader.info();
        if (isReadOnly(entry, info)) {
            report.readOnly();
            done();
            continue;
        }
        const char* text = reader.data();
        // The text ends at a NUL; rewriting would drop everything after it.
        if (reader.textEnd() != text + reader.size()) {
            report.binaryFile();
            done();
            continue;
        }

        changed.clear();
        std::size_t copied = 0;
        std::int64_t replaced = 0;
        bool fits = true;
        scanner.scan(text, text + reader.size(), [&](const ScanHit& hit) {
            if (fits) {
                try {
                    changed.append(text + copied, hit.offset - copied);
                    changed += replacement;
                } catch (const std::bad_alloc&) {
                    fits = false;
                }
            }
            copied = hit.offset + keyLength;
            report.hit(hit.line, hit.position);
            // A file of many hits must not hold back the lines of the files before it.
            if (++replaced % 1024 == 0 && pending.due())
                pending.commit();
        });
        if (replaced == 0) {
            report.notFound();
            done();
            continue;
        }
        try {
            if (fits)
                changed.append(text + copied, reader.size() - copied);
        } catch (const std::bad_alloc&) {
            fits = false;
        }
        if (!fits) {
            // The new content does not fit in memory: the file stays as it is.
            changed = std::string();
            report.cannotWrite(systemErrorText(ENOMEM));
            ++summary.failures;
            done();
            continue;
        }

        const std::string backupPath = m_request.backup ? backupNameFor(entry) : std::string();
        const auto backupRefused = [&] {
            const char* refusal = backupPath.empty() ? nullptr : pending.backupRefusal(backupPath, idOf(info));
            if (refusal) {
                report.cannotBackup(refusal);
                ++summary.failures;
            }
            return refusal != nullptr;
        };
        // Refused at once when that is already clear; checked again before the backup is made.
        if (backupRefused()) {
            done();
            continue;
        }
        auto staged = writer.stage(entry, info, changed);
        if (auto* outcome = std::get_if<SafeFileWriter::Outcome>(&staged)) {
            pending.settle(*outcome, backupPath, replaced);
        } else if (auto* file = std::get_if<SafeFileWriter::Staged>(&staged)) {
            pending.add(std::move(*file), info, backupPath, replaced);
        } else {
            // Saved at once, so the files before it go first, as the list orders them.
            pending.commit();
            if (!backupRefused())
                pending.settle(writer.saveInPlace(entry, info, std::string_view(text, reader.size()), changed, backupPath),
                               backupPath, replaced);
        }
        done();
    }
    pending.commit();
    report.totals(summary.textCount, summary.fileCount);
    return summary;
}

}
