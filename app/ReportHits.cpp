/*
 * Turns a line of the log's report into what it points at: the listed file, and for a hit line its
 * excerpt and its place in that file. A ReportLocator built over the log's lines classifies each
 * line as a hit, another kind of spot or other. The run's texts and code page come from the run
 * the log keeps when its kind matches, or else from the report's own status line. Excerpts and
 * targets both go through excerptOf and entry, so a target's column matches what the excerpt
 * shows.
 */
#include "ReportHits.h"

#include "LogMemo.h"

#include <QFile>

namespace {

// The prefixes of a run's status line; what follows each is the run's texts as the report wrote
// them.
constexpr std::string_view kFindStatus = "Status  : (Find Text) ";
constexpr std::string_view kReplaceStatus = "Status  : (Replace) ";

}

TReportHits::TReportHits(const TLogMemo& log)
    : m_log(log)
{
}

orvane::ReportLocator TReportHits::locator() const
{
    // The locator reads lines through this pointer when asked, so it must not outlive the log.
    const TLogMemo* log = &m_log;
    return orvane::ReportLocator(std::size_t(log->lineCount()),
                                 [log](std::size_t index) { return log->lineBytes(qsizetype(index)); });
}

std::shared_ptr<const orvane::RunRequest> TReportHits::run(bool replace) const
{
    // The run's own, not a copy of it: its entries may be a million.
    if (const auto& known = m_log.reportRun(); known && known->replaceText.empty() != replace)
        return known;
    // No run, or another kind than the report's lines: the report's own status line.
    auto made = std::make_shared<orvane::RunRequest>();
    orvane::RunRequest& run = *made;
    run.codePage = m_log.codePage();
    // Only the first eight lines are searched; without a status line there the run has the code
    // page alone and empty texts.
    for (qsizetype i = 0; i < std::min<qsizetype>(m_log.lineCount(), 8); ++i) {
        const std::string_view text = m_log.lineBytes(i);
        if (!replace && text.substr(0, kFindStatus.size()) == kFindStatus) {
            run.findText = std::string(text.substr(kFindStatus.size()));
            break;
        }
        if (replace && text.substr(0, kReplaceStatus.size()) == kReplaceStatus) {
            // "find -> replace": only one arrow tells the two texts apart.
            const std::string_view texts = text.substr(kReplaceStatus.size());
            // Example: "a -> b" gives find "a" and replace "b"; "a -> b -> c" has two arrows, so
            // both texts stay empty. Adding 4 skips the arrow with its spaces.
            const std::size_t arrow = texts.find(" -> ");
            if (arrow != std::string_view::npos && texts.find(" -> ", arrow + 1) == std::string_view::npos) {
                run.findText = std::string(texts.substr(0, arrow));
                run.replaceText = std::string(texts.substr(arrow + 4));
            }
            break;
        }
    }
    return made;
}

std::string TReportHits::entry(const orvane::ReportLocator& locator, const orvane::ReportSpot& spot) const
{
    // Lets entryFor take a list when the log keeps no run.
    static const std::vector<std::string> none;
    const auto& known = m_log.reportRun();
    return locator.entryFor(spot, known ? known->entries : none);
}

std::optional<TReportHits::Excerpt> TReportHits::excerptOf(const orvane::ReportLocator& locator,
                                                           const orvane::ReportSpot& spot, qsizetype line) const
{
    if (spot.kind != orvane::ReportSpot::Kind::Hit)
        return std::nullopt;
    Excerpt found;
    found.replace = spot.replace;
    const auto known = run(spot.replace);
    const orvane::RunRequest& facts = *known;
    found.codePage = facts.codePage;
    // The hit lines of one line of the file stand together, the spot's among them.
    const std::size_t selected = std::size_t(line) - spot.lineHitsBegin;
    if (spot.lineHitsCut) {
        // Millions of hits in one line: its place is the report's line alone.
        found.hit.status = orvane::HitExcerpt::Status::Crowded;
        found.hit.line = spot.line;
        return found;
    }
    // A replace report shows the old text on a dry run and the new text otherwise.
    const auto holds = !spot.replace ? orvane::HitExcerpt::Holds::Searched
        : facts.dryRun               ? orvane::HitExcerpt::Holds::Unreplaced
                                     : orvane::HitExcerpt::Holds::Replaced;
    found.hit = orvane::HitExcerpt::read(facts, holds, entry(locator, spot), spot.line, locator.linePositions(spot),
                                         selected);
    return found;
}

std::optional<TReportHits::Excerpt> TReportHits::excerpt(qsizetype line) const
{
    const orvane::ReportLocator reader = locator();
    return excerptOf(reader, reader.locate(std::size_t(line)), line);
}

std::optional<TReportHits::Target> TReportHits::target(qsizetype line) const
{
    const orvane::ReportLocator reader = locator();
    const orvane::ReportSpot spot = reader.locate(std::size_t(line));
    if (spot.kind == orvane::ReportSpot::Kind::Other)
        return std::nullopt;
    Target target;
    target.path = QFile::decodeName(QByteArray::fromStdString(entry(reader, spot)));
    if (spot.kind == orvane::ReportSpot::Kind::Hit) {
        const auto found = excerptOf(reader, spot, line);
        // Where the hit is now, or else the line the report names.
        orvane::platform::TextPlace place;
        place.line = qint64(spot.line);
        // The column is taken only when the excerpt shows the hit; an unplaceable hit leaves the
        // target with the path alone.
        if (found && found->hit.status == orvane::HitExcerpt::Status::Shown)
            place.column = qint64(found->hit.column);
        if (!found || found->hit.status != orvane::HitExcerpt::Status::Unplaceable)
            target.place = place;
    }
    return target;
}
