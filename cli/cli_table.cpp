/*
 * Keeps one goods table in memory as titles plus rows of equal length, with an optional blank row
 * at the end that the counts leave out. Column changes touch the titles and each row together, so
 * the cells stay in step. Positions out of range are clamped when inserting, ignored when changing
 * or deleting, and read as empty text.
 */
#include "cli/cli_table.h"

namespace velmora::cli {

int CliTable::keyedRows() const {
    int n = 0;
    for (int r = 0; r < dataRows(); ++r)
        if (!cell(r, 1).isEmpty())
            ++n;
    return n;
}

void CliTable::clear() {
    titles.clear();
    rows.clear();
    hasBlankRow = false;
}

void CliTable::insertColumn(int column, const QString& title, int) {
    column = std::clamp(column, 0, int(titles.size()));
    titles.insert(column, title);
    for (QStringList& row : rows)
        row.insert(column, QString());
}

void CliTable::deleteColumn(int column) {
    if (column < 0 || column >= titles.size())
        return;
    titles.removeAt(column);
    for (QStringList& row : rows)
        row.removeAt(column);
}

void CliTable::insertRow(int row, const QString& firstCell) {
    row = std::clamp(row, 0, int(rows.size()));
    // One cell at least, as cells[0] is set even in a table without columns.
    QStringList cells(std::max<qsizetype>(titles.size(), 1));
    cells[0] = firstCell;
    rows.insert(row, cells);
}

void CliTable::setCellText(int row, int column, const QString& text) {
    if (row >= 0 && row < rows.size() && column >= 0 && column < rows[row].size())
        rows[row][column] = text;
}

QString CliTable::cell(int row, int column) const {
    if (row < 0 || row >= rows.size())
        return QString();
    return rows[row].value(column);
}

void CliTable::deleteRow(int row) {
    if (row < 0 || row >= rows.size())
        return;
    // Checked before the removal, while the last index still names the blank row.
    if (hasBlankRow && row == rows.size() - 1)
        hasBlankRow = false;
    rows.removeAt(row);
}

void CliTable::appendBlankRow() {
    if (titles.isEmpty())
        return;
    rows.append(QStringList(titles.size()));
    hasBlankRow = true;
}

} // namespace velmora::cli
