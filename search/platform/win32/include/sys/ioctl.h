/*
 * Declares ioctl, the request code TIOCGWINSZ and the winsize structure that request fills.
 */
#pragma once

// The console's width, for TIOCGWINSZ.
#include "orvane-posix.h"

#define TIOCGWINSZ 0x5413

struct winsize {
    unsigned short ws_row;
    unsigned short ws_col;
    unsigned short ws_xpixel;
    unsigned short ws_ypixel;
};

int ioctl(int fd, unsigned long request, ...);
