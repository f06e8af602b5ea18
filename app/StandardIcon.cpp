/*
 * Wraps one of the style's standard icons in an icon engine that defers the lookup. Every drawing,
 * sizing and pixmap call goes through looked(), which asks the application's current style on the
 * first call and keeps the answer for later calls.
 */
#include "StandardIcon.h"

#include <QApplication>

QIcon TStandardIcon::icon(QStyle::StandardPixmap which)
{
    return QIcon(new TStandardIcon(which));
}

const QIcon& TStandardIcon::looked() const
{
    // An empty cache means the icon has not been looked up yet. A style that gives no icon is
    // therefore asked again on every call.
    if (m_icon.isNull())
        m_icon = QApplication::style()->standardIcon(m_which);
    return m_icon;
}

void TStandardIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    looked().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize TStandardIcon::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return looked().actualSize(size, mode, state);
}

QPixmap TStandardIcon::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return looked().pixmap(size, mode, state);
}

QPixmap TStandardIcon::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    return looked().pixmap(size, scale, mode, state);
}

QList<QSize> TStandardIcon::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return looked().availableSizes(mode, state);
}
