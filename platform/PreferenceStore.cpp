#include "PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>

#include <limits>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace orvane {

namespace {

// The store file is read and written here, in the INI dialect of QSettings, rather than through
// QSettings itself: QSettings reads an unquoted value with commas as a list of texts (a
// placement typed by hand read as nothing), and it keeps a change it could not write in a cache
// the whole process shares, from which, while the file may not be written, every later read is
// answered without looking at the file again.

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
constexpr char kLineEnd[] = "\r\n";
#else
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
constexpr char kLineEnd[] = "\n";
#endif

// A writer waits this long for another one (a second copy of the program) to finish.
constexpr int kLockWaitMs = 5000;

QString defaultStoreFile()
{
#ifdef Q_OS_WIN
    return {};  // the registry
#else
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Orvane", "Orvane").fileName();
#endif
}

bool isIniSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A section or value name as QSettings writes it: "%XX" or "%UXXXX" for other characters
// than letters, digits, '_', '-' and '.'.
QByteArray escapedName(const QString& name)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QChar qc : name) {
        const char16_t c = qc.unicode();
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 15];
        }
    }
    return out;
}

QString unescapedName(QByteArrayView raw)
{
    const QString text = QString::fromUtf8(raw);
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == '\\') {
            out += '/';
            ++i;
            continue;
        }
        const qsizetype digits = i + 1 < text.size() && text[i + 1] == 'U' ? 4 : 2;
        const qsizetype first = i + 1 + (digits == 4 ? 1 : 0);
        bool ok = false;
        const ushort code = text[i] == '%' && first + digits <= text.size()
                                ? QStringView(text).sliced(first, digits).toUShort(&ok, 16)
                                : 0;
        if (!ok) {
            out += text[i++];
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

// A value's text: blanks around it dropped, unless quoted; a quoted part kept as it is; the
// escapes \a \b \f \n \r \t \v \" \' \? \\, \x (hexadecimal) and \0 (octal); a backslash at a
// line's end joins the next line. Unlike QSettings, a comma is just a character.
QString unescapedValue(QByteArrayView raw)
{
    QString text;
    qsizetype i = 0;
    qsizetype kept = 0;  // blanks before this are not trailing ones
    bool quoted = false;
    bool inQuotes = false;
    const auto skipBlanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
        kept = text.size();
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
            continue;
        }
        if (c != '\\') {
            qsizetype end = i + 1;
            while (end < raw.size() && raw[end] != '\\' && raw[end] != '"')
                ++end;
            text += QString::fromUtf8(raw.sliced(i, end - i));
            i = end;
            continue;
        }
        if (++i >= raw.size()) {
            kept = text.size();
            break;
        }
        const char code = raw[i++];
        static const char simple[] = "a\ab\bf\fn\nr\rt\tv\v\"\"''??\\\\";
        const char* found = nullptr;
        for (const char* p = simple; *p; p += 2) {
            if (*p == code) {
                found = p;
                break;
            }
        }
        if (found) {
            text += QLatin1Char(found[1]);
        } else if (code == 'x' || (code >= '0' && code <= '7')) {
            const int base = code == 'x' ? 16 : 8;
            char16_t value = code == 'x' ? 0 : char16_t(code - '0');
            bool any = code != 'x';
            int digit = 0;
            while (i < raw.size() && (digit = hexDigit(raw[i])) >= 0 && digit < base) {
                value = char16_t(value * base + digit);
                any = true;
                ++i;
            }
            if (any)
                text += QChar(value);
        } else if (code == '\n' || code == '\r') {
            if (i < raw.size() && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != code)
                ++i;
        }
        kept = text.size();
    }
    if (!quoted) {
        qsizetype end = text.size();
        while (end > kept && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;
        text.truncate(end);
    }
    return text;
}

