#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;

// The file list's routines, kept out of the window so that they can be tried on their own.

// The extension of a path: from the last '.' after the last folder separator, dot included;
// empty when there is none.
QString PathExtension(const QString& path);

// The folder part of a path, up to and including its last separator.
QString FolderPart(const QString& path);

// True for names Add never lists: programs and libraries (.EXE, .DLL in any letter case).
bool IsRefusedByAdd(const QString& path);

// A path as the file system tells names apart: as it stands here, where W.TXT and w.txt are two
// files; with letters folded on Windows, where they are one. Equal keys, same file name.
QString FileNameKey(const QString& path);

// Appends the chosen paths that Add accepts to the entries, in the order given: not already
// listed (compared as FileNameKey does), not refused by extension. Returns how many were
// appended. Takes time in proportion to the number of names, not its square.
int AddChosenFiles(QStringList& entries, const QStringList& chosen);

// A name as the list and the details box show it: on one line, a line break or other control
// character in it showing as '?', as in the report. A name cut at its line break would hide the
// rest of the path.
QString NameOnOneLine(const QString& name);

// The details box under the list: its icon and three labels.
struct DetailsBox {
    QLabel* IconImage = nullptr;
    QLabel* FileName = nullptr;
    QLabel* FileDate = nullptr;
    QLabel* FileSizeLabel = nullptr;
};

// Fills the box with the facts of this moment about the file at the path.
void ShowFileDetails(const DetailsBox& box, const QString& path);
// Empties the icon and the three labels.
void ClearFileDetails(const DetailsBox& box);

// What RemoveSelectedFile does besides changing the list.
struct RemoveSteps {
    std::function<void(const QString& path)> showDetails;
    std::function<void()> clearDetails;
    // Tells the user that the selected entry's file is gone; returns once the box is closed.
    std::function<void()> announceVanished;
};

// Removes the selected entry, selects the one that followed it (or the new last one), and
// shows its details; an entry whose file has vanished is announced and removed in turn.
// With nothing selected it only empties the details box.
void RemoveSelectedFile(QListWidget* list, const RemoveSteps& steps);
