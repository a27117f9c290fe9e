// SPDX-License-Identifier: MIT
#include "widgets/list_ctrl_ex.h"

#include "widgets/cell_editors.h"
#include "widgets/grid_delegate.h"
#include "widgets/grid_range.h"
#include "widgets/grid_undo_history.h"
#include "widgets/header_ctrl_ex.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QUndoStack>

#include <array>
#include <utility>

using velmora::GoodsTableModel;
using velmora::GridDelegate;
using velmora::GridEditor;
using velmora::GridRange;
using velmora::GridUndoHistory;
using velmora::TableEdit;

namespace {

// A scroll bar that repaints once its range, page or position differ from
// what it shows, judged when the event loop comes round, instead of at every
// change. A read rebuilds the columns in one go: the range falls to nothing
// and climbs back to where it was, and a plain scroll bar repaints for it
// although it ends as it was (with the platform's style that was half of an
// empty read's processor time).
class SteadyScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange) override {
        if (m_checkPending)
            return;
        m_checkPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkPending = false;
                if (shown() != m_painted)
                    update();
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* event) override {
        m_painted = shown();
        QScrollBar::paintEvent(event);
    }

private:
    using Shown = std::array<int, 5>;
    Shown shown() const { return {minimum(), maximum(), value(), pageStep(), int(isSliderDown())}; }

    Shown m_painted{};
    bool m_checkPending = false;
};

} // namespace

CMFCListCtrlEx::CMFCListCtrlEx(QWidget* parent) : QTableView(parent) {
    m_header = new CHeaderCtrlEx(this);
    m_header->bShowSortArrow = true;
    setHorizontalHeader(m_header);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->setMinimumSectionSize(0);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(defaultRowHeight());

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(true);
    setCornerButtonEnabled(false);
    setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The popup opens when the right button comes up, so a right drag can
    // first mark a range.
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto* delegate = new GridDelegate(
        [this](QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            paintCell(painter, option.rect, index.row(), index.column(),
                      option.state.testFlag(QStyle::State_Selected));
        },
        this);
    connect(delegate, &GridDelegate::cellWritten, this, [this] { m_editWrote = true; });
    connect(delegate, &GridDelegate::keyInEditor, this, &CMFCListCtrlEx::preTranslateKey);
    setItemDelegate(delegate);

    m_history = new GridUndoHistory(m_header, this);
    connect(m_history, &GridUndoHistory::stepPushed, this, &CMFCListCtrlEx::tableEdited);
    // Undo and Redo have committed an open editor already; anything still
    // open then would write into a row that moves under it.
    connect(m_history, &GridUndoHistory::aboutToApply, this, &CMFCListCtrlEx::cancelEdit);
    connect(m_history, &GridUndoHistory::applied, this, &CMFCListCtrlEx::showUndoneStep);
    m_range = new GridRange(this, m_history, this);
    connect(m_range, &GridRange::cellPasted, this, &CMFCListCtrlEx::cellChanged);

    m_table = std::make_unique<GoodsTableModel>();
    attachTable();
    connect(m_header, &QHeaderView::sectionClicked, this, &CMFCListCtrlEx::sortByColumnClick);
    connect(m_header, &QHeaderView::sectionResized, this,
            [this](int col, int, int width) { m_table->setColumnWidth(col, width); });
}

CMFCListCtrlEx::~CMFCListCtrlEx() {
    // An editor losing the focus as the grid goes writes nothing.
    if (GridEditor* editor = activeEditor())
        editor->markEnded(GridEditor::End::Cancel);
    disconnect(itemDelegate(), nullptr, this, nullptr);
    // The view lets go of the table before it is destroyed.
    QItemSelectionModel* selection = selectionModel();
    setModel(nullptr);
    delete selection;
}

int CMFCListCtrlEx::defaultRowHeight() const {
    return GridDelegate::rowHeight();
}