// QSettings marks a value that is no text with '@' ("@Variant(...)", "@ByteArray(...)") and
// doubles an '@' that starts a text.
std::optional<QString> storedText(const QString& value)
{
    if (!value.startsWith('@'))
        return value;
    if (value.endsWith(')')) {
        if (value.startsWith("@String("))
            return value.sliced(8).chopped(1);
        for (const char* kind : {"@ByteArray(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
            if (value.startsWith(QLatin1String(kind)))
                return std::nullopt;
        }
        if (value == "@Invalid()")
            return std::nullopt;
    }
    if (value.startsWith("@@"))
        return value.sliced(1);
    return value;
}

QByteArray escapedValue(QString text)
{
    if (text.startsWith('@'))
        text.prepend('@');
    QByteArray out;
    bool needsQuotes = false;
    bool hexBefore = false;  // a hex digit after "\x.." must be escaped too
    qsizetype plain = 0;     // where the characters not yet written start
    const auto writePlain = [&](qsizetype upTo) {
        out += QStringView(text).sliced(plain, upTo - plain).toUtf8();
        plain = upTo + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        const bool isHex = c < 0x80 && hexDigit(char(c)) >= 0;
        if (hexBefore && isHex) {
            writePlain(i);
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        hexBefore = false;
        if (c > 0x1F && c != '"' && c != '\\')
            continue;
        writePlain(i);
        switch (c) {
        case '\0': out += "\\0"; hexBefore = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            out += "\\x" + QByteArray::number(uint(c), 16);
            hexBefore = true;
        }
    }
    writePlain(text.size());
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        return '"' + out + '"';
    return out;
}

// One "name=value" line of the file, as byte offsets.
struct IniEntry {
    QString section;
    QString name;
    qsizetype start = 0;
    qsizetype valueStart = 0;
    qsizetype end = 0;  // before a comment and the blanks that set it off
};

struct IniText {
    QByteArray bytes;
    QList<IniEntry> entries;
    QList<std::pair<QString, qsizetype>> sectionEnds;  // each section, where its last line ends,
                                                       // comment included
};

// The next line as QSettings reads one: a quoted part may hold line ends, a backslash escapes
// the next character, ';' starts a comment.
bool nextLine(const QByteArray& data, qsizetype& pos, qsizetype& start, qsizetype& end, qsizetype& equals)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < size && isIniSpace(data[start]))
        ++start;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {  // a comment line
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isIniSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    end = i;
    return end > start;
}

IniText parseIni(QByteArray bytes)
{
    IniText ini;
    ini.bytes = std::move(bytes);
    const QByteArray& data = ini.bytes;
    qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QString section;
    qsizetype start = 0, end = 0, equals = 0;
    while (nextLine(data, pos, start, end, equals)) {
        qsizetype lineEnd = end;  // past a comment that follows
        while (lineEnd < data.size() && data[lineEnd] != '\n' && data[lineEnd] != '\r')
            ++lineEnd;
        if (lineEnd > end) {
            while (end > start && (data[end - 1] == ' ' || data[end - 1] == '\t') && data[end - 2] != '\\')
                --end;
        }
        if (data[start] == '[') {
            qsizetype close = data.indexOf(']', start);
            if (close < 0 || close >= end)
                close = end;
            const QByteArray raw = data.sliced(start + 1, close - start - 1).trimmed();
            // "[General]" holds the values outside any section; a section of that name is "%General".
            if (raw.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (raw.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(raw.sliced(1));
            else
                section = unescapedName(raw);
        } else if (equals >= 0) {
            ini.entries.append({section, unescapedName(data.sliced(start, equals - start).trimmed()), start, equals + 1, end});
        } else {
            continue;
        }
        ini.sectionEnds.append({section, lineEnd});
    }
    return ini;
}

const IniEntry* findEntry(const IniText& ini, const QString& section, const QString& name)
{
    // A name given twice: the last one counts, as for QSettings.
    for (qsizetype i = ini.entries.size() - 1; i >= 0; --i) {
        const IniEntry& entry = ini.entries[i];
        if (entry.section.compare(section, kNameCase) == 0 && entry.name.compare(name, kNameCase) == 0)
            return &entry;
    }
    return nullptr;
}

// The file's text with the value set: its own line replaced, else a line added to its section,
// else the section added at the end. Every other byte stays, comments and hand-typed lines too.
QByteArray withValue(const IniText& ini, const QString& section, const QString& name, const QString& value)
{
    const QByteArray line = escapedName(name) + '=' + escapedValue(value);
    QByteArray bytes = ini.bytes;
    if (const IniEntry* entry = findEntry(ini, section, name))
        return bytes.replace(entry->start, entry->end - entry->start, line);
    for (qsizetype i = ini.sectionEnds.size() - 1; i >= 0; --i) {
        if (ini.sectionEnds[i].first.compare(section, kNameCase) == 0)
            return bytes.insert(ini.sectionEnds[i].second, kLineEnd + line);
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += kLineEnd;
    if (!bytes.isEmpty())
        bytes += kLineEnd;
    const QByteArray header = section.compare("general", Qt::CaseInsensitive) == 0 ? "%General" : escapedName(section);
    return bytes + '[' + header + ']' + kLineEnd + line + kLineEnd;
}

std::optional<QString> readIniValue(const QString& file, const QString& section, const QString& name)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const IniText ini = parseIni(in.readAll());
    const IniEntry* entry = findEntry(ini, section, name);
    if (!entry)
        return std::nullopt;
    return storedText(unescapedValue(QByteArrayView(ini.bytes).sliced(entry->valueStart, entry->end - entry->valueStart)));
}

// The new file takes the old one's name only when it is whole: the old content stays if
// anything fails, and nothing of a refused write is kept anywhere.
bool writeIniValue(const QString& file, const QString& section, const QString& name, const QString& value)
{
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QLockFile lock(file + ".lock");  // the lock QSettings takes too
    if (!lock.tryLock(kLockWaitMs))
        return false;
    QByteArray old;
    const bool exists = QFileInfo::exists(file);
    if (exists) {
        // A store made read-only stays as it is, for root too.
        const QFileInfo now(file);
        if (!now.isWritable() || !(now.permissions() & QFileDevice::WriteOwner))
            return false;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        old = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
    }
    const QByteArray bytes = withValue(parseIni(old), section, name, value);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // A new store is the user's alone: it names the files and folders they work on.
    if (!exists && !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (out.write(bytes) != bytes.size())
        return false;
    return out.commit();
}

// Writing a store goes through a new file that takes the old one's name: a store of another
// user (root run with that user's HOME) would become ours, and its user could no longer keep
// settings. Such a store is left alone and the write reported as failed.
bool ownedByAnother(const QString& file)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(file);
    return info.exists() && info.ownerId() != ::geteuid();
#else
    Q_UNUSED(file);
    return false;
#endif
}

#ifdef Q_OS_WIN
std::unique_ptr<QSettings> registry()
{
    return std::make_unique<QSettings>("HKEY_CURRENT_USER\\Software\\Orvane", QSettings::NativeFormat);
}
#endif

// The stored text, or nothing for a missing value or one of another type.
std::optional<QString> readText(const QString& iniFile, const QString& section, const QString& name)
{
#ifdef Q_OS_WIN
    if (iniFile.isEmpty()) {
        const QVariant value = registry()->value(section + '/' + name);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }
#endif
    return readIniValue(iniFile, section, name);
}

}

PreferenceStore::PreferenceStore()
    : m_iniFile(qEnvironmentVariable("ORVANE_SETTINGS_FILE"))
{
    if (m_iniFile.isEmpty())
        m_iniFile = defaultStoreFile();
}

PreferenceStore::PreferenceStore(QString iniFile)
    : m_iniFile(std::move(iniFile))
{
}

QString PreferenceStore::location() const
{
#ifdef Q_OS_WIN
    if (m_iniFile.isEmpty())
        return registry()->fileName();
#endif
    return m_iniFile;
}

QString PreferenceStore::ReadPrefString(const QString& section, const QString& name, const QString& defaultValue) const
{
    return readText(m_iniFile, section, name).value_or(defaultValue);
}

int PreferenceStore::ReadPrefInteger(const QString& section, const QString& name, int defaultValue) const
{
    const std::optional<QString> text = readText(m_iniFile, section, name);
    return text ? parsePrefInteger(*text, defaultValue) : defaultValue;
}

bool PreferenceStore::ReadPrefBool(const QString& section, const QString& name, bool defaultValue) const
{
    return ReadPrefInteger(section, name, defaultValue ? 1 : 0) != 0;
}

bool PreferenceStore::WritePrefString(const QString& section, const QString& name, const QString& value)
{
    m_lastError.clear();
    bool written = false;
#ifdef Q_OS_WIN
    if (m_iniFile.isEmpty()) {
        const auto store = registry();
        store->setValue(section + '/' + name, value);
        store->sync();
        written = store->status() == QSettings::NoError;
    } else
#endif
        written = !ownedByAnother(m_iniFile) && writeIniValue(m_iniFile, section, name, value);
    if (!written)
        m_lastError = "Failed to set data for '" + name + "'";
    return written;
}

bool PreferenceStore::WritePrefInteger(const QString& section, const QString& name, int value)
{
    return WritePrefString(section, name, QString::number(value));
}

bool PreferenceStore::WritePrefBool(const QString& section, const QString& name, bool value)
{
    return WritePrefString(section, name, value ? "1" : "0");
}

bool readPrefInteger(const QString& stored, int& value)
{
    QString text = stored;
    if (text.size() > 2 && (text.startsWith("0x") || text.startsWith("0X")))
        text = '$' + text.mid(2);
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '$') {
        const QStringView digits = QStringView(text).sliced(i + 1);
        if (digits.isEmpty())
            return false;
        // Hexadecimal gives the 32-bit pattern: $FFFFFFFF is -1. Leading zeros count for nothing.
        quint64 pattern = 0;
        for (const QChar c : digits) {
            const int digit = c.unicode() < 0x80 ? hexDigit(char(c.unicode())) : -1;
            if (digit < 0)
                return false;
            pattern = pattern * 16 + uint(digit);
            if (pattern > std::numeric_limits<quint32>::max())
                return false;
        }
        value = static_cast<int>(static_cast<quint32>(pattern));
        return true;
    }
    const QString number = text.mid(i);
    qsizetype start = 0;
    if (!number.isEmpty() && (number[0] == '+' || number[0] == '-'))
        start = 1;
    if (start == number.size())
        return false;
    for (qsizetype k = start; k < number.size(); ++k)
        if (!number[k].isDigit() || number[k].unicode() > '9')
            return false;
    bool ok = false;
    const qlonglong wide = number.toLongLong(&ok, 10);
    if (!ok || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(wide);
    return true;
}

int parsePrefInteger(const QString& text, int defaultValue)
{
    int value = 0;
    return readPrefInteger(text, value) ? value : defaultValue;
}

}
