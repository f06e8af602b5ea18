/*
 * Draws the window's caption bar and drives the window through it. CaptionButton paints the
 * minimise, maximise or restore, and close glyphs as lines, while the bar paints a stepped
 * gradient and the elided title. Mouse handlers turn a press and a move into a window move, a
 * double-click into a maximise toggle, and a right-click into the window menu. An event filter on
 * the window repaints on activation and title changes; on a state change it calls
 * followWindowState, which swaps the maximise glyph and enables the matching menu actions. A move
 * asks the platform first and falls back to moving the window by hand.
 */
#include "CaptionBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

enum class Glyph { Minimize, Maximize, Restore, Close };

// A caption button whose glyph is drawn as lines in the button's text colour: sharp at any
// scale, and readable on the button face of a dark theme as of a light one (the style's
// title-bar pictures are small bitmaps in fixed colours).
class CaptionButton : public QToolButton {
public:
    // The name serves as both the tooltip and the accessible name, through announce.
    CaptionButton(QWidget* parent, Glyph glyph, const QString& name)
        : QToolButton(parent)
        , m_glyph(glyph)
    {
        setObjectName(name);
        announce(name);
        // The caption's buttons are reached by the mouse or the window menu, never by Tab.
        setFocusPolicy(Qt::NoFocus);
        setAutoRaise(false);
    }

    // Used for the maximise button, which shows Restore while the window is maximised; update
    // schedules a repaint with the new glyph.
    void showGlyph(Glyph glyph, const QString& name)
    {
        m_glyph = glyph;
        announce(name);
        update();
    }

protected:
    // The style draws the button face first; the glyph is drawn over it in lines.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);

        // Whole pixels and no smoothing: solid strokes in the text colour, not blurred halves.
        const int side = int(std::min(width(), height()) * 0.55);
        // Worked example: a 20-pixel bar gives 18 by 16 buttons, so side is int(16 * 0.55) = 8,
        // stroke is qRound(8 / 8.0) = 1 and half is 0.5. The glyph is drawn inside a square inset
        // by half a stroke, so the pen's outer edge stays within the square.
        QRect square(0, 0, side, side);
        square.moveCenter(rect().center());
        // The glyph shifts one pixel while the button is held down, following the pressed face.
        if (isDown())
            square.translate(1, 1);
        const QRectF box(square);
        const qreal stroke = std::max(1, qRound(side / 8.0));
        // The Disabled colour group is used when the button is disabled, so the glyph greys out
        // with the face.
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        painter.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        const qreal half = stroke / 2;
        const QRectF inner = box.adjusted(half, half, -half, -half);
        switch (m_glyph) {
        case Glyph::Minimize:
            // A flat line along the bottom, a third of the side shorter at its right end.
            painter.drawLine(QPointF(inner.left(), inner.bottom()), QPointF(inner.right() - side / 3, inner.bottom()));
            break;
        case Glyph::Maximize:
            painter.drawRect(inner);
            // The second line just below the top edge thickens the top into a title band.
            painter.drawLine(QPointF(inner.left(), inner.top() + half), QPointF(inner.right(), inner.top() + half));
            break;
        case Glyph::Restore: {
            // Two windows offset by a third of the side. The back one is drawn as a polyline that
            // stops at the front one's edges, so its hidden corner is never drawn; the front one
            // is drawn whole.
            const qreal shift = side / 3;
            const QRectF back = inner.adjusted(shift, 0, 0, -shift);
            const QRectF front = inner.adjusted(0, shift, -shift, 0);
            painter.drawPolyline(QPolygonF({QPointF(back.left(), front.top()), back.topLeft(), back.topRight(),
                                            back.bottomRight(), QPointF(front.right(), back.bottom())}));
            painter.drawRect(front);
            break;
        }
        case Glyph::Close:
            painter.drawLine(inner.topLeft(), inner.bottomRight());
            painter.drawLine(inner.topRight(), inner.bottomLeft());
            break;
        }
    }

private:
    void announce(const QString& name)
    {
        setToolTip(name);
        setAccessibleName(name);
    }

    Glyph m_glyph;
};

}