void CMFCListCtrlEx::attachTable() {
    setModel(m_table.get());
    m_history->setTable(m_table.get());
    m_range->setTable(m_table.get());
    m_sinceLayout = LayoutChange::Other; // a new table is laid out and painted whole
    GoodsTableModel* t = m_table.get();
    connect(t, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) { applyColumnWidths(first, last); });
    connect(t, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int) { onRowsAboutToBeInserted(first); });
    // Any other change of structure can move what the page shows. It is
    // noted as it begins, before the view lays anything out for it.
    const auto pageChanges = [this] { m_sinceLayout = LayoutChange::Other; };
    connect(t, &QAbstractItemModel::rowsAboutToBeRemoved, this, pageChanges);
    connect(t, &QAbstractItemModel::rowsAboutToBeMoved, this, pageChanges);
    connect(t, &QAbstractItemModel::columnsAboutToBeInserted, this, pageChanges);
    connect(t, &QAbstractItemModel::columnsAboutToBeRemoved, this, pageChanges);
    connect(t, &QAbstractItemModel::columnsAboutToBeMoved, this, pageChanges);
    connect(t, &QAbstractItemModel::modelAboutToBeReset, this, pageChanges);
    connect(t, &QAbstractItemModel::layoutAboutToBeChanged, this, pageChanges);
    connect(t, &QAbstractItemModel::headerDataChanged, this, pageChanges);
    connect(t, &QAbstractItemModel::modelAboutToBeReset, this, &CMFCListCtrlEx::resetRangeAndEdit);
    connect(t, &QAbstractItemModel::layoutAboutToBeChanged, this, &CMFCListCtrlEx::commitEdit);
    connect(t, &QAbstractItemModel::layoutChanged, this, &CMFCListCtrlEx::updateEditorGeometries);
    connect(t, &QAbstractItemModel::rowsRemoved, this, &CMFCListCtrlEx::updateEditorGeometries);
    connect(t, &GoodsTableModel::cellWindowChanged, this, &CMFCListCtrlEx::onCellWindowChanged);
    connect(t, &GoodsTableModel::historyInvalidated, this, &CMFCListCtrlEx::clearUndoHistory);
    applyColumnWidths(0, t->columnCount() - 1);
    for (int r = 0; r < t->itemCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
            if (t->cellKind(r, c) == SEditCtrl::Window) {
                SEditCtrl rec;
                t->findCellRecord(r, c, &rec);
                onCellWindowChanged(r, c, rec.pCtrl);
            }
}

void CMFCListCtrlEx::applyColumnWidths(int first, int last) {
    for (int c = std::max(0, first); c <= last; ++c)
        m_header->resizeSection(c, m_table->columnWidth(c));
}

std::unique_ptr<GoodsTableModel> CMFCListCtrlEx::swapTable(std::unique_ptr<GoodsTableModel> table) {
    cancelEdit();
    std::unique_ptr<GoodsTableModel> old = std::move(m_table);
    disconnect(old.get(), nullptr, this, nullptr);
    m_table = table ? std::move(table) : std::make_unique<GoodsTableModel>();
    m_table->announceRows(); // a table filled off-screen shows whole at once
    QItemSelectionModel* oldSelection = selectionModel();
    attachTable();
    delete oldSelection;
    resetRangeAndEdit();
    clearSortIndicator();
    clearUndoHistory();
    m_lastSortColumn = -1;
    viewport()->update();
    return old;
}

// ---------------------------------------------------------------- operations

int CMFCListCtrlEx::insertColumn(int col, const QString& title, Qt::Alignment alignment, int width) {
    return m_table->insertColumn(col, title, alignment, width);
}
bool CMFCListCtrlEx::deleteColumn(int col) {
    if (!m_table->deleteColumn(col))
        return false;
    if (m_table->columnCount() == 0 && !m_holdGeometry) {
        // With no columns the header would fold and the horizontal scroll
        // bar go, and both come back with the next columns, each change
        // laying out and painting the grid again.
        m_holdGeometry = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_holdGeometry = false;
                if (std::exchange(m_geometryHeld, false))
                    updateGeometries();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void CMFCListCtrlEx::updateGeometries() {
    if (m_holdGeometry) {
        m_geometryHeld = true;
        return;
    }
    QTableView::updateGeometries();
}

void CMFCListCtrlEx::doItemsLayout() {
    // A read adds a row per round trip, and each batch of them the view
    // learns of (GoodsTableModel::announceRows) lays it out again. QTableView
    // then paints the whole page, hundreds of cells with their texts shaped
    // anew, although the rows went in below it and nothing on it changed; only
    // the vertical scroll bar has something new to show, and it repaints
    // itself. Anything else since the last layout paints the page as before.
    const LayoutChange change = std::exchange(m_sinceLayout, LayoutChange::None);
    if (change != LayoutChange::RowsBelowPage || m_holdGeometry || !isBelowPage(m_firstRowBelowPage)) {
        QTableView::doItemsLayout();
        return;
    }
    const int top = verticalHeader()->offset();
    const int left = m_header->offset();
    updateGeometries();
    // A page scrolled to the end ends with the last row; with rows below it,
    // it begins with a whole row again, moves up and shows the first new row.
    // Whatever moved the page or brought a new row onto it paints it.
    if (verticalHeader()->offset() != top || m_header->offset() != left || !isBelowPage(m_firstRowBelowPage))
        viewport()->update();
}

bool CMFCListCtrlEx::isBelowPage(int row) const {
    return row > 0 && row < verticalHeader()->count() && rowViewportPosition(row) >= viewport()->height();
}

bool CMFCListCtrlEx::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LocaleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ApplicationLayoutDirectionChange:
        m_sinceLayout = LayoutChange::Other; // the page looks different: painted whole
        break;
    default:
        break;
    }
    return QTableView::event(e);
}

