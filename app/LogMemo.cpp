#include "LogMemo.h"

#include "CodePageBridge.h"
#include "FileReplacement.h"
#include "LogMemoAccessible.h"
#include "UserDialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace {
constexpr int kMargin = 2;
constexpr int kRefreshMs = 40;
// Tab stops every 8 blanks, as terminals and plain-text editors show report lines.
constexpr int kTabColumns = 8;
// Layouts kept for lines off screen, at most. A layout holds the glyphs of its line, so long
// lines count by their length.
constexpr std::size_t kMaxLayouts = 512;
constexpr qsizetype kMaxLayoutChars = qsizetype(1) << 17;
// A line's width in its layout: lines never wrap, and QTextLine widths are 26.6 fixed point.
constexpr qreal kUnbounded = 1 << 24;
}

TLogMemo::TLogMemo(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    TLogMemoAccessible::install();
    // A tab stop: keyboard users select and copy report lines like anyone else.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Log"));
    setAccessibleDescription(tr("Report of the last find or replace run, read-only"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TLogMemo::refresh);
    updateScrollBars();
}

TLogMemo::~TLogMemo() = default;

void TLogMemo::refresh()
{
    m_refresh.stop();
    updateScrollBars();
    viewport()->update();
    announceAppended();
}

void TLogMemo::setCodePage(orvane::CodePage codePage)
{
    if (codePage == m_codePage)
        return;
    const QString before = QAccessible::isActive() ? text() : QString();
    m_codePage = codePage;
    // Columns count characters of the decoded text, which the code page changes.
    m_anchor = m_cursor = Spot();
    m_offsets.clear();
    dropLayouts();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, before, text());
        QAccessible::updateAccessibility(&changed);
    }
}

int TLogMemo::lineHeight() const
{
    return std::max(1, fontMetrics().height());
}

int TLogMemo::visibleRows() const
{
    return std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight());
}

void TLogMemo::appendLines(std::string_view lines)
{
    const qsizetype added = m_lines.append(lines);
    if (added == 0)
        return;

    // Repaint at a steady pace rather than once per group: a run hands over far more groups
    // than the screen can show.
    if (!m_refresh.isActive())
        m_refresh.start();
    emit linesAppended(added);
}

void TLogMemo::clear()
{
    if (QAccessible::isActive() && !isEmpty()) {
        QAccessibleTextRemoveEvent removed(this, 0, text());
        QAccessible::updateAccessibility(&removed);
    }
    m_lines.clear();
    m_anchor = m_cursor = Spot();
    m_goalX = -1;
    m_offsets.clear();
    m_announcedLines = 0;
    dropLayouts();
    refresh();
}

QString TLogMemo::line(qsizetype index) const
{
    return orvane::platform::fromCodePage(m_lines.line(index), m_codePage);
}

QString TLogMemo::text() const
{
    return orvane::platform::fromCodePage(m_lines.joined(), m_codePage);
}

std::optional<QString> TLogMemo::saveToFile(const QString& path, orvane::FileOps& ops) const
{
    // The old file stays as it was unless the whole log is on disk; a file in a folder we may
    // not create files in is still written, in place.
    orvane::FileReplacement file(QFile::encodeName(path).toStdString(), ops);
    bool written = file.begin();
    std::string out;
    for (qsizetype i = 0; written && i < m_lines.count(); ++i) {
        out += m_lines.line(i);
        out += "\r\n";
        if (out.size() >= (1u << 20)) {
            written = file.write(out);
            out.clear();
        }
    }
    if (written && file.write(out) && file.commit())
        return std::nullopt;
    // The box's own sentence first, then why, in the system's words.
    return orvane::platform::failureText(tr("Cannot create file ") + QFileInfo(path).absoluteFilePath())
        + QLatin1Char('\n') + QString::fromLocal8Bit(file.error());
}

