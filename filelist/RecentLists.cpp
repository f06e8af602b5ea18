#include "RecentLists.h"

#include "PreferenceStore.h"

#include <QAction>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QScreen>

namespace orvane {

namespace {

constexpr int kSlots = 5;
const QString kSection = QStringLiteral("Menu");
const QString kMarker = QStringLiteral("Last");

QString slotName(int slot)
{
    return QString::number(slot);
}

QString readSlot(const PreferenceStore& store, int slot)
{
    return store.ReadPrefString(kSection, slotName(slot), QString());
}

}

QString reopenListForm(const QString& path)
{
#ifdef Q_OS_WIN
    QString upper = path;
    for (QChar& c : upper)
        if (c >= 'a' && c <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return upper;
#else
    return path;
#endif
}

bool AddToReopenList(PreferenceStore& store, const QString& path)
{
    const QString recorded = reopenListForm(path);
    QString carried = recorded;
    bool written = true;
    for (int slot = 1; slot <= kSlots; ++slot) {
        QString old = readSlot(store, slot);
        if (old == recorded)
            old = kMarker;
        written = store.WritePrefString(kSection, slotName(slot), carried) && written;
        carried = old;
    }
    return written;
}

QStringList RebuildReopenSlots(PreferenceStore& store)
{
    QStringList shown;
    for (int slot = 1; slot <= kSlots;) {
        const QString value = readSlot(store, slot);
        if (value.isEmpty())
            break;
        if (QFileInfo(value).isFile()) {
            shown << value;
            ++slot;
            continue;
        }
        // Gone: the later slots move up one, and the last becomes empty.
        for (int later = slot; later < kSlots; ++later)
            store.WritePrefString(kSection, slotName(later), readSlot(store, later + 1));
        store.WritePrefString(kSection, slotName(kSlots), QString());
    }
    return shown;
}

void ClearReopenList(QMenu* menu)
{
    const QList<QAction*> entries = menu->actions();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        menu->removeAction(*it);
        delete *it;
    }
}

QString reopenCaption(int n, const QString& path, const QFontMetrics& metrics, int width)
{
    const QString number = QStringLiteral("%1 ").arg(n);
    // Cut before the ampersands are doubled: a cut between the two would leave an access key.
    QString shown = metrics.elidedText(path, Qt::ElideMiddle, std::max(0, width - metrics.horizontalAdvance(number)));
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QLatin1Char('&') + number + shown;
}

QAction* addReopenEntry(QMenu* menu, int n, const QString& path)
{
    // A long path made the menu as wide as the screen; both ends of a path tell most.
    const QFontMetrics metrics(menu->font());
    int width = 60 * metrics.averageCharWidth();
    if (const QScreen* screen = menu->screen())
        width = std::min(width, screen->availableGeometry().width() / 3);
    QAction* entry = menu->addAction(reopenCaption(n, path, metrics, width));
    // Marked up, so that a path that looks like markup still shows as it is, on one line.
    entry->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(path.toHtmlEscaped()));
    menu->setToolTipsVisible(true);
    return entry;
}

}