int CMFCListCtrlEx::columnCount() const {
    return m_table->columnCount();
}
QString CMFCListCtrlEx::columnTitle(int col) const {
    return m_table->columnTitle(col);
}
int CMFCListCtrlEx::insertItem(int row, const QString& text) {
    return m_table->insertItem(row, text);
}
int CMFCListCtrlEx::insertEditableItem(int row, const QStringView* texts, int count) {
    return m_table->insertEditableItem(row, texts, count);
}
bool CMFCListCtrlEx::setItemText(int row, int col, const QString& text) {
    return m_table->setItemText(row, col, text);
}
QString CMFCListCtrlEx::itemText(int row, int col) const {
    return m_table->itemText(row, col);
}
int CMFCListCtrlEx::itemCount() const {
    return m_table->itemCount();
}
bool CMFCListCtrlEx::deleteItem(int row) {
    return m_table->deleteItem(row);
}
bool CMFCListCtrlEx::deleteAllItems() {
    return m_table->deleteAllItems();
}
bool CMFCListCtrlEx::setCellEditable(int row, int col) {
    return m_table->setCellEditable(row, col);
}
bool CMFCListCtrlEx::setCellRecord(const SEditCtrl& rec) {
    return m_table->setCellRecord(rec);
}
bool CMFCListCtrlEx::findCellRecord(int row, int col, SEditCtrl* out) const {
    return m_table->findCellRecord(row, col, out);
}

bool CMFCListCtrlEx::setRowColor(int row, ColorRef background) {
    SColoredRow before{};
    const bool unchanged = m_table->rowColor(row, &before) && before.crText == 0 && before.crBk == background;
    if (!m_table->setRowColor(row, background))
        return false;
    // Painted before the call returns, as the main window expects. A row
    // that had the colour already looks the same (the blank row is coloured
    // once for each of its cells).
    if (unchanged)
        return true;
    const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    if (band.intersects(viewport()->rect()))
        viewport()->repaint(band);
    return true;
}

int CMFCListCtrlEx::selectionMark() const {
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CMFCListCtrlEx::clearSortIndicator() {
    m_header->clearSortState();
}

void CMFCListCtrlEx::setRedraw(bool on) {
    viewport()->setUpdatesEnabled(on);
    m_header->setUpdatesEnabled(on);
    if (on) {
        viewport()->update();
        m_header->viewport()->update();
    }
}

QColor CMFCListCtrlEx::OnGetCellTextColor(int row, int) const {
    SColoredRow rec;
    if (m_table->rowColor(row, &rec))
        return velmora::colorFromRef(rec.crText);
    return palette().color(QPalette::Text);
}

QColor CMFCListCtrlEx::OnGetCellBkColor(int row, int) const {
    SColoredRow rec;
    if (m_table->rowColor(row, &rec))
        return velmora::colorFromRef(rec.crBk);
    return palette().color(QPalette::Base);
}

// ---------------------------------------------------------------- model notifications

void CMFCListCtrlEx::onRowsAboutToBeInserted(int first) {
    // Rows appended after a last row that reaches the bottom of the viewport
    // do not show on the page; any other insert moves rows on it.
    const int shown = verticalHeader()->count();
    const bool belowPage = first == shown && shown > 0 &&
                           rowViewportPosition(shown - 1) + rowHeight(shown - 1) >= viewport()->height();
    if (!belowPage) {
        m_sinceLayout = LayoutChange::Other;
    } else if (m_sinceLayout == LayoutChange::None) {
        m_sinceLayout = LayoutChange::RowsBelowPage;
        m_firstRowBelowPage = first;
    }
}

void CMFCListCtrlEx::rowsInserted(const QModelIndex& parent, int first, int last) {
    QTableView::rowsInserted(parent, first, last);
    // Window cells and an open editor follow their rows at once, not only at
    // the next scroll.
    updateEditorGeometries();
}

void CMFCListCtrlEx::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    // The row under the editor is going: nothing is left to write into.
    if (isEditing() && m_editIndex.row() >= first && m_editIndex.row() <= last)
        cancelEdit();
    QTableView::rowsAboutToBeRemoved(parent, first, last);
}

void CMFCListCtrlEx::resetRangeAndEdit() {
    cancelEdit();
    m_range->forget();
    m_drag = false;
}

void CMFCListCtrlEx::onCellWindowChanged(int row, int col, QWidget* window) {
    if (window)
        setIndexWidget(m_table->index(row, col), window);
}

// ---------------------------------------------------------------- sorting

