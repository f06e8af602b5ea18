#include "FindRun.h"

#include "FilePrefetcher.h"
#include "LineScanner.h"
#include "ReportWriter.h"
#include "TextModel.h"

namespace orvane {

FindRun::FindRun(RunRequest request, ReportFormat format)
    : m_request(std::move(request))
    , m_format(std::move(format))
{
}

RunSummary FindRun::run(ReportSink& sink, std::stop_token stop)
{
    const LineScanner scanner(m_request.findText, m_request.wholeWords, m_request.matchCase, m_request.codePage);
    ReportWriter report(sink, ReportWriter::Kind::Find, m_format.clock, m_format.timeSeparator);
    report.header(m_request.entries.size(), m_request.findText);

    RunSummary summary;
    FilePrefetcher prefetcher(m_request.entries);
    FileReader largeFiles;
    for (const std::string& entry : m_request.entries) {
        if (stop.stop_requested()) {
            summary.stopped = true;
            break;
        }
        FileReader::Status status;
        FileReader* reader = &prefetcher.next(status);
        if (status == FileReader::Status::Deferred) {
            reader = &largeFiles;
            status = largeFiles.read(entry);
        }
        if (status == FileReader::Status::Missing)
            continue;
        report.fileLine(entry);
        if (status == FileReader::Status::Failed) {
            report.cannotRead(reader->error());
            ++summary.failures;
            report.flush();
            continue;
        }
        std::int64_t hits = 0;
        scanner.scan(reader->data(), textEnd(reader->data(), reader->size()), [&](const ScanHit& hit) {
            report.hit(hit.line, hit.position);
            ++hits;
        });
        if (hits) {
            summary.textCount += hits;
            ++summary.fileCount;
        } else {
            report.notFound();
        }
        report.flush();
    }
    report.totals(summary.textCount, summary.fileCount);
    return summary;
}

}
