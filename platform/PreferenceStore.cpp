#include "PreferenceStore.h"

#include <QFileInfo>
#include <QSettings>

#include <limits>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace orvane {

namespace {

std::unique_ptr<QSettings> openStore(const QString& iniFile)
{
    if (!iniFile.isEmpty())
        return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>("HKEY_CURRENT_USER\\Software\\Orvane", QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Orvane", "Orvane");
#endif
}

QString key(const QString& section, const QString& name)
{
    return section + '/' + name;
}

// QSettings writes through a new file that takes the old one's name: a store of another user
// (root run with that user's HOME) would become ours, and its user could no longer keep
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

}

PreferenceStore::PreferenceStore()
    : m_iniFile(qEnvironmentVariable("ORVANE_SETTINGS_FILE"))
{
}

PreferenceStore::PreferenceStore(QString iniFile)
    : m_iniFile(std::move(iniFile))
{
}

QString PreferenceStore::location() const
{
    return openStore(m_iniFile)->fileName();
}

QString PreferenceStore::ReadPrefString(const QString& section, const QString& name, const QString& defaultValue) const
{
    const auto store = openStore(m_iniFile);
    const QVariant value = store->value(key(section, name));
    // A value of another type than text reads as missing.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return defaultValue;
    return value.toString();
}

int PreferenceStore::ReadPrefInteger(const QString& section, const QString& name, int defaultValue) const
{
    const auto store = openStore(m_iniFile);
    const QVariant value = store->value(key(section, name));
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return defaultValue;
    return parsePrefInteger(value.toString(), defaultValue);
}

bool PreferenceStore::ReadPrefBool(const QString& section, const QString& name, bool defaultValue) const
{
    return ReadPrefInteger(section, name, defaultValue ? 1 : 0) != 0;
}

bool PreferenceStore::WritePrefString(const QString& section, const QString& name, const QString& value)
{
    m_lastError.clear();
    const auto store = openStore(m_iniFile);
    const QString stored = key(section, name);
    bool written = !ownedByAnother(store->fileName());
    if (written) {
        const bool had = store->contains(stored);
        const QVariant old = store->value(stored);
        store->setValue(stored, value);
        store->sync();
        written = store->status() == QSettings::NoError && store->isWritable();
        // QSettings keeps a change it could not write in a cache the whole process shares:
        // later reads would take it for stored, and the next write that succeeds would carry
        // it to disk. Taken back, the store reads as it is on disk.
        if (!written) {
            if (had)
                store->setValue(stored, old);
            else
                store->remove(stored);
        }
    }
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
