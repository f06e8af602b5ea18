// The file-system calls of a save, on Windows.
//
// Why a save survives a crash here. SafeFileWriter makes the same steps as on POSIX, in the
// same order; on Windows they are:
//   1. CreateFileW(CREATE_NEW) of a temporary file of ours in the file's own folder, shared for
//      read, write and delete, never through a link (CREATE_NEW refuses any name that is
//      taken), locked while we live; then the new content, the read-only attribute, the other
//      attributes and the access list of the file.
//   2. FlushFileBuffers on it (sync): the new content is on disk before any name changes. A
//      replace flushes a batch of files on one thread and makes 3 to 5 for them on another
//      only once that flush has ended, so this order holds for each file there too.
//   3. CreateHardLinkW gives the old file a second name: with a backup, the backup's own where
//      nothing has that name yet; otherwise one of ours, which MoveFileExW (as in 4) then
//      makes the backup's, the earlier backup keeping a second name of ours until the save
//      has ended (and its own back if the save fails). Where the volume has no hard links the
//      backup is a copy, flushed before it is named. No name is made while another program
//      holds the file without sharing delete: it could be neither renamed nor removed, and
//      would stay behind. The old file is then let go: Windows gives no file's name to another
//      while anyone holds it open.
//   4. MoveFileExW(temporary, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): one
//      rename that replaces what the name held, logged by NTFS as one step, and returns once
//      on disk. Where another program holds the file open (sharing delete), Windows 10's POSIX
//      rename (FileRenameInfoEx) replaces it the same way, and the renamed file is flushed.
//   5. The old file is looked at through its second name: written to since the check before 3,
//      it gets its name back; otherwise the second name goes, unless it is the backup.
// A crash before 4 leaves the name on the whole old file (and names of ours that the next run
// in that folder removes, once no one holds their lock); a crash in 4 leaves the name on the
// old file or the new one, each whole, as NTFS replays or drops the rename from its log; after
// 4 the name holds the new content, which 2 put on disk. From 3 on the backup name holds the
// old file itself, whole. ReplaceFileW is not used: it is several steps inside (it can fail
// half way with the file under neither name), and the attributes it keeps are copied in 1.
// Where a rename cannot keep the file as it is (another owner, several hard links) it is
// rewritten in place after a flushed safety copy of its old content, as on POSIX.

#include "FileOps.h"

#include "UserSecurity.h"
#include "WidePath.h"

#include <aclapi.h>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sddl.h>
#include <windows.h>

namespace orvane {

using win32::failWithLastError;
using win32::widePath;

namespace {

HANDLE handleOf(int fd)
{
    const intptr_t handle = ::_get_osfhandle(fd);
    return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

struct LocalMemory {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ~LocalMemory()
    {
        if (descriptor)
            ::LocalFree(descriptor);
    }
};

// The user this program runs as.
std::unique_ptr<unsigned char[]> currentUser()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<unsigned char[]>(size ? size : 1);
    const bool got = size && ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    ::CloseHandle(token);
    return got ? std::move(buffer) : nullptr;
}

bool isCurrentUser(PSID owner)
{
    const auto user = currentUser();
    return owner && user && ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid);
}

// Volumes without access lists (FAT) and systems that keep none answer these.
bool noAccessLists(DWORD error)
{
    return error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_FUNCTION;
}

// The attributes a file keeps through a save, besides read-only (its mode).
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
    | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool copyAttributes(DWORD attributes, HANDLE to)
{
    FILE_BASIC_INFO basic;
    if (attributes == INVALID_FILE_ATTRIBUTES || !::GetFileInformationByHandleEx(to, FileBasicInfo, &basic, sizeof basic))
        return failWithLastError(), false;
    const DWORD wanted = (basic.FileAttributes & ~kCarriedAttributes) | (attributes & kCarriedAttributes);
    if (wanted == basic.FileAttributes)
        return true;
    basic.FileAttributes = wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    return ::SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic) || (failWithLastError(), false);
}

// Only the current user may read or change the file: a copy of a file whose readers we could
// not give it.
bool ownerOnly(HANDLE to)
{
    LocalMemory made;
    const std::wstring ownerOnly = win32::ownerOnlySecurity(false);
    if (ownerOnly.empty()
        || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(ownerOnly.c_str(), SDDL_REVISION_1, &made.descriptor,
                                                                   nullptr))
        return failWithLastError(), false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(made.descriptor, &present, &dacl, &defaulted);
    const DWORD error = ::SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, dacl, nullptr);
    if (error == ERROR_SUCCESS || noAccessLists(error))
        return true;
    return win32::failWith(error), false;
}

}

int FileOps::createUnnamed(const std::string&)
{
    // No files without a name here: a named one of ours, which a later sweep removes.
    errno = EOPNOTSUPP;
    return -1;
}

