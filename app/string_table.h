// SPDX-License-Identifier: MIT
#pragma once
// The window's string table (ids 101 to 119) in one of the three languages,
// compiled from the translators' files in res/translations.

#include <QString>
#include <QTranslator>

namespace velmora {

class StringTable {
public:
    // Loads the table of language 1033, 2052 or 3076; false when there is none.
    bool load(int language);
    // The text of a string id; empty when the table lacks it.
    QString text(int id) const;

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

} // namespace velmora
