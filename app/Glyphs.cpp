#include "Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace Glyphs {

namespace {

template <typename Draw>
QPixmap drawn(int size, Draw draw)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    draw(painter);
    return pixmap;
}

void page(QPainter& p, const QColor& paper, const QColor& edge)
{
    QPainterPath outline;
    outline.moveTo(2.5, 1.5);
    outline.lineTo(9.5, 1.5);
    outline.lineTo(12.5, 4.5);
    outline.lineTo(12.5, 14.5);
    outline.lineTo(2.5, 14.5);
    outline.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(paper);
    p.drawPath(outline);
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
    p.setPen(QPen(edge.lighter(160), 1));
    for (double y = 6.5; y < 13; y += 2)
        p.drawLine(QPointF(4.5, y), QPointF(10.5, y));
}

void addPicture(QPainter& p, bool enabled)
{
    page(p, enabled ? Qt::white : QColor(224, 224, 224), enabled ? QColor(64, 64, 64) : QColor(128, 128, 128));
    const QColor plus = enabled ? QColor(0, 140, 0) : QColor(150, 150, 150);
    p.setPen(Qt::NoPen);
    p.setBrush(plus);
    p.drawRect(QRectF(10, 7, 2.5, 8.5));
    p.drawRect(QRectF(7, 10, 8.5, 2.5));
}

void findPicture(QPainter& p)
{
    p.setPen(QPen(QColor(90, 60, 20), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
    p.setPen(QPen(QColor(40, 40, 40), 1.4));
    p.setBrush(QColor(170, 215, 255));
    p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
    p.setPen(QPen(Qt::white, 1.2));
    p.drawArc(QRectF(3.6, 3.6, 5, 5), 90 * 16, 90 * 16);
}

void arrow(QPainter& p, double y, bool right, const QColor& colour)
{
    QPainterPath path;
    const double tip = right ? 15 : 1;
    const double back = right ? 10.5 : 5.5;
    const double tail = right ? 2 : 14;
    path.moveTo(tail, y - 1.3);
    path.lineTo(back, y - 1.3);
    path.lineTo(back, y - 3.8);
    path.lineTo(tip, y);
    path.lineTo(back, y + 3.8);
    path.lineTo(back, y + 1.3);
    path.lineTo(tail, y + 1.3);
    path.closeSubpath();
    p.setPen(QPen(colour.darker(150), 0.8));
    p.setBrush(colour);
    p.drawPath(path);
}

void replacePicture(QPainter& p)
{
    arrow(p, 4.5, true, QColor(30, 110, 220));
    arrow(p, 11.5, false, QColor(220, 60, 40));
}

void helpPicture(QPainter& p)
{
    p.setPen(QPen(QColor(10, 50, 140), 1));
    p.setBrush(QColor(40, 110, 220));
    p.drawEllipse(QPointF(8, 8), 7, 7);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0.5, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
}

void exitPicture(QPainter& p)
{
    p.setPen(QPen(QColor(70, 40, 10), 1));
    p.setBrush(QColor(150, 95, 40));
    p.drawRect(QRectF(1.5, 1.5, 8, 13));
    p.setBrush(QColor(240, 200, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(7.8, 8.5), 0.9, 0.9);
    arrow(p, 8, true, QColor(0, 150, 60));
}

void applicationPicture(QPainter& p)
{
    // Two pages, the front one searched through a glass.
    QLinearGradient sky(0, 0, 16, 16);
    sky.setColorAt(0, QColor(0, 128, 192));
    sky.setColorAt(1, QColor(0, 128, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.save();
    p.translate(1.5, 0.5);
    p.scale(0.8, 0.8);
    page(p, Qt::white, QColor(30, 30, 60));
    p.restore();
    p.save();
    p.translate(6.5, 6.5);
    p.scale(0.58, 0.58);
    findPicture(p);
    p.restore();
}

}

QIcon add()
{
    QIcon icon;
    icon.addPixmap(drawn(16, [](QPainter& p) { addPicture(p, true); }), QIcon::Normal);
    icon.addPixmap(drawn(16, [](QPainter& p) { addPicture(p, false); }), QIcon::Disabled);
    return icon;
}

QIcon find() { return QIcon(drawn(16, findPicture)); }
QIcon replace() { return QIcon(drawn(16, replacePicture)); }
QIcon help() { return QIcon(drawn(16, helpPicture)); }
QIcon exit() { return QIcon(drawn(16, exitPicture)); }

QIcon application()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(drawn(size, applicationPicture));
    return icon;
}

}
