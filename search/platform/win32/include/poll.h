#pragma once

// Waiting for input on a pipe or a console, so that a stop request is still heard.
#include "orvane-posix.h"

#define POLLIN 0x001
#define POLLERR 0x008
#define POLLHUP 0x010

struct pollfd {
    int fd;
    short events;
    short revents;
};

int poll(struct pollfd* fds, unsigned long count, int timeout);
