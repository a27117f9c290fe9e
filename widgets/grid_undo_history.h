// SPDX-License-Identifier: MIT
// The goods grid's undo history: a bounded QUndoStack of the user's actions
// (an editor writing back, a paste, a check toggle, a sort, a deleted row).
//
// Everything the table does from begin() to end() (the main window's answers
// to cellChanged included) is noted by the table into one TableEdit and
// becomes one step. Steps nest: the outermost one counts. A step that sorted
// also keeps the header's sort column and direction before and after, so the
// arrow goes back and forth with the order. Undo and redo go through
// apply(), which tells the grid before and after so it can close an editor
// and show the cells that changed.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CHeaderCtrlEx;
class QUndoStack;

namespace velmora {

class GoodsTableModel;
class TableEdit;

class GridUndoHistory : public QObject {
    Q_OBJECT
public:
    struct SortState {
        int column = -1; // -1: no sort column
        bool ascending = true;
    };

    // Bounded: a step holds the rows it deleted and the texts it replaced.
    static constexpr int kSteps = 100;

    GridUndoHistory(CHeaderCtrlEx* header, QObject* parent);
    ~GridUndoHistory() override;

    // The table the steps are noted in (the grid's, also after swapTable).
    void setTable(GoodsTableModel* table) { m_table = table; }
    QUndoStack* stack() const { return m_stack; }

    void begin(const QString& name);
    // Marks the open step as a sort; `before` is the header's state before it.
    void noteSort(const SortState& before);
    void end();
    void clear();
    void undo();
    void redo();

    // The header's sort column and direction now.
    SortState sortState() const;
    // Takes an edit of the history back (forward false) or makes it again,
    // with the header's sort state `sort` when the step sorted.
    void apply(TableEdit& edit, bool forward, const SortState* sort);

signals:
    // A step went onto the stack.
    void stepPushed();
    // Undo or redo is about to change the table.
    void aboutToApply();
    // Undo or redo changed the table; `sorted` when the header's sort state
    // was put back too.
    void applied(const velmora::TableEdit& edit, bool sorted);

private:
    void restoreSortState(const SortState& state);

    CHeaderCtrlEx* m_header;
    GoodsTableModel* m_table = nullptr;
    QUndoStack* m_stack;
    std::unique_ptr<TableEdit> m_step;
    int m_depth = 0;
    QString m_name;
    bool m_sorts = false;
    SortState m_sortBefore;
};

} // namespace velmora
