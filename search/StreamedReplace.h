#pragma once

#include "FileReader.h"
#include "LineScanner.h"
#include "MarkedText.h"
#include "RunScanners.h"
#include "SafeFileWriter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace orvane {

// Replaces in a file too large to hold: a run of whole lines at a time through one buffer, so
// that memory stays at a few MiB plus the longest line whatever the file's size. The hits are
// found in a first pass that writes nothing; only a file with hits is read again and written.
// The first pass may end at the first hit: the pass that writes then finds the others, and what
// the first would have found past it (a NUL that ends the text, a line the pattern could not
// search). UTF-16 files stream the same way, their runs of lines read as UTF-8 one at a time.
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
    // A stop request is looked at between runs of lines. With `toFirstHit` the pass ends with
    // the run of lines that holds the first hit; what it tells is then of those lines alone.
    template <class Hit>
    Scan scan(const std::string& path, Hit&& onHit, std::stop_token stop = {}, bool toFirstHit = false)
    {
        return scanOpened(m_reader.open(path), std::forward<Hit>(onHit), stop, toFirstHit);
    }
    template <class Hit>
    Scan scan(int fd, Hit&& onHit, std::stop_token stop = {}, bool toFirstHit = false)
    {
        return scanOpened(m_reader.open(fd), std::forward<Hit>(onHit), stop, toFirstHit);
    }

    using OnHit = std::function<void(std::uint64_t line, std::uint64_t position)>;
    // Hands the new content, made from the old that `oldFd` is open on, to `put`, and each hit
    // to `onHit`, if given. False (errno set) when it could not be read whole, or when a stop
    // request ended it (stopped() then tells): only a caller that can throw away what was put
    // should pass `stop`.
    bool write(int oldFd, const SafeFileWriter::Put& put, std::stop_token stop = {}, const OnHit& onHit = {});
    bool stopped() const { return m_stopped; }
    // Why the last write() could not go on: a NUL ended the text before the end of the file, or
    // a line could not be searched (why), or the file could not be read (why).
    bool endedAtNul() const { return m_reader.endedAtNul(); }
    const std::optional<std::string>& searchTrouble() const { return m_searchTrouble; }
    std::optional<std::string> readTrouble() const
    {
        return m_reader.failed() ? std::optional<std::string>(m_reader.error()) : std::nullopt;
    }
    // Why the replace text cannot be used with the pattern, in the file last read.
    const std::optional<std::string>& trouble() const { return m_scanners.replacement(m_reader.encoding()).trouble(); }

private:
    template <class Hit>
    Scan scanOpened(ReadStatus opened, Hit&& onHit, const std::stop_token& stop, bool toFirstHit);

    RunScanners& m_scanners;
    LineChunkReader m_reader;
    MarkedText m_lines;
    std::string m_out;
    bool m_stopped = false;
    std::optional<std::string> m_searchTrouble;
};

template <class Hit>
StreamedReplace::Scan StreamedReplace::scanOpened(ReadStatus opened, Hit&& onHit, const std::stop_token& stop,
                                                  bool toFirstHit)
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
        if (toFirstHit && scan.hits) {
            scan.unwritable = m_scanners.unwritable(m_reader.encoding());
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
