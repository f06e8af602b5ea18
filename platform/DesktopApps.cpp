#include "DesktopApps.h"

#include "EditorCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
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

QStringList currentDesktops()
{
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();
    return desktops;
}

// mimeapps.list files, most important first; a desktop's own list before the common one.
QStringList mimeAppsLists()
{
    const QStringList desktops = currentDesktops();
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

// Whether a file's field code stands inside a quoted argument, which the desktop entry rules
// forbid: a program such as sh -c would read the file's name there as part of a script.
bool fileCodeInQuotes(const QString& exec)
{
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted && c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            if (quoted && QStringLiteral("fFuU").contains(code))
                return true;
        }
    }
    return false;
}

// The file of a desktop entry id: "a-b.desktop" may also live at a/b.desktop. An id names a
// file in the applications folders only: one with a slash or a leading dot names none.
QString desktopEntryFile(const QString& id)
{
    if (id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return {};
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

// The translation context of the texts below.
struct DesktopApps {
    Q_DECLARE_TR_FUNCTIONS(DesktopApps)
};

// --- terminals ---------------------------------------------------------------------------

// A terminal emulator ready to run a command: the command and its arguments go after `options`
// as arguments of their own, which the terminal hands to exec() unchanged.
struct Terminal {
    QString program;
    QStringList options;
    QString name;  // as the user calls it: "x-terminal-emulator", not where that link leads
};

// The options that come before the command. Terminals not named here take "-e" followed by
// the command's own arguments: Debian asks exactly that of every x-terminal-emulator, and
// $TERMINAL users expect it. Nothing for terminals that read the command as one text in a
// syntax of their own, where a file name with blanks or quotes would come apart.
std::optional<QStringList> commandOptions(const QString& program)
{
    static const QHash<QString, QStringList> options = {
        {QStringLiteral("gnome-terminal"), {QStringLiteral("--")}},  // its -e takes one text
        {QStringLiteral("xfce4-terminal"), {QStringLiteral("-x")}},  // likewise
        {QStringLiteral("mate-terminal"), {QStringLiteral("-x")}},
        {QStringLiteral("terminator"), {QStringLiteral("-x")}},
        {QStringLiteral("sakura"), {QStringLiteral("-x")}},
        {QStringLiteral("wezterm"), {QStringLiteral("start"), QStringLiteral("--")}},
        {QStringLiteral("kitty"), {}},
        {QStringLiteral("foot"), {}},
        {QStringLiteral("xdg-terminal-exec"), {}},
    };
    static const QSet<QString> oneText = {QStringLiteral("kgx"), QStringLiteral("lxterminal"),
                                          QStringLiteral("tilix"), QStringLiteral("terminology")};
    // A link such as x-terminal-emulator is also judged by the terminal it leads to.
    const QFileInfo info(program);
    for (const QString& name : {info.fileName(), QFileInfo(info.canonicalFilePath()).fileName()}) {
        if (oneText.contains(name))
            return std::nullopt;
        if (const auto known = options.constFind(name); known != options.constEnd())
            return *known;
    }
    return QStringList{QStringLiteral("-e")};
}

// Blanks separate words, double quotes group them, and inside quotes a backslash escapes
// " ` $ and itself: the desktop entry format's rules. Nothing when a quote is left open.
std::optional<QStringList> splitCommandLine(const QString& line)
{
    QStringList words;
    QString current;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            inWord = true;
            for (++i; i < line.size() && line[i] != QLatin1Char('"'); ++i) {
                if (line[i] == QLatin1Char('\\') && i + 1 < line.size())
                    ++i;
                current += line[i];
            }
            if (i >= line.size())
                return std::nullopt;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << current;
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        words << current;
    return words;
}

// The terminals to try, each a program as named and its own leading words, best first.
QList<QStringList> terminalCommandLines()
{
    QList<QStringList> lines;
    const auto addText = [&lines](const QString& text) {
        if (text.trimmed().isEmpty())
            return;
        // A whole value that names a program is one word, blanks and all.
        if (!resolveProgram(text).isEmpty()) {
            lines << QStringList{text};
            return;
        }
        if (const auto words = splitCommandLine(text); words && !words->isEmpty())
            lines << *words;
    };
    const auto add = [&lines](const char* name) { lines << QStringList{QLatin1String(name)}; };

    addText(qEnvironmentVariable("TERMINAL"));
    // The freedesktop.org proposal GNOME and KDE now follow: it knows the user's choice.
    add("xdg-terminal-exec");
    const QStringList desktops = currentDesktops();
    if (desktops.contains(QLatin1String("kde"))) {
        for (const QString& dir : configDirs()) {
            const QString chosen = readKeyFile(dir + QStringLiteral("/kdeglobals"))
                                       .value(QStringLiteral("General"))
                                       .value(QStringLiteral("TerminalApplication"));
            if (!chosen.isEmpty()) {
                addText(unescapeValue(chosen));
                break;
            }
        }
    }
    static const QHash<QString, QList<const char*>> own = {
        {QStringLiteral("gnome"), {"gnome-terminal"}},
        {QStringLiteral("kde"), {"konsole"}},
        {QStringLiteral("xfce"), {"xfce4-terminal"}},
        {QStringLiteral("mate"), {"mate-terminal"}},
        {QStringLiteral("x-cinnamon"), {"gnome-terminal"}},
        {QStringLiteral("lxqt"), {"qterminal"}},
    };
    for (const QString& desktop : desktops)
        for (const char* name : own.value(desktop))
            add(name);
    // Debian's choice among the installed terminals.
    add("x-terminal-emulator");
    for (const char* name : {"gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal", "xterm"})
        add(name);
    return lines;
}

QList<Terminal> terminals()
{
    QList<Terminal> found;
    QSet<QString> seen;
    for (const QStringList& line : terminalCommandLines()) {
        const QString program = resolveProgram(line.constFirst());
        if (program.isEmpty())
            continue;
        const auto options = commandOptions(program);
        if (!options)
            continue;
        // Each program once, however many names lead to it.
        const QString canonical = QFileInfo(program).canonicalFilePath();
        if (seen.contains(canonical))
            continue;
        seen.insert(canonical);
        found << Terminal{program, line.mid(1) + *options, QFileInfo(line.constFirst()).fileName()};
    }
    return found;
}

// --- applications ------------------------------------------------------------------------

// What one desktop entry offers for a path: its launches, or why it has none although it
// could otherwise serve. Nothing when the entry cannot serve at all.
struct EntryOffer {
    QList<Launch> launches;
    QString passedOver;
};

std::optional<EntryOffer> offerOfEntry(const QString& id, const QString& path, const std::optional<TextPlace>& place)
{
    const QString file = desktopEntryFile(id);
    if (file.isEmpty())
        return std::nullopt;
    const auto groups = readKeyFile(file);
    const auto entry = groups.value(QStringLiteral("Desktop Entry"));
    const auto is = [&entry](const char* key) { return entry.value(QLatin1String(key)) == QLatin1String("true"); };
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") || is("Hidden"))
        return std::nullopt;
    const QString tryExec = unescapeValue(entry.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && resolveProgram(tryExec).isEmpty())
        return std::nullopt;
    auto args = expandExecLine(unescapeValue(entry.value(QStringLiteral("Exec"))), path,
                                     unescapeValue(entry.value(QStringLiteral("Name"))),
                                     unescapeValue(entry.value(QStringLiteral("Icon"))), file);
    if (!args || args->isEmpty())
        return std::nullopt;
    if (place)
        args = EditorCommand::atPlace(*args, path, *place);
    const QString program = resolveProgram(args->constFirst());
    if (program.isEmpty())
        return std::nullopt;
    const QString name = QFileInfo(args->constFirst()).fileName();
    if (!is("Terminal"))
        return EntryOffer{{Launch{program, args->mid(1), name}}, {}};

    // A terminal program shows nothing without a terminal around it.
    EntryOffer offer;
    for (const Terminal& terminal : terminals())
        offer.launches << Launch{terminal.program, terminal.options + QStringList{program} + args->mid(1),
                                 DesktopApps::tr("%1 in %2").arg(name, terminal.name)};
    if (offer.launches.isEmpty())
        offer.passedOver = DesktopApps::tr("%1 but found no terminal to run it in").arg(name);
    return offer;
}

LaunchPlan applicationForType(const QStringList& types, const QString& path, const std::optional<TextPlace>& place)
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

    LaunchPlan plan;
    QSet<QString> seen;
    // True when the entry gives the plan its launches.
    const auto take = [&](const QString& id) {
        if (seen.contains(id))
            return false;
        seen.insert(id);
        const auto offer = offerOfEntry(id, path, place);
        if (!offer)
            return false;
        if (!offer->passedOver.isEmpty())
            plan.passedOver << offer->passedOver;
        plan.launches = offer->launches;
        return !plan.launches.isEmpty();
    };
    for (const QString& type : types) {
        for (const Groups& list : lists)
            for (const QString& id : listValue(list.value(QStringLiteral("Default Applications")).value(type)))
                if (take(id))
                    return plan;
        QStringList associated;
        for (const Groups& list : lists)
            associated += listValue(list.value(QStringLiteral("Added Associations")).value(type));
        for (const Groups& cache : caches)
            associated += listValue(cache.value(QStringLiteral("MIME Cache")).value(type));
        for (const QString& id : associated)
            if (!removed.contains(id) && take(id))
                return plan;
    }
    return plan;
}

}