// The caption font is bold, and the bar's height is the font's line plus 5, never less than 18.
TCaptionBar::TCaptionBar(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("CaptionBar"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    const int height = std::max(18, fontMetrics().height() + 5);
    setFixedHeight(height);
    // paintEvent covers every pixel with the gradient, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_minimize = new CaptionButton(this, Glyph::Minimize, tr("Minimize"));
    m_maximize = new CaptionButton(this, Glyph::Maximize, tr("Maximize"));
    m_close = new CaptionButton(this, Glyph::Close, tr("Close"));
    // The buttons are 2 pixels narrower and 4 pixels shorter than the bar, which fits the layout's
    // 2-pixel top and bottom margins.
    const QSize buttonSize(height - 2, height - 4);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 2, 2);
    layout->setSpacing(0);
    // The stretch pushes the buttons to the trailing end; the added 2-pixel gap sets Close apart
    // from the other two.
    layout->addStretch(1);
    for (QToolButton* button : {m_minimize, m_maximize}) {
        button->setFixedSize(buttonSize);
        layout->addWidget(button);
    }
    layout->addSpacing(2);
    m_close->setFixedSize(buttonSize);
    layout->addWidget(m_close);
    connect(m_minimize, &QToolButton::clicked, m_window, &QWidget::showMinimized);
    connect(m_maximize, &QToolButton::clicked, this, &TCaptionBar::toggleMaximized);
    connect(m_close, &QToolButton::clicked, m_window, &QWidget::close);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("WindowMenu"));
    // The menu actions call the window's own slots; followWindowState keeps their enabled states
    // in step with the window.
    m_restoreAction = m_menu->addAction(tr("&Restore"), m_window, &QWidget::showNormal);
    m_minimizeAction = m_menu->addAction(tr("Mi&nimize"), m_window, &QWidget::showMinimized);
    m_maximizeAction = m_menu->addAction(tr("Ma&ximize"), m_window, &QWidget::showMaximized);
    m_menu->addSeparator();
    QAction* close = m_menu->addAction(tr("&Close"), m_window, &QWidget::close);
    // WidgetShortcut on the menu action means the action never catches the key itself; the key
    // combination is only shown in the menu.
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    close->setShortcutVisibleInContextMenu(true);
    // Alt+F4 itself is the window manager's; the menu only names it.
    close->setShortcutContext(Qt::WidgetShortcut);

    // The filter sees the window's own events, and the first followWindowState call sets the glyph
    // and actions for the window's starting state.
    m_window->installEventFilter(this);
    followWindowState();
}

// The active caption is a blue-to-lighter-blue gradient with white text; the inactive one is grey
// to light grey, with light grey text.
TCaptionBar::Colours TCaptionBar::colours(bool active)
{
    if (active)
        return {QColor(0, 128, 192), QColor(0, 128, 255), QColor(Qt::white)};
    return {QColor(128, 128, 128), QColor(192, 192, 192), QColor(192, 192, 192)};
}

QColor TCaptionBar::bandColour(const Colours& colours, int step)
{
    // Integer interpolation: step 0 gives the from colour and step kGradientSteps - 1 gives the to
    // colour. For example, blue 192 to 255 at step 32 gives 192 + 63 * 32 / 63 = 224.
    const auto mix = [step](int from, int to) { return from + (to - from) * step / (kGradientSteps - 1); };
    return QColor(mix(colours.from.red(), colours.to.red()), mix(colours.from.green(), colours.to.green()),
                  mix(colours.from.blue(), colours.to.blue()));
}

void TCaptionBar::paintGradient(QPainter& painter, const QRect& area, const Colours& colours)
{
    // Equal bands of solid colour: the stepped look of the classic caption, not a smooth ramp.
    for (int step = 0; step < kGradientSteps; ++step) {
        // Each band's edges come from the whole width, so rounding spreads across bands and the
        // last band ends exactly at the right edge. For example, at width 100, band 0 covers 0 to
        // 1 and band 1 covers 1 to 3.
        const int left = area.width() * step / kGradientSteps;
        const int right = area.width() * (step + 1) / kGradientSteps;
        painter.fillRect(area.x() + left, area.y(), right - left, area.height(), bandColour(colours, step));
    }
}

