#pragma once

#include "PreferenceSource.h"

#include <QString>

namespace orvane {

// The preferences of the current user: sections "Main", "Settings" and "Menu" of one store,
// every value kept as text. On Windows the store is the registry key
// HKEY_CURRENT_USER\Software\Orvane; elsewhere one INI file per user, in the dialect QSettings
// writes, where a value typed by hand reads as typed (commas and all). Nothing is cached: each
// read sees the store as it is now (two running copies share it), and a write is on disk when
// it returns.
class PreferenceStore : public PreferenceSource {
public:
    // The user's own store, or the INI file named by ORVANE_SETTINGS_FILE when that is set
    // (tests and portable use never touch the user's real settings).
    PreferenceStore();
    // An INI file of the caller's choice.
    explicit PreferenceStore(QString iniFile);

    QString location() const;

    QString ReadPrefString(const QString& section, const QString& name, const QString& defaultValue) const;
    int ReadPrefInteger(const QString& section, const QString& name, int defaultValue) const;
    bool ReadPrefBool(const QString& section, const QString& name, bool defaultValue) const;

    std::optional<std::string> storedText(std::string_view section, std::string_view name) const override;

    // False when the value could not be stored (a full disk, a read-only file or folder, a store
    // that belongs to another user or that a link another user made leads to); lastError() then
    // says so in the words the default error box shows. The store keeps its old content, and nothing of the refused value is kept for
    // later reads or writes. A write keeps the file's group, mode and access list; a store
    // reached through a symbolic link is written through it, and the link stays.
    bool WritePrefString(const QString& section, const QString& name, const QString& value);
    bool WritePrefInteger(const QString& section, const QString& name, int value);
    bool WritePrefBool(const QString& section, const QString& name, bool value);

    QString lastError() const { return m_lastError; }

private:
    QString m_iniFile;  // empty: the registry (Windows)
    QString m_lastError;
};

// The stored integer rules of PreferenceSource.h for a QString.
int parsePrefInteger(const QString& text, int defaultValue);
bool readPrefInteger(const QString& text, int& value);

}
