#include "app/velmora_app.h"

#include "velmora_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QScopedPointer>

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
    parser.addVersionOption();
    parser.process(*application);

    // lets desktops match the window to the installed velmora.desktop
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    velmora::CVelmoraApp app;
    app.InitInstance();
    return app.exitCode();
}
