#include "LogMemo.h"

#include "CodePageBridge.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>

#include <cstring>

namespace {
constexpr int kMargin = 2;
}

TLogMemo::TLogMemo(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateScrollBars();
}

void TLogMemo::setCodePage(orvane::CodePage codePage)
{
    m_codePage = codePage;
    viewport()->update();
}

int TLogMemo::lineHeight() const
{
    return fontMetrics().height();
}

int TLogMemo::charWidth() const
{
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

void TLogMemo::appendLines(std::string_view lines)
{
    if (lines.empty())
        return;
    QScrollBar* bar = verticalScrollBar();
    const bool followEnd = bar->value() >= bar->maximum();
    const std::size_t before = m_starts.size();

    qsizetype start = qsizetype(m_text.size());
    m_text.append(lines);
    if (m_text.back() != '\n')
        m_text += '\n';
    const char* base = m_text.data();
    const char* end = base + m_text.size();
    for (const char* p = base + start; p < end;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        m_starts.push_back(p - base);
        m_widestLine = std::max(m_widestLine, qsizetype(nl - p));
        p = nl + 1;
    }

    updateScrollBars();
    if (followEnd)
        bar->setValue(bar->maximum());
    viewport()->update();
    emit linesAppended(qsizetype(m_starts.size() - before));
}

void TLogMemo::clear()
{
    m_text.clear();
    m_text.shrink_to_fit();
    m_starts.clear();
    m_starts.shrink_to_fit();
    m_widestLine = 0;
    m_anchor = m_cursor = Spot();
    updateScrollBars();
    viewport()->update();
}

std::string_view TLogMemo::lineBytes(qsizetype index) const
{
    const qsizetype start = m_starts[std::size_t(index)];
    const qsizetype next = index + 1 < lineCount() ? m_starts[std::size_t(index) + 1] : qsizetype(m_text.size());
    return std::string_view(m_text.data() + start, std::size_t(next - start - 1));
}

QString TLogMemo::line(qsizetype index) const
{
    return orvane::platform::fromCodePage(lineBytes(index), m_codePage);
}

QString TLogMemo::text() const
{
    if (isEmpty())
        return {};
    return orvane::platform::fromCodePage(std::string_view(m_text.data(), m_text.size() - 1), m_codePage);
}

std::optional<QString> TLogMemo::saveToFile(const QString& path) const
{
    QSaveFile file(path);
    // A file in a folder we may not create files in is still written, in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot create file ") + QFileInfo(path).absoluteFilePath();
    std::string out;
    out.reserve(m_text.size() + m_starts.size());
    for (qsizetype i = 0; i < lineCount(); ++i) {
        out += lineBytes(i);
        out += "\r\n";
    }
    if (file.write(out.data(), qint64(out.size())) != qint64(out.size()) || !file.commit())
        return QStringLiteral("Cannot write file ") + QFileInfo(path).absoluteFilePath() + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
}

void TLogMemo::updateScrollBars()
{
    const int visible = std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight());
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, int(std::max<qsizetype>(0, std::min<qsizetype>(lineCount() - visible, INT_MAX))));
    v->setPageStep(visible);
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    const qsizetype width = m_widestLine * charWidth() + 2 * kMargin;
    h->setRange(0, int(std::max<qsizetype>(0, std::min<qsizetype>(width - viewport()->width(), INT_MAX))));
    h->setPageStep(viewport()->width());
    h->setSingleStep(charWidth());
}

void TLogMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TLogMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateScrollBars();
}

void TLogMemo::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int height = lineHeight();
    const int cw = charWidth();
    const int ascent = fontMetrics().ascent();
    const qsizetype first = verticalScrollBar()->value();
    const int x0 = kMargin - horizontalScrollBar()->value();
    const Spot from = std::min(m_anchor, m_cursor);
    const Spot to = std::max(m_anchor, m_cursor);
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    int y = kMargin;
    for (qsizetype i = first; i < lineCount() && y < viewport()->height(); ++i, y += height) {
        const QString text = line(i);
        if (hasSelection() && i >= from.line && i <= to.line) {
            const qsizetype a = i == from.line ? std::min(from.column, text.size()) : 0;
            const qsizetype b = i == to.line ? std::min(to.column, text.size()) : text.size() + 1;
            painter.fillRect(QRect(x0 + int(a) * cw, y, int(b - a) * cw, height), pal.color(QPalette::Highlight));
        }
        painter.drawText(x0, y + ascent, text);
        if (hasSelection() && i >= from.line && i <= to.line) {
            // Draw the selected part again in the highlighted text colour.
            const qsizetype a = i == from.line ? std::min(from.column, text.size()) : 0;
            const qsizetype b = i == to.line ? std::min(to.column, text.size()) : text.size();
            if (b > a) {
                painter.setPen(pal.color(QPalette::HighlightedText));
                painter.drawText(x0 + int(a) * cw, y + ascent, text.mid(a, b - a));
                painter.setPen(pal.color(QPalette::Text));
            }
        }
    }
}

TLogMemo::Spot TLogMemo::spotAt(const QPoint& pos) const
{
    if (isEmpty())
        return {};
    const qsizetype row = verticalScrollBar()->value() + std::max(0, pos.y() - kMargin) / lineHeight();
    Spot spot;
    spot.line = std::min(row, lineCount() - 1);
    const int x = pos.x() - kMargin + horizontalScrollBar()->value();
    spot.column = std::clamp<qsizetype>((x + charWidth() / 2) / charWidth(), 0, line(spot.line).size());
    return spot;
}

void TLogMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_cursor = spotAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    viewport()->update();
}

void TLogMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_cursor = spotAt(event->position().toPoint());
    viewport()->update();
}

void TLogMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click takes the whole line.
    if (event->button() != Qt::LeftButton || isEmpty())
        return;
    const Spot at = spotAt(event->position().toPoint());
    m_anchor = {at.line, 0};
    m_cursor = {at.line, line(at.line).size()};
    viewport()->update();
}

void TLogMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        verticalScrollBar()->setValue(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TLogMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy"), this, &TLogMemo::copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Select &All"), this, &TLogMemo::selectAll);
    all->setEnabled(!isEmpty());
    menu.exec(event->globalPos());
}

void TLogMemo::selectAll()
{
    if (isEmpty())
        return;
    m_anchor = {};
    m_cursor = {lineCount() - 1, line(lineCount() - 1).size()};
    viewport()->update();
}

QString TLogMemo::selectedText() const
{
    if (!hasSelection())
        return {};
    const Spot from = std::min(m_anchor, m_cursor);
    const Spot to = std::max(m_anchor, m_cursor);
    QString out;
    for (qsizetype i = from.line; i <= to.line; ++i) {
        const QString text = line(i);
        const qsizetype a = i == from.line ? std::min(from.column, text.size()) : 0;
        const qsizetype b = i == to.line ? std::min(to.column, text.size()) : text.size();
        out += text.mid(a, b - a);
        if (i < to.line)
            out += QLatin1Char('\n');
    }
    return out;
}

void TLogMemo::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}