void CMFCListCtrlEx::sortByColumnClick(int col) {
    if (col < 0 || col >= columnCount() || m_tableLocked)
        return;
    commitEdit();
    const GridUndoHistory::SortState before = m_history->sortState();
    const bool ascending = m_header->sortState(col) <= 0;
    beginUndoStep(tr("Sort"));
    m_history->noteSort(before);
    m_header->setSortColumn(col, ascending);
    if (col != m_lastSortColumn) {
        m_range->hide();
        m_lastSortColumn = col;
    }
    m_table->sortByColumn(col, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    endUndoStep();
    viewport()->update();
    emit columnClicked(col);
}

// ---------------------------------------------------------------- the table held still, undo

void CMFCListCtrlEx::setTableLocked(bool locked) {
    if (locked == m_tableLocked)
        return;
    if (locked)
        commitEdit(); // an edit under way lands before the table holds still
    m_tableLocked = locked;
}

QUndoStack* CMFCListCtrlEx::undoStack() const {
    return m_history->stack();
}

void CMFCListCtrlEx::beginUndoStep(const QString& name) {
    m_history->begin(name);
}

void CMFCListCtrlEx::endUndoStep() {
    m_history->end();
}

void CMFCListCtrlEx::clearUndoHistory() {
    m_history->clear();
}

void CMFCListCtrlEx::undo() {
    if (m_tableLocked)
        return;
    commitEdit(); // a text still being typed is the newest step
    m_history->undo();
}

void CMFCListCtrlEx::redo() {
    if (m_tableLocked)
        return;
    commitEdit();
    m_history->redo();
}

bool CMFCListCtrlEx::deleteItemUndoably(int row) {
    beginUndoStep(tr("Delete row"));
    const bool deleted = deleteItem(row);
    endUndoStep();
    return deleted;
}

void CMFCListCtrlEx::showUndoneStep(const TableEdit& edit, bool sorted) {
    if (sorted)
        m_lastSortColumn = -1;
    // The cells that changed back become the range, so the user sees them.
    QRect cells;
    for (const QPoint& cell : edit.changedCells())
        if (cell.y() < itemCount() && cell.x() < columnCount())
            cells |= QRect(cell, QSize(1, 1));
    if (!cells.isEmpty()) {
        selectCell(cells.top(), cells.left(), Anchor);
        selectCell(cells.bottom(), cells.right(), Extend);
        scrollTo(m_table->index(cells.top(), cells.left()));
    }
    viewport()->update();
    emit tableEdited();
}

// ---------------------------------------------------------------- cell range

QRect CMFCListCtrlEx::cellRect(int row, int col) const {
    if (row < 0 || col < 0 || row >= itemCount() || col >= columnCount())
        return {};
    return QRect(columnViewportPosition(col), rowViewportPosition(row), columnWidth(col), rowHeight(row));
}

bool CMFCListCtrlEx::isInRange(int row, int col) const {
    return m_range->contains(row, col);
}

void CMFCListCtrlEx::selectCell(int row, int col, SelectMode mode) {
    m_range->select(row, col, mode == Anchor ? GridRange::Anchor : GridRange::Extend);
}

QPoint CMFCListCtrlEx::anchorCell() const {
    return m_range->anchor();
}

QPoint CMFCListCtrlEx::currentCell() const {
    return m_range->current();
}

bool CMFCListCtrlEx::isRangeShown() const {
    return m_range->isShown();
}

bool CMFCListCtrlEx::takesPastedText(int kind) {
    return GridRange::takesPastedText(kind);
}

void CMFCListCtrlEx::copyRange() {
    m_range->copy();
}

void CMFCListCtrlEx::copyRows() {
    m_range->copyRows();
}

void CMFCListCtrlEx::pasteRange() {
    if (!m_range->exists() || m_tableLocked || !QGuiApplication::clipboard())
        return;
    commitEdit();
    m_range->paste();
}

QMenu* CMFCListCtrlEx::createPopupMenu(int row, int col) {
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("复制"));
    copy->setData(1025);
    connect(copy, &QAction::triggered, this, &CMFCListCtrlEx::copyRange);
    QAction* copyRows = menu->addAction(QStringLiteral("复制整行"));
    copyRows->setData(1026);
    connect(copyRows, &QAction::triggered, this, &CMFCListCtrlEx::copyRows);
    if (takesPastedText(m_table->cellKind(row, col))) {
        QAction* paste = menu->addAction(QStringLiteral("粘贴"));
        paste->setData(1027);
        paste->setEnabled(!m_tableLocked);
        connect(paste, &QAction::triggered, this, &CMFCListCtrlEx::pasteRange);
    }
    menu->addSeparator();
    // The shortcuts are shown, not bound: the grid handles the keys itself.
    QAction* undo = menu->addAction(QStringLiteral("撤销"));
    undo->setData(1028);
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WidgetShortcut);
    undo->setEnabled(undoStack()->canUndo() && !m_tableLocked);
    connect(undo, &QAction::triggered, this, &CMFCListCtrlEx::undo);
    QAction* redo = menu->addAction(QStringLiteral("重做"));
    redo->setData(1029);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo->setShortcutContext(Qt::WidgetShortcut);
    redo->setEnabled(undoStack()->canRedo() && !m_tableLocked);
    connect(redo, &QAction::triggered, this, &CMFCListCtrlEx::redo);
    return menu;
}

void CMFCListCtrlEx::showPopupAtCell(int row, int col) {
    if (row < 0 || col < 0 || row >= itemCount() || col >= columnCount())
        return;
    scrollTo(m_table->index(row, col));
    const QRect cell = cellRect(row, col);
    showPopupMenu(row, col, viewport()->mapToGlobal(QPoint(cell.left() + 4, cell.bottom())));
}

