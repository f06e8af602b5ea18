#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The entry with its extension replaced by ".BAK": the extension runs from the last "." of the
// file's own name; a name without one gets ".BAK" appended.
std::string backupNameFor(std::string_view entry);

// A path as the file system tells names apart: on Windows (NTFS) letter case counts for
// nothing and "/" is "\"; elsewhere every byte counts. Equal keys name one file.
std::string pathKey(std::string_view path);

}
