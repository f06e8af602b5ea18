#include "FindRun.h"

#include "FilePrefetcher.h"
#include "LineScanner.h"
#include "ReportWriter.h"
#include "RunScanners.h"

namespace orvane {

namespace {

// A file with hits on every line spends its time writing them, and a window may hold each group
// of lines up: the stop request is looked at every so many hits, a few microseconds of work.
// Files read whole are at most the prefetcher's 256 KiB, scanned in well under a millisecond
// without hits; larger ones are looked at again between their runs of lines (1 MiB).
constexpr std::int64_t kHitsBetweenLooks = 256;

}

FindRun::FindRun(RunRequest request, ReportFormat format)
    : m_request(std::move(request))
    , m_format(std::move(format))
{
}

RunSummary FindRun::run(ReportSink& sink, std::stop_token stop, RunProgress* progress)
{
    const RunScanners scanners(m_request);
    ReportWriter report(sink, ReportWriter::Kind::Find, m_format.clock, m_format.timeSeparator);
    report.header(m_request.entries.size(), m_request.findText);

    RunSummary summary;
    FilePrefetcher prefetcher(m_request.entries);
    LineChunkReader largeFiles;
    MarkedText lines;
    RunProgress unwatched;
    RunProgress& shown = progress ? *progress : unwatched;
    for (std::size_t index = 0; index < m_request.entries.size(); ++index) {
        const std::string& entry = m_request.entries[index];
        if (stop.stop_requested()) {
            summary.stopped = true;
            break;
        }
        shown.current.store(index, std::memory_order_relaxed);
        const PrefetchedFile& file = prefetcher.next();
        ReadStatus status = file.status;
        std::string error = file.error;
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
        bool cut = false;  // a stop came inside the file: the hits so far stand
        std::int64_t nextLook = kHitsBetweenLooks;
        const auto onHit = [&](const ScanHit& hit) {
            report.hit(linesBefore + hit.line, hit.position);
            if (++hits < nextLook)
                return true;
            nextLook += kHitsBetweenLooks;
            shown.hits.store(summary.textCount + hits, std::memory_order_relaxed);
            cut = stop.stop_requested();
            return !cut;
        };
        // A pattern too costly for a line of the file.
        std::optional<std::string> trouble;
        if (status == ReadStatus::Read && !streamed) {
            if (const LineScanner* scanner = scanners.scanner(file.text.encoding()))
                trouble = file.text.scan(*scanner, onHit);
        } else if (status == ReadStatus::Read) {
            // A large file, a run of whole lines at a time.
            while (!cut && !trouble && largeFiles.next(lines)) {
                if (const LineScanner* scanner = scanners.scanner(lines.encoding()))
                    trouble = lines.scan(*scanner, onHit);
                linesBefore += LineScanner::countBreaks(lines.begin(), lines.end(), lines.end());
                cut = cut || stop.stop_requested();
            }
            if (!cut && largeFiles.failed()) {
                status = ReadStatus::Failed;
                error = largeFiles.error();
            }
        }
        if (status == ReadStatus::Failed) {
            report.cannotRead(error);
            ++summary.failures;
        } else if (trouble) {
            // Its hits so far stay listed, but the file counts nowhere.
            report.cannotSearch(*trouble);
            ++summary.failures;
        } else if (hits) {
            summary.textCount += hits;
            ++summary.fileCount;
        } else if (!cut) {
            report.notFound();
        }
        report.flush();
        shown.hits.store(summary.textCount, std::memory_order_relaxed);
        if (cut) {
            summary.stopped = true;
            break;
        }
        shown.filesDone.fetch_add(1, std::memory_order_relaxed);
    }
    if (summary.stopped)
        report.runStopped();
    report.totals(summary.textCount, summary.fileCount);
    return summary;
}

}
