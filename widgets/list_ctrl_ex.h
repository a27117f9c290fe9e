// SPDX-License-Identifier: MIT
// CMFCListCtrlEx: the goods table grid (control 1002 of the main window).
//
// A QTableView over a velmora::GoodsTableModel. The main window, the transfers,
// the import and the export use it only through these operations (the same
// names as on the table, see widgets/goods_table_model.h):
//
//   insertColumn(col, title, alignment, width)   deleteColumn(col)
//   columnCount()                                columnTitle(col)
//   insertItem(row, text)                        itemCount()
//   setItemText(row, col, text)                  itemText(row, col)
//   deleteItem(row)                              deleteAllItems()
//   selectionMark()          the row the user last selected, or -1
//   clearSortIndicator()     the header shows no sort column and no arrow
//   setRedraw(on)            suspends painting during a bulk fill and resumes it
//   setCellEditable(row, col)  setRowColor(row, colour 0x00BBGGRR)
//   insertEditableItem(row, texts, count)  a row of editable texts in one step
//   swapTable(table)         puts a table filled off-screen in place in one step
//
// and its signals:
//   cellChanged(row, col)    an editor wrote a changed text, a paste wrote a
//                            cell, or a check cell was toggled
//   columnClicked(col)       after a click on a column title sorted the rows
//   tableEdited()            the user changed the table: an edit, a paste, a
//                            deleted row, a sort, an undo or a redo
//
// The view handles the mouse and the keys a spreadsheet user expects, the
// popup menu and the tooltips, and draws its rows itself: row colours, the
// range colour, check boxes, the range frame and a tooltip with each cell's
// text. Around it, each in a class of its own:
//   the in-place editors (widgets/cell_editors.h), made, filled and written
//     back by the grid's delegate (widgets/grid_delegate.h) and held by the view;
//   the cell range with copy, copy rows and paste through the clipboard
//     (widgets/grid_range.h);
//   the undo history of the user's changes (widgets/grid_undo_history.h).
//
// Keys while the grid has the focus: the arrows, Home, End, Page Up and Page
// Down move the current cell (with Shift they extend the range from the
// anchor); Tab and Shift+Tab move to the next and previous editable cell of
// the row; F2, a typed character or text from an input method opens the
// current cell's editor (the text goes into it, replacing the cell's);
// Ctrl+C copies the range, Ctrl+V pastes at its top-left cell, Ctrl+A marks
// the whole table, Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) undo and redo;
// Shift+F10 and the Menu key open the popup at the current cell. In the text
// editor Enter writes and moves down, Tab and Shift+Tab write and open the
// next or previous editable cell.
#pragma once

#include "widgets/goods_table_model.h"

#include <QTableView>

#include <memory>

class CHeaderCtrlEx;
class QMenu;
class QUndoStack;
namespace velmora {
class GridEditor;
class GridRange;
class GridUndoHistory;
class TableEdit;
} // namespace velmora

class CMFCListCtrlEx : public QTableView {
    Q_OBJECT
public:
    explicit CMFCListCtrlEx(QWidget* parent = nullptr);
    ~CMFCListCtrlEx() override;

    // --- the table operations ---
    int insertColumn(int col, const QString& title, Qt::Alignment alignment = Qt::AlignLeft, int width = 100);
    bool deleteColumn(int col);
    int columnCount() const;
    QString columnTitle(int col) const;
    int insertItem(int row, const QString& text);
    // A row of texts, each cell registered for the text editor, in one step.
    int insertEditableItem(int row, const QStringView* texts, int count);
    bool setItemText(int row, int col, const QString& text);
    QString itemText(int row, int col) const;
    int itemCount() const;
    bool deleteItem(int row);
    bool deleteAllItems();
    int selectionMark() const;
    void clearSortIndicator();
    void setRedraw(bool on);
    bool setCellEditable(int row, int col);
    bool setRowColor(int row, ColorRef background);

