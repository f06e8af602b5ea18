#pragma once

// Folder listings with UTF-8 names, on an open folder as on POSIX (fdopendir, dirfd).
#include "orvane-posix.h"

#define DT_UNKNOWN 0
#define DT_DIR 4
#define DT_REG 8
#define DT_LNK 10

struct dirent {
    unsigned char d_type;
    char d_name[3 * 260 + 1];  // a name of up to 255 UTF-16 units, in UTF-8
};

struct OrvaneFolderListing;
typedef struct OrvaneFolderListing DIR;

DIR* opendir(const char* path);
DIR* fdopendir(int fd);
struct dirent* readdir(DIR* dir);
int closedir(DIR* dir);
int dirfd(DIR* dir);
