#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace orvane {

// The file-system calls a save makes, behind one seam so that tests can make any of them
// fail. Each returns false (or -1) and leaves errno set on failure. A replace flushes and
// renames on threads of its own: any call may run while another goes on.
class FileOps {
public:
    virtual ~FileOps() = default;

    // A file with no name in `folder`, mode 0600, gone by itself if we die before naming it;
    // -1 where the file system has no such files (then createExclusive serves).
    virtual int createUnnamed(const std::string& folder);
    // Creates a new file, mode 0600, failing (EEXIST) where anything has the name: never
    // through a link planted there.
    virtual int createExclusive(const std::string& path);
    // Gives an unnamed file a name that nothing holds yet.
    virtual bool linkUnnamed(int fd, const std::string& path);
    virtual int openForRewrite(const std::string& path);
    virtual bool writeAt(int fd, const char* data, std::size_t size, off_t offset);
    virtual bool truncate(int fd, off_t size);
    virtual bool changeOwner(int fd, uid_t owner, gid_t group);
    virtual bool changeMode(int fd, mode_t mode);
    virtual bool copyTimes(int fd, const struct stat& from);
    // The access list (ACL) and the user's extended attributes of the file at `from`, onto fd;
    // an access list fd got from its folder that `from` does not have goes (all of it, when
    // `from` is empty).
    virtual bool copyExtendedAttributes(const std::string& from, int fd);
    // Whether the file has an access list: more readers than its mode tells.
    virtual bool hasAccessList(const std::string& path);
    virtual bool sync(int fd);
    // Starts writing the given bytes of fd to disk without waiting for them, so that a later
    // sync has less left to wait for. Only a hint: false changes nothing.
    virtual bool startWriteback(int fd, off_t offset, off_t length);
    // Flushes the whole file system that holds fd: one flush for many files written on it.
    virtual bool syncFileSystem(int fd);
    // Puts a folder's entries (the names renamed and linked in it) on disk.
    virtual bool syncFolder(const std::string& folder);
    virtual bool close(int fd);
    virtual bool link(const std::string& from, const std::string& to);
    virtual bool rename(const std::string& from, const std::string& to);
    // Swaps what two names hold, in one step; false (EINVAL) where the file system cannot.
    virtual bool exchange(const std::string& first, const std::string& second);
    virtual bool remove(const std::string& path);
    // An exclusive lock shared by every run of ours: false (EWOULDBLOCK) when another holds it.
    // A write lock on an open file description (fd open for writing).
    virtual bool tryLock(int fd);
    static bool takeWriteLock(int fd);
    // Whether the lock in the way is a write lock, which only one who may write the file can
    // hold; any reader can hold a read lock.
    static bool lockedForWriting(int fd);

    static FileOps& system();
};

}