    velmora::GoodsTableModel* table() const { return m_table.get(); }
    // Puts `table` behind the grid and returns the table it replaces. An open
    // editor is cancelled, the range forgotten and the sort indicator cleared.
    std::unique_ptr<velmora::GoodsTableModel> swapTable(std::unique_ptr<velmora::GoodsTableModel> table);

    // --- records, colours, sorting ---
    bool setCellRecord(const SEditCtrl& rec);
    bool findCellRecord(int row, int col, SEditCtrl* out = nullptr) const;
    QColor OnGetCellTextColor(int row, int col) const;
    QColor OnGetCellBkColor(int row, int col) const;
    CHeaderCtrlEx* headerCtrl() const { return m_header; }
    // What a click on a column title does: sort (ascending unless the column is
    // sorted ascending already), show the arrow, then emit columnClicked.
    void sortByColumnClick(int col);
    int lastSortColumn() const { return m_lastSortColumn; }

    // --- the table held still ---
    // While locked (a transfer runs) nothing the user does changes the
    // table: no editor opens, no paste, sort, undo or redo, no check toggles.
    // Copying goes on.
    void setTableLocked(bool locked);
    bool isTableLocked() const { return m_tableLocked; }

    // --- undo ---
    QUndoStack* undoStack() const;
    void undo();
    void redo();
    // Everything the table does from beginUndoStep to endUndoStep (the
    // parent's answers to cellChanged included) becomes one step of the undo
    // history. Steps nest: the outermost one counts.
    void beginUndoStep(const QString& name);
    void endUndoStep();
    void clearUndoHistory();
    // Deletes a row as one step of the undo history.
    bool deleteItemUndoably(int row);

    // --- cell range, clipboard, popup ---
    enum SelectMode { Anchor, Extend };
    void selectCell(int row, int col, SelectMode mode);
    // The current cell as the keyboard moves it: the range's current cell,
    // else the view's current index, else the first cell; (-1, -1) for an
    // empty table. x column, y row.
    QPoint cursorCell() const;
    // Makes (row, col) the current cell: the range follows (from the anchor
    // when extending), the row is selected and scrolled into view.
    void moveCursorTo(int row, int col, bool extend);
    void selectAllCells();
    // The range (widgets/grid_range.h): its anchor and current cell, x column,
    // y row; (-1, -1) without a range.
    QPoint anchorCell() const;
    QPoint currentCell() const;
    bool isRangeShown() const;
    bool isInRange(int row, int col) const;
    void copyRange();
    void copyRows();
    void pasteRange();
    // The popup of a right click on (row, col): "复制", "复制整行", when the
    // cell takes pasted text "粘贴", and "撤销" and "重做". The caller owns
    // the menu.
    QMenu* createPopupMenu(int row, int col);
    // The popup at a cell, as the keyboard opens it (Shift+F10, the Menu key).
    void showPopupAtCell(int row, int col);
    static bool takesPastedText(int kind);

    // --- editing ---
    void startEdit(int row, int col);
    void editNextCell();
    void editPreviousCell();
    // After Enter in the text editor: the cell below the edited one becomes current.
    void moveBelowEditedCell();
    bool isEditing() const { return activeEditor() != nullptr; }
    int editRow() const { return m_editIndex.isValid() ? m_editIndex.row() : m_editRow; }
    int editCol() const { return m_editIndex.isValid() ? m_editIndex.column() : m_editCol; }
    // The open editor (the view holds it through the grid's delegate,
    // widgets/grid_delegate.h), or null.
    velmora::GridEditor* activeEditor() const;
    // Closes an open editor with writing back, as a focus loss would.
    void commitEdit();
    // Ctrl+C for the grid and its editors; true when it was used.
    bool preTranslateKey(QKeyEvent* e);

