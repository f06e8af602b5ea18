#pragma once

#include "CodePage.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Typed text as bytes in the code page; nothing when a character has no place in it.
std::optional<std::string> toCodePage(const QString& text, CodePage codePage);

// Bytes in the code page as text for the screen. Malformed UTF-8 shows replacement characters;
// the bytes themselves are kept by whoever holds them.
QString fromCodePage(std::string_view bytes, CodePage codePage);

}
