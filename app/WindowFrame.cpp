/*
 * Makes a main window frameless, then draws and handles its frame itself. The constructor stacks
 * the caption bar above the menu bar as the window's menu widget. An event filter on the window
 * keeps the border margins in step with the window state and paints the raised border in them. It
 * also sets resize cursors on hover and hands a left press on an edge to the window manager's
 * resize. The border is the window's contents margins, so a maximised window, whose margins are
 * zero, shows no cursors and cannot be resized from its edges.
 */
#include "WindowFrame.h"

#include "CaptionBar.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>
#include <qdrawutil.h>

TWindowFrame::TWindowFrame(QMainWindow* window, QMenuBar* menuBar)
    : QObject(window)
    , m_window(window)
{
    // With the manager's frame gone, this object must supply the border and edge resizing itself.
    m_window->setWindowFlag(Qt::FramelessWindowHint, true);
    // Hovering the border shows which way it resizes.
    m_window->setMouseTracking(true);

    auto* top = new QWidget(m_window);
    top->setObjectName(QStringLiteral("CaptionAndMenu"));
    // Created for the window, then reparented into the strip. The layout keeps it above the menu
    // bar with one pixel between.
    m_caption = new TCaptionBar(m_window);
    m_caption->setParent(top);
    auto* layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_caption);
    layout->addWidget(menuBar);
    m_window->setMenuWidget(top);

    // Alt+Space opens the caption bar's window menu.
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), m_window);
    connect(menuKey, &QShortcut::activated, m_caption, &TCaptionBar::showWindowMenu);

    m_window->installEventFilter(this);
    followState();
}

int TWindowFrame::borderWidth() const
{
    return 4;
}

void TWindowFrame::followState()
{
    // A maximised window has no border to grab: its edges are the screen's.
    const bool bordered = !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const int border = bordered ? borderWidth() : 0;
    m_window->setContentsMargins(border, border, border, border);
    m_window->update();
}

Qt::Edges TWindowFrame::edgesAt(const QPoint& at) const
{
    const QMargins margins = m_window->contentsMargins();
    // Zero margins mean maximised or full screen, so there are no edges to grab.
    if (margins.isNull())
        return {};
    // Corners reach a little along each edge, so that they are easy to hit.
    const int reach = std::max(16, 4 * borderWidth());
    const QRect r = m_window->rect();
    Qt::Edges edges;
    if (at.x() < margins.left() || (at.x() < reach && (at.y() < margins.top() || at.y() >= r.height() - margins.bottom())))
        edges |= Qt::LeftEdge;
    if (at.x() >= r.width() - margins.right()
        || (at.x() >= r.width() - reach && (at.y() < margins.top() || at.y() >= r.height() - margins.bottom())))
        edges |= Qt::RightEdge;
    if (at.y() < margins.top() || (at.y() < reach && (at.x() < margins.left() || at.x() >= r.width() - margins.right())))
        edges |= Qt::TopEdge;
    if (at.y() >= r.height() - margins.bottom()
        || (at.y() >= r.height() - reach && (at.x() < margins.left() || at.x() >= r.width() - margins.right())))
        edges |= Qt::BottomEdge;
    return edges;
}

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

}

bool TWindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::WindowStateChange:
        followState();
        break;
    case QEvent::Paint:
        // The filter runs before the window's own paint handler. The border shows only in the
        // margins, where no child widget covers it.
        if (!m_window->contentsMargins().isNull()) {
            QPainter painter(m_window);
            // The classic raised border, in the palette's own light and shadow.
            qDrawWinPanel(&painter, m_window->rect(), m_window->palette(), false);
        }
        break;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The cursor changes only while no button is held, so a drag that crosses an edge keeps
        // its cursor.
        if (mouse->buttons() == Qt::NoButton) {
            const Qt::Edges edges = edgesAt(mouse->position().toPoint());
            if (edges)
                m_window->setCursor(cursorFor(edges));
            else
                m_window->unsetCursor();
        }
        break;
    }
    case QEvent::Leave:
        m_window->unsetCursor();
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(mouse->position().toPoint());
        // The window manager resizes the window, within the minimum size and its own rules.
        if (mouse->button() == Qt::LeftButton && edges && m_window->windowHandle()) {
            m_window->windowHandle()->startSystemResize(edges);
            // The press is consumed, so the window does not also handle it as its own click.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
