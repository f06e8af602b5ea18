/*
 * Reports whether a file (not a folder) exists, either from a Qt path or from the native byte path
 * passed to stat, and gathers the name, local write date, time and size shown for one file. The
 * time is formatted with the locale's long format after longTimeFormat strips its time-zone
 * fields.
 */
#include "FileFacts.h"

#include <QDateTime>
#include <QFileInfo>

#include <sys/stat.h>

namespace orvane::platform {

bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool fileExists(const std::string& nativePath)
{
    struct stat info {};
    return ::stat(nativePath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

QString longTimeFormat(const QLocale& locale)
{
    // Drop the 't' fields (time zone) outside quoted literals, and the blanks before them.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Example: "HH:mm:ss t" drops the blank and the t, giving "HH:mm:ss"; a t inside quotes
        // stays.
        if (!quoted && c == QLatin1Char('t')) {
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

FileFacts fileFacts(const QString& path, const QLocale& locale)
{
    FileFacts facts;
    QFileInfo info(path);
    // Caching off makes a file changed since an earlier call read afresh.
    info.setCaching(false);
    facts.name = info.fileName();
    // A missing file keeps its name, empty date and time, and size -1.
    if (!info.exists())
        return facts;
    const QDateTime written = info.lastModified().toLocalTime();
    facts.date = locale.toString(written.date(), QLocale::ShortFormat);
    facts.time = locale.toString(written.time(), longTimeFormat(locale));
    facts.size = info.size();
    return facts;
}

}
