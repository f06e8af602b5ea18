// The POSIX file calls of orvane-posix.h, made with the wide Win32 calls.

#include "UserSecurity.h"
#include "WidePath.h"

#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <vector>
#include <windows.h>
#include <sddl.h>
#include <winioctl.h>
#include <winternl.h>

using namespace orvane::win32;

namespace {

// Others may read, write, rename and delete a file while we hold it, as on POSIX: a user's
// editor saving by a rename is not refused because a run has the file open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows 10's POSIX delete and rename, which these headers offer only to later targets.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
struct DispositionEx {
    DWORD Flags;
};

HANDLE handleOf(int fd)
{
    const intptr_t handle = ::_get_osfhandle(fd);
    return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

timespec timeOf(LARGE_INTEGER fileTime)
{
    // 100 ns steps since 1601.
    constexpr long long kFrom1601 = 116444736000000000LL;
    const long long units = fileTime.QuadPart - kFrom1601;
    long long seconds = units / 10000000;
    long long rest = units % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(rest * 100);
    return time;
}

FILETIME fileTimeOf(const timespec& time)
{
    const unsigned long long units = static_cast<unsigned long long>(time.tv_sec) * 10000000ULL
        + static_cast<unsigned long long>(time.tv_nsec) / 100 + 116444736000000000ULL;
    FILETIME fileTime;
    fileTime.dwLowDateTime = static_cast<DWORD>(units);
    fileTime.dwHighDateTime = static_cast<DWORD>(units >> 32);
    return fileTime;
}

bool isLinkTag(DWORD tag)
{
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

int statOfHandle(HANDLE handle, struct stat* info)
{
    std::memset(info, 0, sizeof *info);
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
        info->st_mode = (type == FILE_TYPE_PIPE ? S_IFIFO : S_IFCHR) | 0666;
        info->st_nlink = 1;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION facts;
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandle(handle, &facts)
        || !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return failWithLastError();
    info->st_dev = facts.dwVolumeSerialNumber;
    info->st_ino = (std::uint64_t(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
    info->st_nlink = facts.nNumberOfLinks;
    info->st_size = static_cast<std::int64_t>((std::uint64_t(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow);
    // The read-only attribute is Windows' own say whether a file may be written; a folder's
    // means nothing of the kind. Who may read a file or enter a folder is its access list's to
    // say, which no mode tells: both read as their owner's alone, and those we make for
    // ourselves are (mkdir, FileOps::copyExtendedAttributes).
    const bool folder = facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool readOnly = !folder && (facts.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    info->st_mode = folder ? S_IFDIR | 0700 : S_IFREG | (readOnly ? 0400 : 0600);
    if (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) && isLinkTag(tag.ReparseTag))
            info->st_mode = S_IFLNK | 0777;
    }
    info->st_atim = timeOf(basic.LastAccessTime);
    info->st_mtim = timeOf(basic.LastWriteTime);
    info->st_ctim = timeOf(basic.ChangeTime);
    return 0;
}

struct Opened {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit Opened(HANDLE h) : handle(h) {}
    ~Opened()
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    bool ok() const { return handle != INVALID_HANDLE_VALUE; }
};

// Opens what the path names for asking about it; `follow` false: a link itself.
HANDLE openToAsk(const std::wstring& path, bool follow, DWORD access = FILE_READ_ATTRIBUTES)
{
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION
                             | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                         nullptr);
}

// The name the system keeps for an open file: "\??\C:\..." as "\\?\C:\...", a device's
// "\Device\..." through "\\?\GLOBALROOT", which opens it as well.
std::wstring objectPath(HANDLE handle)
{
    using Query = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    constexpr int kObjectNameInformation = 1;
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (!query)
        return {};
    std::vector<unsigned char> buffer(sizeof(UNICODE_STRING) + 65536 * sizeof(wchar_t));
    ULONG got = 0;
    if (query(handle, kObjectNameInformation, buffer.data(), ULONG(buffer.size()), &got) < 0)
        return {};
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    const std::wstring path(name->Buffer, name->Length / sizeof(wchar_t));
    if (path.starts_with(L"\\??\\"))
        return L"\\\\?\\" + path.substr(4);
    return path.starts_with(L"\\") ? L"\\\\?\\GLOBALROOT" + path : std::wstring();
}

std::wstring finalPath(HANDLE handle)
{
    std::wstring path(512, L'\0');
    for (;;) {
        const DWORD size = ::GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0) {
            // Wine's gives up past 260 units, whatever the buffer.
            const DWORD error = ::GetLastError();
            std::wstring named = objectPath(handle);
            if (named.empty())
                failWith(error);
            return named;
        }
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(size + 1);
    }
}

// A path relative to an open folder (the *at calls), or to the current folder.
std::wstring pathAt(int folder, const char* path)
{
    if (folder == AT_FDCWD || isAbsolutePath(path))
        return widePath(path);
    const HANDLE handle = handleOf(folder);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return {};
    }
    std::wstring base = finalPath(handle);
    if (base.empty())
        return {};
    if (!*path)
        return base;
    std::wstring name = wideText(path);
    if (name.empty())
        return {};
    for (wchar_t& c : name)
        if (c == L'/')
            c = L'\\';
    return base + L"\\" + name;
}

int descriptorOf(HANDLE handle, int flags)
{
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (flags & (_O_RDONLY | _O_WRONLY | _O_RDWR)));
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

int openPath(const std::wstring& path, int flags)
{
    if (path.empty())
        return -1;
    const int accessMode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    if (accessMode == O_RDONLY || accessMode == O_RDWR)
        access |= GENERIC_READ;
    if (accessMode == O_WRONLY || accessMode == O_RDWR)
        access |= GENERIC_WRITE | FILE_WRITE_ATTRIBUTES;
    // A file we make is ours to give the access list and owner of the file it stands in for.
    if (flags & O_CREAT)
        access |= READ_CONTROL | WRITE_DAC | WRITE_OWNER;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        disposition = CREATE_NEW;
    else if ((flags & O_CREAT) && (flags & O_TRUNC))
        disposition = CREATE_ALWAYS;
    else if (flags & O_CREAT)
        disposition = OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    // Folders open too (FILE_FLAG_BACKUP_SEMANTICS), for fstat and the *at calls; a new file
    // is never made through a link (CREATE_NEW refuses any name that is taken).
    // A path from a list file may name another program's pipe ("\\.\pipe\..."): its server
    // may learn who we are, never act as us.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    if (flags & O_NOFOLLOW)
        attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE && (flags & O_CREAT) && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // Where we may not change the access list, a file is still ours to write.
        access &= ~DWORD(WRITE_DAC | WRITE_OWNER);
        handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, attributes, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE)
        return failWithLastError();
    BY_HANDLE_FILE_INFORMATION facts;
    if (!::GetFileInformationByHandle(handle, &facts)) {
        // A pipe or a device: no more to check.
        return descriptorOf(handle, flags);
    }
    int refused = 0;
    if ((flags & O_NOFOLLOW) && (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) && isLinkTag(tag.ReparseTag))
            refused = ELOOP;
    }
    const bool folder = facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (!refused && (flags & O_DIRECTORY) && !folder)
        refused = ENOTDIR;
    if (!refused && folder && accessMode != O_RDONLY)
        refused = EISDIR;
    if (refused) {
        ::CloseHandle(handle);
        errno = refused;
        return -1;
    }
    return descriptorOf(handle, flags);
}

int statPath(const std::wstring& path, struct stat* info, bool follow)
{
    if (path.empty())
        return -1;
    Opened file(openToAsk(path, follow));
    if (!file.ok())
        return failWithLastError();
    return statOfHandle(file.handle, info);
}

// Deletes the name, not what a link leads to; a read-only file goes as on POSIX.
int removePath(const std::wstring& path, bool folder)
{
    if (path.empty())
        return -1;
    Opened file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.ok())
        return failWithLastError();
    BY_HANDLE_FILE_INFORMATION facts;
    if (::GetFileInformationByHandle(file.handle, &facts)) {
        const bool isFolder = facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (isFolder != folder) {
            errno = folder ? ENOTDIR : EISDIR;
            return -1;
        }
    }
    // The name goes at once, even while someone holds the file open (POSIX semantics, Windows
    // 10 and later); elsewhere when the last handle closes.
    DispositionEx now{kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly};
    if (::SetFileInformationByHandle(file.handle, kFileDispositionInfoEx, &now, sizeof now))
        return 0;
    FILE_DISPOSITION_INFO later{};
    later.DeleteFile = TRUE;
    if (::SetFileInformationByHandle(file.handle, FileDispositionInfo, &later, sizeof later))
        return 0;
    return failWithLastError();
}

