#include "PreferenceStore.h"

#include "FileReplacement.h"
#include "IniFile.h"
#include "PreferenceReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// A writer waits this long for another one (a second copy of the program) to finish.
constexpr int kLockWaitMs = 5000;

QString defaultStoreFile()
{
    // The rules orvane-cli finds it by; empty on Windows: the registry.
    return QFile::decodeName(QByteArray::fromStdString(PreferenceReader::userStoreFile()));
}

std::optional<QString> readIniValue(const QString& file, const QString& section, const QString& name)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<std::u16string> text =
        IniFile(in.readAll().toStdString()).value(section.toStdU16String(), name.toStdU16String());
    if (!text)
        return std::nullopt;
    return QString::fromStdU16String(*text);
}

// `info`: the store's facts, a link followed.
bool mayWrite(const std::string& path, const struct stat& info)
{
    // A store made read-only stays as it is, for root too.
    if (!(info.st_mode & S_IWUSR) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    // A store of another user (root run with that user's HOME) holds that user's choices, not
    // ours: it is left alone and the write reported as failed.
    return info.st_uid == ::geteuid();
}

// The store's content with the value set takes its name only when it is whole: the old
// content stays if anything fails, and nothing of a refused write is kept anywhere.
bool replaceValue(const std::string& path, const QString& section, const QString& name, const QString& value)
{
    FileReplacement replacement(path);
    // A new store is the user's alone: it names the files and folders they work on.
    replacement.setNewFileMode(S_IRUSR | S_IWUSR);
    if (!replacement.begin())
        return false;
    // Read after begin(): a change another program makes from here on fails the commit rather
    // than being written over. No store yet reads as an empty one.
    QFile in(QFile::decodeName(QByteArray::fromStdString(path)));
    QByteArray old;
    if (in.open(QIODevice::ReadOnly)) {
        old = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
    } else if (in.exists()) {
        return false;
    }
    const std::string bytes =
        IniFile(old.toStdString()).withValue(section.toStdU16String(), name.toStdU16String(), value.toStdU16String());
    return replacement.write(bytes) && replacement.commit();
}

bool writeIniValue(const QString& file, const QString& section, const QString& name, const QString& value)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QLockFile lock(file + ".lock");  // the lock QSettings takes too
    if (!lock.tryLock(kLockWaitMs))
        return false;
    const std::string path = QFile::encodeName(file).toStdString();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!mayWrite(path, info))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    return replaceValue(path, section, name, value);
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

std::optional<std::string> PreferenceStore::storedText(std::string_view section, std::string_view name) const
{
    const std::optional<QString> text = readText(m_iniFile, QString::fromUtf8(section), QString::fromUtf8(name));
    if (!text)
        return std::nullopt;
    return text->toStdString();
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
        written = writeIniValue(m_iniFile, section, name, value);
    if (!written)
        m_lastError = QCoreApplication::translate("PreferenceStore", "Failed to set data for '%1'").arg(name);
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

bool readPrefInteger(const QString& text, int& value)
{
    return readPrefInteger(text.toStdString(), value);
}

int parsePrefInteger(const QString& text, int defaultValue)
{
    return parsePrefInteger(text.toStdString(), defaultValue);
}

}