QRect TCaptionBar::textRect() const
{
    // Beside the buttons, which a right-to-left layout puts at the left end.
    const QRect buttons = m_minimize->geometry() | m_close->geometry();
    // The text keeps a 4 to 5 pixel gap from the buttons and the bar's edge, and its width never
    // drops below 0.
    if (layoutDirection() == Qt::RightToLeft)
        return QRect(buttons.right() + 5, 0, std::max(0, width() - buttons.right() - 9), height());
    return QRect(4, 0, std::max(0, buttons.left() - 8), height());
}

void TCaptionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The window's active state, not the bar's, picks the colours.
    const Colours colours = TCaptionBar::colours(m_window->isActiveWindow());
    paintGradient(painter, rect(), colours);
    const QRect text = textRect();
    painter.setPen(colours.text);
    // A title too long for the text area is cut with an ellipsis at its right end.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(m_window->windowTitle(), Qt::ElideRight, text.width()));
}

// A right-click opens the menu at the pointer. A left press on a window that is not maximised only
// records where it began; the move is decided in mouseMoveEvent.
void TCaptionBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && !m_window->isMaximized())
        m_pressedAt = event->globalPosition().toPoint();
}

void TCaptionBar::mouseMoveEvent(QMouseEvent* event)
{
    // Motion counts only while the left button is held.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->globalPosition().toPoint();
    // Once a move by hand has begun, the window follows the pointer by the offset kept from the
    // press.
    if (m_dragOffset) {
        m_window->move(at - *m_dragOffset);
        return;
    }
    // The move starts once the pointer has really moved: a click or a double-click stays a
    // click, and the window manager never holds the pointer for one.
    if (!m_pressedAt || (at - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // The press is cleared before the move request, so one press starts at most one move.
    const QPoint pressedAt = *m_pressedAt;
    m_pressedAt.reset();
    // The window manager moves the window: it snaps and tiles, and keeps the caption reachable.
    // It takes the pointer from where it is now, a few pixels past the press.
    if (QWindow* handle = m_window->windowHandle(); handle && handle->startSystemMove())
        return;
    // The window keeps the same spot under the pointer: an offset of (30, 10) from the frame's
    // top-left puts the frame at the pointer minus (30, 10).
    m_dragOffset = pressedAt - m_window->frameGeometry().topLeft();
    m_window->move(at - *m_dragOffset);
}

// Both release paths end here, whether the move was the platform's or one done by hand.
void TCaptionBar::mouseReleaseEvent(QMouseEvent*)
{
    m_pressedAt.reset();
    m_dragOffset.reset();
}

// Only the left button toggles maximise; other buttons do nothing here.
void TCaptionBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        toggleMaximized();
}

void TCaptionBar::toggleMaximized()
{
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void TCaptionBar::showWindowMenu()
{
    // The menu opens just below the bar's left end, in screen coordinates.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

// Restore is enabled while the window is maximised or minimised, Maximize while it is not
// maximised, and Minimize while it is not minimised.
void TCaptionBar::followWindowState()
{
    const bool maximized = m_window->isMaximized();
    // This cast holds because m_maximize is created as a CaptionButton in the constructor.
    static_cast<CaptionButton*>(m_maximize)->showGlyph(maximized ? Glyph::Restore : Glyph::Maximize,
                                                       maximized ? tr("Restore") : tr("Maximize"));
    m_restoreAction->setEnabled(maximized || m_window->isMinimized());
    m_maximizeAction->setEnabled(!maximized);
    m_minimizeAction->setEnabled(!m_window->isMinimized());
}

// The base filter's result is returned, so the window still receives every event after the bar has
// reacted to it.
bool TCaptionBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::ActivationChange:
        case QEvent::WindowTitleChange:
            update();
            break;
        case QEvent::WindowStateChange:
            followWindowState();
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
