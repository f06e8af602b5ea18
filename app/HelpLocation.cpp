#include "HelpLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The documentation folder as seen from the program's folder, set by the build from the install
// layout (../share/doc/orvane for the usual one), so an installed tree can be moved whole.
#ifndef ORVANE_DOC_FROM_BIN
#define ORVANE_DOC_FROM_BIN "../share/doc/orvane"
#endif

namespace orvane {

namespace {
const QString kHelpFileName = QStringLiteral("Orvane.html");
}

QString helpFilePath(const QString& programFolder)
{
    const QDir folder(programFolder);
    const QString beside = folder.filePath(kHelpFileName);
    if (QFileInfo(beside).isFile())
        return beside;
    return QDir::cleanPath(folder.filePath(QStringLiteral(ORVANE_DOC_FROM_BIN "/") + kHelpFileName));
}

QString helpFilePath()
{
    return helpFilePath(QCoreApplication::applicationDirPath());
}

}
