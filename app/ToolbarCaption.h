#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QMainWindow;
class QToolBar;

// The caption of a toolbar while it floats. Qt's floating toolbar is a bare frameless window
// with only a grip at its side; this strip across its top, painted like the main window's
// caption bar, shows the toolbar's title ("Orvane Menu"). Dragging the strip moves the toolbar;
// let go over its dock (or double-clicked), the toolbar docks again where it was.
// The toolbar's own layout places its buttons from the top edge whatever margin the toolbar
// has, so while it floats the strip moves every button and separator down below itself.
class TToolbarCaption : public QWidget {
    Q_OBJECT
public:
    // Gives the toolbar its caption (once: a second call returns the first caption). The
    // toolbar must sit in a QMainWindow, its dock; it owns the caption.
    static TToolbarCaption* install(QToolBar* toolbar);

    QToolBar* toolbar() const { return m_toolbar; }
    // Back into its dock where it was docked last, as a drop over the dock puts it.
    void dockAgain();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TToolbarCaption(QToolBar* toolbar);
    int captionHeight() const;
    void followFloating();
    void keepBelow(QWidget* child);
    void watch(QObject* child);
    QMainWindow* dock() const;

    QToolBar* m_toolbar;
    QPointer<QWidget> m_mainWindow;  // its activation colours the caption
    Qt::ToolBarArea m_area;          // where the toolbar was docked last
    std::optional<QPoint> m_dragOffset;
};
