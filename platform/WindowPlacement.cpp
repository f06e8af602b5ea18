#include "WindowPlacement.h"

#include "PreferenceStore.h"

#include <QStringList>
#include <QWidget>
#include <QWindow>

namespace orvane {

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
    placement.normal = QRect(numbers[3], numbers[4], numbers[5] - numbers[3], numbers[6] - numbers[4]);
    return placement;
}

WindowPlacement WindowPlacement::keptOnScreen(const QSize& screen) const
{
    WindowPlacement moved = *this;
    if (normal.left() + normal.width() > screen.width())
        moved.normal.moveLeft(screen.width() - normal.width());
    if (normal.top() + normal.height() > screen.height())
        moved.normal.moveTop(screen.height() - normal.height());
    return moved;
}

WindowPlacement WindowPlacement::of(const QWidget& window)
{
    WindowPlacement placement;
    placement.show = window.isMinimized() ? Minimized : window.isMaximized() ? Maximized : Normal;
    // A maximised or minimised window remembers the rectangle it returns to.
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const QRect normalInner = placement.show == Normal ? inner : window.normalGeometry();
    placement.normal = QRect(normalInner.topLeft() - (inner.topLeft() - frame.topLeft()),
                             normalInner.size() + (frame.size() - inner.size()));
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
        window.setWindowState(Qt::WindowMinimized);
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

QString PlacementKeeper::restore(QWidget& window, const QSize& screen, std::optional<QRect>* frame) const
{
    QString error;
    const auto placement = WindowPlacement::fromText(IniLink->ReadPrefString(Section, IniKey, QString()), &error);
    if (placement) {
        const WindowPlacement kept = placement->keptOnScreen(screen);
        kept.applyTo(window);
        if (frame)
            *frame = kept.normal;
    }
    return error;
}

bool PlacementKeeper::store(const QWidget& window) const
{
    return IniLink->WritePrefString(Section, IniKey, WindowPlacement::of(window).toText());
}

}
