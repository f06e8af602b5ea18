#include "RecentLists.h"

#include "PreferenceStore.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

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

}
