// SPDX-License-Identifier: MIT
#include "app/scale_list_model.h"

#include "app/string_table.h"
#include "protocol/transfer_window.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace velmora {
namespace {

// Holds the scales of a list file as table rows, each with a check mark and the state of its
// latest run. Text from a cell edit or an added scale goes through parseRow first, and what it
// accepts becomes a command on the undo stack. Pushing a command runs its redo at once, which
// calls back into replaceTarget, insertRowsAt or removeRowsAt to alter the rows and tell the
// views. load and clear replace the rows outside the stack and then empty it, because commands
// refer to rows by number. Check marks and run states change directly, with no step to undo.
constexpr int kHeaderTexts[] = {0, 710, 711, 712, 713, 714, 715, 716, 717, 718, 719};

// The parser's error names its source and line ("list line 2: ..."); an
// edit of one cell is about that cell, so only the reason stays.
QString reasonOnly(const QString& error) {
    const qsizetype at = error.indexOf(QLatin1String(": "));
    return at >= 0 ? error.mid(at + 2) : error;
}

} // namespace

// One cell changed: the scale before and after.
class ScaleEditCommand : public QUndoCommand {
public:
    // The row number stays right although rows come and go: undo and redo replay in strict order,
    // so the list has the same shape whenever this command runs.
    ScaleEditCommand(ScaleListModel* model, int row, fleet::ScaleTarget before, fleet::ScaleTarget after)
        : m_model(model), m_row(row), m_before(std::move(before)), m_after(std::move(after)) {}
    void redo() override { m_model->replaceTarget(m_row, m_after); }
    void undo() override { m_model->replaceTarget(m_row, m_before); }

private:
    ScaleListModel* m_model;
    int m_row;
    fleet::ScaleTarget m_before, m_after;
};

// Rows added (or, reversed, removed), each at its final place.
class ScaleRowsCommand : public QUndoCommand {
public:
    // The rows are whole copies, so undoing a removal also brings back the check mark and run
    // state the row had at that time.
    ScaleRowsCommand(ScaleListModel* model, QList<QPair<int, ScaleListModel::Row>> rows, bool adding)
        : m_model(model), m_rows(std::move(rows)), m_adding(adding) {}
    void redo() override { m_adding ? add() : remove(); }
    void undo() override { m_adding ? remove() : add(); }

private:
    void add() { m_model->insertRowsAt(m_rows); }
    void remove() {
        QList<int> rows;
        for (const auto& r : m_rows)
            rows << r.first;
        m_model->removeRowsAt(rows);
    }
    ScaleListModel* m_model;
    QList<QPair<int, ScaleListModel::Row>> m_rows; // ascending
    bool m_adding;
};

ScaleListModel::ScaleListModel(const StringTable& strings, QObject* parent)
    : QAbstractTableModel(parent), m_strings(strings) {}

// The order here must match the columns from NameColumn to NumberColumn, since data and setData
// index the result with column - NameColumn. The kind of link decides whether host and port or
// device and baud rate fill the last two cells.
QStringList ScaleListModel::cellsOf(const fleet::ScaleTarget& t) {
    const bool net = t.link == fleet::ScaleTarget::Link::Net;
    return {t.name, t.group, net ? QStringLiteral("net") : QStringLiteral("serial"), net ? t.host : t.device,
            QString::number(net ? t.port : t.baud)};
}

