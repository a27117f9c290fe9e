// SPDX-License-Identifier: MIT
// The goods table of one scale's job: what the window keeps in its grid,
// kept in memory. The transfer controller fills and reads it through
// the scale job, the import fills it from a file, the export and the CSV
// writer read it, and compare looks at two of them side by side.
#pragma once

#include "files/export.h"
#include "files/import.h"

#include <QList>
#include <QStringList>

namespace velmora::fleet {

class FleetTable : public files::ImportSink, public files::GridSource {
public:
    QStringList titles;
    QList<QStringList> rows; // every row has titles.size() cells
    // The table ends with the blank row a read or an import appends; it is
    // not data (never exported, compared or counted).
    bool hasBlankRow = false;

    // Rows that are data: all but the blank row.
    int dataRows() const { return int(rows.size()) - (hasBlankRow ? 1 : 0); }
    // The rows with a text in the second column, the key: what a write sends.
    int keyedRows() const;
    void clear();

    // Grid operations in the window's terms.
    void insertColumn(int column, const QString& title, int width) override;
    void deleteColumn(int column);
    void insertRow(int row, const QString& firstCell) override;
    void setCellText(int row, int column, const QString& text) override;
    QString cell(int row, int column) const;
    void deleteRow(int row);
    void setCellEditable(int, int) override {}
    void appendBlankRow() override;

    // files::GridSource: the data rows only.
    int columnCount() const override { return int(titles.size()); }
    QString columnTitle(int column) const override { return titles.value(column); }
    int rowCount() const override { return dataRows(); }
    QString cellText(int row, int column) const override { return cell(row, column); }
};

} // namespace velmora::fleet