int FileOps::createExclusive(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

bool FileOps::linkUnnamed(int, const std::string&)
{
    errno = EOPNOTSUPP;
    return false;
}

int FileOps::openForRewrite(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_NOFOLLOW);
}

bool FileOps::copyExtendedAttributes(const std::string& from, int fd)
{
    const HANDLE to = handleOf(fd);
    if (to == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (from.empty())
        return ownerOnly(to);
    // An open file, as Linux names it: its handle is asked, its name may be another's by now.
    constexpr std::string_view kByDescriptor = "/proc/self/fd/";
    const HANDLE open = from.starts_with(kByDescriptor) ? handleOf(std::atoi(from.c_str() + kByDescriptor.size()))
                                                        : INVALID_HANDLE_VALUE;
    const std::wstring source = open == INVALID_HANDLE_VALUE ? widePath(from) : std::wstring();
    FILE_BASIC_INFO openBasic;
    const DWORD attributes = open == INVALID_HANDLE_VALUE ? ::GetFileAttributesW(source.c_str())
        : ::GetFileInformationByHandleEx(open, FileBasicInfo, &openBasic, sizeof openBasic) ? openBasic.FileAttributes
                                                                                            : INVALID_FILE_ATTRIBUTES;
    if ((open == INVALID_HANDLE_VALUE && source.empty()) || !copyAttributes(attributes, to))
        return false;
    // The access list and owner travel with the content. A file of another owner cannot be
    // given back to them by us: EPERM, and the file is rewritten in place, keeping both.
    LocalMemory kept;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    constexpr SECURITY_INFORMATION asked = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD error = open == INVALID_HANDLE_VALUE
        ? ::GetNamedSecurityInfoW(source.c_str(), SE_FILE_OBJECT, asked, &owner, nullptr, &dacl, nullptr,
                                  &kept.descriptor)
        : ::GetSecurityInfo(open, SE_FILE_OBJECT, asked, &owner, nullptr, &dacl, nullptr, &kept.descriptor);
    if (noAccessLists(error))
        return true;
    if (error != ERROR_SUCCESS)
        return win32::failWith(error), false;
    if (!isCurrentUser(owner)) {
        errno = EPERM;
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(kept.descriptor, &control, &revision);
    // Entries the file had from its folder come again from the folder; its own are copied.
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
        | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    error = ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    if (error == ERROR_SUCCESS || noAccessLists(error))
        return true;
    // Not allowed to set it (the handle has no WRITE_DAC): the rewrite in place keeps it.
    errno = EPERM;
    return false;
}

bool FileOps::hasAccessList(const std::string& path)
{
    const std::wstring wide = widePath(path);
    LocalMemory kept;
    PACL dacl = nullptr;
    if (wide.empty()
        || ::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                   nullptr, &kept.descriptor)
            != ERROR_SUCCESS)
        return false;
    // Entries of its own, beyond what every file of its folder gets.
    ACL_SIZE_INFORMATION size{};
    if (!dacl || !::GetAclInformation(dacl, &size, sizeof size, AclSizeInformation))
        return false;
    for (DWORD i = 0; i < size.AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && !(ace->AceFlags & INHERITED_ACE))
            return true;
    }
    return false;
}

bool FileOps::sync(int fd)
{
    // FlushFileBuffers: the file's content and its size are on disk when it returns.
    return ::fsync(fd) == 0;
}

bool FileOps::startWriteback(int, off_t, off_t)
{
    // Nothing to ask for: each second the cache manager's lazy writer starts a share of the
    // written pages for the disk by itself, and it holds back a writer that runs far ahead of
    // it. The calls that would ask for it now (FlushFileBuffers, NtFlushBuffersFileEx) wait for
    // the writes, which this hint must not do.
    return true;
}

bool FileOps::syncFileSystem(int)
{
    // A volume can be flushed only by an administrator: each file is flushed on its own.
    errno = ENOTSUP;
    return false;
}

bool FileOps::syncFolder(const std::string&)
{
    // A folder cannot be flushed on Windows, nor need it be: every rename here is made with
    // MOVEFILE_WRITE_THROUGH and every link is in the volume's log before it returns.
    return true;
}

bool FileOps::rename(const std::string& from, const std::string& to)
{
    // MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileOps::exchange(const std::string&, const std::string&)
{
    errno = EINVAL;
    return false;
}

bool FileOps::remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool FileOps::tryLock(int fd)
{
    return takeWriteLock(fd);
}

bool FileOps::takeWriteLock(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    if (errno == EAGAIN)
        errno = EWOULDBLOCK;
    return false;
}

bool FileOps::lockedForWriting(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
}

FileOps& FileOps::system()
{
    static FileOps ops;
    return ops;
}

}
