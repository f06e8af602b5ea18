#pragma once

#include "FileReader.h"
#include "LineScanner.h"
#include "MarkedText.h"
#include "RunScanners.h"
#include "SafeFileWriter.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace orvane {

// Replaces in a file too large to hold: a run of whole lines at a time through one buffer, so
// that memory stays at a few MiB plus the longest line whatever the file's size. The hits are
// found in a first pass that writes nothing; only a file with hits is read again and written.
// UTF-16 files stream the same way, their runs of lines read as UTF-8 one at a time.
class StreamedReplace {
public:
    explicit StreamedReplace(RunScanners& scanners);

    struct Scan {
        ReadStatus status = ReadStatus::Missing;
        std::string error;
        std::int64_t hits = 0;
        bool binary = false;  // the text ends at a NUL before the end of the file
        bool stopped = false;  // a stop request ended the pass before the end of the file
        std::optional<std::string> trouble;  // a pattern too costly for one of its lines
        std::optional<std::string> unwritable;  // the replace text has no place in the file's encoding
    };
    // Calls onHit(line, position) for each hit, in order, of the file at `path` or open on `fd`.
    // A stop request is looked at between runs of lines.
    template <class OnHit>
    Scan scan(const std::string& path, OnHit&& onHit, std::stop_token stop = {})
    {
        return scanOpened(m_reader.open(path), std::forward<OnHit>(onHit), stop);
    }
    template <class OnHit>
    Scan scan(int fd, OnHit&& onHit, std::stop_token stop = {})
    {
        return scanOpened(m_reader.open(fd), std::forward<OnHit>(onHit), stop);
    }

    // Hands the new content, made from the old that `oldFd` is open on, to `put`. False (errno
    // set) when it could not be read whole, or when a stop request ended it (stopped() then
    // tells): only a caller that can throw away what was put should pass `stop`.
    bool write(int oldFd, const SafeFileWriter::Put& put, std::stop_token stop = {});
    bool stopped() const { return m_stopped; }
    // Why the replace text cannot be used with the pattern, in the file last read.
    const std::optional<std::string>& trouble() const { return m_scanners.replacement(m_reader.encoding()).trouble(); }

private:
    template <class OnHit>
    Scan scanOpened(ReadStatus opened, OnHit&& onHit, const std::stop_token& stop);

    RunScanners& m_scanners;
    LineChunkReader m_reader;
    MarkedText m_lines;
    std::string m_out;
    bool m_stopped = false;
};

template <class OnHit>
StreamedReplace::Scan StreamedReplace::scanOpened(ReadStatus opened, OnHit&& onHit, const std::stop_token& stop)
{
    Scan scan;
    scan.status = opened;
    scan.error = m_reader.error();
    if (scan.status != ReadStatus::Read)
        return scan;
    std::uint64_t linesBefore = 0;
    while (m_reader.next(m_lines)) {
        if (const LineScanner* scanner = m_scanners.scanner(m_lines.encoding())) {
            scan.trouble = m_lines.scan(*scanner, [&](const ScanHit& hit) {
                onHit(linesBefore + hit.line, hit.position);
                ++scan.hits;
            });
            if (scan.trouble)
                return scan;
        }
        linesBefore += LineScanner::countBreaks(m_lines.begin(), m_lines.end(), m_lines.end());
        if (stop.stop_requested()) {
            scan.stopped = true;
            return scan;
        }
    }
    if (m_reader.failed()) {
        scan.status = ReadStatus::Failed;
        scan.error = m_reader.error();
    }
    scan.binary = m_reader.endedAtNul();
    if (scan.hits)
        scan.unwritable = m_scanners.unwritable(m_reader.encoding());
    return scan;
}

}
