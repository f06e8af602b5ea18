#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

// One drop of files: the names in the order the drag source gave them, and where they fell.
class TDragDropInfo {
public:
    TDragDropInfo(QPoint position, bool inClient)
        : DroppedInClient(inClient)
        , DropPosition(position)
    {
    }

    void AddName(const QString& name) { DroppedNames.append(name); }

    bool DroppedInClient;
    QPoint DropPosition;       // in the target window's client coordinates
    QStringList DroppedNames;  // full paths, never cut short
    Qt::KeyboardModifiers KeyState = Qt::NoModifier;  // the keys held at the drop
};

// Takes files dropped from the file manager on one window and hands them to a handler. It only
// collects names; what enters the list is the handler's business. Every drag over the window
// is offered as a copy, never a move. While the window is disabled (a run is going) it takes
// no drops, so a run's list never changes under it.
class TFileDropTarget : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const TDragDropInfo&)>;

    // Registers the window (for a scroll area, its viewport, where the drops land).
    TFileDropTarget(QWidget* window, Handler handler, QObject* parent = nullptr);
    // Revokes the registration.
    ~TFileDropTarget() override;

    QWidget* TargetWindow() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_target;
    Handler DropHandler;
};

// Appends the dropped names that a drop accepts to the entries, in order: not an existing
// folder, not already listed with the same letter case, not a .EXE or .DLL file. Returns how
// many were appended. Takes time in proportion to the number of names, not its square.
int AddDroppedNames(QStringList& entries, const QStringList& names);
