// SPDX-License-Identifier: MIT
// Fuzzes the clipboard's tab-separated text: any text parses, and whatever
// rows come out (or are built from the input) are written and read back as
// the same rows, so a copy pasted back never shifts or splits a cell.
#include "widgets/tab_separated_text.h"

#include <cstdlib>

using velmora::formatTabSeparated;
using velmora::parseTabSeparated;

namespace {

void requireRoundTrip(const QList<QStringList>& rows) {
    if (parseTabSeparated(formatTabSeparated(rows)) != rows)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QStringList> parsed = parseTabSeparated(text);
    if (parsed.isEmpty())
        std::abort(); // there is always at least one cell
    requireRoundTrip(parsed);

    // Cells of any content: byte 1 ends a cell, byte 2 a row.
    QList<QStringList> rows{QStringList{QString()}};
    for (QChar c : text) {
        if (c == QChar(1))
            rows.last().append(QString());
        else if (c == QChar(2))
            rows.append(QStringList{QString()});
        else
            rows.last().last().append(c);
    }
    requireRoundTrip(rows);
    return 0;
}
