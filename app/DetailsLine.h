#pragma once

#include <QLabel>

// A line of the details box. It is as long as its text, but the box is as narrow as the list
// above it: where the line would run past the box's edge it is drawn shortened with "…" (in the
// middle for a name, which so keeps its extension), and the whole line is its tooltip.
class TDetailsLine : public QLabel {
    Q_OBJECT
public:
    TDetailsLine(Qt::TextElideMode elide, QWidget* parent);

    // The text as drawn.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int room() const;

    Qt::TextElideMode m_elide;
};
