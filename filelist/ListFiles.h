#pragma once

#include "CodePage.h"
#include "Crypt.h"
#include "ListFileText.h"

#include <QString>
#include <QStringList>

namespace orvane {

struct LoadedList {
    ListFileContent::Status status = ListFileContent::Status::Missing;
    QStringList entries;
    QString error;  // the failure's text for the error box
};

// The entries of a list file, as the window lists them. A valid list kept as plain text is
// scrambled in place afterwards, unless the file is read-only or the user may not write it; a
// scrambled one is left as it is.
LoadedList loadListFile(const QString& path, const TCryptFile& cipher, CodePage codePage);

// Writes the entries as a scrambled list file, replacing any file of that name in one step,
// so that neither a plain nor a partial list is ever left on disk. Empty on success, otherwise
// the failure's text.
QString saveListFile(const QString& path, const QStringList& entries, const TCryptFile& cipher, CodePage codePage);

}
