// SPDX-License-Identifier: MIT
#include "fleet/compare.h"

#include <QHash>
#include <QSet>

namespace velmora::fleet {
namespace {

// Pairs the columns of a scale's table and a file's table by name and their rows by key, and
// gathers every difference in a TableDiff. Both compareByKey and changedRows find rows through
// lastRowOfKey, so they agree on which row stands for a repeated key. changedRows takes the diff
// made from the same file and picks the rows to send, while diffReport turns a diff into text.
// Nothing is kept between calls.
constexpr int kKeyColumn = 1;

// The last row of each key, and the keys in the order they first appear.
QHash<QString, int> lastRowOfKey(const FleetTable& table, QStringList* order) {
    QHash<QString, int> rows;
    for (int r = 0; r < table.dataRows(); ++r) {
        const QString key = table.cell(r, kKeyColumn);
        if (key.isEmpty())
            continue;
        // Tested before the insert below, which would make every key look known. Keys 7, 8, 7 in
        // rows 0 to 2 give the order 7, 8 and the rows 7 -> 2, 8 -> 1.
        if (!rows.contains(key))
            order->append(key);
        rows.insert(key, r);
    }
    return rows;
}

QString quoted(const QString& text) {
    return u'"' + QString(text).replace(u'"', QStringLiteral("\\\"")) + u'"';
}

// A column's name in reports: its title, or its place when it has none.
QString columnName(const FleetTable& table, int column) {
    // Trimmed, so " Tare" pairs with "Tare". The place stands in for an empty title, so an
    // untitled third column does not pair with an untitled fourth.
    const QString title = table.columnTitle(column).trimmed();
    return title.isEmpty() ? QStringLiteral("column %1").arg(column + 1) : title;
}

// Columns of the two tables paired by name: the n-th column of a name in
// the file with the n-th of that name on the scale. -1 where the other
// table has none.
QList<int> scaleColumnOfFileColumn(const FleetTable& scale, const FleetTable& file) {
    QHash<QString, QList<int>> onScale;
    for (int c = 0; c < scale.columnCount(); ++c)
        onScale[columnName(scale, c)].append(c);
    QList<int> pairs;
    for (int c = 0; c < file.columnCount(); ++c) {
        // A reference, so that takeFirst uses up the scale's column and no two file columns share
        // one. With Name, Name on the scale and Name three times in the file, the pairs are 0, 1,
        // -1.
        QList<int>& candidates = onScale[columnName(file, c)];
        pairs << (candidates.isEmpty() ? -1 : candidates.takeFirst());
    }
    return pairs;
}

} // namespace

TableDiff compareByKey(const FleetTable& scale, const FleetTable& file) {
    TableDiff diff;
    const QList<int> pairs = scaleColumnOfFileColumn(scale, file);
    QSet<int> pairedOnScale;
    for (int c = 0; c < file.columnCount(); ++c) {
        const int s = pairs[c];
        if (s < 0) {
            diff.columnsInFileOnly << columnName(file, c);
            continue;
        }
        pairedOnScale.insert(s);
        ++diff.compared;
        // One extra column shifts those behind it: scale A, B against file X, A, B reports A as
        // moved from 1 to 2 and B from 2 to 3.
        if (s != c)
            diff.columnsMoved << MovedColumn{columnName(file, c), s + 1, c + 1};
    }
    for (int c = 0; c < scale.columnCount(); ++c)
        if (!pairedOnScale.contains(c))
            diff.columnsOnScaleOnly << columnName(scale, c);

    QStringList scaleOrder, fileOrder;
    const QHash<QString, int> onScale = lastRowOfKey(scale, &scaleOrder);
    const QHash<QString, int> inFile = lastRowOfKey(file, &fileOrder);
    for (const QString& key : fileOrder) {
        const auto s = onScale.constFind(key);
        if (s == onScale.constEnd()) {
            diff.added << key;
            continue;
        }
        const int fileRow = inFile.value(key);
        ChangedRecord record{key, {}};
        for (int c = 0; c < file.columnCount(); ++c) {
            const QString inFileText = file.cell(fileRow, c);
            if (pairs[c] < 0) {
                if (!inFileText.isEmpty())
                    record.fields << FieldChange{columnName(file, c), QString(), inFileText, true};
                continue;
            }
            // The row comes from the key and the column from the pairing. Columns only the scale
            // has are never visited here, so they leave a record unchanged.
            const QString onScaleText = scale.cell(*s, pairs[c]);
            if (onScaleText != inFileText)
                record.fields << FieldChange{columnName(file, c), onScaleText, inFileText, false};
        }
        // Equal records must stay out, as recordsEqual() takes any entry here for a difference.
        if (!record.fields.isEmpty())
            diff.changed << record;
    }
    for (const QString& key : scaleOrder)
        if (!inFile.contains(key))
            diff.missing << key;
    return diff;
}

FleetTable changedRows(const FleetTable& file, const TableDiff& diff) {
    QSet<QString> send(diff.added.begin(), diff.added.end());
    for (const ChangedRecord& r : diff.changed)
        send.insert(r.key);
    // Each key once, in its last row, as the comparison saw it.
    QStringList order;
    const QHash<QString, int> rows = lastRowOfKey(file, &order);
    FleetTable out;
    out.titles = file.titles;
    // Walks the ordered keys because a QSet has no order of its own. Missing keys need no
    // handling, having no row in the file.
    for (const QString& key : order)
        if (send.contains(key))
            out.rows << file.rows[rows.value(key)];
    out.appendBlankRow();
    return out;
}

QStringList diffReport(const TableDiff& diff) {
    // Columns come before records, so a caller that shows just the first few lines names column
    // differences first.
    QStringList lines;
    for (const QString& title : diff.columnsInFileOnly)
        lines << QStringLiteral("column %1: in the file only").arg(title);
    for (const QString& title : diff.columnsOnScaleOnly)
        lines << QStringLiteral("column %1: on the scale only").arg(title);
    for (const MovedColumn& m : diff.columnsMoved)
        lines << QStringLiteral("column %1: in another place (column %2 on the scale, %3 in the file)")
                     .arg(m.title)
                     .arg(m.onScale)
                     .arg(m.inFile);
    for (const QString& key : diff.added)
        lines << QStringLiteral("record %1: in the file only").arg(key);
    for (const ChangedRecord& r : diff.changed) {
        QStringList fields;
        for (const FieldChange& f : r.fields)
            fields << (f.scaleLacksColumn ? QStringLiteral("%1 not on the scale, %2 in the file")
                                                .arg(f.column, quoted(f.inFile))
                                          : QStringLiteral("%1 %2 on the scale, %3 in the file")
                                                .arg(f.column, quoted(f.onScale), quoted(f.inFile)));
        // Both texts go into one arg() call, so a "%1" inside a key or field is kept as it is.
        lines << QStringLiteral("record %1: differs: %2").arg(r.key, fields.join(QStringLiteral("; ")));
    }
    for (const QString& key : diff.missing)
        lines << QStringLiteral("record %1: on the scale only").arg(key);
    return lines;
}

} // namespace velmora::fleet
