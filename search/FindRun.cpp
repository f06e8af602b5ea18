#include "FindRun.h"

#include "FilePrefetcher.h"
#include "LineScanner.h"
#include "ReportWriter.h"

namespace orvane {

FindRun::FindRun(RunRequest request, ReportFormat format)
    : m_request(std::move(request))
    , m_format(std::move(format))
{
}

RunSummary FindRun::run(ReportSink& sink, std::stop_token stop, RunProgress* progress)
{
    const LineScanner scanner(m_request.findText, m_request.wholeWords, m_request.matchCase, m_request.codePage);
    ReportWriter report(sink, ReportWriter::Kind::Find, m_format.clock, m_format.timeSeparator);
    report.header(m_request.entries.size(), m_request.findText);

    RunSummary summary;
    FilePrefetcher prefetcher(m_request.entries);
    LineChunkReader largeFiles;
    RunProgress unwatched;
    RunProgress& shown = progress ? *progress : unwatched;
    for (std::size_t index = 0; index < m_request.entries.size(); ++index) {
        const std::string& entry = m_request.entries[index];
        if (stop.stop_requested()) {
            summary.stopped = true;
            break;
        }
        shown.current.store(index, std::memory_order_relaxed);
        FileReader::Status status;
        const FileReader& reader = prefetcher.next(status);
        std::string error = reader.error();
        const bool streamed = status == ReadStatus::Deferred;
        if (streamed) {
            status = largeFiles.open(entry);
            error = largeFiles.error();
        }
        if (status == ReadStatus::Missing) {
            shown.filesDone.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        report.fileLine(entry);
        std::int64_t hits = 0;
        std::uint64_t linesBefore = 0;
        const auto onHit = [&](const ScanHit& hit) {
            report.hit(linesBefore + hit.line, hit.position);
            ++hits;
        };
        if (status == ReadStatus::Read && !streamed) {
            scanner.scan(reader.data(), reader.textEnd(), onHit);
        } else if (status == ReadStatus::Read) {
            // A large file, a run of whole lines at a time.
            const char* begin = nullptr;
            const char* end = nullptr;
            while (largeFiles.next(begin, end)) {
                scanner.scan(begin, end, onHit);
                linesBefore += LineScanner::countBreaks(begin, end, end);
            }
            if (largeFiles.failed()) {
                status = ReadStatus::Failed;
                error = largeFiles.error();
            }
        }
        if (status == ReadStatus::Failed) {
            report.cannotRead(error);
            ++summary.failures;
        } else if (hits) {
            summary.textCount += hits;
            ++summary.fileCount;
        } else {
            report.notFound();
        }
        report.flush();
        shown.hits.store(summary.textCount, std::memory_order_relaxed);
        shown.filesDone.fetch_add(1, std::memory_order_relaxed);
    }
    report.totals(summary.textCount, summary.fileCount);
    return summary;
}

}
