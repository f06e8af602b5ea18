#include "WidePath.h"

#include <algorithm>
#include <cerrno>
#include <windows.h>

namespace orvane::win32 {

std::wstring wideText(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (size <= 0) {
        errno = EINVAL;
        return {};
    }
    std::wstring wide(std::size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(), size);
    return wide;
}

std::string utf8Text(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

std::string utf8FromAnsi(std::string_view text)
{
    const int valid = text.empty() ? 0
        : ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (text.empty() || valid > 0)
        return std::string(text);
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), size);
    return utf8Text(wide);
}

bool isAbsolutePath(std::string_view path)
{
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return true;
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

namespace {

// A UNICODE_STRING's length, in UTF-16 units.
constexpr std::size_t kLongestPath = 32767;

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The system's full path for what it resolves by itself: a drive's current folder, the current
// folder. Empty (errno set) where it has none.
std::wstring fullPathOf(const std::wstring& path)
{
    DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    size = size ? ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr) : 0;
    if (size == 0) {
        failWithLastError();
        return {};
    }
    full.resize(size);
    return full;
}

}

std::wstring widePath(std::string_view utf8)
{
    if (utf8.empty()) {
        errno = ENOENT;
        return {};
    }
    // The bit bucket under its POSIX name.
    if (utf8 == "/dev/null")
        return L"\\\\.\\NUL";
    std::wstring wide = wideText(utf8);
    if (wide.empty())
        return {};
    // Already in the system's own forms: "\\?\" as it is, "\\.\" a device named so.
    if (wide.starts_with(L"\\\\?\\")) {
        if (wide.size() > kLongestPath) {
            errno = ENAMETOOLONG;
            return {};
        }
        return wide;
    }
    if (wide.size() >= 4 && isSeparator(wide[0]) && isSeparator(wide[1]) && wide[2] == L'.' && isSeparator(wide[3]))
        return fullPathOf(wide);
    // Where the names start, as the system makes a path absolute. The names themselves are
    // taken as they are: GetFullPathNameW would drop their trailing dots and spaces and read
    // "aux.txt" or "COM1" as a device, so that a file so named in a folder (made by another
    // system, or through "\\?\") would stand for another file or a port.
    std::size_t rest = 0;
    std::wstring full;
    if (isSeparator(wide[0]) && wide.size() >= 2 && isSeparator(wide[1])) {
        // "\\server\share"
        std::size_t at = 2;
        for (int part = 0; part < 2; ++part) {
            while (at < wide.size() && !isSeparator(wide[at]))
                ++at;
            if (part == 0 && at < wide.size())
                ++at;
        }
        full = wide.substr(0, at);
        rest = at;
    } else if (wide.size() >= 2 && wide[1] == L':') {
        // "C:\" the drive's root, "C:name" in the drive's current folder.
        full = wide.size() >= 3 && isSeparator(wide[2]) ? wide.substr(0, 2) : fullPathOf(wide.substr(0, 2));
        rest = 2;
    } else {
        // "\name" from the current drive's root, "name" in the current folder.
        full = fullPathOf(isSeparator(wide[0]) ? L"\\" : L".");
    }
    if (full.empty())
        return {};
    for (wchar_t& c : full)
        if (c == L'/')
            c = L'\\';
    if (!full.starts_with(L"\\\\?\\"))
        full = full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    // The drive or share, which ".." does not leave.
    std::size_t floor = full.find(L'\\', 4);
    if (full.starts_with(L"\\\\?\\UNC\\")) {
        const std::size_t server = full.find(L'\\', 8);
        floor = server == std::wstring::npos ? server : full.find(L'\\', server + 1);
    }
    floor = std::min(floor, full.size());
    while (full.size() > floor && full.back() == L'\\')
        full.pop_back();
    // "." and ".." resolved here: the "\\?\" form takes them literally.
    while (rest < wide.size()) {
        while (rest < wide.size() && isSeparator(wide[rest]))
            ++rest;
        std::size_t end = rest;
        while (end < wide.size() && !isSeparator(wide[end]))
            ++end;
        const std::wstring_view name(wide.data() + rest, end - rest);
        if (name == L"..") {
            if (full.size() > floor)
                full.resize(std::max(full.find_last_of(L'\\'), floor));
        } else if (!name.empty() && name != L".") {
            full += L'\\';
            full += name;
        }
        rest = end;
    }
    // A drive's or share's root keeps its separator.
    if (full.size() == floor)
        full += L'\\';
    // Past what the system takes it would say only "not found", and a file that is there would
    // be passed over without a word.
    if (full.size() > kLongestPath) {
        errno = ENAMETOOLONG;
        return {};
    }
    return full;
}

std::string plainPath(std::wstring_view wide)
{
    // A device's path ("\\?\GLOBALROOT\Device\...") has no other form.
    if (wide.starts_with(L"\\\\?\\GLOBALROOT\\"))
        return utf8Text(wide);
    if (wide.starts_with(L"\\\\?\\UNC\\"))
        return "\\\\" + utf8Text(wide.substr(8));
    if (wide.starts_with(L"\\\\?\\"))
        return utf8Text(wide.substr(4));
    return utf8Text(wide);
}

int failWith(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
        errno = ENOENT;
        break;
    case ERROR_DIRECTORY:
        errno = ENOTDIR;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_NOT_SAME_DEVICE:
        errno = EXDEV;
        break;
    case ERROR_DIR_NOT_EMPTY:
        errno = ENOTEMPTY;
        break;
    case ERROR_TOO_MANY_LINKS:
        errno = EMLINK;
        break;
    case ERROR_WRITE_PROTECT:
        errno = EROFS;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    case ERROR_CANT_RESOLVE_FILENAME:
        errno = ELOOP;
        break;
    case ERROR_INVALID_HANDLE:
        errno = EBADF;
        break;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        // A file system without hard links, or without what was asked.
        errno = EPERM;
        break;
    case ERROR_IO_PENDING:
    case ERROR_BUSY:
        errno = EBUSY;
        break;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION:
        errno = EINVAL;
        break;
    default:
        errno = EIO;
        break;
    }
    return -1;
}

int failWithLastError()
{
    return failWith(::GetLastError());
}

}
