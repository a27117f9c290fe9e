// SPDX-License-Identifier: MIT
#include "widgets/tab_separated_text.h"

namespace velmora {
namespace {

// A quoted field starting at text[start] == '"': its content, and the index
// just after the closing quote; false when it is not well formed.
bool readQuotedField(const QString& text, int start, QString& field, int& next) {
    field.clear();
    const int n = int(text.size());
    for (int i = start + 1; i < n; ++i) {
        if (text[i] != u'"') {
            field += text[i];
            continue;
        }
        if (i + 1 < n && text[i + 1] == u'"') {
            field += u'"';
            ++i;
            continue;
        }
        // The closing quote: only a separator, a line break or the end may follow.
        int after = i + 1;
        while (after < n && text[after] == u'\r')
            ++after;
        if (after < n && text[after] != u'\t' && text[after] != u'\n')
            return false;
        next = after;
        return true;
    }
    return false;
}

} // namespace

QList<QStringList> parseTabSeparated(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    const int n = int(text.size());
    int i = 0;
    bool rowOpen = true; // an empty text is one row of one empty cell
    while (i < n) {
        rowOpen = true;
        // At the start of a field.
        int next = 0;
        if (text[i] == u'"' && readQuotedField(text, i, field, next)) {
            i = next;
        } else {
            field.clear();
            while (i < n && text[i] != u'\t' && text[i] != u'\n') {
                if (text[i] != u'\r')
                    field += text[i];
                ++i;
            }
        }
        row.append(field);
        if (i < n && text[i] == u'\t') {
            ++i;
            if (i == n)
                row.append(QString()); // a tab at the very end leaves one more, empty, field
            continue;
        }
        if (i < n && text[i] == u'\n') {
            ++i;
            rows.append(row);
            row.clear();
            rowOpen = false;
        }
    }
    if (rowOpen) {
        if (row.isEmpty())
            row.append(QString());
        rows.append(row);
    }
    return rows;
}

QString quoteTabSeparatedField(const QString& cell) {
    const bool quoted =
        cell.startsWith(u'"') || cell.contains(u'\t') || cell.contains(u'\n') || cell.contains(u'\r');
    if (!quoted)
        return cell;
    QString out;
    out.reserve(cell.size() + 2);
    out += u'"';
    for (QChar c : cell) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

QString formatTabSeparated(const QList<QStringList>& rows) {
    QString text;
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            text += QLatin1String("\r\n");
        const QStringList& cells = rows[r];
        // A last row of one empty cell would vanish behind the line break
        // before it (that break would read as the end of the text): it goes
        // as an empty quoted field.
        if (r > 0 && r == rows.size() - 1 && cells.size() == 1 && cells[0].isEmpty()) {
            text += QLatin1String("\"\"");
            break;
        }
        for (int c = 0; c < cells.size(); ++c) {
            if (c > 0)
                text += u'\t';
            text += quoteTabSeparatedField(cells[c]);
        }
    }
    return text;
}

} // namespace velmora
