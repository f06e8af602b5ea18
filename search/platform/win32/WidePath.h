#pragma once

#include <string>
#include <string_view>

namespace orvane::win32 {

// UTF-8 and UTF-16, as Windows takes text. Empty (errno EINVAL) for text that is not UTF-8.
std::wstring wideText(std::string_view utf8);
std::string utf8Text(std::wstring_view wide);

// Text in the ANSI code page as UTF-8; text that is UTF-8 already (ASCII among it) as it is.
std::string utf8FromAnsi(std::string_view text);

// A path as the wide file calls take it: made absolute against the current folder, "/" read as
// "\", "." and ".." resolved, each name kept as it is (trailing dots and spaces, device names),
// and prefixed "\\?\" (or "\\?\UNC\") so that no length limit of 260 applies. Empty (errno
// set) for a path that is empty or not UTF-8.
std::wstring widePath(std::string_view utf8);

// A path the system gave back, without its "\\?\" prefix.
std::string plainPath(std::wstring_view wide);

// Whether the path names its place from a root: "C:\", "\\server\share", "\\?\".
bool isAbsolutePath(std::string_view path);

// Sets errno for the calling thread's last Windows error; returns -1 for the caller to pass on.
int failWith(unsigned long error);
int failWithLastError();

}
