// SPDX-License-Identifier: MIT
#pragma once
// The list tab of the Scales window: the scales of a list file (the one
// velmora-cli reads with --scales), one row each, with a check box that
// chooses the scales an action goes to, and beside each scale the live state
// of the action under way or last run: progress, result, records, seconds and
// the reason of a failure.
//
// Every row the list holds passed the fleet's own parser: an edit, an added
// row or an opened file that the parser refuses is never stored, and the
// refusal carries the parser's reason. Edits, added and removed rows can be
// undone; the check boxes and the results are not part of the list.

#include "fleet/compare.h"
#include "fleet/scale_list.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QUndoStack>

namespace velmora {

class StringTable;

// What one scale's part of an action has come to.
struct ScaleRunState {
    enum class Phase { Idle, Waiting, Running, Done, Failed, Stopped };
    Phase phase = Phase::Idle;
    int done = 0;
    int total = -1; // -1 while unknown (a read)
    QString result; // "Success", "Fail 12", "equal", "3 differ", "interrupted"
    int records = -1;
    double seconds = -1;
    QString reason;
    bool compared = false;
    fleet::TableDiff diff;
};

class ScaleListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        CheckColumn,
        NameColumn,
        GroupColumn,
        LinkColumn,
        AddressColumn,
        NumberColumn, // the port or the baud rate
        ProgressColumn,
        ResultColumn,
        RecordsColumn,
        SecondsColumn,
        ReasonColumn,
        ColumnCount
    };

    explicit ScaleListModel(const StringTable& strings, QObject* parent = nullptr);

    QUndoStack* undoStack() { return &m_undo; }

    // The list of a file: false with *error (the parser's, naming the line)
    // when it cannot be read or used, and then the list shown is kept.
    bool load(const QString& path, QString* error);
    // A list that is not there yet is an empty list.
    void clear();
    // Writes the list as velmora-cli reads it; false with *error.
    bool save(const QString& path, QString* error);
    // The list as its file holds it.
    QByteArray listText() const;

    // Adds a scale at the end, checked, as one step to undo; false with
    // *error when the parser refuses it or its name is taken.
    bool addScale(const fleet::ScaleTarget& target, QString* error);
    // The same from the texts of a row (name, group, link, address, port or
    // baud as typed).
    bool addScale(const QStringList& cells, QString* error);
    // Removes the rows as one step to undo.
    void removeScales(QList<int> rows);

    const fleet::ScaleTarget& target(int row) const { return m_rows[row].target; }
    int scaleCount() const { return int(m_rows.size()); }
    bool isChecked(int row) const { return m_rows[row].checked; }
    void setChecked(int row, bool checked);
    // Checks exactly the scales of a group (every scale for an empty group).
    void checkGroup(const QString& group);
    void checkNone();
    QList<int> checkedRows() const;
    // The groups the list names, sorted.
    QStringList groups() const;

    // No edit, addition or removal while an action runs on the list's rows.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

    const ScaleRunState& runState(int row) const { return m_rows[row].run; }
    void setRunState(int row, const ScaleRunState& state);
    void clearRunStates();

    // The reason of the last edit setData refused.
    QString lastRefusal() const { return m_lastRefusal; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The texts of a row as the list file keeps them, in column order from
    // NameColumn to NumberColumn.
    static QStringList cellsOf(const fleet::ScaleTarget& target);
    // Parses one row's texts; false with *error (the parser's words).
    static bool parseRow(const QStringList& cells, fleet::ScaleTarget* target, QString* error);

signals:
    // An edit was refused; the reason is the parser's.
    void editRefused(const QString& reason);

private:
    struct Row {
        fleet::ScaleTarget target;
        bool checked = true;
        ScaleRunState run;
    };
    friend class ScaleEditCommand;
    friend class ScaleRowsCommand;
    void replaceTarget(int row, const fleet::ScaleTarget& target);
    void insertRowsAt(const QList<QPair<int, Row>>& rows);
    void removeRowsAt(const QList<int>& rows);
    bool nameTaken(const QString& name, int exceptRow) const;

    const StringTable& m_strings;
    QList<Row> m_rows;
    QUndoStack m_undo;
    bool m_locked = false;
    QString m_lastRefusal;
};

} // namespace velmora
