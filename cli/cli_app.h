// SPDX-License-Identifier: MIT
// velmora-cli: Velmora's transfers without the window, for one scale or many
// at once, unattended: read to a file, write from a file (or only what
// changed), compare, fetch the goods format, delete, search the network, and
// show the transfer log. runCli takes a command line in steps (parse, plan,
// run, report: cli_steps.h); the work per scale is ScaleJob's.
#pragma once

#include "cli/console.h"

#include <QStringList>

namespace velmora::cli {

// Runs one command line (arguments[0] is the program) and returns the exit
// status. Needs a QCoreApplication; runs its event loop while scales work.
int runCli(const QStringList& arguments, const Console& console);

} // namespace velmora::cli
