#include "LogLayouts.h"

#include <QAbstractScrollArea>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace {
// Tab stops every 8 blanks, as terminals and plain-text editors show report lines.
constexpr int kTabColumns = 8;
// Layouts kept for lines off screen, at most. A layout holds the glyphs of its line, so long
// lines count by their length.
constexpr std::size_t kMaxLayouts = 512;
constexpr qsizetype kMaxLayoutChars = qsizetype(1) << 17;
// A line's width in its layout: lines never wrap, and QTextLine widths are 26.6 fixed point.
constexpr qreal kUnbounded = 1 << 24;
}

TLogLayouts::TLogLayouts(const QAbstractScrollArea* view, LineText text, OnScreen onScreen)
    : m_view(view), m_text(std::move(text)), m_onScreen(std::move(onScreen))
{
}

TLogLayouts::~TLogLayouts() = default;

void TLogLayouts::clear()
{
    m_layouts.clear();
    m_chars = 0;
    m_widest = 0;
}

QTextLayout& TLogLayouts::of(qsizetype line)
{
    if (const auto found = m_layouts.find(line); found != m_layouts.end())
        return *found->second;
    if (m_layouts.size() >= kMaxLayouts || m_chars >= kMaxLayoutChars) {
        // Keep the lines on screen; the others are laid out again should they come back.
        const auto [first, last] = m_onScreen();
        for (auto it = m_layouts.begin(); it != m_layouts.end();) {
            if (it->first >= first && it->first <= last) {
                ++it;
            } else {
                m_chars -= it->second->text().size();
                it = m_layouts.erase(it);
            }
        }
    }
    // The very layout that is drawn places the mouse and the caret: fallback fonts for wide
    // characters and emoji, combining marks and tabs all count as they look.
    QWidget* device = m_view->viewport();
    auto layout = std::make_unique<QTextLayout>(m_text(line), m_view->font(), device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTabStopDistance(kTabColumns * QFontMetricsF(m_view->font(), device).horizontalAdvance(QLatin1Char(' ')));
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine row = layout->createLine();
    row.setLineWidth(kUnbounded);
    layout->endLayout();
    m_widest = std::max(m_widest, row.naturalTextWidth());
    m_chars += layout->text().size();
    return *m_layouts.emplace(line, std::move(layout)).first->second;
}

qreal TLogLayouts::xOf(qsizetype line, qsizetype column)
{
    return of(line).lineAt(0).cursorToX(int(column));
}

qsizetype TLogLayouts::columnAtX(qsizetype line, qreal x)
{
    const QTextLayout& layout = of(line);
    const QTextLine row = layout.lineAt(0);
    int column = row.xToCursor(x, QTextLine::CursorBetweenCharacters);
    // Never inside a cluster: half an accent or half an emoji would be copied.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, layout.text());
    clusters.setPosition(column);
    if (!clusters.isAtBoundary()) {
        const int before = int(clusters.toPreviousBoundary());
        clusters.setPosition(column);
        const int after = int(clusters.toNextBoundary());
        column = std::abs(x - row.cursorToX(before)) <= std::abs(row.cursorToX(after) - x) ? before : after;
    }
    return column;
}
