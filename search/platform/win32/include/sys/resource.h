#pragma once

// The one limit the engine asks about: how many descriptors the process may hold open.
#include "orvane-posix.h"

typedef std::uint64_t rlim_t;

#define RLIMIT_NOFILE 7
#define RLIM_INFINITY (~static_cast<rlim_t>(0))

struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};

int getrlimit(int resource, struct rlimit* limit);
