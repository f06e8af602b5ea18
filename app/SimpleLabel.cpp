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
    const int base = fontMetrics().ascent();
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(1, base + 1, text());
    painter.setPen(isEnabled() ? QColor(64, 64, 64) : palette().color(QPalette::Mid));
    painter.drawText(0, base, text());
}
