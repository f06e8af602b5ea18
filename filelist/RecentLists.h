#pragma once

#include <QString>
#include <QStringList>

class QAction;
class QFontMetrics;
class QMenu;

namespace orvane {

class PreferenceStore;

// The five list files most recently loaded or saved: slots "1" (newest) to "5" of section
// "Menu". Where the file system ignores letter case a path is kept in capitals, so that two
// spellings count as one; elsewhere capitals would name another file, and it is kept as given.
QString reopenListForm(const QString& path);

// Records the path at the top, pushing the others down; an older copy of it gives its place to
// the marker "Last", which the next rebuild removes. False when the store could not be written.
bool AddToReopenList(PreferenceStore& store, const QString& path);

// The slots the Reopen List menu shows, in order: slots whose file is gone are removed from the
// store (the later ones move up), and an empty slot ends the list.
QStringList RebuildReopenSlots(PreferenceStore& store);

// Removes and destroys every entry of the menu, from the last to the first.
void ClearReopenList(QMenu* menu);

// The caption of the entry numbered n: "&n path", the path cut in its middle to at most
// `width` pixels of the font, its ampersands doubled so that they show as text.
QString reopenCaption(int n, const QString& path, const QFontMetrics& metrics, int width);

// Appends the entry numbered n to the menu: its caption cut to a width that suits the menu's
// font (60 average characters, at most a third of the screen), the whole path in its tooltip.
// Returns the entry, for the caller to connect.
QAction* addReopenEntry(QMenu* menu, int n, const QString& path);

}
