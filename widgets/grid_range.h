// SPDX-License-Identifier: MIT
// The goods grid's cell range and its clipboard commands.
//
// The range is a rectangle of cells from an anchor cell to a current cell,
// as the user marks it with the mouse (a press anchors it, a drag or a press
// with Shift extends it) or the keyboard (Shift with the arrows). It keeps its
// place on the table while rows come and go or are sorted (the rows under it
// change), and is forgotten when the table is reset or replaced. While an
// editor is open it is not shown, but it is still there for Ctrl+C. It is
// painted by the grid in kRangeColour with a 2-pixel frame.
//
// Copy and copy rows put the range's cells (or its whole rows) on the
// clipboard as tab-separated text, the form spreadsheets exchange
// (widgets/tab_separated_text.h); paste writes the clipboard's text into the
// cells from the range's top-left one as one step of the undo history.
#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>

class QPainter;
class QTableView;

namespace velmora {

class GoodsTableModel;
class GridUndoHistory;

class GridRange : public QObject {
    Q_OBJECT
public:
    enum SelectMode { Anchor, Extend };
    static inline const QColor kRangeColour{198, 214, 239};

    GridRange(QTableView* view, GridUndoHistory* history, QObject* parent);

    // The table the range lies on (the grid's, also after swapTable).
    void setTable(GoodsTableModel* table) { m_table = table; }

    // Without a range both are (-1, -1). x column, y row.
    QPoint anchor() const { return QPoint(m_anchorCol, m_anchorRow); }
    QPoint current() const { return QPoint(m_currentCol, m_currentRow); }
    bool exists() const { return m_anchorRow >= 0; }
    bool isShown() const { return m_shown; }
    bool contains(int row, int col) const;

    // Anchors the range at (row, col), or extends it from the anchor to
    // there; the range shows, and the cells it leaves or takes are painted
    // before the call returns.
    void select(int row, int col, SelectMode mode);
    // The range stays but is not shown (an editor opens, a sort by another column).
    void hide() { m_shown = false; }
    // No range any more (a reset, another table).
    void forget();

    void paintFrame(QPainter& p) const;

    // Ctrl+C: the range's cells; copy rows: its rows, every column.
    void copy() const;
    void copyRows() const;
    // The clipboard's text into the cells from the range's top-left one,
    // as one undo step: field j of line i lands in column left + j of row
    // top + i, a cell that takes no pasted text keeps its own, and the rows
    // the grid's owner adds while it hears of pasted cells take lines too.
    void paste();
    // The kinds of cell a paste writes into: the text kinds and the typed list.
    static bool takesPastedText(int kind);

signals:
    // A pasted text went into (row, col).
    void cellPasted(int row, int col);

private:
    QRect cellRect(int row, int col) const;
    QRect box(int r1, int c1, int r2, int c2) const;
    void copyCells(int r0, int r1, int c0, int c1) const;

    QTableView* m_view;
    GridUndoHistory* m_history;
    GoodsTableModel* m_table = nullptr;
    // Anchor row -1: no range was started.
    int m_anchorRow = -1, m_anchorCol = -1;
    int m_currentRow = -1, m_currentCol = -1;
    bool m_shown = false;
    // The range last shown, so a change repaints what it leaves.
    int m_prevAnchorRow = -1, m_prevAnchorCol = -1;
    int m_prevCurrentRow = -1, m_prevCurrentCol = -1;
};

} // namespace velmora
