// SPDX-License-Identifier: MIT
#pragma once
// The dialog font of the window. It needs the GUI library, so it lives with
// the window and not with the language choice (settings/language.h), which
// velmora-cli shares.

#include <QStringList>

namespace velmora {

// Font families that show the language's texts: a Latin family first (its
// metrics give the dialog units), then the CJK families of the language.
QStringList dialogFontFamilies(int language);

} // namespace velmora
