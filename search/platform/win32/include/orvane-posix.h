#pragma once

// The POSIX file calls the engine makes, on Windows: every path is UTF-8 and reaches the system
// as UTF-16 (long paths through the \\?\ prefix), files are opened so that others may read,
// write, rename and delete them while we hold them (as on POSIX), a file's identity is its
// volume serial and file index, its write bits are the read-only attribute. Descriptors are
// the C runtime's, in binary mode. Only this header's includes see the names it replaces.

// Everything of the runtime's that declares these names comes first, so that what follows
// replaces them in our code alone.
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <type_traits>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/types.h>
#include <unistd.h>

// The runtime's stat structure has neither a 64-bit file index nor nanoseconds: ours stands in
// for it under the same name.
#include <sys/stat.h>
#undef stat
#undef fstat
#undef lstat
#define stat orvane_stat
#define fstat orvane_fstat
#define lstat orvane_lstat
#undef lseek
#define lseek orvane_lseek
#undef ftruncate
#define ftruncate orvane_ftruncate
#define umask orvane_umask

typedef unsigned int uid_t;
typedef unsigned int gid_t;
typedef unsigned long nlink_t;

struct stat {
    dev_t st_dev;           // the volume's serial number
    std::uint64_t st_ino;   // the file index on that volume
    mode_t st_mode;
    nlink_t st_nlink;
    uid_t st_uid;           // 0: ours (files have owners in their security descriptor)
    gid_t st_gid;
    std::int64_t st_size;
    struct timespec st_atim;
    struct timespec st_mtim;
    struct timespec st_ctim;  // the change time NTFS keeps
};

#ifndef S_IFLNK
#define S_IFLNK 0120000
#endif
#ifndef S_IFSOCK
#define S_IFSOCK 0140000
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(m) (((m) & S_IFMT) == S_IFSOCK)
#endif
#ifndef S_ISBLK
#define S_ISBLK(m) 0
#endif
#ifndef S_IRWXU
#define S_IRWXU 0700
#endif
#ifndef S_IRUSR
#define S_IRUSR 0400
#endif
#ifndef S_IWUSR
#define S_IWUSR 0200
#endif
#ifndef S_IXUSR
#define S_IXUSR 0100
#endif
#ifndef S_IWGRP
#define S_IWGRP 0020
#endif
#ifndef S_IWOTH
#define S_IWOTH 0002
#endif
#ifndef S_ISUID
#define S_ISUID 04000
#define S_ISGID 02000
#define S_ISVTX 01000
#endif

// Flags of open() that the runtime lacks. O_TMPFILE is left undefined: there are no unnamed
// files here.
#define O_CLOEXEC 0
#define O_NOCTTY 0
#define O_NONBLOCK 0
#define O_NOFOLLOW 0x100000
#define O_DIRECTORY 0x200000

#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_REMOVEDIR 0x200
#define AT_SYMLINK_FOLLOW 0x400
#define AT_EMPTY_PATH 0x1000
#define AT_EACCESS 0x200
#define RENAME_EXCHANGE 2

#define F_GETFD 1
#define F_DUPFD_CLOEXEC 1030
#define F_OFD_GETLK 36
#define F_OFD_SETLK 37
#define F_RDLCK 0
#define F_WRLCK 1
#define F_UNLCK 2
struct flock {
    short l_type;
    short l_whence;
    std::int64_t l_start;
    std::int64_t l_len;
    int l_pid;
};

// Signals a POSIX terminal sends: no handler is called for them here (a console's events come
// through StopSignals), and ignoring SIGPIPE is a no-op the runtime refuses quietly.
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
typedef _sigset_t sigset_t;

#ifndef ELOOP
#define ELOOP 114
#endif
#ifndef ENODATA
#define ENODATA 120
#endif
#ifndef ENOTSUP
#define ENOTSUP 129
#endif
#ifndef EOPNOTSUPP
#define EOPNOTSUPP 130
#endif
#ifndef EWOULDBLOCK
#define EWOULDBLOCK 140
#endif
#ifndef ECANCELED
#define ECANCELED 105
#endif

// The function and the structure share the name, as in C.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
int orvane_stat(const char* path, struct stat* info);
#pragma GCC diagnostic pop
int orvane_fstat(int fd, struct stat* info);
int orvane_lstat(const char* path, struct stat* info);
std::int64_t orvane_lseek(int fd, std::int64_t offset, int whence);
// Only the read-only attribute of files made through open() follows the mask here.
inline mode_t orvane_umask(mode_t mask)
{
    return static_cast<mode_t>(::_umask(mask));
}
int orvane_ftruncate(int fd, std::int64_t size);

extern "C" {
// These replace the runtime's own, which take paths in the ANSI code page.
int open(const char* path, int flags, ...);
int rename(const char* from, const char* to);
int unlink(const char* path);
int access(const char* path, int mode);
int chmod(const char* path, int mode);
}
int mkdir(const char* path, mode_t mode);

// The runtime's read and write count in unsigned int: a count of any other type comes here
// whole, and goes on in pieces the runtime takes.
ssize_t orvane_read(int fd, void* buffer, std::size_t size);
ssize_t orvane_write(int fd, const void* buffer, std::size_t size);
template <class Size, class = std::enable_if_t<std::is_integral_v<Size>>>
inline ssize_t read(int fd, void* buffer, Size size)
{
    return orvane_read(fd, buffer, static_cast<std::size_t>(size));
}
template <class Size, class = std::enable_if_t<std::is_integral_v<Size>>>
inline ssize_t write(int fd, const void* buffer, Size size)
{
    return orvane_write(fd, buffer, static_cast<std::size_t>(size));
}

int openat(int folder, const char* path, int flags, ...);
int fstatat(int folder, const char* path, struct stat* info, int flags);
int mkdirat(int folder, const char* path, mode_t mode);
int unlinkat(int folder, const char* path, int flags);
int renameat(int fromFolder, const char* from, int toFolder, const char* to);
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
int link(const char* from, const char* to);
int faccessat(int folder, const char* path, int mode, int flags);
ssize_t pread(int fd, void* buffer, std::size_t size, std::int64_t offset);
ssize_t pwrite(int fd, const void* buffer, std::size_t size, std::int64_t offset);
int fsync(int fd);
int fdatasync(int fd);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
int futimens(int fd, const struct timespec times[2]);
int fcntl(int fd, int command, ...);
char* realpath(const char* path, char* resolved);
uid_t geteuid();
uid_t getuid();
gid_t getegid();
void* memrchr(const void* bytes, int byte, std::size_t size);

// No locale per thread here: what the C library decodes for one (the progress line's names),
// it decodes in the process's.
typedef void* locale_t;
#define LC_CTYPE_MASK 1
#define LC_TIME_MASK 2
#define LC_GLOBAL_LOCALE (reinterpret_cast<locale_t>(-1))
inline locale_t newlocale(int, const char*, locale_t) { return nullptr; }
inline locale_t uselocale(locale_t) { return nullptr; }
inline void freelocale(locale_t) {}
// The columns a character takes: none for a control character, one for any other.
inline int wcwidth(wchar_t c) { return c == 0 ? 0 : (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? -1 : 1; }

// An environment variable in UTF-8, empty when unset.
std::string orvane_environment(const char* name);

// Paths here reach 32,767 UTF-16 units, up to three UTF-8 bytes each; the C runtime's PATH_MAX
// is the old limit of 260, which made realpath refuse every longer path.
#undef PATH_MAX
#define PATH_MAX (3 * 32767 + 1)
