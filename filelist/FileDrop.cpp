/*
 * Puts an event filter on a window, or on a scroll area's viewport, that offers every drag as a
 * copy and, on a drop, gathers the local file paths in native separators. It hands them to the
 * handler in a TDragDropInfo with the drop point, whether that point lies inside the target, and
 * the modifier keys. The destructor removes the filter and stops accepting drops. AddDroppedNames
 * then decides which of those names enter the list.
 */
#include "FileDrop.h"

#include "CleanUnit.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QWidget>

TFileDropTarget::TFileDropTarget(QWidget* window, Handler handler, QObject* parent)
    : QObject(parent)
    , DropHandler(std::move(handler))
{
    auto* area = qobject_cast<QAbstractScrollArea*>(window);
    // Drags over a scroll area arrive at its viewport, so a filter on the area itself would never
    // see them.
    m_target = area ? area->viewport() : window;
    m_target->setAcceptDrops(true);
    m_target->installEventFilter(this);
}

TFileDropTarget::~TFileDropTarget()
{
    if (QWidget* target = m_target.data()) {
        m_target = nullptr;
        target->removeEventFilter(this);
        target->setAcceptDrops(false);
    }
}

bool TFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    // Events for any other object pass through untouched.
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Ignoring the drag while disabled means no drop is offered over the window.
        if (!m_target->isEnabled()) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        event->accept();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!m_target->isEnabled()) {
            drop->ignore();
            return true;
        }
        // Only a list of local files is taken; text or remote links add nothing.
        QStringList names;
        if (const QMimeData* data = drop->mimeData(); data && data->hasUrls())
            for (const QUrl& url : data->urls())
                if (url.isLocalFile())
                    names << QDir::toNativeSeparators(url.toLocalFile());
        if (!names.isEmpty()) {
            // The point is in the target's own coordinates; the inside flag compares it with the
            // target's rect.
            const QPoint at = drop->position().toPoint();
            TDragDropInfo info(at, m_target->rect().contains(at));
            info.KeyState = drop->modifiers();
            for (const QString& name : names)
                info.AddName(name);
            if (DropHandler)
                DropHandler(info);
        }
        // Accepted as a copy even when the drop held no local file, so nothing reaches the window
        // beneath.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

// Names are compared exactly, so letter case counts: with "C:\A.TXT" listed, "c:\a.txt" is still
// appended.
int AddDroppedNames(QStringList& entries, const QStringList& names)
{
    // A set of the listed names: comparing each with the whole list froze the window for
    // seconds when tens of thousands were dropped.
    QSet<QString> listed(entries.cbegin(), entries.cend());
    int added = 0;
    for (const QString& name : names) {
        if (listed.contains(name))
            continue;
        // Upper-cased first, so ".Exe" or ".dll" is refused as well.
        const QString ext = PathExtension(name).toUpper();
        if (ext == QLatin1String(".EXE") || ext == QLatin1String(".DLL"))
            continue;
        // Only an existing folder is skipped; a path that does not exist passes this test.
        if (QFileInfo(name).isDir())
            continue;  // folders are not opened: nothing of theirs is added
        // Adding to the set also drops a name that appears twice within the same drop.
        listed.insert(name);
        entries.append(name);
        ++added;
    }
    return added;
}
