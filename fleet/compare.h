// Comparing the goods a scale holds with a goods file, record by record, by
// the key in the second column (the column a write and a delete go by).
//
// A record is added when only the file has its key, missing when only the
// scale has it, changed when both have it and a field differs. Fields are
// compared as text, column by column in the order a write would send them,
// over the columns both tables have; a field a record lacks counts as empty.
// Rows without a key take no part (a write skips them); when a key comes
// twice, its last row counts, as it is the one a write leaves on the scale.
#pragma once

#include "fleet/fleet_table.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::fleet {

struct FieldChange {
    QString column; // the file's title of the column (the scale's when the file has none)
    QString onScale;
    QString inFile;
};

struct ChangedRecord {
    QString key;
    QList<FieldChange> fields;
};

struct TableDiff {
    QStringList added;            // keys in the file only, in file order
    QList<ChangedRecord> changed; // in file order
    QStringList missing;          // keys on the scale only, in scale order
    int compared = 0;             // columns compared
    bool equal() const { return added.isEmpty() && changed.isEmpty() && missing.isEmpty(); }
};

TableDiff compareByKey(const FleetTable& scale, const FleetTable& file);

// The rows of the file that are added or changed, in file order, with the
// file's columns and a blank row: what `write goods --changes-only` sends.
FleetTable changedRows(const FleetTable& file, const TableDiff& diff);

// The report of one scale, lines without a line break:
//   added 5021
//   changed 5003: Name "Apple" -> "Apples", Price "3.50" -> "3.60"
//   missing 5009
QStringList diffReport(const TableDiff& diff);

} // namespace velmora::fleet
