#pragma once

#include "PreferenceSource.h"

#include <string>

namespace orvane {

// The user's preferences read without Qt, for orvane-cli, which never writes them: the store the
// window's PreferenceStore keeps, found and read by the same rules. Nothing is cached: each read
// sees the store as it is now.
class PreferenceReader : public PreferenceSource {
public:
    // The user's own store, or the INI file named by ORVANE_SETTINGS_FILE when that is set.
    PreferenceReader();
    // An INI file of the caller's choice.
    explicit PreferenceReader(std::string iniFile);

    // The INI file read; empty for the registry (Windows).
    const std::string& location() const { return m_iniFile; }

    std::optional<std::string> storedText(std::string_view section, std::string_view name) const override;

    // The file of the user's own store, as QSettings names it for organisation and application
    // "Orvane": $XDG_CONFIG_HOME/Orvane/Orvane.ini, else $HOME/.config/Orvane/Orvane.ini, the
    // path's "." and ".." taken out by its text alone. A relative folder in either variable is
    // passed over, as the XDG base directory rules ask: it would make the store depend on the
    // folder the program is started in. Empty on Windows, where the store is the registry.
    static std::string userStoreFile();

private:
    std::string m_iniFile;
};

}
