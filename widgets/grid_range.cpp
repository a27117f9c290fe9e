// SPDX-License-Identifier: MIT
#include "widgets/grid_range.h"

#include "widgets/goods_table_model.h"
#include "widgets/grid_undo_history.h"
#include "widgets/tab_separated_text.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QTableView>

namespace velmora {

// Keeps a cell range as two corners, anchor and current, and turns it into pixels for painting and
// into row and column spans for the clipboard. The corners may lie in either order, so users of
// the range sort them with min and max or unite their rectangles. select() moves the corners and
// repaints the old and new areas at once; copy and paste read the same corners. The view, history
// and table are borrowed pointers, and until setTable has given a table there are no cell
// rectangles and the clipboard commands do nothing. A paste runs between begin() and end() of the
// undo history.
GridRange::GridRange(QTableView* view, GridUndoHistory* history, QObject* parent)
    : QObject(parent), m_view(view), m_history(history) {}

// In viewport coordinates, so a cell scrolled off the top has a negative y. A cell outside the
// table, the (-1, -1) of no range included, gives a null rectangle.
QRect GridRange::cellRect(int row, int col) const {
    if (!m_table || row < 0 || col < 0 || row >= m_table->itemCount() || col >= m_table->columnCount())
        return {};
    return QRect(m_view->columnViewportPosition(col), m_view->rowViewportPosition(row),
                 m_view->columnWidth(col), m_view->rowHeight(row));
}

QRect GridRange::box(int r1, int c1, int r2, int c2) const {
    // united() ignores a null rectangle: with one corner outside the table the box is the other
    // corner's cell, with both outside it is empty. Corners (5, 3) and (2, 1) give rows 2 to 5 and
    // columns 1 to 3.
    return cellRect(r1, c1).united(cellRect(r2, c2));
}

bool GridRange::contains(int row, int col) const {
    // Without this test the cell (-1, -1) of an invalid index would count as inside an absent
    // range.
    if (m_anchorRow < 0)
        return false;
    return row >= std::min(m_anchorRow, m_currentRow) && row <= std::max(m_anchorRow, m_currentRow) &&
           col >= std::min(m_anchorCol, m_currentCol) && col <= std::max(m_anchorCol, m_currentCol);
}

void GridRange::select(int row, int col, SelectMode mode) {
    if (m_shown) {
        m_prevAnchorRow = m_anchorRow;
        m_prevAnchorCol = m_anchorCol;
        m_prevCurrentRow = m_currentRow;
        m_prevCurrentCol = m_currentCol;
    }
    // Anchoring goes on to set the current cell too, so a new range is one cell; extending leaves
    // the anchor where it is.
    if (mode == Anchor) {
        m_anchorRow = row;
        m_anchorCol = col;
    } else if (row == m_currentRow && col == m_currentCol) {
        // A drag that stays within the same cell ends here, before any repaint.
        return;
    }
    m_currentRow = row;
    m_currentCol = col;
    m_shown = true;
    QWidget* viewport = m_view->viewport();
    // The 2-pixel frame is drawn along the edges of the box and partly falls outside it, hence the
    // margin.
    QRect area = box(m_prevAnchorRow, m_prevAnchorCol, m_prevCurrentRow, m_prevCurrentCol)
                     .united(box(m_anchorRow, m_anchorCol, m_currentRow, m_currentCol))
                     .adjusted(-2, -2, 2, 2);
    area = area.intersected(viewport->rect());
    if (!area.isEmpty())
        viewport->repaint(area);
}

void GridRange::forget() {
    m_shown = false;
    m_anchorRow = m_anchorCol = m_currentRow = m_currentCol = -1;
    // The previous corners go as well, or the next select() would repaint an area of the forgotten
    // range. Nothing is repainted here.
    m_prevAnchorRow = m_prevAnchorCol = m_prevCurrentRow = m_prevCurrentCol = -1;
}

// Does not look at m_shown; whether the range is to be seen is for the caller to decide.
void GridRange::paintFrame(QPainter& p) const {
    const QRect frame = box(m_anchorRow, m_anchorCol, m_currentRow, m_currentCol);
    if (frame.isEmpty())
        return;
    // The rows begin at the top of the viewport: the header lies above it.
    const int top = frame.y(), left = frame.x();
    // The last pixels inside the frame: x 50 and width 100 give right 149.
    const int right = frame.x() + frame.width() - 1, bottom = frame.y() + frame.height() - 1;
    if (bottom <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black, 2);
    p.setPen(pen);
    p.drawLine(left, bottom, right, bottom);
    // The top edge is scrolled out of view, so it is left out and the sides start at the
    // viewport's top.
    if (top < 0) {
        p.drawLine(right, bottom, right, 0);
        p.drawLine(left, 0, left, bottom);
    } else if (top == 0) {
        p.drawLine(right, bottom, right, 0);
        p.drawLine(left, 0, left, bottom);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(left, 0, right, 0);
    } else {
        p.drawLine(right, bottom, right, top);
        p.drawLine(right, top, left, top);
        p.drawLine(left, top, left, bottom);
    }
}

// ---------------------------------------------------------------- clipboard

bool GridRange::takesPastedText(int kind) {
    // Dates, checks and the lists one can only pick from answer false, so a paste leaves them
    // alone.
    return kind == SEditCtrl::Text || kind == SEditCtrl::MultiLineText || kind == SEditCtrl::DropDown ||
           kind == SEditCtrl::RichText;
}

// The texts of rows r0..r1 and columns c0..c1 onto the clipboard.
void GridRange::copyCells(int r0, int r1, int c0, int c1) const {
    // Expects sorted bounds inside the table; copy() and copyRows() do the sorting.
    QList<QStringList> rows;
    rows.reserve(r1 - r0 + 1);
    for (int r = r0; r <= r1; ++r) {
        QStringList cells;
        cells.reserve(c1 - c0 + 1);
        for (int c = c0; c <= c1; ++c)
            cells.append(m_table->itemText(r, c));
        rows.append(cells);
    }
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(formatTabSeparated(rows));
}

void GridRange::copy() const {
    if (m_anchorRow < 0 || !m_table)
        return;
    copyCells(std::min(m_anchorRow, m_currentRow), std::max(m_anchorRow, m_currentRow),
              std::min(m_anchorCol, m_currentCol), std::max(m_anchorCol, m_currentCol));
}

void GridRange::copyRows() const {
    if (m_anchorRow < 0 || !m_table)
        return;
    copyCells(std::min(m_anchorRow, m_currentRow), std::max(m_anchorRow, m_currentRow), 0,
              m_table->columnCount() - 1);
}

// Only the top-left corner of the range counts; its size does not limit the paste. Two lines of
// three fields pasted at row 2, column 1 fill rows 2 and 3, columns 1 to 3.
void GridRange::paste() {
    QClipboard* cb = QGuiApplication::clipboard();
    if (m_anchorRow < 0 || !m_table || !cb)
        return;
    const QList<QStringList> lines = parseTabSeparated(cb->text());
    const int startRow = std::min(m_anchorRow, m_currentRow);
    const int startCol = std::min(m_anchorCol, m_currentCol);
    // The range keeps its place while rows go, so it can start below the last row.
    if (startRow > m_table->itemCount())
        return;
    // One step of the undo history, the rows the main window adds included.
    m_history->begin(QCoreApplication::translate("CMFCListCtrlEx", "Paste"));
    // The row count is read again for every line: the main window may add a
    // blank row while it hears of a pasted cell, and the paste goes on into it.
    for (int i = 0; i < lines.size() && startRow + i < m_table->itemCount(); ++i) {
        const int row = startRow + i;
        if (startCol > m_table->columnCount())
            continue;
        const QStringList& fields = lines[i];
        // Field j always lands in column start + j; a cell that takes no pasted
        // text keeps its text and the next field goes to the next column.
        for (int j = 0; j < fields.size() && startCol + j < m_table->columnCount(); ++j) {
            const int col = startCol + j;
            // With fields a, b, c from column 1 and a check in column 2, a goes to column 1, b is
            // dropped and c goes to column 3.
            if (!takesPastedText(m_table->cellKind(row, col)))
                continue;
            m_table->setItemText(row, col, fields[j]);
            // Sent while the step is still open, so table changes made by directly connected
            // listeners are undone together with the paste.
            emit cellPasted(row, col);
        }
    }
    // The early returns all lie before begin(), so each begin() meets its end(). A paste that
    // changed nothing leaves no step.
    m_history->end();
}

} // namespace velmora
