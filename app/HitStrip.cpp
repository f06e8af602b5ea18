/*
 * Turns a hit excerpt into rows of caption, text and format ranges, keeps them in m_rows, and
 * paints them. showHit picks the rows by the hit's status, or passes a one-row message to
 * showMessage. Both go through setRows, which shows the strip and asks the layout for a new
 * height. clearHit empties the rows and hides the strip. sizeHint's height follows the number of
 * rows and the font.
 */
#include "HitStrip.h"

#include "CodePageBridge.h"
#include "ReportLocator.h"
#include "WindowFonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

// Pixels around the rows, not grown with the font: top and bottom in sizeHint, left and top in
// paintEvent.
constexpr int kMargin = 3;

}

THitStrip::THitStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HitStrip"));
    setFont(WindowFonts::mono(12));
    setAccessibleName(tr("Hit line"));
    setBackgroundRole(QPalette::AlternateBase);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stays hidden until setRows shows it.
    hide();
}

THitStrip::Row THitStrip::rowOf(const QString& caption, const orvane::ExcerptText& excerpt,
                                orvane::CodePage codePage) const
{
    using orvane::platform::fromCodePage;
    // Control characters (a CR in an old Mac line, an escape) show as '?', as in the report.
    const std::string bytes = orvane::ReportLocator::shown(excerpt.bytes);
    Row row;
    row.caption = caption;
    const QString ellipsis(QChar(0x2026));
    if (excerpt.cutBefore)
        row.text = ellipsis;
    // Count of bytes already turned into text. Each span adds the gap before it, then the span
    // itself as a mark. For bytes "abcdef" with spans {1,2} and {4,1}, that gives "a", marked
    // "bc", "d", marked "e", and then the tail "f".
    std::size_t copied = 0;
    for (std::size_t i = 0; i < excerpt.spans.size(); ++i) {
        const orvane::ExcerptText::Span span = excerpt.spans[i];
        // A span that overlaps the one before it, or runs past the bytes, is skipped. Its bytes
        // then come out unmarked with the next gap or the tail.
        if (span.offset < copied || span.offset + span.length > bytes.size())
            continue;
        row.text += fromCodePage(std::string_view(bytes).substr(copied, span.offset - copied), codePage);
        QTextLayout::FormatRange mark;
        // Marks count QString units, not bytes, so they are measured on the converted text.
        mark.start = int(row.text.size());
        row.text += fromCodePage(std::string_view(bytes).substr(span.offset, span.length), codePage);
        mark.length = int(row.text.size()) - mark.start;
        // Only the selected span takes the highlight colours; every span is bold.
        if (excerpt.selected == i) {
            mark.format.setBackground(palette().brush(QPalette::Highlight));
            mark.format.setForeground(palette().brush(QPalette::HighlightedText));
        }
        mark.format.setFontWeight(QFont::Bold);
        row.marks << mark;
        copied = span.offset + span.length;
    }
    row.text += fromCodePage(std::string_view(bytes).substr(std::min(copied, bytes.size())), codePage);
    if (excerpt.cutAfter)
        row.text += ellipsis;
    return row;
}

void THitStrip::showHit(const orvane::HitExcerpt& hit, bool replace, orvane::CodePage codePage)
{
    using Status = orvane::HitExcerpt::Status;
    const QString number = QString::number(hit.line);
    // Every status but Shown ends here with its own rows.
    switch (hit.status) {
    case Status::Missing:
        showMessage(tr("The file is no longer there."));
        return;
    case Status::Unreadable:
        showMessage(tr("The file cannot be read: %1").arg(QString::fromLocal8Bit(hit.error.c_str())));
        return;
    case Status::NoLine:
        showMessage(tr("The file has no line %1 now: it changed since the run.").arg(number));
        return;
    case Status::Unplaceable:
        showMessage(tr("The replacement holds a line break: the file's lines have moved since the run."));
        return;
    case Status::Crowded:
        showMessage(tr("Line %1 has more hits than can be shown.").arg(number));
        return;
    case Status::Moved: {
        // The note has no caption, so it starts at the text column.
        Row note;
        note.text = tr("Line %1 no longer holds this hit: the file changed since the run.").arg(number);
        setRows({note, rowOf(tr("Line %1").arg(number), hit.now, codePage)});
        return;
    }
    case Status::Shown:
        break;
    }
    QList<Row> rows;
    if (!replace) {
        rows << rowOf(tr("Line %1").arg(number), hit.now, codePage);
    } else {
        rows << rowOf(tr("Now %1").arg(number), hit.now, codePage);
        // The old line shows only when the excerpt carries it.
        if (hit.other)
            rows << rowOf(tr("Before"), *hit.other, codePage);
    }
    setRows(rows);
}

void THitStrip::showMessage(const QString& text)
{
    Row row;
    row.text = text;
    setRows({row});
}

void THitStrip::clearHit()
{
    m_rows.clear();
    hide();
}

void THitStrip::setRows(QList<Row> rows)
{
    m_rows = std::move(rows);
    // Screen readers get the same text that tests read.
    setAccessibleDescription(text());
    // The height depends on the row count, so the layout must ask again.
    updateGeometry();
    show();
    update();
}

QString THitStrip::text() const
{
    QStringList lines;
    for (const Row& row : m_rows)
        lines << (row.caption.isEmpty() ? row.text : row.caption + QLatin1Char(' ') + row.text);
    return lines.join(QLatin1Char('\n'));
}

QSize THitStrip::sizeHint() const
{
    // An empty strip still keeps one row's height. With 2 rows and a font height of 16, the height
    // is 2*16 + 2*3 = 38.
    const int rows = int(std::max<qsizetype>(1, m_rows.size()));
    return {WindowFonts::length(100), rows * fontMetrics().height() + 2 * kMargin};
}

void THitStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void THitStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetricsF metrics(font(), this);
    // The widest caption plus a space, so every row's text starts at one column. It stays at 0
    // when no row has a caption.
    qreal captionWidth = 0;
    for (const Row& row : m_rows)
        captionWidth = std::max(captionWidth, metrics.horizontalAdvance(row.caption));
    if (captionWidth > 0)
        captionWidth += metrics.horizontalAdvance(QLatin1Char(' '));
    painter.setPen(palette().color(QPalette::Text));
    qreal y = kMargin;
    for (const Row& row : m_rows) {
        if (!row.caption.isEmpty()) {
            // Captions are drawn in the placeholder colour, then the pen goes back to the text
            // colour for the marks' default.
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(QPointF(kMargin, y + metrics.ascent()), row.caption);
            painter.setPen(palette().color(QPalette::Text));
        }
        QTextLayout layout(row.text, font(), this);
        QTextOption option;
        // A single unwrapped line: a long line runs past the right edge rather than taking another
        // row.
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setFormats(row.marks);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (line.isValid())
            layout.draw(&painter, QPointF(kMargin + captionWidth, y));
        y += metrics.height();
    }
}
