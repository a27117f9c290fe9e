// CMFCListCtrlEx: the goods table grid (control 1002 of the main window).
//
// A QTableView over a velmora::GoodsTableModel. The main window, the transfers,
// the import and the export use it only through these operations (the same
// names as on the table, see widgets/goods_table_model.h):
//
//   InsertColumn(col, title, alignment, width)   DeleteColumn(col)
//   GetColumnCount()                              GetColumnTitle(col)
//   InsertItem(row, text)                         GetItemCount()
//   SetItemText(row, col, text)                   GetItemText(row, col)
//   DeleteItem(row)                               DeleteAllItems()
//   GetSelectionMark()       the row the user last selected, or -1
//   ClearSortIndicator()     the header shows no sort column and no arrow
//   SetRedraw(on)            suspends painting during a bulk fill and resumes it
//   SetCellEditable(row, col)  SetRowColor(row, colour 0x00BBGGRR)
//   SwapTable(table)         puts a table filled off-screen in place in one step
//
// and its signals:
//   CellChanged(row, col)    an editor wrote a changed text, a paste wrote a
//                            cell, or a check cell was toggled
//   ColumnClicked(col)       after a click on a column title sorted the rows
//
// Around that the grid keeps the in-place editors (widgets/cell_editors.h),
// the cell range with copy, copy rows and paste through the clipboard and a
// popup menu, and draws its rows itself: row colours, the range colour, check
// boxes, the range frame and a tooltip with each cell's text.
#pragma once

#include "widgets/goods_table_model.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class CHeaderCtrlEx;
class QMenu;
namespace velmora {
class GridEditor;
}

class CMFCListCtrlEx : public QTableView {
    Q_OBJECT
public:
    explicit CMFCListCtrlEx(QWidget* parent = nullptr);
    ~CMFCListCtrlEx() override;

    // --- the table operations ---
    int InsertColumn(int col, const QString& title, Qt::Alignment alignment = Qt::AlignLeft, int width = 100);
    bool DeleteColumn(int col);
    int GetColumnCount() const;
    QString GetColumnTitle(int col) const;
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int col, const QString& text);
    QString GetItemText(int row, int col) const;
    int GetItemCount() const;
    bool DeleteItem(int row);
    bool DeleteAllItems();
    int GetSelectionMark() const;
    void ClearSortIndicator();
    void SetRedraw(bool on);
    bool SetCellEditable(int row, int col);
    bool SetRowColor(int row, ColorRef background);

    velmora::GoodsTableModel* Table() const { return m_table.get(); }
    // Puts `table` behind the grid and returns the table it replaces. An open
    // editor is cancelled, the range forgotten and the sort indicator cleared.
    std::unique_ptr<velmora::GoodsTableModel> SwapTable(std::unique_ptr<velmora::GoodsTableModel> table);

    // --- records, colours, sorting ---
    bool SetCellRecord(const SEditCtrl& rec);
    bool FindCellRecord(int row, int col, SEditCtrl* out = nullptr) const;
    QColor OnGetCellTextColor(int row, int col) const;
    QColor OnGetCellBkColor(int row, int col) const;
    CHeaderCtrlEx* GetHeaderCtrl() const { return m_header; }
    // What a click on a column title does: sort (ascending unless the column is
    // sorted ascending already), show the arrow, then emit ColumnClicked.
    void SortByColumnClick(int col);
    int LastSortColumn() const { return m_lastSortColumn; }

    // --- cell range, clipboard, popup ---
    enum SelectMode { Anchor, Extend };
    void SelectCell(int row, int col, SelectMode mode);
    QPoint AnchorCell() const { return QPoint(m_anchorCol, m_anchorRow); } // x column, y row
    QPoint CurrentCell() const { return QPoint(m_currentCol, m_currentRow); }
    bool IsRangeShown() const { return m_rangeShown; }
    bool IsInRange(int row, int col) const;
    void CopyRange();
    void CopyRows();
    void PasteRange();
    // The popup of a right click on (row, col): "复制", "复制整行" and, when
    // the cell takes pasted text, "粘贴". The caller owns the menu.
    QMenu* CreatePopupMenu(int row, int col);
    static bool TakesPastedText(int kind);

    // --- editing ---
    void StartEdit(int row, int col);
    void EditNextCell();
    bool IsEditing() const { return m_editing; }
    int EditRow() const { return m_editRow; }
    int EditCol() const { return m_editCol; }
    velmora::GridEditor* ActiveEditor() const;
    // Closes an open editor with writing back, as a focus loss would.
    void CommitEdit();
    // Called by an editor as it closes.
    void EndEditing(velmora::GridEditor* editor);
    // Ctrl+C for the grid and its editors; true when it was used.
    bool PreTranslateKey(QKeyEvent* e);

    // --- tooltips ---
    // The tool under a viewport point: (row * 1024 + column % 1024) + 1, or 0.
    int OnToolHitTest(const QPoint& viewportPos, QRect* cellRect = nullptr) const;
    QString ToolTipText(int toolId) const;

    // Draws one cell (the item delegate calls this).
    void PaintCell(QPainter* painter, const QRect& rect, int row, int col, bool selected) const;
    int RowHeight() const;

signals:
    void CellChanged(int row, int col);
    void ColumnClicked(int col);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void AttachTable();
    void ApplyColumnWidths(int first, int last);
    void OnFocusChanged(QWidget* old, QWidget* now);
    void OnRowsInserted(int first, int last);
    void OnRowsAboutToBeRemoved(int first, int last);
    void OnCellWindowChanged(int row, int col, QWidget* window);
    void ResetRangeAndEdit();
    QRect CellRect(int row, int col) const;
    QRect RangeBox(int r1, int c1, int r2, int c2) const;
    void PaintRangeFrame(QPainter& p) const;
    void ToggleCheckCell(int row, int col);
    void ShowPopupMenu(int row, int col, const QPoint& globalPos);
    void DestroyEditor(QPointer<QWidget>& slot);

    std::unique_ptr<velmora::GoodsTableModel> m_table;
    CHeaderCtrlEx* m_header = nullptr;

    // Range state: anchor row -1 means no range was ever started.
    int m_anchorRow = -1, m_anchorCol = -1;
    int m_currentRow = -1, m_currentCol = -1;
    bool m_rangeShown = false;
    int m_prevAnchorRow = -1, m_prevAnchorCol = -1;
    int m_prevCurrentRow = -1, m_prevCurrentCol = -1;
    bool m_prevRangeShown = false;
    bool m_drag = false;
    int m_pressRow = -1, m_pressCol = -1;

    int m_editRow = 0, m_editCol = 0;
    bool m_editing = false;
    int m_lastSortColumn = -1;

    // One editor per family: text, rich text, list, calendar.
    QPointer<QWidget> m_textEditor;
    QPointer<QWidget> m_richEditor;
    QPointer<QWidget> m_listEditor;
    QPointer<QWidget> m_calendar;
    velmora::GridEditor* m_openEditor = nullptr;
    QPointer<QWidget> m_openEditorWidget;
};
