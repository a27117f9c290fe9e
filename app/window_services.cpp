// SPDX-License-Identifier: MIT
#include "app/window_services.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStringList>

#include <cmath>

namespace velmora {

WindowServices WindowServices::system() {
    WindowServices s;
    s.startProgram = [](const QString& program) { return QProcess::startDetached(program, QStringList()); };
    s.screenDpi = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return qMakePair(96, 96);
        return qMakePair(int(std::lround(screen->logicalDotsPerInchX())),
                         int(std::lround(screen->logicalDotsPerInchY())));
    };
    s.availableScreen = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry().size() : QSize();
    };
    return s;
}

} // namespace velmora
