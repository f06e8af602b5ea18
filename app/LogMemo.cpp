#include "LogMemo.h"

#include "CodePageBridge.h"
#include "FileReplacement.h"
#include "UserDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <cstdlib>
#include <cstring>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
constexpr int kMargin = 2;
constexpr int kRefreshMs = 40;
}

TLogMemo::TLogMemo(QWidget* parent)
    : QAbstractScrollArea(parent)
{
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

void TLogMemo::refresh()
{
    m_refresh.stop();
    updateScrollBars();
    viewport()->update();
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

void TLogMemo::BlockDeleter::operator()(char* data) const
{
    std::free(data);
}

char* TLogMemo::reserve(std::size_t size)
{
    if (m_block.size - m_block.used >= size) {
        char* at = m_block.data + m_block.used;
        m_block.used += size;
        return at;
    }
    // Blocks grow from 64 KiB to 8 MiB, so a short report stays small and a long one takes
    // huge pages where the system offers them: far fewer page faults than a byte array growing.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    const std::size_t grown = m_block.size ? std::min<std::size_t>(m_block.size * 2, 4 * kHuge) : 64 * 1024;
    std::size_t blockSize = std::max(grown, size);
    if (blockSize >= kHuge)
        blockSize = (blockSize + kHuge - 1) / kHuge * kHuge;
    char* memory = nullptr;
#ifdef __linux__
    if (blockSize >= kHuge) {
        memory = static_cast<char*>(std::aligned_alloc(kHuge, blockSize));
        if (memory)
            madvise(memory, blockSize, MADV_HUGEPAGE);
    }
#endif
    if (!memory)
        memory = static_cast<char*>(std::malloc(blockSize));
    if (!memory)
        throw std::bad_alloc();
    m_blockData.emplace_back(memory);
    m_block = {memory, blockSize, size};
    return memory;
}

void TLogMemo::appendLines(std::string_view lines)
{
    if (lines.empty())
        return;
    const bool closed = lines.back() == '\n';
    Chunk chunk;
    chunk.size = lines.size() + (closed ? 0 : 1);
    char* text = reserve(chunk.size);
    std::memcpy(text, lines.data(), lines.size());
    if (!closed)
        text[lines.size()] = '\n';
    chunk.text = text;
    chunk.firstLine = m_lineCount;
    const char* end = text + chunk.size;
    for (const char* p = text; p < end;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        chunk.starts.push_back(quint32(p - text));
        m_widestLine = std::max(m_widestLine, qsizetype(nl - p));
        p = nl + 1;
    }
    const qsizetype added = qsizetype(chunk.starts.size());
    m_lineCount += added;
    m_chunks.push_back(std::move(chunk));

    // Repaint at a steady pace rather than once per group: a run hands over far more groups
    // than the screen can show.
    if (!m_refresh.isActive())
        m_refresh.start();
    emit linesAppended(added);
}

void TLogMemo::clear()
{
    m_chunks.clear();
    m_blockData.clear();
    m_block = {};
    m_lineCount = 0;
    m_widestLine = 0;
    m_anchor = m_cursor = Spot();
    refresh();
}

std::string_view TLogMemo::lineBytes(qsizetype index) const
{
    const auto chunk = std::upper_bound(m_chunks.begin(), m_chunks.end(), index,
                                        [](qsizetype line, const Chunk& c) { return line < c.firstLine; }) - 1;
    const std::size_t j = std::size_t(index - chunk->firstLine);
    const quint32 start = chunk->starts[j];
    const quint32 next = j + 1 < chunk->starts.size() ? chunk->starts[j + 1] : quint32(chunk->size);
    return std::string_view(chunk->text + start, next - start - 1);
}

QString TLogMemo::line(qsizetype index) const
{
    return orvane::platform::fromCodePage(lineBytes(index), m_codePage);
}

QString TLogMemo::text() const
{
    std::string all;
    for (const Chunk& chunk : m_chunks)
        all.append(chunk.text, chunk.size);
    if (!all.empty())
        all.pop_back();
    return orvane::platform::fromCodePage(all, m_codePage);
}

std::optional<QString> TLogMemo::saveToFile(const QString& path, orvane::FileOps& ops) const
{
    // The old file stays as it was unless the whole log is on disk; a file in a folder we may
    // not create files in is still written, in place.
    orvane::FileReplacement file(QFile::encodeName(path).toStdString(), ops);
    bool written = file.begin();
    std::string out;
    for (const Chunk& chunk : m_chunks) {
        for (qsizetype i = 0; written && i < qsizetype(chunk.starts.size()); ++i) {
            out += lineBytes(chunk.firstLine + i);
            out += "\r\n";
        }
        if (written && out.size() >= (1u << 20)) {
            written = file.write(out);
            out.clear();
        }
    }
    if (written && file.write(out) && file.commit())
        return std::nullopt;
    // The box's own sentence first, then why, in the system's words.
    return orvane::platform::failureText(QStringLiteral("Cannot create file ") + QFileInfo(path).absoluteFilePath())
        + QLatin1Char('\n') + QString::fromLocal8Bit(file.error());
}

void TLogMemo::updateScrollBars()
{
    const int visible = std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight());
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
