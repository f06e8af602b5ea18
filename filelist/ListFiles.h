#pragma once

#include "CodePage.h"
#include "Crypt.h"
#include "ListFileText.h"

#include <QString>

#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace orvane {

struct LoadedList {
    ListFileContent::Status status = ListFileContent::Status::Missing;
    std::vector<std::string> entries;  // their bytes, as a run and a save take them
    QString error;  // the failure's text for the error box
};

// The entries of a list file, as the window lists them. A valid list kept as plain text is
// scrambled in place afterwards, unless the file is read-only or the user may not write it; a
// scrambled one is left as it is.
LoadedList loadListFile(const QString& path, const TCryptFile& cipher);

// Writes the entries as a scrambled list file, replacing any file of that name in one step,
// so that neither a plain nor a partial list is ever left on disk. Empty on success, otherwise
// the failure's text; the code page shows a refused entry in it.
QString saveListFile(const QString& path, const std::vector<std::string>& entries, const TCryptFile& cipher,
                     CodePage codePage);

// A list entry's bytes ride with its item: the text shown cannot hold every path (bytes that are
// not UTF-8), and the run, the save and orvane-cli must all see the same path.
inline constexpr int EntryBytesRole = Qt::UserRole + 1;

// Appends the entries to the list, shown in the code page, each item keeping its bytes.
void appendListEntries(QListWidget* list, const std::vector<std::string>& entries, CodePage codePage);

// An item's path as bytes: those it was loaded with, or its text as a file name.
std::string entryBytes(const QListWidgetItem* item);
std::vector<std::string> listEntryBytes(const QListWidget* list);

}
