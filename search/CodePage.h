#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The 8-bit text encoding of searched files, typed texts, list files and saved logs.
enum class CodePage { Windows1252, Utf8 };

// The character set the user's locale names, when it is one of ours: UTF-8, or windows-1252
// for the Latin-1 family. Nothing for the plain C/POSIX locale (ASCII, as cron and `env -i`
// give) or any other: such a locale says nothing of the bytes from 128 up, so text typed
// there is taken as the bytes it is.
std::optional<CodePage> localeCodePage();

// The code page where none is chosen: the locale's, and UTF-8 where the locale names none of
// ours, since UTF-8 is what Linux systems hold whatever a bare C/POSIX locale says.
CodePage systemCodePage();

// Accepts "utf-8", "utf8", "windows-1252" and "cp1252" in any letter case.
std::optional<CodePage> codePageFromName(std::string_view name);
std::string_view codePageName(CodePage codePage);

// Text in one code page as bytes of another; nothing when a character has no place
// in the target code page.
std::optional<std::string> convertText(std::string_view text, CodePage from, CodePage to);

}
