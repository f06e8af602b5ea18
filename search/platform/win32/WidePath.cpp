#include "WidePath.h"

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
    if (wide.starts_with(L"\\\\?\\"))
        return wide;
    // GetFullPathNameW resolves "." and "..", which the "\\?\" form would take literally.
    DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    size = size ? ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr) : 0;
    if (size == 0) {
        failWithLastError();
        return {};
    }
    full.resize(size);
    if (full.starts_with(L"\\\\.\\"))  // a device (NUL, CON): no prefix
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string plainPath(std::wstring_view wide)
{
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
