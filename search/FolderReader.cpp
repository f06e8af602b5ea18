/*
 * Wraps the system calls for one open folder. The constructor opens a descriptor and records the
 * folder's device and inode; on failure it keeps the errno and leaves m_fd at -1, which makes
 * read() return false at once. read() turns the descriptor into a directory stream on first use
 * and takes each entry's kind from readdir, calling fstatat only for links and unknown kinds.
 * content() opens an entry by name relative to m_fd, reads up to kSniffSize bytes and checks them
 * for a NUL byte.
 */
#include "FolderReader.h"

#include "FileReader.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

FolderReader::Kind kindOf(const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return FolderReader::Kind::File;
    if (S_ISDIR(info.st_mode))
        return FolderReader::Kind::Folder;
    return FolderReader::Kind::Other;
}

// Where a link leads; a dangling link, or one that goes round in a circle, leads nowhere.
FolderReader::Kind target(int folder, const char* name)
{
    struct stat info {};
    // Flags 0 follow the link, so the stat describes where it leads; any failure counts as Gone.
    return ::fstatat(folder, name, &info, 0) == 0 ? kindOf(info) : FolderReader::Kind::Gone;
}

bool startsWithUtf16Mark(const unsigned char* bytes, std::size_t size)
{
    // Either byte order of the mark: FF FE or FE FF.
    return size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

}

FolderReader::FolderReader(const std::string& path, bool followLink)
{
    // O_NOFOLLOW: a folder swapped for a link while we walk is not entered under its old name.
    m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // The device and inode are what the walker compares to enter no folder twice.
    m_identity = {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

FolderReader::~FolderReader()
{
    // After fdopendir the stream owns m_fd, so closedir closes it; closing m_fd too would close it
    // twice.
    if (m_stream)
        ::closedir(static_cast<DIR*>(m_stream));
    else if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderReader::vanished() const
{
    // These errors mean the path is gone or is no longer a folder, not that it failed to read.
    return m_error == ENOENT || m_error == ENOTDIR || m_error == ELOOP;
}

bool FolderReader::read(std::vector<Entry>& entries)
{
    if (m_fd < 0)
        return false;
    if (!m_stream) {
        // Made on the first read only; m_fd stays valid for the openat calls in content().
        m_stream = ::fdopendir(m_fd);
        if (!m_stream) {
            m_error = errno;
            return false;
        }
    }
    DIR* stream = static_cast<DIR*>(m_stream);
    for (;;) {
        // readdir returns null both at the end and on error; errno cleared beforehand tells them
        // apart, 0 meaning the end.
        errno = 0;
        const dirent* found = ::readdir(stream);
        if (!found) {
            m_error = errno;
            return m_error == 0;
        }
        const char* name = found->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        Entry entry;
        entry.name = name;
        // The folder's own record of the kind saves a look-up per entry; only links and file
        // systems that keep no kinds need one.
        switch (found->d_type) {
        case DT_REG:
            entry.kind = Kind::File;
            break;
        case DT_DIR:
            entry.kind = Kind::Folder;
            break;
        case DT_LNK:
            entry.link = true;
            entry.kind = target(m_fd, name);
            break;
        case DT_UNKNOWN: {
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link is seen as a link and then
            // followed by target().
            if (::fstatat(m_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                entry.kind = Kind::Gone;
            } else if (S_ISLNK(info.st_mode)) {
                entry.link = true;
                entry.kind = target(m_fd, name);
            } else {
                entry.kind = kindOf(info);
            }
            break;
        }
        default:
            entry.kind = Kind::Other;
        }
        entries.push_back(std::move(entry));
    }
}

FolderReader::Content FolderReader::content(const std::string& name, bool link, int& error) const
{
    // O_NONBLOCK: a file swapped for a pipe does not hang the walk, and a kernel file that
    // waits for data (/proc/kmsg) answers at once.
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int openError = errno;
        // The entry vanished or changed since it was listed, so it is skipped rather than
        // reported.
        if (openError == ENOENT || openError == ENOTDIR || openError == ELOOP || openError == ENXIO)
            return Content::Gone;
        error = openError;
        return Content::Unreadable;
    }
    struct stat info {};
    Content result = Content::Text;
    unsigned char head[kSniffSize];
    std::size_t size = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
        result = Content::Unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        result = Content::Gone;
    } else {
        while (size < sizeof head) {
            const ssize_t got = ::read(fd, head + size, sizeof head - size);
            if (got > 0) {
                size += std::size_t(got);
                continue;
            }
            if (got == 0)
                break;
            // An interrupted read is retried; it is no failure of the file.
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Nothing to read yet: with no bytes so far the file counts as gone, else the
                // bytes read are judged.
                result = size == 0 ? Content::Gone : Content::Text;
            } else {
                error = errno;
                result = Content::Unreadable;
            }
            break;
        }
    }
    ::close(fd);
    // For example, the bytes 61 00 62 make Binary, while FF FE 41 00 stays Text.
    if (result == Content::Text && !startsWithUtf16Mark(head, size) && std::memchr(head, 0, size))
        result = Content::Binary;
    return result;
}

std::string FolderReader::describe(int error)
{
    return systemErrorText(error);
}

}
