// SPDX-License-Identifier: MIT
#include "widgets/grid_delegate.h"

#include "widgets/goods_table_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>

namespace velmora {

namespace {

// Opens, fills, places and closes the in-place editors of a table view whose model is a
// GoodsTableModel. The view calls createEditor, setEditorData and updateEditorGeometry to open
// one; the editor reports back through editorEnded, which has the view call setModelData and then
// let the editor go. Methods that get a plain QWidget find its GridEditor with editorOf, and the
// table comes from the index or model by a checked cast, so a foreign widget or model is passed
// over. The focus filter is the second way an edit ends, and it takes the same path through the
// editor's own end().
const GoodsTableModel* tableOf(const QModelIndex& index) {
    return qobject_cast<const GoodsTableModel*>(index.model());
}

} // namespace

GridDelegate::GridDelegate(CellPainter paintCell, QObject* parent)
    : QStyledItemDelegate(parent), m_paintCell(std::move(paintCell)) {}

int GridDelegate::rowHeight() {
    // Measured once, at the first call, so a later change of the application font does not alter
    // it. A font height of 15 gives rows of 21 pixels.
    static const int height = QFontMetrics(QApplication::font()).height() + 6;
    return height;
}

GridEditor* GridDelegate::editorOf(QObject* object) {
    // Walks up from the object through its parents, so a line edit inside a combo box leads to the
    // combo's editor. An object that is no widget, or null, gives null.
    for (QWidget* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget())
        if (auto* editor = dynamic_cast<GridEditor*>(w))
            return editor;
    return nullptr;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // m_paintCell must hold a callable: calling an empty std::function throws.
    m_paintCell(painter, option, index);
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(100, rowHeight());
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const GoodsTableModel* table = tableOf(index);
    if (!table)
        return nullptr;
    // Qt declares this override const, while the editors keep a host they can call back to change
    // things.
    auto* host = const_cast<GridDelegate*>(this);
    GridEditor* editor = nullptr;
    switch (table->cellKind(index.row(), index.column())) {
    case SEditCtrl::Text:
        editor = new CEditEx(host, false, parent);
        break;
    case SEditCtrl::MultiLineText:
        editor = new CEditEx(host, true, parent);
        break;
    case SEditCtrl::RichText:
        editor = new CRichEditCtrlEx(host, parent);
        break;
    case SEditCtrl::DropDown:
        editor = new CComboBoxExt(host, true, false, parent);
        break;
    case SEditCtrl::DropList:
        editor = new CComboBoxExt(host, false, true, parent);
        break;
    case SEditCtrl::MultiColumnList:
        editor = new CComboBoxMCExt(host, parent);
        break;
    case SEditCtrl::Date:
        // On the grid itself rather than its viewport, so that a calendar below
        // a low row may overlap the scroll bar instead of being cut off.
        editor = new CMonthCalCtrlEx(host, parent->parentWidget() ? parent->parentWidget() : parent);
        break;
    default: // Window, Check and unknown kinds open nothing
        return nullptr;
    }
    QWidget* w = editor->widget();
    if (option.widget)
        w->setFont(option.widget->font());
    // The view watches the editor itself; its parts hold the focus.
    for (QWidget* part : w->findChildren<QWidget*>())
        part->installEventFilter(host);
    return w;
}

// The kind chose the editor class in createEditor; here the record's list goes along with the text
// for the list editors.
void GridDelegate::setEditorData(QWidget* w, const QModelIndex& index) const {
    GridEditor* editor = editorOf(w);
    const GoodsTableModel* table = tableOf(index);
    if (!editor || !table)
        return;
    SEditCtrl rec;
    table->findCellRecord(index.row(), index.column(), &rec);
    editor->load(table->itemText(index.row(), index.column()), rec.strList);
}

void GridDelegate::setModelData(QWidget* w, QAbstractItemModel* model, const QModelIndex& index) const {
    GridEditor* editor = editorOf(w);
    auto* table = qobject_cast<GoodsTableModel*>(model);
    if (!editor || !table)
        return;
    const int row = index.row(), col = index.column();
    const QString text = editor->editorText();
    // An unchanged text is not written, so leaving an editor without typing makes no change and
    // sends no cellWritten. The signal also stays away when the table refuses the text.
    if (text != table->itemText(row, col) && table->setItemText(row, col, text))
        emit const_cast<GridDelegate*>(this)->cellWritten(row, col);
}

void GridDelegate::updateEditorGeometry(QWidget* w, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    GridEditor* editor = editorOf(w);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const GoodsTableModel* table = tableOf(index);
    if (!editor || !view || !table) {
        w->setGeometry(option.rect);
        return;
    }
    QRect area = option.rect;
    SEditCtrl rec;
    // Widens the area only for a last column to the right of the cell and inside the table. For a
    // cell in column 2 with nLastCol 4 the right edge becomes that of column 4; with nLastCol 9 in
    // a table of 6 columns the area stays the cell.
    if (table->findCellRecord(index.row(), index.column(), &rec) && rec.nLastCol > index.column() &&
        rec.nLastCol < table->columnCount())
        area.setRight(view->visualRect(table->index(index.row(), rec.nLastCol)).right());
    // The area is in viewport coordinates, which are not the parent's for the date editor, a child
    // of the grid, so the viewport goes along.
    editor->place(area, rowHeight(), view->viewport());
}

void GridDelegate::editorEnded(GridEditor& editor, End how) {
    QWidget* w = editor.widget();
    // Writing has to come before closeEditor, because the view gives the editor up on closing and
    // its text would be gone.
    if (how != End::Cancel)
        emit commitData(w);
    switch (how) {
    case End::Cancel:
        emit closeEditor(w, RevertModelCache);
        break;
    case End::Next:
        emit closeEditor(w, EditNextItem);
        break;
    case End::Previous:
        emit closeEditor(w, EditPreviousItem);
        break;
    case End::Commit:
    case End::Below:
        emit closeEditor(w, NoHint);
        break;
    }
}

void GridDelegate::editorKeyPressed(QKeyEvent* key) {
    emit keyInEditor(key);
}

// The base class's filter is not called, so its handling of Tab, Enter and Escape does not get in
// before the editors' own. Each path returns false, which lets the event go on to the widget.
bool GridDelegate::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::FocusOut)
        return false;
    GridEditor* editor = editorOf(watched);
    // An editor that has already ended may still lose the focus while it closes; ending it again
    // would write twice.
    if (!editor || editor->isEnded())
        return false;
    // Focus moving inside the editor, or into its popup, keeps it open.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w == editor->widget())
            return false;
    // Reached also when the focus left the application: focusWidget() is then null and the loop
    // above finds nothing.
    editor->end(End::Commit);
    return false;
}

} // namespace velmora
