/*
 * Exposes the log to assistive technologies as one read-only, multi-line text whose offsets count
 * each line's characters, plus one for each '\n' between lines. Qt reaches it through a factory
 * installed once, which builds an interface only for TLogMemo widgets. Every query turns an offset
 * into a line and column, or back, through the memo's TLogOffsets, and takes text through
 * textBetween. The static notifiers send change events only while QAccessible is active, so with
 * no listener the offset index is never built. Offsets leave through clamped, because Qt's are
 * ints.
 */
#include "LogMemoAccessible.h"

#include "LogMemo.h"

#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Both the class name and the cast must match; for any other object nullptr lets Qt use its other
// factories.
QAccessibleInterface* logInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("TLogMemo"))
        if (auto* log = qobject_cast<TLogMemo*>(object))
            return new TLogMemoAccessible(log);
    return nullptr;
}
}

TLogMemoAccessible::TLogMemoAccessible(TLogMemo* log)
    : QAccessibleWidget(log, QAccessible::EditableText)
{
}

void TLogMemoAccessible::install()
{
    // A function-local static is initialised once, so a second install() registers no second
    // factory.
    static const bool installed = (QAccessible::installFactory(&logInterface), true);
    Q_UNUSED(installed);
}

int TLogMemoAccessible::clamped(qsizetype offset)
{
    // Held to 0..INT_MAX: an offset of 3,000,000,000 reads as 2,147,483,647, and a negative one as
    // 0.
    return int(std::clamp<qsizetype>(offset, 0, INT_MAX));
}

void TLogMemoAccessible::textReplaced(TLogMemo* log, const QString& before)
{
    if (!QAccessible::isActive())
        return;
    // Reported as the whole text from offset 0 changing from before to the text as it now decodes.
    QAccessibleTextUpdateEvent changed(log, 0, before, log->text());
    QAccessible::updateAccessibility(&changed);
}

void TLogMemoAccessible::textRemoved(TLogMemo* log)
{
    // Sent before the clear, so log->text() is still the text being removed; an empty log has
    // nothing to report.
    if (!QAccessible::isActive() || log->isEmpty())
        return;
    QAccessibleTextRemoveEvent removed(log, 0, log->text());
    QAccessible::updateAccessibility(&removed);
}

void TLogMemoAccessible::selected(TLogMemo* log, TLogCaret::Spot anchorBefore, TLogCaret::Spot cursorBefore)
{
    if (!QAccessible::isActive())
        return;
    const TLogOffsets& offsets = log->m_offsets;
    // The cursor event goes out only when the caret's spot actually moved.
    if (log->m_cursor != cursorBefore) {
        QAccessibleTextCursorEvent moved(log, clamped(offsets.offsetOf(log->m_cursor)));
        QAccessible::updateAccessibility(&moved);
    }
    const TLogCaret::Spot fromBefore = std::min(anchorBefore, cursorBefore);
    const TLogCaret::Spot toBefore = std::max(anchorBefore, cursorBefore);
    const TLogCaret::Spot from = std::min(log->m_anchor, log->m_cursor);
    const TLogCaret::Spot to = std::max(log->m_anchor, log->m_cursor);
    // A selection event needs a selection before or now, and bounds that differ. A caret moving
    // with nothing selected sends none. Anchor and cursor both at {2,0} before, then the cursor at
    // {2,5}: fromBefore equals toBefore, but hasSelection() holds and to changed, so one event
    // goes out.
    if ((fromBefore != toBefore || log->hasSelection()) && (from != fromBefore || to != toBefore)) {
        QAccessibleTextSelectionEvent selection(log, clamped(offsets.offsetOf(from)), clamped(offsets.offsetOf(to)));
        selection.setCursorPosition(clamped(offsets.offsetOf(log->m_cursor)));
        QAccessible::updateAccessibility(&selection);
    }
}

void TLogMemoAccessible::linesAppended(TLogMemo* log, qsizetype firstNew)
{
    if (!QAccessible::isActive() || firstNew >= log->lineCount())
        return;
    // The insertion is placed at the old text's end, after the last old line's characters, so it
    // covers the break that now joins that line to the first new one. With no old lines it starts
    // at offset 0.
    const TLogCaret::Spot from = firstNew == 0 ? TLogCaret::Spot{} : TLogCaret::Spot{firstNew - 1, log->line(firstNew - 1).size()};
    const TLogCaret::Spot to{log->lineCount() - 1, log->line(log->lineCount() - 1).size()};
    QAccessibleTextInsertEvent inserted(log, clamped(log->m_offsets.offsetOf(from)), log->textBetween(from, to));
    QAccessible::updateAccessibility(&inserted);
}

