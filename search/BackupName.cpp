#include "BackupName.h"

namespace orvane {

std::string backupNameFor(std::string_view entry)
{
#ifdef _WIN32
    const auto nameStart = entry.find_last_of("\\/:");
#else
    const auto nameStart = entry.find_last_of('/');
#endif
    const auto dot = entry.find_last_of('.');
    const bool hasExtension = dot != std::string_view::npos && (nameStart == std::string_view::npos || dot > nameStart);
    return std::string(hasExtension ? entry.substr(0, dot) : entry) + ".BAK";
}

}