// Takes the name `to`, replacing what held it, in one step. MOVEFILE_WRITE_THROUGH: the call
// returns once the rename is on disk, as a POSIX rename followed by a flush of the folder.
int renamePath(const std::wstring& from, const std::wstring& to)
{
    if (from.empty() || to.empty())
        return -1;
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
        return failWith(error);
    // A target someone holds open (with FILE_SHARE_DELETE) can still be replaced the POSIX way
    // (Windows 10 and later); the renamed file is then flushed, which puts its new name on disk.
    Opened source(::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!source.ok())
        return failWith(error);
    const std::size_t bytes = sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(bytes, 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    rename->FileNameLength = DWORD(to.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, to.c_str(), to.size() * sizeof(wchar_t));
    if (!::SetFileInformationByHandle(source.handle, kFileRenameInfoEx,
                                      rename, DWORD(bytes)))
        return failWith(error);
    if (!::FlushFileBuffers(source.handle))
        return failWithLastError();
    return 0;
}

int setReadOnly(HANDLE handle, bool readOnly)
{
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return failWithLastError();
    if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return 0;
    const DWORD wanted = readOnly ? basic.FileAttributes | FILE_ATTRIBUTE_READONLY
                                  : basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (wanted == basic.FileAttributes)
        return 0;
    basic.FileAttributes = wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
    // Zero times leave the file's own.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ? 0 : failWithLastError();
}

// A second name for a file, which we must be able to take away again. While another program
// holds the file without sharing delete, no name of it can be renamed or removed: such a name
// would be left behind (a backup of a file that was not saved, a stray name of ours), so none is
// made and the save fails before it changes anything.
int linkPath(const std::wstring& source, const std::wstring& name)
{
    if (source.empty() || name.empty())
        return -1;
    Opened probe(::CreateFileW(source.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!probe.ok() && ::GetLastError() == ERROR_SHARING_VIOLATION)
        return failWithLastError();
    return ::CreateHardLinkW(name.c_str(), source.c_str(), nullptr) ? 0 : failWithLastError();
}

// A lock our runs take to tell each other a file is in use: one byte far past any content, so
// that the lock (which Windows enforces) keeps nobody from reading or writing the file itself.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

}

extern "C" int open(const char* path, int flags, ...)
{
    return openPath(widePath(path), flags);
}

int openat(int folder, const char* path, int flags, ...)
{
    return openPath(pathAt(folder, path), flags);
}

int orvane_stat(const char* path, struct stat* info)
{
    return statPath(widePath(path), info, true);
}

int orvane_lstat(const char* path, struct stat* info)
{
    return statPath(widePath(path), info, false);
}

int orvane_fstat(int fd, struct stat* info)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return statOfHandle(handle, info);
}

