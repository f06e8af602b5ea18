#pragma once

#include "DesktopApps.h"
#include "HitExcerpt.h"
#include "ReportLocator.h"
#include "RunRequest.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

class TLogMemo;

// The log's report lines read back: the file a line belongs to, where a hit line's hit is in
// it, and that line of the file. The run that wrote the report tells its entries, texts and
// options; a report without one is read from its own status line, its options taken as off.
class TReportHits {
public:
    explicit TReportHits(const TLogMemo& log);

    // What opening a report line means: its file, and for a hit line, where in it.
    struct Target {
        QString path;
        std::optional<orvane::platform::TextPlace> place;
    };
    // Nothing for a line outside a file's group: the header, the totals, a blank line.
    std::optional<Target> target(qsizetype line) const;

    // A hit line's hit looked up in its file; nothing for any other line.
    struct Excerpt {
        orvane::HitExcerpt hit;
        bool replace = false;
        orvane::CodePage codePage = orvane::CodePage::Utf8;
    };
    std::optional<Excerpt> excerpt(qsizetype line) const;

private:
    orvane::ReportLocator locator() const;
    std::shared_ptr<const orvane::RunRequest> run(bool replace) const;
    std::string entry(const orvane::ReportLocator& locator, const orvane::ReportSpot& spot) const;
    std::optional<Excerpt> excerptOf(const orvane::ReportLocator& locator, const orvane::ReportSpot& spot,
                                     qsizetype line) const;

    const TLogMemo& m_log;
};
