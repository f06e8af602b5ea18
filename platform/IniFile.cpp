#include "IniFile.h"

namespace orvane {

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
constexpr char kLineEnd[] = "\r\n";
#else
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
constexpr char kLineEnd[] = "\n";
#endif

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

}

IniFile::IniFile(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
    parse();
}

void IniFile::parse()
{
    const QByteArray& data = m_bytes;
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
            m_entries.append({section, unescapedName(data.sliced(start, equals - start).trimmed()), start, equals + 1, end});
        } else {
            continue;
        }
        m_sectionEnds.append({section, lineEnd});
    }
}

const IniFile::Entry* IniFile::find(const QString& section, const QString& name) const
{
    // A name given twice: the last one counts, as for QSettings.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        const Entry& entry = m_entries[i];
        if (entry.section.compare(section, kNameCase) == 0 && entry.name.compare(name, kNameCase) == 0)
            return &entry;
    }
    return nullptr;
}

std::optional<QString> IniFile::value(const QString& section, const QString& name) const
{
    const Entry* entry = find(section, name);
    if (!entry)
        return std::nullopt;
    return storedText(unescapedValue(QByteArrayView(m_bytes).sliced(entry->valueStart, entry->end - entry->valueStart)));
}

QByteArray IniFile::withValue(const QString& section, const QString& name, const QString& text) const
{
    const QByteArray line = escapedName(name) + '=' + escapedValue(text);
    QByteArray bytes = m_bytes;
    if (const Entry* entry = find(section, name))
        return bytes.replace(entry->start, entry->end - entry->start, line);
    for (qsizetype i = m_sectionEnds.size() - 1; i >= 0; --i) {
        if (m_sectionEnds[i].first.compare(section, kNameCase) == 0)
            return bytes.insert(m_sectionEnds[i].second, kLineEnd + line);
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += kLineEnd;
    if (!bytes.isEmpty())
        bytes += kLineEnd;
    const QByteArray header = section.compare("general", Qt::CaseInsensitive) == 0 ? "%General" : escapedName(section);
    return bytes + '[' + header + ']' + kLineEnd + line + kLineEnd;
}

}