int fstatat(int folder, const char* path, struct stat* info, int flags)
{
    if (!*path && (flags & AT_EMPTY_PATH))
        return orvane_fstat(folder, info);
    return statPath(pathAt(folder, path), info, !(flags & AT_SYMLINK_NOFOLLOW));
}

std::int64_t orvane_lseek(int fd, std::int64_t offset, int whence)
{
    return ::_lseeki64(fd, offset, whence);
}

int orvane_ftruncate(int fd, std::int64_t size)
{
    const HANDLE handle = handleOf(fd);
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = size;
    if (handle == INVALID_HANDLE_VALUE || !::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end))
        return handle == INVALID_HANDLE_VALUE ? (errno = EBADF, -1) : failWithLastError();
    return 0;
}

extern "C" int rename(const char* from, const char* to)
{
    return renamePath(widePath(from), widePath(to));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    return renamePath(pathAt(fromFolder, from), pathAt(toFolder, to));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    if (flags != 0) {
        // No swap of two names in one step here: callers fall back to a rename.
        errno = EINVAL;
        return -1;
    }
    return renameat(fromFolder, from, toFolder, to);
}

extern "C" int unlink(const char* path)
{
    return removePath(widePath(path), false);
}

int unlinkat(int folder, const char* path, int flags)
{
    return removePath(pathAt(folder, path), flags & AT_REMOVEDIR);
}

namespace {

// A folder for others too, or (mode without group and other bits) one that only its owner and
// the system may enter, nothing inherited from above.
int makeFolder(const std::wstring& path, mode_t mode)
{
    if (path.empty())
        return -1;
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
    const bool private_ = (mode & 077) == 0;
    const std::wstring ownerOnly = private_ ? ownerOnlySecurity(true) : std::wstring();
    if (private_
        && (ownerOnly.empty()
            || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(ownerOnly.c_str(), SDDL_REVISION_1,
                                                                       &security.lpSecurityDescriptor, nullptr)))
        return failWithLastError();
    const bool made = ::CreateDirectoryW(path.c_str(), private_ ? &security : nullptr);
    const DWORD error = ::GetLastError();
    if (security.lpSecurityDescriptor)
        ::LocalFree(security.lpSecurityDescriptor);
    return made ? 0 : failWith(error);
}

}