std::optional<QStringList> expandExecLine(const QString& exec, const QString& path, const QString& name,
                                          const QString& icon, const QString& entryFile)
{
    const auto raw = splitCommandLine(exec);
    if (!raw || fileCodeInQuotes(exec))
        return std::nullopt;

    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    bool fileGiven = false;
    QStringList args;
    for (const QString& arg : *raw) {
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

LaunchPlan defaultApplicationFor(const QString& path, const std::optional<TextPlace>& place)
{
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path);
    QStringList types{type.name()};
    types += type.allAncestors();
    types.removeDuplicates();
    return applicationForType(types, path, place);
}

LaunchPlan textEditorFor(const QString& path, const std::optional<TextPlace>& place)
{
    LaunchPlan plan = applicationForType({QStringLiteral("text/plain")}, path, place);
    if (!plan.launches.isEmpty())
        return plan;
    static const char* const editors[] = {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma",
                                          "xed", "featherpad", "l3afpad", "leafpad", "geany", "xedit"};
    for (const char* editor : editors) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(editor));
        if (!program.isEmpty()) {
            const QStringList command = place ? EditorCommand::atPlace({program, path}, path, *place) : QStringList{program, path};
            plan.launches << Launch{program, command.mid(1), QLatin1String(editor)};
            break;
        }
    }
    return plan;
}

std::optional<QStringList> splitExecWords(const QString& line)
{
    return splitCommandLine(line);
}

QString fileManagerCommandCaption()
{
#ifdef Q_OS_WIN
    return DesktopApps::tr("Windows Explorer");
#else
    // The command opens the folder the Add dialog starts in, not the selected entry's: the
    // caption names the program, as the Windows one does.
    return DesktopApps::tr("File Manager");
#endif
}

}