void CMFCListCtrlEx::showPopupMenu(int row, int col, const QPoint& globalPos) {
    window()->activateWindow();
    window()->raise();
    QMenu* menu = createPopupMenu(row, col);
    menu->exec(globalPos);
    delete menu;
}

// ---------------------------------------------------------------- editing

GridEditor* CMFCListCtrlEx::editorInView() const {
    if (!m_editIndex.isValid() || m_editIndex.model() != m_table.get())
        return nullptr;
    return GridDelegate::editorOf(indexWidget(m_editIndex));
}

GridEditor* CMFCListCtrlEx::activeEditor() const {
    GridEditor* editor = editorInView();
    return editor && !editor->isEnded() ? editor : nullptr;
}

void CMFCListCtrlEx::startEdit(int row, int col) {
    commitEdit();
    m_editRow = row;
    m_editCol = col;
    if (m_tableLocked || !findCellRecord(row, col))
        return;
    if (m_range->isShown()) {
        m_range->hide();
        viewport()->update();
    }
    // The delegate makes, fills and places the editor; the view shows it and
    // gives it the focus. It follows its row as rows come and go.
    m_editIndex = m_table->index(row, col);
    if (!edit(m_editIndex, AllEditTriggers, nullptr))
        m_editIndex = QPersistentModelIndex();
    else if (GridEditor* editor = activeEditor())
        editor->opened();
}

void CMFCListCtrlEx::commitData(QWidget* editor) {
    GridEditor* open = editorInView();
    if (!open || open->widget() != editor || open->endedBy() == GridEditor::End::Cancel)
        return;
    // The text and what the main window does on hearing of it (a row turning
    // white, a new blank row) are one step of the undo history; closeEditor
    // ends it.
    if (!std::exchange(m_editStepOpen, true))
        beginUndoStep(tr("Edit"));
    QTableView::commitData(editor);
}

void CMFCListCtrlEx::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    GridEditor* open = GridDelegate::editorOf(editor);
    if (open && !open->isEnded())
        open->markEnded(GridEditor::End::Commit); // the view ends it: a click moved the current cell
    const bool below = open && open->endedBy() == GridEditor::End::Below;
    if (open && m_editIndex.isValid()) {
        m_editRow = m_editIndex.row();
        m_editCol = m_editIndex.column();
    }
    const int row = m_editRow, col = m_editCol;
    const bool changed = std::exchange(m_editWrote, false);
    const bool stepOpen = std::exchange(m_editStepOpen, false);
    // The view releases the editor and gives the focus back to the grid.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (open)
        m_editIndex = QPersistentModelIndex();
    if (changed)
        emit cellChanged(row, col);
    if (stepOpen)
        endUndoStep();
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
        editAdjacentCell(hint == QAbstractItemDelegate::EditNextItem);
    else if (below)
        moveBelowEditedCell();
}

int CMFCListCtrlEx::nextEditableColumn(int row, int col, bool forward) const {
    for (int c = forward ? col + 1 : col - 1; c >= 0 && c < columnCount(); c += forward ? 1 : -1)
        if (findCellRecord(row, c))
            return c;
    return -1;
}

void CMFCListCtrlEx::editNextCell() {
    editAdjacentCell(true);
}

void CMFCListCtrlEx::editPreviousCell() {
    editAdjacentCell(false);
}

void CMFCListCtrlEx::editAdjacentCell(bool forward) {
    const int row = m_editRow;
    const int col = nextEditableColumn(row, m_editCol, forward);
    if (col >= 0) {
        moveCursorTo(row, col, false);
        startEdit(row, col);
    }
}

void CMFCListCtrlEx::moveBelowEditedCell() {
    if (m_editRow + 1 < itemCount())
        moveCursorTo(m_editRow + 1, m_editCol, false);
}

void CMFCListCtrlEx::commitEdit() {
    if (GridEditor* editor = activeEditor())
        editor->end(GridEditor::End::Commit);
}

void CMFCListCtrlEx::cancelEdit() {
    if (GridEditor* editor = activeEditor())
        editor->end(GridEditor::End::Cancel);
}

bool CMFCListCtrlEx::preTranslateKey(QKeyEvent* e) {
    if (e->key() == Qt::Key_C && (e->modifiers() & Qt::ControlModifier)) {
        copyRange();
        return true;
    }
    return false;
}

