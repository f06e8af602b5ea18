#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QMenu;
class QPainter;
class QToolButton;

// The window's own caption bar: the caption on a 64-step colour gradient, blue while the window
// is active and grey while it is not, and the usual minimise, maximise and close buttons. No stock
// widget paints a caption; a window that wants this look has to draw its own frame.
// Moving, maximising by a double-click and the window menu go through the platform's own
// requests, so the window manager still snaps, tiles and keeps the window on screen.
class TCaptionBar : public QWidget {
    Q_OBJECT
public:
    explicit TCaptionBar(QWidget* window);

    static constexpr int kGradientSteps = 64;
    struct Colours {
        QColor from;
        QColor to;
        QColor text;
    };
    static Colours colours(bool active);
    // The colour of band `step` (0 to kGradientSteps - 1) of the gradient.
    static QColor bandColour(const Colours& colours, int step);
    // The gradient across the whole of `area`.
    static void paintGradient(QPainter& painter, const QRect& area, const Colours& colours);

    QToolButton* minimizeButton() const { return m_minimize; }
    QToolButton* maximizeButton() const { return m_maximize; }
    QToolButton* closeButton() const { return m_close; }
    QMenu* windowMenu() const { return m_menu; }

    // The window menu below the caption's left end, as Alt+Space opens it.
    void showWindowMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleMaximized();
    void followWindowState();
    QRect textRect() const;

    QWidget* m_window;
    QToolButton* m_minimize;
    QToolButton* m_maximize;
    QToolButton* m_close;
    QMenu* m_menu;
    QAction* m_restoreAction;
    QAction* m_minimizeAction;
    QAction* m_maximizeAction;
    std::optional<QPoint> m_pressedAt;  // a press that may become a move
    // Where a drag by hand began, for platforms that cannot move a window on request.
    std::optional<QPoint> m_dragOffset;
};
