#include "ReplaceRun.h"

#include "BackupName.h"
#include "FileReader.h"
#include "LineScanner.h"
#include "ReportWriter.h"
#include "SafeFileWriter.h"
#include "TextModel.h"

#include <cstring>
#include <set>
#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

bool isReadOnly(const std::string& path, const struct stat& info)
{
    return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

using FileId = std::pair<dev_t, ino_t>;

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
    std::string changed;
    // A backup name may not take the place of a file of this run, listed or made by it as a
    // backup: that file would lose its only copy.
    std::set<FileId> protectedFiles;
    if (m_request.backup) {
        for (const std::string& entry : m_request.entries) {
            struct stat listed {};
            if (::stat(entry.c_str(), &listed) == 0)
                protectedFiles.insert({listed.st_dev, listed.st_ino});
        }
    }

    for (const std::string& entry : m_request.entries) {
        if (stop.stop_requested()) {
            summary.stopped = true;
            break;
        }
        const FileReader::Status status = reader.read(entry);
        if (status == FileReader::Status::Missing)
            continue;
        report.fileLine(entry);
        const auto done = [&] { report.flush(); };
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
        scanner.scan(text, text + reader.size(), [&](const ScanHit& hit) {
            changed.append(text + copied, hit.offset - copied);
            changed += replacement;
            copied = hit.offset + keyLength;
            report.hit(hit.line, hit.position);
            ++replaced;
        });
        if (replaced == 0) {
            report.notFound();
            done();
            continue;
        }
        changed.append(text + copied, reader.size() - copied);

        std::string backupPath;
        if (m_request.backup) {
            backupPath = backupNameFor(entry);
            struct stat existing {};
            if (::stat(backupPath.c_str(), &existing) == 0) {
                const FileId id{existing.st_dev, existing.st_ino};
                const char* refusal = nullptr;
                if (id == FileId{info.st_dev, info.st_ino})
                    refusal = "The backup name is the file's own name";
                else if (protectedFiles.count(id))
                    refusal = "The backup name belongs to another file of this run";
                if (refusal) {
                    report.cannotBackup(refusal);
                    ++summary.failures;
                    done();
                    continue;
                }
            }
        }

        const auto outcome = writer.save(entry, info, std::string_view(text, reader.size()), changed, backupPath);
        switch (outcome.kind) {
        case SafeFileWriter::Outcome::Kind::Saved:
            summary.textCount += replaced;
            ++summary.fileCount;
            if (!backupPath.empty()) {
                struct stat made {};
                if (::stat(backupPath.c_str(), &made) == 0)
                    protectedFiles.insert({made.st_dev, made.st_ino});
            }
            break;
        case SafeFileWriter::Outcome::Kind::CannotWrite:
            report.cannotWrite(outcome.reason);
            ++summary.failures;
            break;
        case SafeFileWriter::Outcome::Kind::CannotBackup:
            report.cannotBackup(outcome.reason);
            ++summary.failures;
            break;
        }
        done();
    }
    report.totals(summary.textCount, summary.fileCount);
    return summary;
}

}