int mkdir(const char* path, mode_t mode)
{
    return makeFolder(widePath(path), mode);
}

int mkdirat(int folder, const char* path, mode_t mode)
{
    return makeFolder(pathAt(folder, path), mode);
}

int link(const char* from, const char* to)
{
    return linkPath(widePath(from), widePath(to));
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int)
{
    // An open file by its descriptor, as Linux offers it: here through the name it has now.
    constexpr std::string_view kByDescriptor = "/proc/self/fd/";
    const std::string_view named = from;
    if (!named.starts_with(kByDescriptor))
        return linkPath(pathAt(fromFolder, from), pathAt(toFolder, to));
    const HANDLE handle = handleOf(std::atoi(from + kByDescriptor.size()));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    const std::wstring name = pathAt(toFolder, to);
    if (linkPath(finalPath(handle), name) != 0)
        return -1;
    // The name may have gone to another file meanwhile, or be given back changed (Wine drops a
    // trailing dot): the new name must hold the open file, or it goes again. A link never
    // leaves its volume, so the file's index tells (Wine gives each drive letter a serial of
    // its own, though they share one file system).
    BY_HANDLE_FILE_INFORMATION open, linked;
    bool same = false;
    {
        Opened made(openToAsk(name, false));
        same = made.ok() && ::GetFileInformationByHandle(handle, &open)
            && ::GetFileInformationByHandle(made.handle, &linked) && open.nFileIndexHigh == linked.nFileIndexHigh
            && open.nFileIndexLow == linked.nFileIndexLow;
    }
    if (same)
        return 0;
    removePath(name, false);
    errno = EXDEV;
    return -1;
}

