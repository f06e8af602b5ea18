/*
 * Draws a label's text cut with "…" to the room left in its parent box, and shows the whole text
 * as a tooltip only when it was cut. room() limits the width to the box's contents edge, and both
 * painting and the tooltip use shownText. An event filter on the box repaints the line when the
 * box is resized, since the label's own size need not change.
 */
#include "DetailsLine.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

TDetailsLine::TDetailsLine(Qt::TextElideMode elide, QWidget* parent)
    : QLabel(parent)
    , m_elide(elide)
{
    // A file's name is text, whatever tags it holds.
    setTextFormat(Qt::PlainText);
    // A box that grows or shrinks leaves the visible part of the line as it was drawn.
    if (parent)
        parent->installEventFilter(this);
}

// The room is the label's width, limited by the box's inner right edge. For example, a 300-wide
// label at x 46 in a box whose contents end at 199 has min(300, 200 - 46) = 154.
int TDetailsLine::room() const
{
    const QWidget* box = parentWidget();
    return box ? std::min(width(), box->contentsRect().right() + 1 - x()) : width();
}

QString TDetailsLine::shownText() const
{
    return fontMetrics().elidedText(text(), m_elide, room());
}

void TDetailsLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

bool TDetailsLine::event(QEvent* event)
{
    // The tooltip event is consumed either way; a line that fits hides any tooltip still showing.
    if (event->type() == QEvent::ToolTip) {
        const QString shown = shownText();
        if (shown != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

bool TDetailsLine::eventFilter(QObject* watched, QEvent* event)
{
    // Only the box's resizes repaint the line, and the event still goes on to the box.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        update();
    return QLabel::eventFilter(watched, event);
}
