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
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace {
constexpr int kMargin = 2;
// The log follows a run with a repaint at least every 50 ms, and 20 ms of that is left for the
// GUI thread to be woken on a busy machine: painting the last page costs under a millisecond.
constexpr int kRefreshMs = 30;
}

TLogMemo::TLogMemo(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_caret({[this] { return lineCount(); }, [this](qsizetype index) { return line(index); },
               [this](qsizetype index, qreal x) { return m_layouts.columnAtX(index, x); },
               [this] { return visibleRows(); }})
    , m_layouts(this, [this](qsizetype index) { return line(index); },
                [this] {
                    const qsizetype first = verticalScrollBar()->value();
                    return std::pair{first, first + visibleRows()};
                })
    , m_offsets([this] { return lineCount(); }, [this](qsizetype index) { return line(index); })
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
    m_sinceRefresh.start();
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
    m_layouts.clear();
    viewport()->update();
    TLogMemoAccessible::textReplaced(this, before);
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
    linesAdded(m_lines.append(lines));
}

void TLogMemo::appendLines(const orvane::ReportBatch::Chunks& lines)
{
    linesAdded(m_lines.append(lines));
}

void TLogMemo::linesAdded(qsizetype count)
{
    if (count == 0)
        return;
    // Repaint at a steady pace rather than once per group: a run hands over far more groups
    // than the screen can show. The pace counts from the last repaint, not from the first
    // lines after it, so that the screen follows a run every kRefreshMs, not that plus the
    // time between hand-overs.
    if (!m_refresh.isActive())
        m_refresh.start(m_sinceRefresh.isValid() ? int(std::clamp<qint64>(kRefreshMs - m_sinceRefresh.elapsed(), 0, kRefreshMs))
                                                 : kRefreshMs);
    emit linesAppended(count);
}

void TLogMemo::clear()
{
    TLogMemoAccessible::textRemoved(this);
    m_lines.clear();
    m_anchor = m_cursor = Spot();
    m_goalX = -1;
    m_offsets.clear();
    m_announcedLines = 0;
    m_layouts.clear();
    refresh();
    emit caretLineChanged(0);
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
    const qreal width = std::max(guessed, m_layouts.widest()) + 2 * kMargin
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
        m_layouts.clear();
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

void TLogMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const int height = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int caret = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const bool showCaret = hasFocus();
    const qreal breakWidth = QFontMetricsF(font(), viewport()).horizontalAdvance(QLatin1Char(' '));
    const qreal widestBefore = m_layouts.widest();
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
        QTextLayout& layout = m_layouts.of(i);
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
    if (m_layouts.widest() > widestBefore && !m_refresh.isActive())
        m_refresh.start(kRefreshMs);   // a wider line came into view: widen the scroll range
}

qreal TLogMemo::xOf(Spot spot) const
{
    if (isEmpty())
        return 0;
    return m_layouts.xOf(spot.line, spot.column);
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
    spot.column = m_layouts.columnAtX(spot.line, pos.x() - textOrigin(spot.line).x());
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
    const Spot anchorBefore = m_anchor;
    const Spot cursorBefore = m_cursor;
    m_anchor = anchor;
    m_cursor = cursor;
    viewport()->update();
    TLogMemoAccessible::selected(this, anchorBefore, cursorBefore);
    if (cursor.line != cursorBefore.line)
        emit caretLineChanged(cursor.line);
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
    emit lineActivated(at.line);
}

bool TLogMemo::handlesKey(const QKeyEvent* event) const
{
    return event->matches(QKeySequence::Copy) || event->key() == Qt::Key_Copy
        || event->matches(QKeySequence::SelectAll) || TLogCaret::motionFor(event).has_value();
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
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isEmpty()
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        emit lineActivated(m_cursor.line);
        return;
    }
    const auto motion = TLogCaret::motionFor(event);
    if (!motion) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (isEmpty())
        return;
    using Motion = TLogCaret::Motion;
    const auto [how, extend] = *motion;
    if (!TLogCaret::isVertical(how))
        m_goalX = -1;
    else if (m_goalX < 0)
        m_goalX = xOf(m_cursor);
    Spot to;
    if (!extend && hasSelection() && how == Motion::PreviousChar)
        to = std::min(m_anchor, m_cursor);   // Left and Right first drop the selection
    else if (!extend && hasSelection() && how == Motion::NextChar)
        to = std::max(m_anchor, m_cursor);
    else
        to = m_caret.moved(m_cursor, how, m_goalX);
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

void TLogMemo::announceAppended()
{
    // At the repaint's pace, like the screen: one event for many groups.
    TLogMemoAccessible::linesAppended(this, m_announcedLines);
    m_announcedLines = lineCount();
}
