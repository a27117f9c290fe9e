// SPDX-License-Identifier: MIT
// What velmora-cli's steps share with its caller: the exit statuses and the
// streams it writes to.
#pragma once

#include <cstdio>

namespace velmora::cli {

// Exit statuses: everything done (and, for compare, equal); some scale
// differed (and none failed); bad usage or an input that cannot be read,
// before any scale was touched; some scale failed; stopped by SIGINT or
// SIGTERM (128 + the signal, as shells report it).
enum ExitStatus : int {
    ExitDone = 0,
    ExitDiffers = 1,
    ExitUsage = 2,
    ExitFailed = 3,
    ExitInterrupted = 130, // SIGINT
    ExitTerminated = 143,  // SIGTERM
};

struct Console {
    FILE* out = stdout;
    FILE* err = stderr;
    bool errIsTerminal = false; // progress bars instead of progress lines
};

} // namespace velmora::cli