void TLogMemo::updateScrollBars()
{
    const int visible = visibleRows();
    QScrollBar* v = verticalScrollBar();
    // A view that shows the last line goes on showing it, whether lines were appended or the
    // view grew or shrank (a shrinking view kept its first line and so lost the end, and the
    // log stopped following a run after the splitter was dragged). Scrolled up, it stays put.
    const bool atEnd = v->value() >= v->maximum();
    v->setRange(0, int(std::max<qsizetype>(0, std::min<qsizetype>(lineCount() - visible, INT_MAX))));
    v->setPageStep(visible);
    v->setSingleStep(1);
    if (atEnd)
        v->setValue(v->maximum());
    // Only lines laid out have a true width; the rest are guessed from their bytes (a byte
    // at most one character), so the range grows as wider lines come into view.
    QScrollBar* h = horizontalScrollBar();
    const qreal guessed = qreal(m_lines.widest()) * fontMetrics().averageCharWidth();
    const qreal width = std::max(guessed, m_widestSeen) + 2 * kMargin
        + style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    h->setRange(0, int(std::clamp<qreal>(std::ceil(width) - viewport()->width(), 0, INT_MAX)));
    h->setPageStep(viewport()->width());
    h->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

void TLogMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TLogMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        dropLayouts();
        updateScrollBars();
    }
}

void TLogMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TLogMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

QPointF TLogMemo::textOrigin(qsizetype line) const
{
    return QPointF(kMargin - horizontalScrollBar()->value(),
                   kMargin + qreal(line - verticalScrollBar()->value()) * lineHeight());
}

QPoint TLogMemo::lineOrigin(qsizetype line) const
{
    return textOrigin(line).toPoint();
}

void TLogMemo::dropLayouts() const
{
    m_layouts.clear();
    m_layoutChars = 0;
    m_widestSeen = 0;
}

