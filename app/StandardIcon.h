#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QStyle>

// One of the style's standard icons, looked up when it is first drawn, not when it is made.
// Looking a standard icon up searches the desktop's icon theme, and the two on the Settings
// dialog's buttons cost a fifth of the window's start-up work, for a dialog that is seldom
// opened. A button reserves room for an icon by its icon size alone, so the layout is the same.
class TStandardIcon : public QIconEngine {
public:
    static QIcon icon(QStyle::StandardPixmap which);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TStandardIcon"); }
    QIconEngine* clone() const override { return new TStandardIcon(*this); }

private:
    explicit TStandardIcon(QStyle::StandardPixmap which) : m_which(which) {}
    const QIcon& looked() const;

    QStyle::StandardPixmap m_which;
    mutable QIcon m_icon;
};
