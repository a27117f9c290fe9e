// SPDX-License-Identifier: MIT
// Comparing the goods a scale holds with a goods file: the column titles
// first, then the records by the key in the second column (the column a
// write and a delete go by).
//
// Columns are matched by their titles. A title only the file has, one only
// the scale has, and one both have in another place are differences of the
// tables themselves: a write sends fields by their place, so any of them
// means the scale does not hold what the file says.
//
// A record is in the file only when only the file has its key, on the scale
// only when only the scale has it, and differs when both have it and a
// field differs: fields are compared as text, column by title, so a column in
// another place compares with its own; a field in a column the scale lacks
// differs unless it is empty. Rows without a key take no part (a write skips
// them); when a key comes twice, its last row counts, as it is the one a
// write leaves on the scale.
#pragma once

#include "fleet/fleet_table.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::fleet {

struct FieldChange {
    QString column; // the title (the file's; "column N" when it has none)
    QString onScale;
    QString inFile;
    bool scaleLacksColumn = false; // the scale has no such column
};

struct ChangedRecord {
    QString key;
    QList<FieldChange> fields;
};

struct MovedColumn {
    QString title;
    int onScale = 0; // 1-based places
    int inFile = 0;
};

struct TableDiff {
    // The tables' columns.
    QStringList columnsInFileOnly;
    QStringList columnsOnScaleOnly;
    QList<MovedColumn> columnsMoved;
    // The records.
    QStringList added;            // keys in the file only, in file order
    QList<ChangedRecord> changed; // in file order
    QStringList missing;          // keys on the scale only, in scale order
    int compared = 0;             // columns compared (both have them)

    bool columnsEqual() const {
        return columnsInFileOnly.isEmpty() && columnsOnScaleOnly.isEmpty() && columnsMoved.isEmpty();
    }
    bool recordsEqual() const { return added.isEmpty() && changed.isEmpty() && missing.isEmpty(); }
    bool equal() const { return columnsEqual() && recordsEqual(); }
};

TableDiff compareByKey(const FleetTable& scale, const FleetTable& file);

// The rows of the file that are added or changed, in file order, with the
// file's columns and a blank row: what `write goods --changes-only` sends.
FleetTable changedRows(const FleetTable& file, const TableDiff& diff);

// The report of one scale, lines without a line break:
//   column Tare: in the file only
//   column Dept: on the scale only
//   column Name: in another place (column 4 on the scale, 3 in the file)
//   record 5021: in the file only
//   record 5003: differs: Name "Apple" on the scale, "Apples" in the file
//   record 5009: on the scale only
QStringList diffReport(const TableDiff& diff);

} // namespace velmora::fleet
