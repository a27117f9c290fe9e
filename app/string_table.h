// SPDX-License-Identifier: MIT
#pragma once
// The window's string table (ids 101 to 119) in one of the three languages,
// compiled from the translators' files in res/translations.

#include <QString>
#include <QTranslator>

namespace velmora {

// String table entries of the transfers and the goods files.
enum TransferString : int {
    StringSuccess = 108,    // "Success"
    StringFail = 109,       // "Fail"
    StringUnselected = 114, // "Unselected"
    // "The scale's table changed during the read", after "Fail %d: "
    StringTableChanged = 902,
    // "Reading... %1 records", while a read runs
    StringReading = 903,
};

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
