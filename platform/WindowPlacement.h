#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace orvane {

// The window placement kept in the preferences as "200,flags,show,left,top,right,bottom": the
// window's normal (restored) rectangle, right and bottom exclusive, and how it is shown.
struct WindowPlacement {
    enum Show { Normal = 1, Minimized = 2, Maximized = 3 };
    enum Flags { RestoreToMaximized = 2 };  // the system's own flag for a minimised maximised window

    int flags = 0;
    int show = Normal;
    QRect normal;  // left, top, width and height as Qt keeps them

    QString toText() const;

    // Reading a stored text: nothing when it is not a placement (empty, not seven parts, not
    // tagged 200). A placement whose numbers do not read as integers is an error; `error`
    // then holds the message to show, and the window keeps its design placement.
    static std::optional<WindowPlacement> fromText(const QString& text, QString* error = nullptr);

    // At least the minimum size (an inverted rectangle has none). Unless it lies wholly on the
    // screens, it is brought onto the one where most of it lies (the nearest, when it lies on
    // none), so that its caption and buttons can be grabbed: no larger than that screen, moved
    // left and up where it would end beyond it, then right and down where it would start before.
    WindowPlacement keptOnScreen(const QList<QRect>& screens, const QSize& minimum) const;

    // How a window is shown now, with the rectangle it returns to in its normal state.
    static WindowPlacement of(const QWidget& window, const QRect& normalFrame);
    void applyTo(QWidget& window) const;

    // Gives a shown window in its normal state the frame rectangle asked for, now that its
    // frame is known. True when the window has a frame to go by; a window without one (no
    // window manager) is already right.
    static bool fitFrame(QWidget& window, const QRect& frame);
};

class PreferenceStore;

// Where a window's placement is kept in the preferences, and the two moments it is used: read
// and applied before the window first appears, written when the window goes at program end.
struct PlacementKeeper {
    explicit PlacementKeeper(PreferenceStore* link)
        : IniLink(link)
    {
    }

    PreferenceStore* IniLink = nullptr;
    QString Section = QStringLiteral("Main");
    QString IniKey = QStringLiteral("Orvane");

    // Applies the stored placement, brought onto one of the screens. Anything that is not a
    // placement is ignored; a malformed number leaves the window as it is and gives the error
    // text to show.
    // `frame`, when given, receives the normal rectangle applied, for WindowPlacement::fitFrame.
    QString restore(QWidget& window, const QList<QRect>& screens, std::optional<QRect>* frame = nullptr);
    // Called whenever the window moved or changed its size or state: keeps its frame as last
    // seen in the normal state, the rectangle it returns to from maximised or minimised. Asking
    // the window instead would add a maximised frame's margins to a normal rectangle.
    void follow(const QWidget& window);
    // False when the store refused the write (its lastError() says why).
    bool store(const QWidget& window) const;

private:
    std::optional<QRect> m_normal;
};

}
