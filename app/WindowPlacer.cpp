#include "WindowPlacer.h"

#include "PreferenceStore.h"
#include "UserDialogs.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

TWindowPlacer::TWindowPlacer(QWidget* window, bool ownFrame, orvane::PlacementKeeper& keeper,
                             orvane::PreferenceStore& store, orvane::platform::UserDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_ownFrame(ownFrame)
    , m_keeper(keeper)
    , m_store(store)
    , m_dialogs(dialogs)
{
}

bool TWindowPlacer::placeBeforeFirstShow(bool visible)
{
    if (!visible || m_placed)
        return false;
    m_placed = true;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // Only a frame of the window manager's has to be fitted once it is known.
    const QString error = m_keeper.restore(*m_window, screens, m_ownFrame ? nullptr : &m_placedFrame);
    if (!error.isEmpty())
        showFailure(error);
    return true;
}

void TWindowPlacer::fitAfterFirstShow()
{
    if (!m_placedFrame)
        return;
    // The window manager puts its frame around the window a moment after it appears, and
    // says nothing to the window; look for it for a short while.
    auto* poll = new QTimer(this);
    poll->setInterval(40);
    connect(poll, &QTimer::timeout, this, [this, poll, ticks = 0]() mutable {
        fitPlacedFrame();
        if (!m_placedFrame || ++ticks == 40) {
            // Without a window manager no frame ever comes: the window already stands right.
            if (m_window->windowState() == Qt::WindowNoState)
                m_placedFrame.reset();
            poll->deleteLater();
        }
    });
    poll->start();
    fitPlacedFrame();
}

void TWindowPlacer::fitPlacedFrame()
{
    if (m_placedFrame && orvane::WindowPlacement::fitFrame(*m_window, *m_placedFrame))
        m_placedFrame.reset();
}

void TWindowPlacer::windowChanged(QEvent::Type type)
{
    if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::WindowStateChange)
        return;
    // The window manager's frame shows up some time after the window; so may the normal state.
    if (m_placedFrame)
        QTimer::singleShot(0, this, &TWindowPlacer::fitPlacedFrame);
    else
        m_keeper.follow(*m_window);
}

void TWindowPlacer::store()
{
    if (m_stored)
        return;
    m_stored = true;
    if (!m_keeper.store(*m_window))
        showFailure(m_store.lastError());
}

void TWindowPlacer::showFailure(const QString& text)
{
    m_dialogs.error(m_window, orvane::platform::failureText(text));
}
