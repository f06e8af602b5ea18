#pragma once

#include <QLabel>

// A label whose text looks pressed into the panel: the text in the palette's window text
// colour over a copy in its light colour one pixel down and right. Painted because a stock
// label has no such look; the colours follow the palette, so it reads in dark themes too.
class TSimpleLabel : public QLabel {
    Q_OBJECT
public:
    explicit TSimpleLabel(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
