#include "SimpleLabel.h"

#include <QPainter>

TSimpleLabel::TSimpleLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

QSize TSimpleLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 1};
}

void TSimpleLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A disabled label's palette() is the Disabled group: greyed text, as the desktop greys it.
    const QPalette& colours = palette();
    const int base = fontMetrics().ascent();
    painter.setPen(colours.color(QPalette::Light));
    painter.drawText(1, base + 1, text());
    painter.setPen(colours.color(QPalette::WindowText));
    painter.drawText(0, base, text());
}
