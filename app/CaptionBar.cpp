#include "CaptionBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace {

QToolButton* captionButton(QWidget* parent, QStyle::StandardPixmap picture, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(picture, nullptr, parent));
    button->setToolTip(name);
    button->setAccessibleName(name);
    // The caption's buttons are reached by the mouse or the window menu, never by Tab.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    return button;
}

}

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
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_minimize = captionButton(this, QStyle::SP_TitleBarMinButton, tr("Minimize"));
    m_maximize = captionButton(this, QStyle::SP_TitleBarMaxButton, tr("Maximize"));
    m_close = captionButton(this, QStyle::SP_TitleBarCloseButton, tr("Close"));
    const QSize buttonSize(height - 2, height - 4);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 2, 2);
    layout->setSpacing(0);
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
    m_restoreAction = m_menu->addAction(tr("&Restore"), m_window, &QWidget::showNormal);
    m_minimizeAction = m_menu->addAction(tr("Mi&nimize"), m_window, &QWidget::showMinimized);
    m_maximizeAction = m_menu->addAction(tr("Ma&ximize"), m_window, &QWidget::showMaximized);
    m_menu->addSeparator();
    QAction* close = m_menu->addAction(tr("&Close"), m_window, &QWidget::close);
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    close->setShortcutVisibleInContextMenu(true);
    // Alt+F4 itself is the window manager's; the menu only names it.
    close->setShortcutContext(Qt::WidgetShortcut);

    m_window->installEventFilter(this);
    followWindowState();
}

TCaptionBar::Colours TCaptionBar::colours(bool active)
{
    if (active)
        return {QColor(0, 128, 192), QColor(0, 128, 255), QColor(Qt::white)};
    return {QColor(128, 128, 128), QColor(192, 192, 192), QColor(192, 192, 192)};
}

QColor TCaptionBar::bandColour(const Colours& colours, int step)
{
    const auto mix = [step](int from, int to) { return from + (to - from) * step / (kGradientSteps - 1); };
    return QColor(mix(colours.from.red(), colours.to.red()), mix(colours.from.green(), colours.to.green()),
                  mix(colours.from.blue(), colours.to.blue()));
}

void TCaptionBar::paintGradient(QPainter& painter, const QRect& area, const Colours& colours)
{
    // Equal bands of solid colour: the stepped look of the classic caption, not a smooth ramp.
    for (int step = 0; step < kGradientSteps; ++step) {
        const int left = area.width() * step / kGradientSteps;
        const int right = area.width() * (step + 1) / kGradientSteps;
        painter.fillRect(area.x() + left, area.y(), right - left, area.height(), bandColour(colours, step));
    }
}

QRect TCaptionBar::textRect() const
{
    const int right = m_minimize->geometry().left() - 4;
    return QRect(4, 0, std::max(0, right - 4), height());
}

void TCaptionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Colours colours = TCaptionBar::colours(m_window->isActiveWindow());
    paintGradient(painter, rect(), colours);
    const QRect text = textRect();
    painter.setPen(colours.text);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(m_window->windowTitle(), Qt::ElideRight, text.width()));
}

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
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (m_dragOffset) {
        m_window->move(at - *m_dragOffset);
        return;
    }
    // The move starts once the pointer has really moved: a click or a double-click stays a
    // click, and the window manager never holds the pointer for one.
    if (!m_pressedAt || (at - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    const QPoint pressedAt = *m_pressedAt;
    m_pressedAt.reset();
    // The window manager moves the window: it snaps and tiles, and keeps the caption reachable.
    // It takes the pointer from where it is now, a few pixels past the press.
    if (QWindow* handle = m_window->windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragOffset = pressedAt - m_window->frameGeometry().topLeft();
    m_window->move(at - *m_dragOffset);
}

void TCaptionBar::mouseReleaseEvent(QMouseEvent*)
{
    m_pressedAt.reset();
    m_dragOffset.reset();
}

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
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void TCaptionBar::followWindowState()
{
    const bool maximized = m_window->isMaximized();
    m_maximize->setIcon(style()->standardIcon(maximized ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton,
                                              nullptr, this));
    const QString name = maximized ? tr("Restore") : tr("Maximize");
    m_maximize->setToolTip(name);
    m_maximize->setAccessibleName(name);
    m_restoreAction->setEnabled(maximized || m_window->isMinimized());
    m_maximizeAction->setEnabled(!maximized);
    m_minimizeAction->setEnabled(!m_window->isMinimized());
}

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