QTextLayout& TLogMemo::layoutOf(qsizetype index) const
{
    if (const auto found = m_layouts.find(index); found != m_layouts.end())
        return *found->second;
    if (m_layouts.size() >= kMaxLayouts || m_layoutChars >= kMaxLayoutChars) {
        // Keep the lines on screen; the others are laid out again should they come back.
        const qsizetype first = verticalScrollBar()->value();
        const qsizetype last = first + visibleRows();
        for (auto it = m_layouts.begin(); it != m_layouts.end();) {
            if (it->first >= first && it->first <= last) {
                ++it;
            } else {
                m_layoutChars -= it->second->text().size();
                it = m_layouts.erase(it);
            }
        }
    }
    // The very layout that is drawn places the mouse and the caret: fallback fonts for wide
    // characters and emoji, combining marks and tabs all count as they look.
    auto layout = std::make_unique<QTextLayout>(line(index), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTabStopDistance(kTabColumns * QFontMetricsF(font(), viewport()).horizontalAdvance(QLatin1Char(' ')));
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine row = layout->createLine();
    row.setLineWidth(kUnbounded);
    layout->endLayout();
    m_widestSeen = std::max(m_widestSeen, row.naturalTextWidth());
    m_layoutChars += layout->text().size();
    return *m_layouts.emplace(index, std::move(layout)).first->second;
}

void TLogMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const int height = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int caret = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const bool showCaret = hasFocus();
    const qreal breakWidth = QFontMetricsF(font(), viewport()).horizontalAdvance(QLatin1Char(' '));
    const qreal widestBefore = m_widestSeen;
    const Spot from = std::min(m_anchor, m_cursor);
    const Spot to = std::max(m_anchor, m_cursor);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(pal.brush(QPalette::Highlight));
    selected.format.setForeground(pal.brush(QPalette::HighlightedText));

    if (isEmpty() && showCaret)
        painter.fillRect(QRectF(textOrigin(0), QSizeF(caret, height)), pal.brush(QPalette::Text));
    for (qsizetype i = verticalScrollBar()->value(); i < lineCount(); ++i) {
        const QPointF origin = textOrigin(i);
        const QRect row(0, int(origin.y()), viewport()->width(), height);
        if (row.top() >= viewport()->height())
            break;
        if (!row.intersects(event->rect()))
            continue;
        QTextLayout& layout = layoutOf(i);
        const QTextLine shaped = layout.lineAt(0);
        const qsizetype size = layout.text().size();
        // Rows are one height: a taller fallback font keeps the baseline and stays in its row.
        const QPointF at(origin.x(), origin.y() + ascent - shaped.ascent());
        painter.setClipRect(row & event->rect());
        QList<QTextLayout::FormatRange> selections;
        if (hasSelection() && i >= from.line && i <= to.line) {
            const qsizetype a = i == from.line ? std::min(from.column, size) : 0;
            const qsizetype b = i == to.line ? std::min(to.column, size) : size;
            if (b > a) {
                selected.start = int(a);
                selected.length = int(b - a);
                selections.append(selected);
            }
            if (i < to.line)   // the line break is selected too
                painter.fillRect(QRectF(origin.x() + shaped.naturalTextWidth(), row.top(), breakWidth, height),
                                 pal.brush(QPalette::Highlight));
        }
        painter.setPen(pal.color(QPalette::Text));
        layout.draw(&painter, at, selections, row);
        if (showCaret && i == m_cursor.line)
            layout.drawCursor(&painter, at, int(std::min(m_cursor.column, size)), caret);
    }
    if (showCaret) {
        // A one-pixel caret is easily missed in a wide pane: the frame says where the keys go.
        painter.setClipping(false);
        painter.setPen(pal.color(QPalette::Highlight));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
    if (m_widestSeen > widestBefore && !m_refresh.isActive())
        m_refresh.start();   // a wider line came into view: widen the scroll range
}

qreal TLogMemo::xOf(Spot spot) const
{
    if (isEmpty())
        return 0;
    return layoutOf(spot.line).lineAt(0).cursorToX(int(spot.column));
}

qsizetype TLogMemo::columnAtX(qsizetype line, qreal x) const
{
    const QTextLayout& layout = layoutOf(line);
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

TLogMemo::Spot TLogMemo::spotAt(const QPoint& pos) const
{
    if (isEmpty())
        return {};
    const int height = lineHeight();
    const int y = pos.y() - kMargin;
    const qsizetype row = verticalScrollBar()->value() + (y >= 0 ? y / height : (y - height + 1) / height);
    Spot spot;
    spot.line = std::clamp<qsizetype>(row, 0, lineCount() - 1);
    spot.column = columnAtX(spot.line, pos.x() - textOrigin(spot.line).x());
    return spot;
}

QRect TLogMemo::caretRect() const
{
    const QPointF origin = textOrigin(m_cursor.line);
    return QRect(int(origin.x() + xOf(m_cursor)), int(origin.y()),
                 style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this), lineHeight());
}

void TLogMemo::select(Spot anchor, Spot cursor)
{
    const bool moved = cursor != m_cursor;
    const bool hadSelection = hasSelection();
    const Spot fromBefore = std::min(m_anchor, m_cursor);
    const Spot toBefore = std::max(m_anchor, m_cursor);
    m_anchor = anchor;
    m_cursor = cursor;
    viewport()->update();
    if (!QAccessible::isActive())
        return;
    if (moved)
        announceCursor();
    const Spot from = std::min(m_anchor, m_cursor);
    const Spot to = std::max(m_anchor, m_cursor);
    if ((hadSelection || hasSelection()) && (from != fromBefore || to != toBefore)) {
        QAccessibleTextSelectionEvent selection(this, TLogMemoAccessible::clamped(offsetOf(from)),
                                                TLogMemoAccessible::clamped(offsetOf(to)));
        selection.setCursorPosition(TLogMemoAccessible::clamped(offsetOf(m_cursor)));
        QAccessible::updateAccessibility(&selection);
    }
}

void TLogMemo::ensureVisible(Spot spot)
{
    if (isEmpty())
        return;
    QScrollBar* v = verticalScrollBar();
    const int rows = visibleRows();
    if (spot.line < v->value())
        v->setValue(int(spot.line));
    else if (spot.line >= v->value() + rows)
        v->setValue(int(spot.line - rows + 1));
    const qreal x = xOf(spot);
    updateScrollBars();   // the line may be wider than any measured so far
    QScrollBar* h = horizontalScrollBar();
    const int room = viewport()->width() - 2 * kMargin;
    const int caret = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    if (x < h->value())
        h->setValue(int(std::floor(x)));
    else if (x + caret > h->value() + room)
        h->setValue(int(std::ceil(x + caret - room)));
}

void TLogMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Spot at = spotAt(event->position().toPoint());
    m_goalX = -1;
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : at, at);
}

void TLogMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->position().toPoint();
    const Spot at = spotAt(pos);
    select(m_anchor, at);
    if (!viewport()->rect().contains(pos))
        ensureVisible(at);
}

void TLogMemo::mouseReleaseEvent(QMouseEvent* event)
{
    // The end of a drag: the selection is already made.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TLogMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click takes the whole line.
    if (event->button() != Qt::LeftButton || isEmpty())
        return;
    const Spot at = spotAt(event->position().toPoint());
    select({at.line, 0}, {at.line, line(at.line).size()});
}

TLogMemo::Spot TLogMemo::moved(Spot from, Motion motion) const
{
    const qsizetype last = lineCount() - 1;
    const QString text = line(from.line);
    const auto lineEnd = [this](qsizetype index) { return Spot{index, line(index).size()}; };
    const auto vertical = [&](qsizetype rows) {
        const qsizetype target = from.line + rows;
        if (target < 0)
            return Spot{};
        if (target > last)
            return lineEnd(last);
        return Spot{target, columnAtX(target, m_goalX)};
    };
    switch (motion) {
    case Motion::PreviousChar:
    case Motion::PreviousWord:
        if (from.column == 0)
            return from.line > 0 ? lineEnd(from.line - 1) : from;
        {
            QTextBoundaryFinder finder(motion == Motion::PreviousChar ? QTextBoundaryFinder::Grapheme
                                                                      : QTextBoundaryFinder::Word, text);
            finder.setPosition(from.column);
            qsizetype at = finder.toPreviousBoundary();
            while (motion == Motion::PreviousWord && at > 0
                   && !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                at = finder.toPreviousBoundary();
            return {from.line, std::max<qsizetype>(at, 0)};
        }
    case Motion::NextChar:
    case Motion::NextWord:
        if (from.column >= text.size())
            return from.line < last ? Spot{from.line + 1, 0} : from;
        {
            QTextBoundaryFinder finder(motion == Motion::NextChar ? QTextBoundaryFinder::Grapheme
                                                                  : QTextBoundaryFinder::Word, text);
            finder.setPosition(from.column);
            qsizetype at = finder.toNextBoundary();
            while (motion == Motion::NextWord && at >= 0 && at < text.size()
                   && !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                at = finder.toNextBoundary();
            return {from.line, at < 0 ? text.size() : at};
        }
    case Motion::PreviousLine:
        return vertical(-1);
    case Motion::NextLine:
        return vertical(1);
    case Motion::PreviousPage:
        return vertical(-visibleRows());
    case Motion::NextPage:
        return vertical(visibleRows());
    case Motion::StartOfLine:
        return {from.line, 0};
    case Motion::EndOfLine:
        return lineEnd(from.line);
    case Motion::StartOfDocument:
        return {};
    case Motion::EndOfDocument:
        return lineEnd(last);
    }
    return from;
}

std::optional<std::pair<TLogMemo::Motion, bool>> TLogMemo::motionFor(const QKeyEvent* event)
{
    struct KeyMotion {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Motion motion;
    };
    // The desktop's own keys for each motion (Home, Ctrl+End, Shift+Page Down, ...).
    static const KeyMotion motions[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::PreviousChar},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::NextChar},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::PreviousWord},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::NextWord},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::PreviousLine},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::NextLine},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PreviousPage},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::NextPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::StartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::EndOfLine},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Motion::StartOfDocument},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::EndOfDocument},
    };
    for (const KeyMotion& m : motions) {
        if (event->matches(m.move))
            return std::pair{m.motion, false};
        if (event->matches(m.select))
            return std::pair{m.motion, true};
    }
    return std::nullopt;
}

bool TLogMemo::handlesKey(const QKeyEvent* event) const
{
    return event->matches(QKeySequence::Copy) || event->key() == Qt::Key_Copy
        || event->matches(QKeySequence::SelectAll) || motionFor(event).has_value();
}