void CMFCListCtrlEx::toggleCheckCell(int row, int col) {
    bool checked = false;
    if (m_tableLocked)
        return;
    beginUndoStep(tr("Check"));
    if (m_table->toggleCheck(row, col, &checked)) {
        viewport()->repaint(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
        emit cellChanged(row, col);
        setItemText(row, col, checked ? QStringLiteral("\u221A") : QStringLiteral("\u00D7"));
    }
    endUndoStep();
}

// ---------------------------------------------------------------- mouse and keys

void CMFCListCtrlEx::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex idx = indexAt(pos);
    const bool onCell = idx.isValid();
    m_pressRow = onCell ? idx.row() : -1;
    m_pressCol = onCell ? idx.column() : -1;
    if (onCell && !isEditing()) {
        const bool extend = (e->modifiers() & Qt::ShiftModifier) && m_range->exists();
        // A right press inside the range keeps it, so the popup acts on it.
        const bool rightOutside = e->button() == Qt::RightButton && !isInRange(idx.row(), idx.column());
        if (e->button() == Qt::LeftButton || rightOutside) {
            m_drag = true;
            setFocus(Qt::MouseFocusReason);
            selectCell(idx.row(), idx.column(), extend ? Extend : Anchor);
        }
    }
    QTableView::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && onCell && !isEditing())
        startEdit(idx.row(), idx.column());
}

void CMFCListCtrlEx::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a quick double click counts as a press of its own,
    // so a check cell clicked twice toggles twice.
    mousePressEvent(e);
}

void CMFCListCtrlEx::mouseMoveEvent(QMouseEvent* e) {
    if (!m_drag || isEditing()) {
        if (!(e->buttons() & (Qt::LeftButton | Qt::RightButton)))
            QTableView::mouseMoveEvent(e);
        return;
    }
    const int lastRow = m_table->announcedRowCount() - 1; // the last row on screen
    const int lastCol = columnCount() - 1;
    if (lastRow < 0 || lastCol < 0)
        return;
    QPoint p = e->position().toPoint();
    p.setX(std::min(p.x(), columnViewportPosition(lastCol)));
    p.setY(std::min(p.y(), rowViewportPosition(lastRow)));
    const QModelIndex idx = indexAt(p);
    if (!idx.isValid())
        return;
    selectCell(idx.row(), idx.column(), Extend);
    const int rh = defaultRowHeight();
    if (p.y() > viewport()->height() - rh || p.y() < rh)
        scrollTo(idx);
}

void CMFCListCtrlEx::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex idx = indexAt(pos);
    m_drag = false;
    QTableView::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && idx.isValid() && idx.row() == m_pressRow &&
        idx.column() == m_pressCol && m_table->cellKind(idx.row(), idx.column()) == SEditCtrl::Check)
        toggleCheckCell(idx.row(), idx.column());
    if (e->button() == Qt::RightButton && !isEditing()) {
        const int row = rowAt(pos.y());
        if (row >= 0)
            showPopupMenu(row, columnAt(pos.x()), e->globalPosition().toPoint());
    }
}

void CMFCListCtrlEx::keyPressEvent(QKeyEvent* e) {
    if (preTranslateKey(e))
        return;
    if (handleGridKey(e))
        return;
    QTableView::keyPressEvent(e);
}

QPoint CMFCListCtrlEx::cursorCell() const {
    if (itemCount() == 0 || columnCount() == 0)
        return QPoint(-1, -1);
    const QPoint rangeCurrent = m_range->current();
    if (m_range->exists() && rangeCurrent.y() < itemCount() && rangeCurrent.x() < columnCount())
        return rangeCurrent;
    const QModelIndex current = currentIndex();
    if (current.isValid())
        return QPoint(current.column(), current.row());
    return QPoint(0, 0);
}

