// SPDX-License-Identifier: MIT
// Tables as the simulator keeps them in its goods files and dumps: UTF-8 CSV,
// double quotes only where a field needs them.
#pragma once

#include "tests/support/file_bytes.h"

#include <QList>
#include <QStringList>

namespace velmora::test {

using Table = QList<QStringList>;

// The table as CSV text, a line a row, optionally after a UTF-8 byte order
// mark.
inline QByteArray csvText(const Table& table, bool byteOrderMark = false) {
    auto quote = [](const QString& field) {
        if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n'))
            return field;
        return u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    QByteArray text = byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const QStringList& row : table) {
        QStringList fields;
        for (const QString& f : row)
            fields << quote(f);
        text += fields.join(u',').toUtf8() + '\n';
    }
    return text;
}

// Writes the table as CSV to path; false when the file could not be written.
inline bool writeCsv(const QString& path, const Table& table, bool byteOrderMark = false) {
    return writeFile(path, csvText(table, byteOrderMark));
}

// The rows of CSV text: each line ending in a line feed, quoted fields
// unquoted.
inline Table parseCsv(const QByteArray& bytes) {
    Table rows;
    const QString text = QString::fromUtf8(bytes);
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace velmora::test
