#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The 8-bit text encoding of searched files, typed texts, list files and saved logs.
enum class CodePage { Windows1252, Utf8 };

// The character set of the user's locale: UTF-8 when the locale says so, windows-1252
// for a Latin-1 or plain C/POSIX locale.
CodePage systemCodePage();

// Accepts "utf-8", "utf8", "windows-1252" and "cp1252" in any letter case.
std::optional<CodePage> codePageFromName(std::string_view name);
std::string_view codePageName(CodePage codePage);

// Text in one code page as bytes of another; nothing when a character has no place
// in the target code page.
std::optional<std::string> convertText(std::string_view text, CodePage from, CodePage to);

}
