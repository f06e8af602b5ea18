/*
 * Derives a backup name and a comparison key from a path. On Windows both treat "\", "/" and ":"
 * as separators, and the key is the path upper-cased in the invariant locale. Elsewhere the key is
 * the path unchanged.
 */
#include "BackupName.h"

#ifdef _WIN32
#include "WidePath.h"

#include <windows.h>
#endif

namespace orvane {

std::string backupNameFor(std::string_view entry)
{
#ifdef _WIN32
    const auto nameStart = entry.find_last_of("\\/:");
#else
    const auto nameStart = entry.find_last_of('/');
#endif
    const auto dot = entry.find_last_of('.');
    // A dot counts only after the last separator: "dir.v2/readme" gives "dir.v2/readme.BAK", and
    // "a/b.txt" gives "a/b.BAK".
    const bool hasExtension = dot != std::string_view::npos && (nameStart == std::string_view::npos || dot > nameStart);
    return std::string(hasExtension ? entry.substr(0, dot) : entry) + ".BAK";
}

std::string pathKey(std::string_view path)
{
#ifdef _WIN32
    std::wstring wide = win32::wideText(path);
    // An empty conversion, or a failed mapping below, leaves the path as its own key.
    if (wide.empty())
        return std::string(path);
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    // NTFS compares names through its table of upper-case letters: the invariant upper case.
    std::wstring upper(wide.size(), L'\0');
    if (!::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), int(wide.size()), upper.data(),
                         int(upper.size()), nullptr, nullptr, 0))
        return std::string(path);
    return win32::utf8Text(upper);
#else
    return std::string(path);
#endif
}

}