TLogMemo* TLogMemoAccessible::log() const
{
    // The constructor takes only a TLogMemo, so the widget is always one.
    return static_cast<TLogMemo*>(widget());
}

void* TLogMemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Only the text interface is added here; every other type is left to QAccessibleWidget.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TLogMemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

QString TLogMemoAccessible::text(QAccessible::Text which) const
{
    // The value is the lines on screen: a million-line log is not copied whole for each
    // question. The text interface below reaches every line.
    if (which != QAccessible::Value || log()->isEmpty())
        return QAccessibleWidget::text(which);
    const qsizetype first = log()->verticalScrollBar()->value();
    const qsizetype last = std::min(log()->lineCount() - 1, first + log()->visibleRows());
    return log()->textBetween({first, 0}, {last, log()->line(last).size()});
}

void TLogMemoAccessible::selection(int index, int* start, int* end) const
{
    *start = *end = 0;
    // There is at most one selection, at index 0; otherwise both ends report 0.
    if (index != 0 || !log()->hasSelection())
        return;
    *start = clamped(log()->m_offsets.offsetOf(std::min(log()->m_anchor, log()->m_cursor)));
    *end = clamped(log()->m_offsets.offsetOf(std::max(log()->m_anchor, log()->m_cursor)));
}

int TLogMemoAccessible::selectionCount() const
{
    return log()->hasSelection() ? 1 : 0;
}

void TLogMemoAccessible::addSelection(int start, int end)
{
    // Adding a selection replaces the one there is.
    setSelection(0, start, end);
}

void TLogMemoAccessible::removeSelection(int index)
{
    if (index == 0)
        log()->select(log()->m_cursor, log()->m_cursor);
}

void TLogMemoAccessible::setSelection(int index, int start, int end)
{
    if (index == 0)
        log()->select(log()->m_offsets.spotAt(start), log()->m_offsets.spotAt(end));
}

int TLogMemoAccessible::cursorPosition() const
{
    return clamped(log()->m_offsets.offsetOf(log()->m_cursor));
}

void TLogMemoAccessible::setCursorPosition(int position)
{
    const TLogMemo::Spot spot = log()->m_offsets.spotAt(position);
    log()->select(spot, spot);
    // select() does not scroll; this brings the new caret into view.
    log()->ensureVisible(spot);
}

QString TLogMemoAccessible::text(int start, int end) const
{
    // Swapped so textBetween always gets its earlier spot first.
    if (start > end)
        std::swap(start, end);
    return log()->textBetween(log()->m_offsets.spotAt(start), log()->m_offsets.spotAt(end));
}

QString TLogMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const
{
    // The piece before is the one holding the character just before the current piece's start; at
    // offset 0 there is none, and -1 is reported for both ends.
    const auto [from, to] = segment(resolved(offset), type);
    Q_UNUSED(to);
    if (from <= 0) {
        *start = *end = -1;
        return {};
    }
    return textOf(segment(from - 1, type), start, end);
}

QString TLogMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const
{
    return textOf(segment(resolved(offset), type), start, end);
}

QString TLogMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const
{
    const auto [from, to] = segment(resolved(offset), type);
    Q_UNUSED(from);
    // The next piece begins where the current one ends; at the text's end there is none.
    if (to >= log()->m_offsets.characterCount()) {
        *start = *end = -1;
        return {};
    }
    return textOf(segment(to, type), start, end);
}

int TLogMemoAccessible::characterCount() const
{
    return clamped(log()->m_offsets.characterCount());
}

