// SPDX-License-Identifier: MIT
// The dialog font's families need the GUI library; the rest of the language
// choice (settings/language.cpp) needs Qt Core only, so velmora-cli can share
// it.
#include "app/dialog_font.h"

#include "settings/language.h"

#include <QFontDatabase>

namespace velmora {

QStringList dialogFontFamilies(int language) {
    // A Latin dialog font comes first in every language: its metrics give
    // the dialog units, as the dialog font's do on Windows. A CJK font as the
    // first family would make the window about 1.4 times taller (CJK fonts
    // have a much taller line), too tall for a 768-pixel screen. Chinese
    // characters come from the CJK families that follow.
    QStringList families;
#ifdef Q_OS_WIN
    families << QStringLiteral("MS Shell Dlg 2");
#else
    families << QStringLiteral("DejaVu Sans");
#endif
    switch (language) {
    case language_ids::TraditionalChinese:
        families << QStringLiteral("Noto Sans CJK HK") << QStringLiteral("Noto Sans CJK TC")
                 << QStringLiteral("Microsoft JhengHei") << QStringLiteral("MingLiU");
        break;
    default:
        // Simplified Chinese, and the English window's Language button,
        // which shows "语言".
        families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Microsoft YaHei")
                 << QStringLiteral("SimSun");
        break;
    }
    families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).families();
    return families;
}

} // namespace velmora
