// SPDX-License-Identifier: MIT
#include "fleet/fleet_table.h"

namespace velmora::fleet {

int FleetTable::keyedRows() const {
    int n = 0;
    for (int r = 0; r < dataRows(); ++r)
        if (!cell(r, 1).isEmpty())
            ++n;
    return n;
}

void FleetTable::clear() {
    titles.clear();
    rows.clear();
    hasBlankRow = false;
}

void FleetTable::insertColumn(int column, const QString& title, int) {
    column = std::clamp(column, 0, int(titles.size()));
    titles.insert(column, title);
    for (QStringList& row : rows)
        row.insert(column, QString());
}

void FleetTable::deleteColumn(int column) {
    if (column < 0 || column >= titles.size())
        return;
    titles.removeAt(column);
    for (QStringList& row : rows)
        row.removeAt(column);
}

void FleetTable::insertRow(int row, const QString& firstCell) {
    row = std::clamp(row, 0, int(rows.size()));
    QStringList cells(std::max<qsizetype>(titles.size(), 1));
    cells[0] = firstCell;
    rows.insert(row, cells);
}

void FleetTable::setCellText(int row, int column, const QString& text) {
    if (row >= 0 && row < rows.size() && column >= 0 && column < rows[row].size())
        rows[row][column] = text;
}

QString FleetTable::cell(int row, int column) const {
    if (row < 0 || row >= rows.size())
        return QString();
    return rows[row].value(column);
}

void FleetTable::deleteRow(int row) {
    if (row < 0 || row >= rows.size())
        return;
    if (hasBlankRow && row == rows.size() - 1)
        hasBlankRow = false;
    rows.removeAt(row);
}

void FleetTable::appendBlankRow() {
    if (titles.isEmpty())
        return;
    rows.append(QStringList(titles.size()));
    hasBlankRow = true;
}

} // namespace velmora::fleet