void CMFCListCtrlEx::moveCursorTo(int row, int col, bool extend) {
    if (row < 0 || col < 0 || row >= itemCount() || col >= columnCount())
        return;
    selectCell(row, col, extend && m_range->exists() ? Extend : Anchor);
    const QModelIndex at = m_table->index(row, col);
    if (selectionModel())
        selectionModel()->setCurrentIndex(at,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(at);
}

void CMFCListCtrlEx::selectAllCells() {
    if (itemCount() == 0 || columnCount() == 0)
        return;
    selectCell(0, 0, Anchor);
    selectCell(itemCount() - 1, columnCount() - 1, Extend);
}

bool CMFCListCtrlEx::cursorActionForKey(int key, CursorAction* action) {
    static const std::pair<int, CursorAction> keys[] = {
        {Qt::Key_Up, MoveUp},         {Qt::Key_Down, MoveDown},         {Qt::Key_Left, MoveLeft},
        {Qt::Key_Right, MoveRight},   {Qt::Key_Home, MoveHome},         {Qt::Key_End, MoveEnd},
        {Qt::Key_PageUp, MovePageUp}, {Qt::Key_PageDown, MovePageDown},
    };
    for (const auto& [k, a] : keys)
        if (k == key) {
            *action = a;
            return true;
        }
    return false;
}

bool CMFCListCtrlEx::editWithTypedKey(QKeyEvent* e, const QPoint& cursor) {
    // A typed character opens the editor and goes into it, replacing the
    // text; on a cell without an editor it does nothing (the view's own
    // search by the first letter would move the current row away from the
    // range).
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const QString text = e->text();
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    moveCursorTo(cursor.y(), cursor.x(), false);
    startEdit(cursor.y(), cursor.x());
    QWidget* input = QApplication::focusWidget();
    if (isEditing() && input && input != this) {
        QKeyEvent typed(QEvent::KeyPress, e->key(), e->modifiers(), text, e->isAutoRepeat(),
                        quint16(e->count()));
        QApplication::sendEvent(input, &typed);
    }
    return true;
}

bool CMFCListCtrlEx::handleGridKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const QPoint cursor = cursorCell();
    if (e->matches(QKeySequence::Paste)) {
        if (cursor.x() >= 0 && !m_range->exists())
            selectCell(cursor.y(), cursor.x(), Anchor);
        pasteRange();
        return true;
    }
    if (e->matches(QKeySequence::Undo)) {
        undo();
        return true;
    }
    if (e->matches(QKeySequence::Redo) || (e->key() == Qt::Key_Y && mods == Qt::ControlModifier)) {
        redo();
        return true;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAllCells();
        return true;
    }
    if (cursor.x() < 0)
        return false;
    const int key = e->key();
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        showPopupAtCell(cursor.y(), cursor.x());
        return true;
    }
    if (key == Qt::Key_F2 && mods == Qt::NoModifier) {
        moveCursorTo(cursor.y(), cursor.x(), false);
        startEdit(cursor.y(), cursor.x());
        return true;
    }
    if (key == Qt::Key_Space && mods == Qt::NoModifier &&
        m_table->cellKind(cursor.y(), cursor.x()) == SEditCtrl::Check) {
        toggleCheckCell(cursor.y(), cursor.x());
        return true;
    }
    QAbstractItemView::CursorAction action;
    if (!cursorActionForKey(key, &action))
        return editWithTypedKey(e, cursor);
    // The view's own cursor rules (Page Up, Home with Ctrl ...) from the
    // current cell, then the range follows.
    if (selectionModel())
        selectionModel()->setCurrentIndex(m_table->index(cursor.y(), cursor.x()),
                                          QItemSelectionModel::NoUpdate);
    const QModelIndex to = moveCursor(action, e->modifiers());
    if (to.isValid())
        moveCursorTo(to.row(), to.column(), mods & Qt::ShiftModifier);
    return true;
}

void CMFCListCtrlEx::inputMethodEvent(QInputMethodEvent* e) {
    // Text composed with an input method (Chinese, for one) opens the current
    // cell's editor as a typed character does, and goes into it.
    const QPoint cursor = cursorCell();
    if (isEditing() || cursor.x() < 0 || e->commitString().isEmpty()) {
        e->ignore();
        return;
    }
    moveCursorTo(cursor.y(), cursor.x(), false);
    startEdit(cursor.y(), cursor.x());
    QWidget* input = QApplication::focusWidget();
    if (isEditing() && input && input != this) {
        QInputMethodEvent composed(QString(), {});
        composed.setCommitString(e->commitString());
        QApplication::sendEvent(input, &composed);
    }
    e->accept();
}

bool CMFCListCtrlEx::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab walk the editable cells of the row; past the last
    // one the focus leaves the grid, so the keyboard never gets stuck.
    if (hasFocus() && !isEditing()) {
        const QPoint cursor = cursorCell();
        const int col = cursor.x() < 0 ? -1 : nextEditableColumn(cursor.y(), cursor.x(), next);
        if (col >= 0) {
            moveCursorTo(cursor.y(), col, false);
            return true;
        }
    }
    return QTableView::focusNextPrevChild(next);
}

void CMFCListCtrlEx::focusOutEvent(QFocusEvent* e) {
    m_drag = false;
    QTableView::focusOutEvent(e);
}

void CMFCListCtrlEx::scrollContentsBy(int dx, int dy) {
    if (isEditing()) {
        // A scroll commits the open editor first, as a focus loss would.
        if (!hasFocus())
            setFocus(Qt::OtherFocusReason);
        commitEdit();
    }
    QTableView::scrollContentsBy(dx, dy);
}

// ---------------------------------------------------------------- tooltips

int CMFCListCtrlEx::OnToolHitTest(const QPoint& pos, QRect* cellArea) const {
    const int row = rowAt(pos.y());
    const int col = columnAt(pos.x());
    if (row < 0 || col < 0 || !viewport()->rect().contains(pos))
        return 0;
    if (cellArea) {
        QRect r = cellRect(row, col);
        r.setRight(std::min(r.right(), viewport()->rect().right()));
        *cellArea = r;
    }
    return row * 1024 + col % 1024 + 1;
}

QString CMFCListCtrlEx::toolTipText(int toolId) const {
    if (toolId <= 0)
        return {};
    const int row = (toolId - 1) / 1024;
    const int col = (toolId - 1) % 1024;
    return m_table->cellText(row, col).left(GoodsTableModel::kTipChars).toString();
}

bool CMFCListCtrlEx::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Resize)
        m_sinceLayout = LayoutChange::Other;
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QRect cell;
        const int id = OnToolHitTest(help->pos(), &cell);
        const QString tip = toolTipText(id);
        if (id == 0 || tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), cell);
        return true;
    }
    return QTableView::viewportEvent(e);
}

