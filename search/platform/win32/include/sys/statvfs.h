#pragma once

// Free space on the volume that holds a file.
#include "orvane-posix.h"

struct statvfs {
    unsigned long f_bsize;
    unsigned long f_frsize;
    std::uint64_t f_blocks;
    std::uint64_t f_bfree;
    std::uint64_t f_bavail;
};

int fstatvfs(int fd, struct statvfs* info);