QRect TLogMemoAccessible::characterRect(int offset) const
{
    const TLogMemo* memo = log();
    if (memo->isEmpty())
        return {};
    const TLogMemo::Spot spot = memo->m_offsets.spotAt(offset);
    const qsizetype first = memo->verticalScrollBar()->value();
    // Only a line among the shown rows gets a rectangle; any other gets an empty one.
    if (spot.line < first || spot.line > first + memo->visibleRows())
        return {};
    const QTextLayout& layout = memo->m_layouts.of(spot.line);
    const QTextLine row = layout.lineAt(0);
    const QPointF origin = memo->textOrigin(spot.line);
    const qreal left = row.cursorToX(int(spot.column));
    // At the line's end, on its break, the box is one space wide. Inside the text, the right edge
    // is the next grapheme boundary, so a cluster of combining marks is one box.
    qreal right = left + QFontMetricsF(memo->font(), memo->viewport()).horizontalAdvance(QLatin1Char(' '));
    if (spot.column < layout.text().size()) {
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, layout.text());
        clusters.setPosition(spot.column);
        right = row.cursorToX(int(clusters.toNextBoundary()));
    }
    // min and abs keep the box valid where right-to-left text puts the next boundary left of this
    // one.
    const QRectF box(QPointF(origin.x() + std::min(left, right), origin.y()),
                     QSizeF(std::abs(right - left), memo->lineHeight()));
    return QRect(memo->viewport()->mapToGlobal(box.topLeft().toPoint()), box.size().toSize());
}

int TLogMemoAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint at = log()->viewport()->mapFromGlobal(point);
    // A point outside the viewport, or any point over an empty log, has no offset.
    if (log()->isEmpty() || !log()->viewport()->rect().contains(at))
        return -1;
    return clamped(log()->m_offsets.offsetOf(log()->spotAt(at)));
}

void TLogMemoAccessible::scrollToSubstring(int start, int end)
{
    // The end is shown first and the start last, so the start wins when both cannot fit.
    log()->ensureVisible(log()->m_offsets.spotAt(end));
    log()->ensureVisible(log()->m_offsets.spotAt(start));
}

QString TLogMemoAccessible::attributes(int offset, int* start, int* end) const
{
    // One font and colour throughout.
    Q_UNUSED(offset);
    *start = 0;
    *end = characterCount();
    // No attributes, over a range covering the whole text.
    return {};
}

// -1 asks about the end, -2 about the caret (as Qt's own text widgets read them).
qsizetype TLogMemoAccessible::resolved(int offset) const
{
    // resolved: any other negative offset is passed on and later held to 0.
    if (offset == -2)
        return log()->m_offsets.offsetOf(log()->m_cursor);
    if (offset == -1)
        return log()->m_offsets.characterCount();
    return offset;
}

// The piece of the given kind around an offset. Lines are the paragraphs and sentences of a
// report; a line's piece ends after its line break.
std::pair<qsizetype, qsizetype> TLogMemoAccessible::segment(qsizetype offset, QAccessible::TextBoundaryType type) const
{
    const TLogMemo* memo = log();
    const qsizetype count = memo->m_offsets.characterCount();
    // Without boundaries, or with no lines, the piece is the whole text.
    if (type == QAccessible::NoBoundary || memo->isEmpty())
        return {0, count};
    offset = std::clamp<qsizetype>(offset, 0, count);
    const qsizetype index = memo->m_offsets.lineAt(offset);
    const qsizetype lineStart = memo->m_offsets.offsetOf({index, 0});
    const QString text = memo->line(index);
    const bool last = index == memo->lineCount() - 1;
    // Sentences, paragraphs and lines are whole lines with their break. Lines "ab" and "cd":
    // offset 1 gives {0,3}, and offset 4 gives {3,5}, because the last line has no break.
    if (type != QAccessible::CharBoundary && type != QAccessible::WordBoundary)
        return {lineStart, lineStart + text.size() + (last ? 0 : 1)};
    const qsizetype column = offset - lineStart;
    // On a line break the piece is that one character; at the very end it is empty.
    if (column >= text.size())   // the line break, or nothing at the very end
        return {offset, last ? offset : offset + 1};
    QTextBoundaryFinder finder(type == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
                                                                 : QTextBoundaryFinder::Word, text);
    finder.setPosition(column);
    // An offset inside a cluster or word goes back to where it starts.
    const qsizetype from = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
    finder.setPosition(column);
    const qsizetype to = finder.toNextBoundary();
    // toNextBoundary gives -1 when there is none, so the piece then ends at the line's end.
    return {lineStart + std::max<qsizetype>(from, 0), lineStart + (to < 0 ? text.size() : to)};
}

QString TLogMemoAccessible::textOf(std::pair<qsizetype, qsizetype> piece, int* start, int* end) const
{
    *start = clamped(piece.first);
    *end = clamped(piece.second);
    // Both the reported ends and the text use the clamped range.
    return text(*start, *end);
}