// ---------------------------------------------------------------- drawing

void CMFCListCtrlEx::paintCell(QPainter* painter, const QRect& rect, int row, int col, bool selected) const {
    const int kind = m_table->cellKind(row, col);
    if (kind == SEditCtrl::Window)
        return; // its window lies over the cell
    QColor text = OnGetCellTextColor(row, col);
    QColor fill;
    if (selected && hasFocus()) {
        fill = palette().color(QPalette::Active, QPalette::Highlight);
        text = palette().color(QPalette::Active, QPalette::HighlightedText);
    } else if (selected) {
        fill = palette().color(QPalette::Disabled, QPalette::Text);
    } else if (m_range->isShown() && m_range->contains(row, col)) {
        fill = GridRange::kRangeColour;
    } else {
        fill = OnGetCellBkColor(row, col);
    }
    painter->fillRect(rect, fill);

    // Text area: 1 pixel in at the top, right and bottom; 2 pixels in on the
    // left in column 0 and 6 in the others.
    const QRect area = rect.adjusted(col == 0 ? 2 : 6, 1, -1, -1);
    if (kind == SEditCtrl::Check) {
        paintCheckBox(painter, area, m_table->isChecked(row, col), m_table->isCheckDisabled(row, col));
        return;
    }
    paintCellText(painter, area, row, col, text);
}

void CMFCListCtrlEx::paintCheckBox(QPainter* painter, const QRect& area, bool checked, bool disabled) {
    const int w = area.width(), h = area.height();
    const int x = area.left() + (w > 15 ? (w - 16) / 2 : 0);
    const int y = area.top() + (h > 14 ? (h - 15) / 2 : 0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(disabled ? QColor(212, 213, 213) : QColor(142, 143, 143), 1));
    painter->setBrush(Qt::white);
    painter->drawRect(QRect(x, y, 14, 14)); // outline covers x .. x+14
    painter->setPen(QPen(QColor(184, 187, 191), 1));
    painter->setBrush(QColor(230, 230, 240));
    painter->drawRect(QRect(x + 2, y + 2, 10, 10));
    if (checked) {
        painter->setPen(QPen(disabled ? QColor(163, 221, 152) : QColor(113, 171, 22), 2));
        const QPoint mark[] = {QPoint(x + 1, y + 8), QPoint(x + 5, y + 13), QPoint(x + 13, y + 1)};
        painter->drawPolyline(mark, 3);
    }
    painter->restore();
}

void CMFCListCtrlEx::paintCellText(QPainter* painter, const QRect& area, int row, int col,
                                   const QColor& colour) const {
    QStringView cell = m_table->cellText(row, col);
    if (cell.isEmpty() || area.width() <= 0)
        return;
    // Only the start of a long text can show: a character that takes any
    // room takes a pixel at least, so the rest is never looked at (measuring
    // or eliding a text of a million characters took a tenth of a second
    // per cell).
    const qsizetype most = qsizetype(area.width()) + 16;
    const bool cut = cell.size() > most;
    if (cut)
        cell = cell.left(cell.at(most - 1).isHighSurrogate() ? most - 1 : most);
    // The cell's own characters, not a copy: nothing changes the table while
    // the cell is painted, and a replace below makes a copy of its own.
    QString shown = QString::fromRawData(cell.data(), cell.size());
    if (shown.contains(u'\n') || shown.contains(u'\r')) {
        shown.replace(u'\r', u' ');
        shown.replace(u'\n', u' ');
    }
    painter->setFont(QApplication::font());
    const QFontMetrics fm(QApplication::font());
    // Short texts surely fit: measuring them would shape every text twice.
    // A cut text goes on past what was looked at, so it ends in the ellipsis
    // even when the part looked at would fit.
    if (cut)
        shown = fm.elidedText(shown + QChar(0x2026), Qt::ElideRight, area.width());
    else if (qint64(shown.size()) * fm.maxWidth() > area.width() &&
             fm.horizontalAdvance(shown) > area.width())
        shown = fm.elidedText(shown, Qt::ElideRight, area.width());
    painter->setPen(colour);
    // Drawn at a baseline rather than into a rectangle: the rectangle form lays
    // every text out again and costs several times as much per cell.
    const Qt::Alignment horizontal = m_table->columnAlignment(col) & Qt::AlignHorizontal_Mask;
    int x = area.left();
    if (horizontal & (Qt::AlignRight | Qt::AlignHCenter)) {
        const int free = area.width() - fm.horizontalAdvance(shown);
        x += (horizontal & Qt::AlignRight) ? free : free / 2;
    }
    const int baseline = area.top() + (area.height() - fm.height()) / 2 + fm.ascent();
    painter->drawText(QPoint(x, baseline), shown);
}

void CMFCListCtrlEx::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    if (m_range->isShown()) {
        QPainter p(viewport());
        m_range->paintFrame(p);
    }
}
