#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace orvane {

// The file-system calls a rewrite makes, behind one seam so that tests can make any of them
// fail. Each returns false (or -1) and leaves errno set on failure.
class FileOps {
public:
    virtual ~FileOps() = default;

    // Creates a new file from a template ending in "XXXXXX", exclusively, never through a link.
    virtual int createTemporary(std::string& pathTemplate);
    virtual int openForRewrite(const std::string& path);
    virtual bool writeAt(int fd, const char* data, std::size_t size, off_t offset);
    virtual bool truncate(int fd, off_t size);
    // Permission bits, and owner and group where the process may set them.
    virtual bool copyAttributes(int fd, const struct stat& from);
    virtual bool copyTimes(int fd, const struct stat& from);
    virtual bool sync(int fd);
    // Flushes the whole file system that holds fd: one flush for many files written on it.
    virtual bool syncFileSystem(int fd);
    virtual bool close(int fd);
    virtual bool rename(const std::string& from, const std::string& to);
    virtual bool remove(const std::string& path);

    static FileOps& system();
};

}
