// SPDX-License-Identifier: MIT
#include "app/string_table.h"

#include "res/resources.h"

namespace velmora {

// Looks up the window's texts by number; load() must succeed first, as text() gives an empty
// string until then.
bool StringTable::load(int language) {
    m_loaded = m_translator.load(resources::stringTablePath(language));
    return m_loaded;
}

QString StringTable::text(int id) const {
    if (!m_loaded)
        return QString();
    // Id 108 becomes the key "IDS_108".
    const QByteArray key = "IDS_" + QByteArray::number(id);
    return m_translator.translate(nullptr, key.constData());
}

} // namespace velmora
