/*
 * Maps offsets in the lines joined by '\n' to line and column and back, through callbacks for the
 * line count and a line's text. starts() extends the cached line starts up to the current count on
 * every query, so appends need nothing; clear() is needed when lines change, since cached starts
 * are never rechecked.
 */
#include "LogOffsets.h"

#include <QTextBoundaryFinder>

#include <algorithm>

TLogOffsets::TLogOffsets(std::function<qsizetype()> count, std::function<QString(qsizetype line)> text)
    : m_count(std::move(count)), m_text(std::move(text))
{
}

const std::vector<qsizetype>& TLogOffsets::starts() const
{
    while (qsizetype(m_starts.size()) < m_count()) {
        const qsizetype i = qsizetype(m_starts.size());
        // Previous start, plus that line's length, plus one for its '\n': lines "ab" and "cde"
        // start at 0 and 3.
        m_starts.push_back(i == 0 ? 0 : m_starts.back() + m_text(i - 1).size() + 1);
    }
    return m_starts;
}

qsizetype TLogOffsets::characterCount() const
{
    const qsizetype count = m_count();
    // No break follows the last line: 3 + 3 = 6 above.
    return count == 0 ? 0 : starts().back() + m_text(count - 1).size();
}

qsizetype TLogOffsets::offsetOf(Spot spot) const
{
    return m_count() == 0 ? 0 : starts()[std::size_t(spot.line)] + spot.column;
}

qsizetype TLogOffsets::lineAt(qsizetype offset) const
{
    const auto& offsets = starts();
    return qsizetype(std::upper_bound(offsets.begin(), offsets.end(), offset) - offsets.begin()) - 1;
}

TLogOffsets::Spot TLogOffsets::spotAt(qsizetype offset) const
{
    if (m_count() == 0)
        return {};
    offset = std::clamp<qsizetype>(offset, 0, characterCount());
    Spot spot;
    spot.line = lineAt(offset);
    const QString text = m_text(spot.line);
    spot.column = std::min(offset - starts()[std::size_t(spot.line)], text.size());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(spot.column);
    // A column inside a cluster moves back to its start, so a spot never splits a character from
    // its marks.
    if (!clusters.isAtBoundary())
        spot.column = clusters.toPreviousBoundary();
    return spot;
}
