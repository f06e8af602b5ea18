#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The entry with its extension replaced by ".BAK": the extension runs from the last "." of the
// file's own name; a name without one gets ".BAK" appended.
std::string backupNameFor(std::string_view entry);

}
