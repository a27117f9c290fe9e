// SPDX-License-Identifier: MIT
// The goods grid's item delegate. It creates the in-place editors of
// widgets/cell_editors.h from the cell's record (the kind says which editor,
// the list fills the list editors, the last column widens it), fills them with
// the cell's text, places them and writes their text back into the table; the
// view (CMFCListCtrlEx) owns them while they are open. An editor's end goes
// out as commitData and closeEditor: Tab and Shift+Tab with the EditNextItem
// and EditPreviousItem hints, Escape with RevertModelCache, any other end with
// NoHint (the editor tells how it ended, GridEditor::endedBy, so the view can
// move below after Enter). A focus leaving an editor, for a widget that is not
// inside it (a combo box's popup counts as inside), ends the edit with writing.
//
// Painting is handed over: the grid draws its cells itself.
#pragma once

#include "widgets/cell_editors.h"

#include <QStyledItemDelegate>

#include <functional>

namespace velmora {

class GridDelegate : public QStyledItemDelegate, public EditorHost {
    Q_OBJECT
public:
    using CellPainter = std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)>;
    GridDelegate(CellPainter paintCell, QObject* parent);

    // The height of a grid row: the application font's line and 6 pixels.
    static int rowHeight();
    // The editor widget `w` is, or lies inside; null for other widgets.
    static GridEditor* editorOf(QObject* w);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Editors go over their cells as the editor classes place them; the
    // windows of window cells cover their cells.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    void editorEnded(GridEditor& editor, End how) override;
    void editorKeyPressed(QKeyEvent* key) override;

signals:
    // setModelData wrote a changed text into the cell.
    void cellWritten(int row, int col);
    // A key pressed in an open editor, before the editor handles it.
    void keyInEditor(QKeyEvent* key);

protected:
    // Only the focus loss: the editors keep their own keys.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CellPainter m_paintCell;
};

} // namespace velmora