    // --- tooltips ---
    // The tool under a viewport point: (row * 1024 + column % 1024) + 1, or 0.
    int OnToolHitTest(const QPoint& viewportPos, QRect* cellArea = nullptr) const;
    QString toolTipText(int toolId) const;

    // Draws one cell (the item delegate calls this).
    void paintCell(QPainter* painter, const QRect& rect, int row, int col, bool selected) const;
    int defaultRowHeight() const;

    // Lays the rows out as QTableView does, but when nothing changed since the
    // last layout except rows added below the visible page, only the scroll
    // bars and cell windows are laid out and the page is not painted again.
    void doItemsLayout() override;

signals:
    void cellChanged(int row, int col);
    void columnClicked(int col);
    void tableEdited();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void updateGeometries() override;
    // An editor's end: its text is written as one step of the undo history,
    // cellChanged tells of it once the editor is gone; then Tab and Shift+Tab
    // (EditNextItem, EditPreviousItem) open the next or previous editable
    // cell, Enter in the text editor makes the cell below current.
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // An open editor follows its row; one whose row goes is cancelled first.
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;

private:
    // After an undo or redo: the cells that changed become the range.
    void showUndoneStep(const velmora::TableEdit& edit, bool sorted);
    bool handleGridKey(QKeyEvent* e);
    // The view's cursor move for an arrow, Home, End, Page Up or Page Down.
    static bool cursorActionForKey(int key, CursorAction* action);
    // A printable key on the grid: the current cell's editor opens with it.
    bool editWithTypedKey(QKeyEvent* e, const QPoint& cursor);
    static void paintCheckBox(QPainter* painter, const QRect& area, bool checked, bool disabled);
    // One line at the cell's alignment, cut with an ellipsis.
    void paintCellText(QPainter* painter, const QRect& area, int row, int col, const QColor& colour) const;
    // The next (or previous) registered cell of the row after (before) col, or -1.
    int nextEditableColumn(int row, int col, bool forward) const;
    void editAdjacentCell(bool forward);
    void attachTable();
    void applyColumnWidths(int first, int last);
    void onRowsAboutToBeInserted(int first);
    void onCellWindowChanged(int row, int col, QWidget* window);
    void resetRangeAndEdit();
    // True when `row` exists and begins at or below the bottom of the viewport.
    bool isBelowPage(int row) const;
    QRect cellRect(int row, int col) const;
    void toggleCheckCell(int row, int col);
    void showPopupMenu(int row, int col, const QPoint& globalPos);
    // Closes an open editor without writing.
    void cancelEdit();
    // The editor the view holds over the edit cell, ended or not.
    velmora::GridEditor* editorInView() const;

    std::unique_ptr<velmora::GoodsTableModel> m_table;
    CHeaderCtrlEx* m_header = nullptr;

    velmora::GridRange* m_range = nullptr;
    bool m_drag = false;
    int m_pressRow = -1, m_pressCol = -1;

    // The edit cell: the cell of the open editor, else of the last one.
    QPersistentModelIndex m_editIndex; // while an editor is open
    int m_editRow = 0, m_editCol = 0;
    // Between an editor's commitData and its closeEditor: the text went in,
    // the undo step is open.
    bool m_editWrote = false;
    bool m_editStepOpen = false;
    int m_lastSortColumn = -1;
    bool m_tableLocked = false;
    // From the last column's removal to the end of the event loop's turn:
    // a read takes every column away and puts the new ones in at once, and
    // the header and scroll bars keep their places over it.
    bool m_holdGeometry = false;
    bool m_geometryHeld = false;
    // What changed since the last items layout (doItemsLayout): nothing, only
    // rows appended below the page (from m_firstRowBelowPage on), or anything
    // else, which repaints the page.
    enum class LayoutChange { None, RowsBelowPage, Other };
    LayoutChange m_sinceLayout = LayoutChange::Other;
    int m_firstRowBelowPage = 0;

    velmora::GridUndoHistory* m_history = nullptr;
};
