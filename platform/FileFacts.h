#pragma once

#include <QLocale>
#include <QString>

#include <string>

namespace orvane::platform {

// What the details box shows about one file, gathered afresh on every call.
struct FileFacts {
    QString name;       // the name with its extension, without the folder
    QString date;       // last write, local time, short date format of the locale
    QString time;       // the same moment, long time format (to the second, no time zone)
    qint64 size = -1;   // bytes; -1 when the file cannot be found
};

// True when a file (not a folder) is at the path.
bool fileExists(const QString& path);
// The same for a path as the bytes the system knows it by, which a QString may not hold.
bool fileExists(const std::string& nativePath);

FileFacts fileFacts(const QString& path, const QLocale& locale = QLocale::system());

// The locale's long time format without its time-zone part.
QString longTimeFormat(const QLocale& locale);

}
