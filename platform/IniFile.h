#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace orvane {

// The text of an INI file in the dialect QSettings writes, read and edited without QSettings:
// QSettings reads an unquoted value with commas as a list of texts (a placement typed by hand
// read as nothing), and it keeps a change it could not write in a cache the whole process
// shares. Here a comma is just a character, and nothing outlives the object.
class IniFile {
public:
    explicit IniFile(QByteArray bytes = {});

    const QByteArray& bytes() const { return m_bytes; }

    // The text stored under the name, or nothing for a missing value or one QSettings marked
    // as another type ("@Variant(...)"). A name given twice: the last one counts.
    std::optional<QString> value(const QString& section, const QString& name) const;

    // The file's bytes with the value set: its own line replaced, else a line added to its
    // section, else the section added at the end. Every other byte stays, comments and
    // hand-typed lines too.
    QByteArray withValue(const QString& section, const QString& name, const QString& text) const;

private:
    // One "name=value" line, as byte offsets.
    struct Entry {
        QString section;
        QString name;
        qsizetype start = 0;
        qsizetype valueStart = 0;
        qsizetype end = 0;  // before a comment and the blanks that set it off
    };

    void parse();
    const Entry* find(const QString& section, const QString& name) const;

    QByteArray m_bytes;
    QList<Entry> m_entries;
    // Each section, where its last line ends, comment included.
    QList<std::pair<QString, qsizetype>> m_sectionEnds;
};

}
