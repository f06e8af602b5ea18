#include "WindowPlacement.h"

#include "PreferenceStore.h"

#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace orvane {

namespace {

// Far beyond any screen, and near enough to zero that no sum of two overflows.
constexpr int kFarEdge = 1 << 24;

}

QString WindowPlacement::toText() const
{
    // Right and bottom are exclusive, as the stored format has them.
    return QStringList{"200",
                       QString::number(flags),
                       QString::number(show),
                       QString::number(normal.left()),
                       QString::number(normal.top()),
                       QString::number(normal.left() + normal.width()),
                       QString::number(normal.top() + normal.height())}
        .join(',');
}

std::optional<WindowPlacement> WindowPlacement::fromText(const QString& text, QString* error)
{
    const QStringList parts = text.split(',');
    if (parts.size() != 7 || parts[0] != "200")
        return std::nullopt;
    int numbers[7] = {};
    for (int i = 1; i < 7; ++i) {
        if (!readPrefInteger(parts[i], numbers[i])) {
            if (error)
                *error = "'" + parts[i] + "' is not a valid integer value";
            return std::nullopt;
        }
    }
    WindowPlacement placement;
    placement.flags = numbers[1];
    placement.show = numbers[2];
    // Edges typed far out are held where sums of them cannot overflow; the window is brought
    // back on screen from there.
    const auto held = [](int edge) { return std::clamp(edge, -kFarEdge, kFarEdge); };
    placement.normal = QRect(QPoint(held(numbers[3]), held(numbers[4])), QPoint(held(numbers[5]) - 1, held(numbers[6]) - 1));
    return placement;
}

namespace {

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

qint64 distance(const QRect& a, const QRect& b)
{
    const QPoint d = a.center() - b.center();
    return qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
}

}

WindowPlacement WindowPlacement::keptOnScreen(const QList<QRect>& screens, const QSize& minimum) const
{
    WindowPlacement moved = *this;
    QRect& r = moved.normal;
    r.setSize(r.size().expandedTo(minimum));
    // Wholly on the desktop, across monitors maybe: it stays where the user put it.
    qint64 visible = 0;
    for (const QRect& screen : screens)
        visible += overlap(r, screen);
    if (screens.isEmpty() || visible == qint64(r.width()) * r.height())
        return moved;
    QRect screen = screens.constFirst();
    for (const QRect& candidate : screens) {
        const qint64 now = overlap(r, screen), other = overlap(r, candidate);
        if (other > now || (now == 0 && other == 0 && distance(r, candidate) < distance(r, screen)))
            screen = candidate;
    }
    // A window larger than the screen it is brought onto would keep its buttons, and the memory
    // of a picture the size of a wall, beyond reach.
    r.setSize(r.size().boundedTo(screen.size()));
    // Right and bottom exclusive, as the stored format has them.
    const int right = screen.x() + screen.width(), bottom = screen.y() + screen.height();
    if (r.x() + r.width() > right)
        r.moveLeft(right - r.width());
    if (r.y() + r.height() > bottom)
        r.moveTop(bottom - r.height());
    if (r.x() < screen.x())
        r.moveLeft(screen.x());
    if (r.y() < screen.y())
        r.moveTop(screen.y());
    return moved;
}

WindowPlacement WindowPlacement::of(const QWidget& window, const QRect& normalFrame)
{
    WindowPlacement placement;
    placement.show = window.isMinimized() ? Minimized : window.isMaximized() ? Maximized : Normal;
    // Minimised from maximised, it comes back maximised.
    if (window.isMinimized() && window.isMaximized())
        placement.flags = RestoreToMaximized;
    placement.normal = normalFrame;
    return placement;
}

void WindowPlacement::applyTo(QWidget& window) const
{
    // A window's position is that of its frame. Its size is that of its inside: the frame
    // around it is known only once the window is on the screen (until then the margins here are
    // 0), so fitFrame() finishes the job after the first show.
    const QMargins margins = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    window.setWindowState(Qt::WindowNoState);
    window.resize(normal.size().shrunkBy(margins));
    window.move(normal.topLeft());
    switch (show) {
    case Maximized:
        window.setWindowState(Qt::WindowMaximized);
        break;
    case Minimized:
        window.setWindowState(flags & RestoreToMaximized ? Qt::WindowMinimized | Qt::WindowMaximized : Qt::WindowMinimized);
        break;
    default:
        break;
    }
}

bool WindowPlacement::fitFrame(QWidget& window, const QRect& frame)
{
    QWindow* handle = window.windowHandle();
    if (!handle || window.windowState() != Qt::WindowNoState || !window.isVisible())
        return false;
    // The native window's own view of its frame: the widget's copy can lag behind.
    const QMargins margins = handle->frameMargins();
    if (handle->frameGeometry() != frame)
        window.setGeometry(frame.marginsRemoved(margins));
    return !margins.isNull();
}

QString PlacementKeeper::restore(QWidget& window, const QList<QRect>& screens, std::optional<QRect>* frame)
{
    QString error;
    const auto placement = WindowPlacement::fromText(IniLink->ReadPrefString(Section, IniKey, QString()), &error);
    if (placement) {
        const WindowPlacement kept = placement->keptOnScreen(screens, window.minimumSize());
        kept.applyTo(window);
        m_normal = kept.normal;
        if (frame)
            *frame = kept.normal;
    }
    return error;
}

void PlacementKeeper::follow(const QWidget& window)
{
    if (!window.isVisible() || window.windowState() != Qt::WindowNoState)
        return;
    const QRect frame = window.windowHandle() ? window.windowHandle()->frameGeometry() : window.frameGeometry();
    // News of a state and the geometry that goes with it arrive apart, in either order: a frame
    // that fills the screen in the normal state is a maximised one seen early or late.
    if (const QScreen* screen = window.screen(); screen && (frame == screen->availableGeometry() || frame == screen->geometry()))
        return;
    m_normal = frame;
}

bool PlacementKeeper::store(const QWidget& window) const
{
    const QRect normal = m_normal.value_or(window.frameGeometry());
    return IniLink->WritePrefString(Section, IniKey, WindowPlacement::of(window, normal).toText());
}

}