bool ScaleListModel::parseRow(const QStringList& cells, fleet::ScaleTarget* target, QString* error) {
    // The row goes through the list's own parser as a list of one scale,
    // after the title line, so it can never be taken for titles. The texts
    // are quoted as the list's writer quotes them.
    const auto field = [](const QString& text) {
        // Commas, quotes and blanks at either end need quoting to stay part of the field. A quote
        // inside is doubled, so a"b is written as "a""b".
        if (!text.contains(u',') && !text.contains(u'"') && text.trimmed() == text)
            return text;
        return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    QStringList fields;
    // The file keeps the group last while the table shows it second. Cells A, Deli, net, host1,
    // 9000 become the line A,net,host1,9000,Deli. A missing cell counts as empty text and is left
    // to the parser.
    for (int c : {0, 2, 3, 4, 1}) // name, link, address, port or baud, group
        fields << field(cells.value(c));
    const QByteArray text = (fleet::scaleListText({}) + fields.join(u',') + u'\n').toUtf8();
    QList<fleet::ScaleTarget> parsed;
    if (!fleet::parseScaleList(text, QStringLiteral("row"), &parsed, error)) {
        *error = reasonOnly(*error);
        return false;
    }
    // A successful parse alone does not prove there is exactly one scale, and front() below needs
    // at least one.
    if (parsed.size() != 1) {
        *error = QStringLiteral("not one scale");
        return false;
    }
    *target = parsed.front();
    return true;
}

// exceptRow leaves out the row being edited, so a scale does not clash with its own name; -1
// matches no row and suits an addition. Names that differ in case count as different.
bool ScaleListModel::nameTaken(const QString& name, int exceptRow) const {
    for (int r = 0; r < m_rows.size(); ++r)
        if (r != exceptRow && m_rows[r].target.name == name)
            return true;
    return false;
}

bool ScaleListModel::load(const QString& path, QString* error) {
    // Parsing goes into a local list, so a refused file leaves the rows and the undo steps
    // untouched.
    QList<fleet::ScaleTarget> targets;
    if (!fleet::readScaleList(path, &targets, error))
        return false;
    beginResetModel();
    m_rows.clear();
    for (const fleet::ScaleTarget& t : targets)
        m_rows << Row{t, true, {}};
    endResetModel();
    // The old commands hold row numbers and scales of the former list and would alter the wrong
    // rows of this one.
    m_undo.clear();
    return true;
}

void ScaleListModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
    m_undo.clear();
}

QByteArray ScaleListModel::listText() const {
    QList<fleet::ScaleTarget> targets;
    for (const Row& r : m_rows)
        targets << r.target;
    return fleet::scaleListText(targets).toUtf8();
}

bool ScaleListModel::save(const QString& path, QString* error) {
    // QSaveFile does not create folders, so the first save into a new place needs this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside and renamed over the old list, so a full disk never
    // leaves half a list behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The result of write needs no test here: QSaveFile remembers a write error and commit then
    // fails, leaving the old file in place.
    file.write(listText());
    if (!file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // This emits no indexChanged, so a save started from that signal does not set off another.
    m_undo.setClean();
    return true;
}

bool ScaleListModel::addScale(const QStringList& cells, QString* error) {
    fleet::ScaleTarget target;
    if (!parseRow(cells, &target, error))
        return false;
    return addScale(target, error);
}

// The scale is turned into texts and parsed back, so one built in code meets the same rules as a
// typed one. The parsed copy is what gets stored.
bool ScaleListModel::addScale(const fleet::ScaleTarget& target, QString* error) {
    if (m_locked)
        return false;
    QString why;
    fleet::ScaleTarget checked;
    if (!parseRow(cellsOf(target), &checked, &why)) {
        *error = why;
        return false;
    }
    if (nameTaken(checked.name, -1)) {
        *error = QStringLiteral("a second scale named \"%1\"").arg(checked.name);
        return false;
    }
    // The new row's place is the present row count, which is the end of the list.
    m_undo.push(new ScaleRowsCommand(this, {{int(m_rows.size()), Row{checked, true, {}}}}, true));
    return true;
}

void ScaleListModel::removeScales(QList<int> rows) {
    if (m_locked)
        return;
    // The commands need ascending, distinct rows. With 2 given twice, removeRowsAt would take out
    // row 2 and then the former row 3, which had moved into its place. Numbers outside the list
    // are dropped below, and if none remain no step is made.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QPair<int, Row>> removed;
    for (int r : rows)
        if (r >= 0 && r < m_rows.size())
            removed << qMakePair(r, m_rows[r]);
    if (!removed.isEmpty())
        m_undo.push(new ScaleRowsCommand(this, removed, false));
}

// Only the scale is replaced; the row's check mark and run state stay, so just the five text cells
// are reported as changed.
void ScaleListModel::replaceTarget(int row, const fleet::ScaleTarget& target) {
    m_rows[row].target = target;
    emit dataChanged(index(row, NameColumn), index(row, NumberColumn));
}

void ScaleListModel::insertRowsAt(const QList<QPair<int, Row>>& rows) {
    // Ascending final places: each insertion lands where it was.
    for (const auto& [at, row] : rows) {
        // Take A B C D E with rows 1 and 3 removed, leaving A C E: B goes in at 1, giving A B C E,
        // and then D at 3 restores the whole list. In descending order D would be placed too
        // early.
        beginInsertRows(QModelIndex(), at, at);
        m_rows.insert(at, row);
        endInsertRows();
    }
}

void ScaleListModel::removeRowsAt(const QList<int>& rows) {
    // Going from the last row to the first keeps the remaining numbers valid, since a removal
    // shifts just the rows below it.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        beginRemoveRows(QModelIndex(), *it, *it);
        m_rows.removeAt(*it);
        endRemoveRows();
    }
}

