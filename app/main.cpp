#include "app/velmora_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // lets desktops match the window to the installed velmora.desktop
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    velmora::CVelmoraApp app;
    app.InitInstance();
    return app.exitCode();
}
