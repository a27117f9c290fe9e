// SPDX-License-Identifier: MIT
#include "res/resources.h"

namespace velmora::resources {

// Builds Qt resource paths by putting a language number or icon name into a fixed pattern; 2052
// gives :/layouts/dialog102_2052.json, and no path is checked for existence.
QString mainLayoutPath(int language) {
    return QStringLiteral(":/layouts/dialog102_%1.json").arg(language);
}

QString aboutLayoutPath() {
    return QStringLiteral(":/layouts/dialog100_2052.json");
}

QString stringTablePath(int language) {
    return QStringLiteral(":/i18n/velmora_%1.qm").arg(language);
}

QString iconPath(const QString& name) {
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

} // namespace velmora::resources
