#include "app/velmora_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    velmora::CVelmoraApp app;
    app.InitInstance();
    return app.exitCode();
}