namespace {

int accessPath(const std::wstring& path, int mode)
{
    if (path.empty())
        return -1;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failWithLastError();
    if (!(mode & W_OK) || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return -1;
    }
    // Whether the access list lets us write: asking for write access changes nothing. A file
    // another program holds without sharing it may be written all the same, once it is let go.
    Opened file(::CreateFileW(path.c_str(), FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.ok() || ::GetLastError() == ERROR_SHARING_VIOLATION)
        return 0;
    return failWithLastError();
}

}

extern "C" int access(const char* path, int mode)
{
    return accessPath(widePath(path), mode);
}

int faccessat(int folder, const char* path, int mode, int)
{
    return accessPath(pathAt(folder, path), mode);
}

extern "C" int chmod(const char* path, int mode)
{
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return -1;
    Opened file(openToAsk(wide, true, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    if (!file.ok())
        return failWithLastError();
    return setReadOnly(file.handle, !(mode & S_IWUSR));
}

int fchmod(int fd, mode_t mode)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return setReadOnly(handle, !(mode & S_IWUSR));
}

int fchown(int, uid_t owner, gid_t)
{
    // Every file reads as ours (uid 0): the owner in its security descriptor travels with its
    // access list (FileOps::copyExtendedAttributes).
    if (owner == 0)
        return 0;
    errno = EPERM;
    return -1;
}

int futimens(int fd, const struct timespec times[2])
{
    const HANDLE handle = handleOf(fd);
    const FILETIME accessed = fileTimeOf(times[0]);
    const FILETIME written = fileTimeOf(times[1]);
    if (handle == INVALID_HANDLE_VALUE || !::SetFileTime(handle, nullptr, &accessed, &written))
        return handle == INVALID_HANDLE_VALUE ? (errno = EBADF, -1) : failWithLastError();
    return 0;
}

namespace {

// ReadFile or WriteFile at an offset, for at most 1 GiB. Either moves the file's position,
// which pread and pwrite leave: it is put back. A read past the end reads nothing.
template <class Transfer>
ssize_t atOffset(int fd, std::size_t size, std::int64_t offset, bool reading, Transfer&& transfer)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    LARGE_INTEGER position{}, zero{};
    ::SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(std::uint64_t(offset) >> 32);
    DWORD done = 0;
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    const bool ok = transfer(handle, want, &done, &at);
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (!ok)
        return reading && error == ERROR_HANDLE_EOF ? 0 : failWith(error);
    return done;
}

}

ssize_t pread(int fd, void* buffer, std::size_t size, std::int64_t offset)
{
    return atOffset(fd, size, offset, true, [buffer](HANDLE handle, DWORD want, DWORD* got, OVERLAPPED* at) {
        return ::ReadFile(handle, buffer, want, got, at) != FALSE;
    });
}

ssize_t pwrite(int fd, const void* buffer, std::size_t size, std::int64_t offset)
{
    return atOffset(fd, size, offset, false, [buffer](HANDLE handle, DWORD want, DWORD* put, OVERLAPPED* at) {
        return ::WriteFile(handle, buffer, want, put, at) != FALSE;
    });
}

ssize_t orvane_read(int fd, void* buffer, std::size_t size)
{
    return ::_read(fd, buffer, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

ssize_t orvane_write(int fd, const void* buffer, std::size_t size)
{
    return ::_write(fd, buffer, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

int fsync(int fd)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // A folder cannot be flushed here; the names in it are on disk already, as every rename
    // and link is made write-through.
    BY_HANDLE_FILE_INFORMATION facts;
    if (::GetFileInformationByHandle(handle, &facts) && (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    if (::FlushFileBuffers(handle))
        return 0;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED)
        return failWith(error);
    // Open only for reading: Windows flushes a file only through a handle that may write it,
    // as POSIX flushes whatever the file holds. One that may not be written holds nothing of
    // ours to flush.
    const HANDLE writable = ::ReOpenFile(handle, GENERIC_WRITE, kShareAll, 0);
    if (writable == INVALID_HANDLE_VALUE)
        return 0;
    const bool flushed = ::FlushFileBuffers(writable);
    const DWORD flushError = ::GetLastError();
    ::CloseHandle(writable);
    return flushed ? 0 : failWith(flushError);
}

int fdatasync(int fd)
{
    return fsync(fd);
}

int fcntl(int fd, int command, ...)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    switch (command) {
    case F_GETFD:
        return 0;
    case F_DUPFD_CLOEXEC:
        return ::_dup(fd);
    case F_OFD_SETLK:
    case F_OFD_GETLK: {
        va_list arguments;
        va_start(arguments, command);
        auto* lock = va_arg(arguments, struct flock*);
        va_end(arguments);
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        if (command == F_OFD_SETLK && lock->l_type == F_UNLCK)
            return ::UnlockFileEx(handle, 0, 1, 0, &at) ? 0 : failWithLastError();
        const DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (lock->l_type == F_WRLCK ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (::LockFileEx(handle, how, 0, 1, 0, &at)) {
            if (command == F_OFD_GETLK) {
                ::UnlockFileEx(handle, 0, 1, 0, &at);
                lock->l_type = F_UNLCK;
            }
            return 0;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            return failWith(error);
        if (command == F_OFD_GETLK) {
            // Windows does not say which kind of lock is in the way; ours are write locks.
            lock->l_type = F_WRLCK;
            return 0;
        }
        errno = EAGAIN;
        return -1;
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

char* realpath(const char* path, char* resolved)
{
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return nullptr;
    Opened file(openToAsk(wide, true));
    if (!file.ok()) {
        failWithLastError();
        return nullptr;
    }
    const std::wstring final = finalPath(file.handle);
    if (final.empty())
        return nullptr;
    const std::string plain = plainPath(final);
    if (plain.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    if (!resolved)
        resolved = static_cast<char*>(std::malloc(plain.size() + 1));
    std::memcpy(resolved, plain.c_str(), plain.size() + 1);
    return resolved;
}

uid_t geteuid()
{
    return 0;
}

uid_t getuid()
{
    return 0;
}

gid_t getegid()
{
    return 0;
}

void* memrchr(const void* bytes, int byte, std::size_t size)
{
    const auto* at = static_cast<const unsigned char*>(bytes) + size;
    while (at != bytes)
        if (*--at == static_cast<unsigned char>(byte))
            return const_cast<unsigned char*>(at);
    return nullptr;
}

int fstatvfs(int fd, struct statvfs* info)
{
    const HANDLE handle = handleOf(fd);
    const std::wstring path = handle == INVALID_HANDLE_VALUE ? std::wstring() : finalPath(handle);
    if (path.empty())
        return -1;
    // The folder that holds it; GetDiskFreeSpaceExW wants a folder.
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    ULARGE_INTEGER available, total, free;
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free))
        return failWithLastError();
    std::memset(info, 0, sizeof *info);
    info->f_bsize = info->f_frsize = 1;
    info->f_blocks = total.QuadPart;
    info->f_bfree = free.QuadPart;
    info->f_bavail = available.QuadPart;
    return 0;
}

std::string orvane_environment(const char* name)
{
    const std::wstring wide = wideText(name);
    const wchar_t* value = wide.empty() ? nullptr : ::_wgetenv(wide.c_str());
    return value ? utf8Text(value) : std::string();
}

// Folder listings.

struct OrvaneFolderListing {
    int fd = -1;
    HANDLE search = INVALID_HANDLE_VALUE;
    bool started = false;
    struct dirent entry {};
};

DIR* fdopendir(int fd)
{
    if (handleOf(fd) == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return nullptr;
    }
    auto* dir = new OrvaneFolderListing;
    dir->fd = fd;
    return dir;
}

DIR* opendir(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return nullptr;
    return fdopendir(fd);
}

struct dirent* readdir(DIR* dir)
{
    WIN32_FIND_DATAW found;
    for (;;) {
        if (!dir->started) {
            dir->started = true;
            const std::wstring folder = finalPath(handleOf(dir->fd));
            if (folder.empty())
                return nullptr;
            dir->search = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
            if (dir->search == INVALID_HANDLE_VALUE) {
                if (::GetLastError() != ERROR_FILE_NOT_FOUND)
                    failWithLastError();
                return nullptr;
            }
        } else if (dir->search == INVALID_HANDLE_VALUE || !::FindNextFileW(dir->search, &found)) {
            if (dir->search != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_NO_MORE_FILES)
                failWithLastError();
            return nullptr;
        }
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::string utf8 = utf8Text(name);
        if (utf8.size() >= sizeof dir->entry.d_name)
            continue;
        std::memcpy(dir->entry.d_name, utf8.c_str(), utf8.size() + 1);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(found.dwReserved0))
            dir->entry.d_type = DT_LNK;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            dir->entry.d_type = DT_DIR;
        else
            dir->entry.d_type = DT_REG;
        return &dir->entry;
    }
}

int closedir(DIR* dir)
{
    if (dir->search != INVALID_HANDLE_VALUE)
        ::FindClose(dir->search);
    const int closed = ::_close(dir->fd);
    delete dir;
    return closed;
}

int dirfd(DIR* dir)
{
    return dir->fd;
}

// Waiting for input.

int poll(struct pollfd* fds, unsigned long count, int timeout)
{
    if (count != 1) {
        errno = EINVAL;
        return -1;
    }
    fds->revents = 0;
    const HANDLE handle = handleOf(fds->fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    switch (::GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
        // Ready when bytes wait, or when the writer is gone (the read then sees the end).
        const DWORD step = 10;
        for (int waited = 0;; waited += step) {
            DWORD waiting = 0;
            if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0)
                break;
            if (timeout >= 0 && waited >= timeout)
                return 0;
            ::Sleep(step);
        }
        break;
    }
    case FILE_TYPE_CHAR:
        if (::WaitForSingleObject(handle, timeout < 0 ? INFINITE : DWORD(timeout)) != WAIT_OBJECT_0)
            return 0;
        break;
    default:
        break;
    }
    fds->revents = POLLIN;
    return 1;
}

int ioctl(int fd, unsigned long request, ...)
{
    CONSOLE_SCREEN_BUFFER_INFO console;
    if (request != TIOCGWINSZ || !::GetConsoleScreenBufferInfo(handleOf(fd), &console)) {
        errno = ENOTTY;
        return -1;
    }
    va_list arguments;
    va_start(arguments, request);
    auto* size = va_arg(arguments, struct winsize*);
    va_end(arguments);
    size->ws_col = static_cast<unsigned short>(console.srWindow.Right - console.srWindow.Left + 1);
    size->ws_row = static_cast<unsigned short>(console.srWindow.Bottom - console.srWindow.Top + 1);
    size->ws_xpixel = size->ws_ypixel = 0;
    return 0;
}

int getrlimit(int resource, struct rlimit* limit)
{
    if (resource != RLIMIT_NOFILE) {
        errno = EINVAL;
        return -1;
    }
    // Handles are bounded only by memory; the C runtime's table of descriptors is not: 2,048 in
    // msvcrt (as measured under Wine too), 8,192 in the universal runtime.
#ifdef _UCRT
    limit->rlim_cur = limit->rlim_max = 8192;
#else
    limit->rlim_cur = limit->rlim_max = 2048;
#endif
    return 0;
}
