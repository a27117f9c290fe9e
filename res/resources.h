// SPDX-License-Identifier: MIT
#pragma once
// Where the window's data lives inside the program (Qt resources).

#include <QString>

namespace velmora::resources {

// The main window's layout for a language (1033, 2052, 3076).
QString mainLayoutPath(int language);
// The about box, which exists in simplified Chinese only.
QString aboutLayoutPath();
// The compiled string table for a language.
QString stringTablePath(int language);
// An icon by its base name ("import", "velmora", ...).
QString iconPath(const QString& name);

} // namespace velmora::resources
