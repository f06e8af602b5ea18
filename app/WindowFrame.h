#pragma once

#include <QObject>
#include <QPoint>

class QMainWindow;
class QMenuBar;
class TCaptionBar;

// Gives a main window the frame it draws itself: a raised border that resizes the window from
// every edge and corner, and the caption bar above the menu bar. The window becomes frameless
// to the window manager, so its frame rectangle is exactly its own geometry.
class TWindowFrame : public QObject {
    Q_OBJECT
public:
    TWindowFrame(QMainWindow* window, QMenuBar* menuBar);

    TCaptionBar* captionBar() const { return m_caption; }
    // The border's width, where the pointer grabs an edge.
    int borderWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& at) const;
    void followState();

    QMainWindow* m_window;
    TCaptionBar* m_caption;
};
