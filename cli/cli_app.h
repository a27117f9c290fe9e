// SPDX-License-Identifier: MIT
// velmora-cli: Velmora's transfers without the window, for one scale or many
// at once, unattended: read to a file, write from a file (or only what
// changed), compare, fetch the goods format, delete, search the network, and
// show the transfer log. runCli takes a command line in steps (parse, plan,
// run, report: cli_steps.h); the work per scale is ScaleJob's.
#pragma once

#include <QStringList>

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

// Runs one command line (arguments[0] is the program) and returns the exit
// status. Needs a QCoreApplication; runs its event loop while scales work.
int runCli(const QStringList& arguments, const Console& console);

} // namespace velmora::cli
