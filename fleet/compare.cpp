#include "fleet/compare.h"

#include <QHash>
#include <QSet>

namespace velmora::fleet {
namespace {

constexpr int kKeyColumn = 1;

// The last row of each key, and the keys in the order they first appear.
QHash<QString, int> lastRowOfKey(const FleetTable& table, QStringList* order) {
    QHash<QString, int> rows;
    for (int r = 0; r < table.dataRows(); ++r) {
        const QString key = table.cell(r, kKeyColumn);
        if (key.isEmpty())
            continue;
        if (!rows.contains(key))
            order->append(key);
        rows.insert(key, r);
    }
    return rows;
}

QString quoted(const QString& text) {
    return u'"' + QString(text).replace(u'"', QStringLiteral("\\\"")) + u'"';
}

} // namespace

TableDiff compareByKey(const FleetTable& scale, const FleetTable& file) {
    TableDiff diff;
    QStringList scaleOrder, fileOrder;
    const QHash<QString, int> onScale = lastRowOfKey(scale, &scaleOrder);
    const QHash<QString, int> inFile = lastRowOfKey(file, &fileOrder);
    diff.compared = std::min(scale.columnCount(), file.columnCount());
    for (const QString& key : fileOrder) {
        const auto s = onScale.constFind(key);
        if (s == onScale.constEnd()) {
            diff.added << key;
            continue;
        }
        const int fileRow = inFile.value(key);
        ChangedRecord record{key, {}};
        for (int c = 0; c < diff.compared; ++c) {
            const QString a = scale.cell(*s, c), b = file.cell(fileRow, c);
            if (a != b) {
                const QString title =
                    file.columnTitle(c).isEmpty() ? scale.columnTitle(c) : file.columnTitle(c);
                record.fields << FieldChange{title.isEmpty() ? QStringLiteral("column %1").arg(c + 1) : title,
                                             a, b};
            }
        }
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
    for (const QString& key : order)
        if (send.contains(key))
            out.rows << file.rows[rows.value(key)];
    out.appendBlankRow();
    return out;
}

QStringList diffReport(const TableDiff& diff) {
    QStringList lines;
    for (const QString& key : diff.added)
        lines << QStringLiteral("added %1").arg(key);
    for (const ChangedRecord& r : diff.changed) {
        QStringList fields;
        for (const FieldChange& f : r.fields)
            fields << QStringLiteral("%1 %2 -> %3").arg(f.column, quoted(f.onScale), quoted(f.inFile));
        lines << QStringLiteral("changed %1: %2").arg(r.key, fields.join(QStringLiteral(", ")));
    }
    for (const QString& key : diff.missing)
        lines << QStringLiteral("missing %1").arg(key);
    return lines;
}

} // namespace velmora::fleet
