#include "PreferenceReader.h"

#include "IniFile.h"

#ifdef _WIN32
#include "WidePath.h"

#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Nothing when the file cannot be read whole: missing, a folder, no permission, a read error.
// (A stream would throw from its buffer on a folder's read error.)
std::optional<std::string> wholeFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::string bytes;
    char buffer[16384];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    const bool whole = !std::ferror(file);
    std::fclose(file);
    if (!whole)
        return std::nullopt;
    return bytes;
}

#ifdef _WIN32
// HKEY_CURRENT_USER\Software\Orvane, one key a section, every value text (REG_SZ), where the
// window's QSettings keeps them. A number a user enters in the registry editor is a REG_DWORD
// or REG_QWORD: read as its digits, not passed over.
std::optional<std::string> registryText(std::string_view section, std::string_view name)
{
    const std::wstring key = L"Software\\Orvane\\" + win32::wideText(section);
    const std::wstring value = win32::wideText(name);
    DWORD type = 0;
    unsigned long long number = 0;
    DWORD size = sizeof number;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_DWORD | RRF_RT_REG_QWORD, &type,
                       &number, &size)
        == ERROR_SUCCESS)
        return std::to_string(type == REG_DWORD ? static_cast<unsigned long>(number & 0xFFFFFFFFu) : number);
    size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return win32::utf8Text(text);
}
#endif

#ifndef _WIN32
// "a//b/./c/../d/" as "/a/b/d"; a ".." with nothing before it to take away stays.
std::string cleanAbsolutePath(const std::string& path)
{
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else
            parts.push_back(part);
    }
    std::string clean;
    for (const std::string_view part : parts)
        (clean += '/') += part;
    return clean.empty() ? "/" : clean;
}
#endif

}

PreferenceReader::PreferenceReader()
    : m_iniFile(environment("ORVANE_SETTINGS_FILE"))
{
    if (m_iniFile.empty())
        m_iniFile = userStoreFile();
}

PreferenceReader::PreferenceReader(std::string iniFile)
    : m_iniFile(std::move(iniFile))
{
}

std::string PreferenceReader::userStoreFile()
{
#ifdef _WIN32
    return {};
#else
    std::string folder = environment("XDG_CONFIG_HOME");
    if (!folder.starts_with('/')) {
        const std::string home = environment("HOME");
        // No home at all: the root folder, as for QSettings.
        folder = (home.starts_with('/') ? home : std::string()) + "/.config";
    }
    return cleanAbsolutePath(folder + "/Orvane/Orvane.ini");
#endif
}

std::optional<std::string> PreferenceReader::storedText(std::string_view section, std::string_view name) const
{
#ifdef _WIN32
    if (m_iniFile.empty())
        return registryText(section, name);
#endif
    std::optional<std::string> bytes = wholeFile(m_iniFile);
    if (!bytes)
        return std::nullopt;
    return IniFile(std::move(*bytes)).value(section, name);
}

}
