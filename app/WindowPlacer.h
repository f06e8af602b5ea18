#pragma once

#include <QEvent>
#include <QObject>
#include <QRect>

#include <optional>

class QWidget;

namespace orvane {
struct PlacementKeeper;
class PreferenceStore;
}
namespace orvane::platform {
class UserDialogs;
}

// Puts the main window where the user left it before it first appears, follows where it stands
// while it is shown, and keeps that for the next start. The placement itself (reading, fitting
// onto the screens, writing) is the keeper's; this is the window's side: when to call it, and the
// window manager's frame, which comes only after the window appears.
class TWindowPlacer : public QObject {
    Q_OBJECT
public:
    // The keeper stays the window's member; `ownFrame`: the window draws its own frame, so the
    // placement it is given is already its frame. The store says why a write failed.
    TWindowPlacer(QWidget* window, bool ownFrame, orvane::PlacementKeeper& keeper, orvane::PreferenceStore& store,
                  orvane::platform::UserDialogs& dialogs, QObject* parent);

    // Around the window's setVisible: the first call showing it applies the stored placement and
    // says so; after the window is shown, its frame is fitted.
    bool placeBeforeFirstShow(bool visible);
    void fitAfterFirstShow();
    // The window moved, resized or changed its state (other events are passed over).
    void windowChanged(QEvent::Type type);
    // Writes the placement, once: at close, or at the window's end when it never closed.
    void store();

private:
    void fitPlacedFrame();
    void showFailure(const QString& text);

    QWidget* m_window;
    bool m_ownFrame;
    orvane::PlacementKeeper& m_keeper;
    orvane::PreferenceStore& m_store;
    orvane::platform::UserDialogs& m_dialogs;
    bool m_stored = false;
    bool m_placed = false;               // the stored placement was applied before the first show
    std::optional<QRect> m_placedFrame;  // its frame, until the window manager's frame is known
};
