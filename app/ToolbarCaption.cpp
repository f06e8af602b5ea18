#include "ToolbarCaption.h"

#include "CaptionBar.h"

#include <QChildEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>

namespace {
constexpr int kTextInset = 4;  // as the main window's caption bar
}

TToolbarCaption* TToolbarCaption::install(QToolBar* toolbar)
{
    if (auto* caption = toolbar->findChild<TToolbarCaption*>(QString(), Qt::FindDirectChildrenOnly))
        return caption;
    return new TToolbarCaption(toolbar);
}

TToolbarCaption::TToolbarCaption(QToolBar* toolbar)
    : QWidget(toolbar)
    , m_toolbar(toolbar)
    , m_area(Qt::TopToolBarArea)
{
    setObjectName(QStringLiteral("ToolbarCaption"));
    QFont bold = toolbar->font();
    bold.setBold(true);
    setFont(bold);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    if (QMainWindow* home = dock())
        m_mainWindow = home->window();
    if (m_mainWindow)
        m_mainWindow->installEventFilter(this);
    toolbar->installEventFilter(this);
    for (QObject* child : toolbar->children())
        watch(child);
    connect(toolbar, &QToolBar::topLevelChanged, this, &TToolbarCaption::followFloating);
    followFloating();
}

QMainWindow* TToolbarCaption::dock() const
{
    return qobject_cast<QMainWindow*>(m_toolbar->parentWidget());
}

int TToolbarCaption::captionHeight() const
{
    return fontMetrics().height() + 4;
}

void TToolbarCaption::watch(QObject* child)
{
    if (child != this && child->isWidgetType())
        child->installEventFilter(this);
}

void TToolbarCaption::followFloating()
{
    const bool floating = m_toolbar->isWindow();
    const int top = floating ? captionHeight() : 0;
    if (QMainWindow* home = dock(); home && !floating) {
        const Qt::ToolBarArea area = home->toolBarArea(m_toolbar);
        if (area != Qt::NoToolBarArea)  // not yet added to its dock
            m_area = area;
    }
    // The margin makes the floating toolbar as much taller as the caption; laying out again
    // puts every button back at the top, where keepBelow finds and moves it, or, docked, leaves
    // it there.
    m_toolbar->setContentsMargins(0, top, 0, 0);
    if (QLayout* layout = m_toolbar->layout()) {
        layout->invalidate();
        layout->activate();
    }
    setVisible(floating);
    if (!floating)
        return;
    m_toolbar->resize(m_toolbar->sizeHint());
    setGeometry(0, 0, m_toolbar->width(), top);
    raise();
    for (QObject* child : m_toolbar->children())
        if (child->isWidgetType())
            keepBelow(static_cast<QWidget*>(child));
}

void TToolbarCaption::keepBelow(QWidget* child)
{
    // The layout knows one row only, laid out from the top: anything above the caption's
    // bottom is where the layout put it and goes down by the caption's height.
    if (!m_toolbar->isWindow() || child == this || child->isWindow())
        return;
    const int top = captionHeight();
    if (child->y() < top)
        child->move(child->x(), child->y() + top);
}

void TToolbarCaption::dockAgain()
{
    QMainWindow* home = dock();
    if (!home)
        return;
    home->addToolBar(m_area, m_toolbar);
    m_toolbar->show();
    followFloating();
}

bool TToolbarCaption::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_toolbar) {
        switch (event->type()) {
        case QEvent::ChildAdded:
            watch(static_cast<QChildEvent*>(event)->child());
            break;
        case QEvent::ParentChange:
            // Docked again by code, the toolbar says nothing; its flags settle first.
            QTimer::singleShot(0, this, &TToolbarCaption::followFloating);
            break;
        case QEvent::Resize:
            if (isVisible())
                setGeometry(0, 0, m_toolbar->width(), captionHeight());
            break;
        case QEvent::WindowTitleChange:
        case QEvent::ActivationChange:
            update();
            break;
        case QEvent::Close:
            // Closed by the window manager (Alt+F4), it would be gone with Add, Find and Replace
            // and nothing to bring it back: it goes home to its dock instead.
            if (m_toolbar->isFloating()) {
                event->ignore();
                QTimer::singleShot(0, this, &TToolbarCaption::dockAgain);
                return true;
            }
            break;
        default:
            break;
        }
    } else if (watched == m_mainWindow) {
        if (event->type() == QEvent::ActivationChange)
            update();
    } else if (event->type() == QEvent::Move && watched->isWidgetType()) {
        keepBelow(static_cast<QWidget*>(watched));
    }
    return false;
}

void TToolbarCaption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool active = m_toolbar->isActiveWindow() || (m_mainWindow && m_mainWindow->isActiveWindow());
    const TCaptionBar::Colours colours = TCaptionBar::colours(active);
    TCaptionBar::paintGradient(painter, rect(), colours);
    const QRect text = rect().adjusted(kTextInset, 0, -kTextInset, 0);
    painter.setPen(colours.text);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(m_toolbar->windowTitle(), Qt::ElideRight, text.width()));
}

void TToolbarCaption::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_toolbar->isWindow())
        m_dragOffset = event->globalPosition().toPoint() - m_toolbar->pos();
}

void TToolbarCaption::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        m_toolbar->move(event->globalPosition().toPoint() - *m_dragOffset);
}

void TToolbarCaption::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragOffset)
        return;
    m_dragOffset.reset();
    // Let go over its dock, the toolbar goes back into it.
    QMainWindow* home = dock();
    if (home && home->isVisible() && home->rect().contains(home->mapFromGlobal(event->globalPosition().toPoint())))
        dockAgain();
}

void TToolbarCaption::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_toolbar->isWindow())
        dockAgain();
}
