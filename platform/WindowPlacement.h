#pragma once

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

    int flags = 0;
    int show = Normal;
    QRect normal;  // left, top, width and height as Qt keeps them

    QString toText() const;

    // Reading a stored text: nothing when it is not a placement (empty, not seven parts, not
    // tagged 200). A placement whose numbers do not read as integers is an error; `error`
    // then holds the message to show, and the window keeps its design placement.
    static std::optional<WindowPlacement> fromText(const QString& text, QString* error = nullptr);

    // Moved left and up so that it ends on the screen where it would end beyond it; a
    // rectangle larger than the screen keeps its size.
    WindowPlacement keptOnScreen(const QSize& screen) const;

    // The placement of a window as it stands, and the other way round.
    static WindowPlacement of(const QWidget& window);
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
    PreferenceStore* IniLink = nullptr;
    QString Section = QStringLiteral("Main");
    QString IniKey = QStringLiteral("Orvane");

    // Applies the stored placement, moved back onto a screen of the given size. Anything that is
    // not a placement is ignored; a malformed number leaves the window as it is and gives the
    // error text to show.
    // `frame`, when given, receives the normal rectangle applied, for WindowPlacement::fitFrame.
    QString restore(QWidget& window, const QSize& screen, std::optional<QRect>* frame = nullptr) const;
    // False when the store refused the write (its lastError() says why).
    bool store(const QWidget& window) const;
};

}
