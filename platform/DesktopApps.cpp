#include "DesktopApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

namespace orvane::platform {

namespace {

using Groups = QHash<QString, QHash<QString, QString>>;

// The key-file format shared by desktop entries, mimeapps.list and mimeinfo.cache. QSettings
// cannot read it: it takes ';' for a comment.
Groups readKeyFile(const QString& path)
{
    Groups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!groups[group].contains(key))  // the first of a repeated key counts
            groups[group].insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

QStringList listValue(const QString& value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The escapes of a key-file string value: \s \n \t \r \\.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += QLatin1Char('\\'); out += next; break;
        }
    }
    return out;
}

QStringList envDirs(const char* name, const QString& fallback)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        value = fallback;
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString homeDir(const char* name, const QString& underHome)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QDir::homePath() + underHome : value;
}

QStringList dataDirs()
{
    return QStringList{homeDir("XDG_DATA_HOME", QStringLiteral("/.local/share"))}
        + envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

QStringList configDirs()
{
    return QStringList{homeDir("XDG_CONFIG_HOME", QStringLiteral("/.config"))}
        + envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

// mimeapps.list files, most important first; a desktop's own list before the common one.
QStringList mimeAppsLists()
{
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList folders = configDirs();
    for (const QString& dir : dataDirs())
        folders << dir + QStringLiteral("/applications");
    QStringList lists;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            lists << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        lists << folder + QStringLiteral("/mimeapps.list");
    }
    return lists;
}

// The file of a desktop entry id: "a-b.desktop" may also live at a/b.desktop.
QString desktopEntryFile(const QString& id)
{
    for (const QString& dir : dataDirs()) {
        const QString base = dir + QStringLiteral("/applications/");
        if (QFileInfo(base + id).isFile())
            return base + id;
        for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0; dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
            const QString nested = base + id.left(dash) + QLatin1Char('/') + id.mid(dash + 1);
            if (QFileInfo(nested).isFile())
                return nested;
        }
    }
    return {};
}

QString resolveProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// A launch of a graphical application entry for one path; nothing when the entry cannot serve.
std::optional<Launch> launchOfEntry(const QString& id, const QString& path)
{
    const QString file = desktopEntryFile(id);
    if (file.isEmpty())
        return std::nullopt;
    const auto groups = readKeyFile(file);
    const auto entry = groups.value(QStringLiteral("Desktop Entry"));
    const auto is = [&entry](const char* key) { return entry.value(QLatin1String(key)) == QLatin1String("true"); };
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") || is("Hidden"))
        return std::nullopt;
    // A terminal program shows nothing without a terminal around it.
    if (is("Terminal"))
        return std::nullopt;
    const QString tryExec = unescapeValue(entry.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && resolveProgram(tryExec).isEmpty())
        return std::nullopt;
    const auto args = expandExecLine(unescapeValue(entry.value(QStringLiteral("Exec"))), path,
                                     unescapeValue(entry.value(QStringLiteral("Name"))),
                                     unescapeValue(entry.value(QStringLiteral("Icon"))), file);
    if (!args || args->isEmpty())
        return std::nullopt;
    const QString program = resolveProgram(args->constFirst());
    if (program.isEmpty())
        return std::nullopt;
    return Launch{program, args->mid(1)};
}

std::optional<Launch> applicationForType(const QStringList& types, const QString& path)
{
    QList<Groups> lists;
    for (const QString& list : mimeAppsLists())
        lists << readKeyFile(list);
    QStringList removed;
    for (const Groups& list : lists)
        for (const QString& type : types)
            removed += listValue(list.value(QStringLiteral("Removed Associations")).value(type));
    QList<Groups> caches;
    for (const QString& dir : dataDirs())
        caches << readKeyFile(dir + QStringLiteral("/applications/mimeinfo.cache"));

    for (const QString& type : types) {
        for (const Groups& list : lists)
            for (const QString& id : listValue(list.value(QStringLiteral("Default Applications")).value(type)))
                if (auto launch = launchOfEntry(id, path))
                    return launch;
        QStringList associated;
        for (const Groups& list : lists)
            associated += listValue(list.value(QStringLiteral("Added Associations")).value(type));
        for (const Groups& cache : caches)
            associated += listValue(cache.value(QStringLiteral("MIME Cache")).value(type));
        for (const QString& id : associated)
            if (!removed.contains(id))
                if (auto launch = launchOfEntry(id, path))
                    return launch;
    }
    return std::nullopt;
}

}

std::optional<QStringList> expandExecLine(const QString& exec, const QString& path, const QString& name,
                                          const QString& icon, const QString& entryFile)
{
    // Split into arguments: blanks separate, double quotes group, and inside quotes a backslash
    // escapes " ` $ and itself.
    QStringList raw;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char('"')) {
            inArgument = true;
            for (++i; i < exec.size() && exec[i] != QLatin1Char('"'); ++i) {
                if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size())
                    ++i;
                current += exec[i];
            }
            if (i >= exec.size())
                return std::nullopt;  // no closing quote
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                raw << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        raw << current;

    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    bool fileGiven = false;
    QStringList args;
    for (const QString& arg : raw) {
        if (arg == QLatin1String("%i")) {
            if (!icon.isEmpty())
                args << QStringLiteral("--icon") << icon;
            continue;
        }
        QString out;
        bool onlyCodes = true;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != QLatin1Char('%') || i + 1 == arg.size()) {
                out += arg[i];
                onlyCodes = false;
                continue;
            }
            switch (arg[++i].unicode()) {
            case 'f': case 'F': out += path; fileGiven = true; break;
            case 'u': case 'U': out += url; fileGiven = true; break;
            case 'c': out += name; break;
            case 'k': out += entryFile; break;
            case '%': out += QLatin1Char('%'); onlyCodes = false; break;
            default: break;  // deprecated codes expand to nothing
            }
        }
        if (!out.isEmpty() || !onlyCodes)
            args << out;
    }
    if (!fileGiven && !args.isEmpty())
        args << path;
    return args;
}

std::optional<Launch> defaultApplicationFor(const QString& path)
{
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path);
    QStringList types{type.name()};
    types += type.allAncestors();
    types.removeDuplicates();
    return applicationForType(types, path);
}

std::optional<Launch> textEditorFor(const QString& path)
{
    if (auto launch = applicationForType({QStringLiteral("text/plain")}, path))
        return launch;
    static const char* const editors[] = {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma",
                                          "xed", "featherpad", "l3afpad", "leafpad", "geany", "xedit"};
    for (const char* editor : editors) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(editor));
        if (!program.isEmpty())
            return Launch{program, {path}};
    }
    return std::nullopt;
}

}
