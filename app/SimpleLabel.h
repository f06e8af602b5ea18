#pragma once

#include <QLabel>

// A label whose text looks pressed into the panel: a light copy one pixel down and right
// under the text in a dark grey.
class TSimpleLabel : public QLabel {
    Q_OBJECT
public:
    explicit TSimpleLabel(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
