// SPDX-License-Identifier: MIT
#include "app/velmora_app.h"

#include "velmora_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QScopedPointer>

#include <cstdio>
#include <cstring>

namespace {

// --help and --version only print, so they get a core application: they work
// in a terminal without a display, as a package check or a shop's script runs them.
bool onlyPrints(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QScopedPointer<QCoreApplication> application(onlyPrints(argc, argv) ? new QCoreApplication(argc, argv)
                                                                        : new QApplication(argc, argv));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads the goods table, variables and sales data of a retail label scale into an editable\n"
        "grid, writes goods and variables back, deletes goods on the scale, imports goods from\n"
        ".xls, .xlsx and .csv files, exports the grid to a workbook and finds scales on the network."));
    parser.addHelpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    const QCommandLineOption net(
        QStringLiteral("net"),
        QStringLiteral("Start with the network link to the scale at this IPv4 address "
                       "and TCP port (default 55555)."),
        QStringLiteral("ADDRESS[:PORT]"));
    const QCommandLineOption serial(
        QStringLiteral("serial"),
        QStringLiteral("Start with the serial link on this device (/dev/ttyUSB0, a "
                       "pseudo-terminal)."),
        QStringLiteral("DEVICE"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QStringLiteral("The baud rate for --serial: 4800, 9600, 19200, 38400, 56000, "
                       "57600 or 115200."),
        QStringLiteral("N"));
    parser.addOptions({net, serial, baud});
    // Every mistake on the command line ends with status 2 and a reason, a
    // missing value or an unknown option as well as a wrong address (Qt's
    // own handling would end those with 1).
    if (!parser.parse(application->arguments())) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    // The version with the copyright and the licence, as the other programs print it.
    if (parser.isSet(version)) {
        std::printf("velmora %s\n%s\n", VELMORA_VERSION, VELMORA_VERSION_NOTICE);
        return 0;
    }
    parser.process(*application); // --help, --help-all
    velmora::StartLink link;
    QString error;
    if (!velmora::readStartLink(parser.value(net), parser.value(serial), parser.value(baud), &link, &error)) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(error));
        return 2;
    }

    // lets desktops match the window to the installed org.velmora.velmora.desktop
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velmora.velmora"));
    velmora::CVelmoraApp app;
    app.InitInstance(link);
    return app.exitCode();
}
