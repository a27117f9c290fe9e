// SPDX-License-Identifier: MIT
#include "widgets/grid_undo_history.h"

#include "widgets/goods_table_model.h"
#include "widgets/header_ctrl_ex.h"

#include <QUndoStack>

#include <utility>

namespace velmora {

namespace {

// One step of the history: the changes one action of the user made, as the
// table noted them. The action has already happened when the step is pushed,
// so its first redo does nothing.
class TableEditCommand : public QUndoCommand {
public:
    TableEditCommand(GridUndoHistory* history, std::unique_ptr<TableEdit> edit, const QString& name)
        : QUndoCommand(name), m_history(history), m_edit(std::move(edit)) {}

    void setSortStates(const GridUndoHistory::SortState& before, const GridUndoHistory::SortState& after) {
        m_sorts = true;
        m_before = before;
        m_after = after;
    }
    // A step that did not sort passes null, which leaves the header's arrow alone.
    void undo() override { m_history->apply(*m_edit, false, m_sorts ? &m_before : nullptr); }
    void redo() override {
        // QUndoStack::push calls redo at once; the flag swallows just that call.
        if (m_pushed)
            m_pushed = false;
        else
            m_history->apply(*m_edit, true, m_sorts ? &m_after : nullptr);
    }

private:
    // Not owned. The stack is a child of the history, so the commands do not outlive it.
    GridUndoHistory* m_history;
    std::unique_ptr<TableEdit> m_edit;
    bool m_pushed = true;
    bool m_sorts = false;
    GridUndoHistory::SortState m_before, m_after;
};

} // namespace

GridUndoHistory::GridUndoHistory(CHeaderCtrlEx* header, QObject* parent)
    : QObject(parent), m_header(header), m_stack(new QUndoStack(this)) {
    // Qt takes a limit only while the stack is empty, so it is set here. Past it the oldest step
    // is dropped.
    m_stack->setUndoLimit(kSteps);
}

// Defined here because the header only declares TableEdit, and unique_ptr needs the whole type to
// delete it.
GridUndoHistory::~GridUndoHistory() = default;

void GridUndoHistory::begin(const QString& name) {
    // An inner begin() only counts up; its name is ignored.
    if (m_depth++ > 0)
        return;
    m_step = std::make_unique<TableEdit>();
    m_name = name;
    m_sorts = false;
    // The table writes into m_step until endNoting(), so the edit must stay alive until then.
    m_table->beginNoting(m_step.get());
}

// Call it after begin(), which resets the mark.
void GridUndoHistory::noteSort(const SortState& before) {
    m_sorts = true;
    m_sortBefore = before;
}

void GridUndoHistory::end() {
    // An end() without a begin() is ignored, and an inner one only counts down: depth 2 becomes 1
    // and the step stays open.
    if (m_depth == 0 || --m_depth > 0)
        return;
    const bool usable = m_table->endNoting();
    std::unique_ptr<TableEdit> edit = std::move(m_step);
    if (!usable || edit->isEmpty())
        return;
    auto* command = new TableEditCommand(this, std::move(edit), m_name);
    // The state after the sort is read now, so the header must already show the new order when the
    // outermost end() runs.
    if (m_sorts)
        command->setSortStates(m_sortBefore, sortState());
    m_stack->push(command);
    emit stepPushed();
}

// Drops finished steps only; one still open goes on.
void GridUndoHistory::clear() {
    if (m_stack->count() > 0)
        m_stack->clear();
}

void GridUndoHistory::undo() {
    m_stack->undo();
}

void GridUndoHistory::redo() {
    m_stack->redo();
}

GridUndoHistory::SortState GridUndoHistory::sortState() const {
    SortState state;
    state.column = m_header->sortColumn();
    // The column is tested first, so the header is not asked about column -1; without a sort
    // column ascending is false.
    state.ascending = state.column >= 0 && m_header->sortState(state.column) > 0;
    return state;
}

void GridUndoHistory::restoreSortState(const SortState& state) {
    // A remembered column may not exist in the present table, such as column 7 of 5; the arrow is
    // then cleared.
    if (state.column < 0 || state.column >= m_table->columnCount())
        m_header->clearSortState();
    else
        m_header->setSortColumn(state.column, state.ascending);
}

// The order matters: listeners hear of the change before the table moves, and applied() comes when
// both rows and arrow are back in place.
void GridUndoHistory::apply(TableEdit& edit, bool forward, const SortState* sort) {
    emit aboutToApply();
    if (forward)
        m_table->reapplyEdit(edit);
    else
        m_table->revertEdit(edit);
    if (sort)
        restoreSortState(*sort);
    emit applied(edit, sort != nullptr);
}

} // namespace velmora
