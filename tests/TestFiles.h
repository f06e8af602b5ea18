#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Reading and writing whole files in tests.

// The file's bytes, or a text that no file's content is compared with.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + path.toUtf8() + ">";
    return file.readAll();
}

// Writes the bytes, replacing any file of that name; false when that failed.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
