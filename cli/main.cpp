// SPDX-License-Identifier: MIT
// velmora-cli: see cli/cli_app.h.
#include "cli/cli_app.h"

#include "velmora_version.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // The window's names: the same settings store (its language gives the
    // default code page) and the same data folder (the transfer log).
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    // A scale that hangs up must not end the program mid-write.
    std::signal(SIGPIPE, SIG_IGN);
    // A socket per scale: a list of a thousand needs more descriptors than
    // the usual soft limit of 1024.
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    velmora::cli::Console console;
    const char* term = std::getenv("TERM");
    console.errIsTerminal = ::isatty(STDERR_FILENO) && !(term && std::strcmp(term, "dumb") == 0);
    int status = velmora::cli::runCli(QCoreApplication::arguments(), console);
    // A table or a summary that never reached its file (a full disk behind
    // "> goods.csv", a closed pipe) is a failure, whatever the scales did.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "velmora-cli: standard output: %s\n", std::strerror(errno));
        if (status == velmora::cli::ExitDone || status == velmora::cli::ExitDiffers)
            status = velmora::cli::ExitFailed;
    }
    return status;
}