void ScaleListModel::setChecked(int row, bool checked) {
    // An unchanged mark emits nothing, so checkGroup and checkNone can walk the whole list and
    // signal just the rows that really change.
    if (row < 0 || row >= m_rows.size() || m_rows[row].checked == checked)
        return;
    m_rows[row].checked = checked;
    const QModelIndex cell = index(row, CheckColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

// Rows outside the group lose their mark, so the outcome does not depend on what was checked
// before.
void ScaleListModel::checkGroup(const QString& group) {
    for (int r = 0; r < m_rows.size(); ++r)
        setChecked(r, group.isEmpty() || m_rows[r].target.group == group);
}

void ScaleListModel::checkNone() {
    for (int r = 0; r < m_rows.size(); ++r)
        setChecked(r, false);
}

QList<int> ScaleListModel::checkedRows() const {
    QList<int> rows;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].checked)
            rows << r;
    return rows;
}

QStringList ScaleListModel::groups() const {
    // The set drops repeats by exact text, while the sort ignores case: "Deli" and "deli" stay two
    // entries, next to each other.
    QSet<QString> names;
    for (const Row& r : m_rows)
        if (!r.target.group.isEmpty())
            names.insert(r.target.group);
    QStringList list(names.begin(), names.end());
    list.sort(Qt::CaseInsensitive);
    return list;
}

void ScaleListModel::setLocked(bool locked) {
    m_locked = locked;
    // The lock changes what flags returns for the text cells, so the views are told to look at the
    // rows again. An empty list has no last row to build an index from.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1), {});
}

void ScaleListModel::setRunState(int row, const ScaleRunState& state) {
    // A report for a row that does not exist is ignored.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].run = state;
    emit dataChanged(index(row, ProgressColumn), index(row, ReasonColumn));
}

void ScaleListModel::clearRunStates() {
    for (Row& r : m_rows)
        r.run = ScaleRunState();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, ProgressColumn), index(int(m_rows.size()) - 1, ReasonColumn));
}

int ScaleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ScaleListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ScaleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row& row = m_rows[index.row()];
    const int column = index.column();
    if (column == CheckColumn) {
        if (role == Qt::CheckStateRole)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        // The check cell has no text of its own, so a screen reader is given the scale's name.
        if (role == Qt::AccessibleTextRole)
            return row.target.name;
        return QVariant();
    }
    if (column >= NameColumn && column <= NumberColumn) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return cellsOf(row.target).value(column - NameColumn);
        return QVariant();
    }
    const ScaleRunState& run = row.run;
    // Red marks a failed action and also a comparison that ran through but found differences.
    if (role == Qt::ForegroundRole && (column == ResultColumn || column == ReasonColumn) &&
        (run.phase == ScaleRunState::Phase::Failed || (run.compared && !run.diff.equal())))
        return QColor(200, 0, 0);
    if (role == Qt::TextAlignmentRole && (column == RecordsColumn || column == SecondsColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::UserRole && column == ProgressColumn) {
        // The bar's fill from 0 to 100; -1 for a running read of unknown size.
        if (run.phase == ScaleRunState::Phase::Idle)
            return QVariant();
        if (run.phase == ScaleRunState::Phase::Done)
            return 100;
        // This also keeps a total of 0 or -1 out of the division below.
        if (run.total <= 0)
            return run.phase == ScaleRunState::Phase::Running ? -1 : 0;
        // Multiplying first keeps the integer division useful: 3 of 8 gives 300 / 8 = 37, whereas
        // 3 / 8 would already be 0.
        return std::clamp(run.done * 100 / run.total, 0, 100);
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return QVariant();
    switch (column) {
    case ProgressColumn:
        if (run.phase == ScaleRunState::Phase::Idle)
            return QString();
        // With a known total the text reads "3/8"; without one it is the bare count, or the
        // waiting text before the run starts.
        if (run.total > 0)
            return QStringLiteral("%1/%2").arg(run.done).arg(run.total);
        return run.phase == ScaleRunState::Phase::Waiting ? m_strings.text(743) : QString::number(run.done);
    case ResultColumn:
        return run.result;
    case RecordsColumn:
        // A negative count or time means not known and shows as blank, so a true 0 can still be
        // seen.
        return run.records >= 0 ? QVariant(run.records) : QVariant(QString());
    case SecondsColumn:
        return run.seconds >= 0 ? QString::number(run.seconds, 'f', 1) : QString();
    case ReasonColumn:
        return run.reason;
    }
    return QVariant();
}

bool ScaleListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int row = index.row(), column = index.column();
    // This comes before the lock test, so check marks can still be changed while the list is
    // locked.
    if (column == CheckColumn && role == Qt::CheckStateRole) {
        setChecked(row, value.toInt() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole || column < NameColumn || column > NumberColumn || m_locked)
        return false;
    QStringList cells = cellsOf(m_rows[row].target);
    const QString text = value.toString().trimmed();
    // Leaving a cell as it was succeeds without a step to undo.
    if (cells[column - NameColumn] == text)
        return true;
    const bool wasSerial = m_rows[row].target.link == fleet::ScaleTarget::Link::Serial;
    cells[column - NameColumn] = text;
    // A serial scale's number is a baud rate, a network scale's a port: a
    // change of the kind of link starts the other from its usual value.
    const bool toSerial = text.compare(QLatin1String("serial"), Qt::CaseInsensitive) == 0 ||
                          text.compare(QLatin1String("comm"), Qt::CaseInsensitive) == 0;
    // Typing "net" over "serial" empties the number, so a baud rate is not taken for a port.
    // Typing "comm" over "serial" keeps it, as both mean a serial link.
    if (column == LinkColumn && toSerial != wasSerial)
        cells[NumberColumn - NameColumn] = QString();
    fleet::ScaleTarget target;
    QString why;
    bool ok = parseRow(cells, &target, &why);
    if (ok && nameTaken(target.name, row)) {
        why = QStringLiteral("a second scale named \"%1\"").arg(target.name);
        ok = false;
    }
    if (!ok) {
        // setData can return no more than false, so the reason travels by the signal and stays
        // readable through lastRefusal.
        m_lastRefusal = why;
        emit editRefused(why);
        return false;
    }
    m_undo.push(new ScaleEditCommand(this, row, m_rows[row].target, target));
    return true;
}

Qt::ItemFlags ScaleListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The check column is dealt with first, so the comparison below covers the text columns alone;
    // the run columns stay read-only.
    if (index.column() == CheckColumn)
        f |= Qt::ItemIsUserCheckable;
    else if (index.column() <= NumberColumn && !m_locked)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ScaleListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    // The check column has a blank title, so the 0 at the front of kHeaderTexts is never looked up
    // and just keeps the table in step with the columns.
    if (role == Qt::DisplayRole)
        return section == CheckColumn ? QString() : m_strings.text(kHeaderTexts[section]);
    return QVariant();
}

} // namespace velmora
