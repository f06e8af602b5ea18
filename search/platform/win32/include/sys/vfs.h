#pragma once
// Windows has no file-system types to tell apart here.
#include "orvane-posix.h"
