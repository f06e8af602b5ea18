#include "WindowPlacement.h"

#include "PreferenceStore.h"

#include <QStringList>
#include <QWidget>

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
    // The stored rectangle includes the frame; Qt places the window by its inner geometry. Before
    // the window is shown its frame is not known, and the desktop adds it around the rectangle.
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const QSize frameExtra = frame.size() - inner.size();
    const QPoint innerOffset = inner.topLeft() - frame.topLeft();
    window.setGeometry(QRect(normal.topLeft() + innerOffset, normal.size() - frameExtra));
    switch (show) {
    case Maximized:
        window.setWindowState(Qt::WindowMaximized);
        break;
    case Minimized:
        window.setWindowState(Qt::WindowMinimized);
        break;
    default:
        window.setWindowState(Qt::WindowNoState);
        break;
    }
}

QString PlacementKeeper::restore(QWidget& window, const QSize& screen) const
{
    QString error;
    const auto placement = WindowPlacement::fromText(IniLink->ReadPrefString(Section, IniKey, QString()), &error);
    if (placement)
        placement->keptOnScreen(screen).applyTo(window);
    return error;
}

bool PlacementKeeper::store(const QWidget& window) const
{
    return IniLink->WritePrefString(Section, IniKey, WindowPlacement::of(window).toText());
}

}