bool TLogMemo::event(QEvent* event)
{
    // The log's own keys win over the window's shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && handlesKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TLogMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) || event->key() == Qt::Key_Copy) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const auto motion = motionFor(event);
    if (!motion) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (isEmpty())
        return;
    const auto [how, extend] = *motion;
    const bool vertical = how == Motion::PreviousLine || how == Motion::NextLine
        || how == Motion::PreviousPage || how == Motion::NextPage;
    if (!vertical)
        m_goalX = -1;
    else if (m_goalX < 0)
        m_goalX = xOf(m_cursor);
    Spot to;
    if (!extend && hasSelection() && how == Motion::PreviousChar)
        to = std::min(m_anchor, m_cursor);   // Left and Right first drop the selection
    else if (!extend && hasSelection() && how == Motion::NextChar)
        to = std::max(m_anchor, m_cursor);
    else
        to = moved(m_cursor, how);
    if (how == Motion::PreviousPage || how == Motion::NextPage) {
        QScrollBar* v = verticalScrollBar();
        v->setValue(v->value() + (how == Motion::NextPage ? visibleRows() : -visibleRows()));
    }
    select(extend ? m_anchor : to, to);
    ensureVisible(to);
}

void TLogMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TLogMemo::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(tr("Select &All"), this, &TLogMemo::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!isEmpty());
    // From the keyboard (the Menu key, Shift+F10) the menu opens at the caret.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
        ? viewport()->mapToGlobal(caretRect().bottomLeft())
        : event->globalPos();
    menu.exec(at);
}

void TLogMemo::selectAll()
{
    if (isEmpty())
        return;
    m_goalX = -1;
    select({}, {lineCount() - 1, line(lineCount() - 1).size()});
}

QString TLogMemo::textBetween(Spot from, Spot to) const
{
    QString out;
    for (qsizetype i = from.line; i <= to.line && i < lineCount(); ++i) {
        const QString text = line(i);
        const qsizetype a = i == from.line ? std::min(from.column, text.size()) : 0;
        const qsizetype b = i == to.line ? std::min(to.column, text.size()) : text.size();
        out += QStringView(text).mid(a, b - a);
        if (i < to.line)
            out += QLatin1Char('\n');
    }
    return out;
}

QString TLogMemo::selectedText() const
{
    return hasSelection() ? textBetween(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor)) : QString();
}

void TLogMemo::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

const std::vector<qsizetype>& TLogMemo::lineOffsets() const
{
    while (qsizetype(m_offsets.size()) < lineCount()) {
        const qsizetype i = qsizetype(m_offsets.size());
        m_offsets.push_back(i == 0 ? 0 : m_offsets.back() + line(i - 1).size() + 1);
    }
    return m_offsets;
}

qsizetype TLogMemo::characterCount() const
{
    return isEmpty() ? 0 : lineOffsets().back() + line(lineCount() - 1).size();
}

qsizetype TLogMemo::offsetOf(Spot spot) const
{
    return isEmpty() ? 0 : lineOffsets()[std::size_t(spot.line)] + spot.column;
}

TLogMemo::Spot TLogMemo::spotAtOffset(qsizetype offset) const
{
    if (isEmpty())
        return {};
    const auto& offsets = lineOffsets();
    offset = std::clamp<qsizetype>(offset, 0, characterCount());
    Spot spot;
    spot.line = qsizetype(std::upper_bound(offsets.begin(), offsets.end(), offset) - offsets.begin()) - 1;
    const QString text = line(spot.line);
    spot.column = std::min(offset - offsets[std::size_t(spot.line)], text.size());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(spot.column);
    if (!clusters.isAtBoundary())
        spot.column = clusters.toPreviousBoundary();
    return spot;
}

void TLogMemo::announceCursor()
{
    QAccessibleTextCursorEvent moved(this, TLogMemoAccessible::clamped(offsetOf(m_cursor)));
    QAccessible::updateAccessibility(&moved);
}

void TLogMemo::announceAppended()
{
    // At the repaint's pace, like the screen: one event for many groups.
    if (!QAccessible::isActive() || m_announcedLines >= lineCount()) {
        m_announcedLines = lineCount();
        return;
    }
    const Spot from = m_announcedLines == 0 ? Spot{} : Spot{m_announcedLines - 1, line(m_announcedLines - 1).size()};
    const Spot to{lineCount() - 1, line(lineCount() - 1).size()};
    QAccessibleTextInsertEvent inserted(this, TLogMemoAccessible::clamped(offsetOf(from)), textBetween(from, to));
    QAccessible::updateAccessibility(&inserted);
    m_announcedLines = lineCount();
}
