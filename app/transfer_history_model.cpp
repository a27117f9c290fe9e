// SPDX-License-Identifier: MIT
#include "app/transfer_history_model.h"

#include "app/string_table.h"

#include <QColor>
#include <QSet>
#include <algorithm>

namespace velmora {
namespace {

// Turns the transfer log into rows for a table view. reload() parses the log into m_all, newest
// first, while setFilter() leaves that list alone and rebuilds only m_shown, the indexes of the
// entries that pass. A row reaches its entry through m_shown, so both lists change only inside a
// model reset. Headings and result words are fetched from the string table by id.
constexpr int kDoneText = 774;
constexpr int kFailedText = 775;
constexpr int kInterruptedText = 742;
// One id per column, in the order of the Column enum: headerData() indexes this by section, so a
// new column needs its id at the same place.
constexpr int kHeaderTexts[] = {770, 771, 772, 717, 716, 718, 719};

} // namespace

// The string table is held by reference and must outlive the model. There are no rows until
// reload() has run.
TransferHistoryModel::TransferHistoryModel(const StringTable& strings, QObject* parent)
    : QAbstractTableModel(parent), m_strings(strings) {}

void TransferHistoryModel::reload() {
    beginResetModel();
    m_all.clear();
    for (const QString& line : readTransferLog()) {
        TransferLogEntry entry;
        if (parseTransferLogLine(line, &entry))
            m_all << entry;
    }
    // Oldest first in the log; lines of processes that ran side by side may
    // come a little out of order, so the times decide, and equal times keep
    // the later line first.
    std::reverse(m_all.begin(), m_all.end());
    // Log lines A 10:00, B 10:00, C 09:59 are reversed to C, B, A and sorted to B, A, C; a sort
    // that is not stable could swap A and B.
    std::stable_sort(m_all.begin(), m_all.end(),
                     [](const TransferLogEntry& a, const TransferLogEntry& b) { return a.time > b.time; });
    // The filter is applied here rather than through refilter(), which would begin a second reset
    // inside this one.
    m_shown.clear();
    for (int i = 0; i < m_all.size(); ++i)
        if (passes(m_all[i]))
            m_shown << i;
    endResetModel();
}

void TransferHistoryModel::setFilter(const Filter& filter) {
    m_filter = filter;
    refilter();
}

void TransferHistoryModel::refilter() {
    beginResetModel();
    m_shown.clear();
    for (int i = 0; i < m_all.size(); ++i)
        if (passes(m_all[i]))
            m_shown << i;
    endResetModel();
}

bool TransferHistoryModel::passes(const TransferLogEntry& entry) const {
    if (!m_filter.scale.isEmpty() && entry.scale != m_filter.scale)
        return false;
    if (!m_filter.command.isEmpty() && entry.command != m_filter.command)
        return false;
    if (m_filter.result == Result::Done && !entry.success)
        return false;
    // An interrupted entry does not count as failed, in line with the separate word data() gives
    // it.
    if (m_filter.result == Result::Failed && (entry.success || entry.interrupted))
        return false;
    if (m_filter.result == Result::Interrupted && !entry.interrupted)
        return false;
    // The day as the operator's clock shows it, whatever offset the line has.
    const QDate day = entry.time.toLocalTime().date();
    // Either end may be left open, and equal from and to let a single day through.
    if (m_filter.from.isValid() && day < m_filter.from)
        return false;
    if (m_filter.to.isValid() && day > m_filter.to)
        return false;
    return true;
}

// Collected from m_all, not m_shown, so the choices do not shrink as the filter narrows. The set
// drops duplicates but has no order, hence the sort.
QStringList TransferHistoryModel::scales() const {
    QSet<QString> names;
    for (const TransferLogEntry& e : m_all)
        names.insert(e.scale);
    QStringList list(names.begin(), names.end());
    list.sort(Qt::CaseInsensitive);
    return list;
}

QStringList TransferHistoryModel::commands() const {
    QSet<QString> names;
    for (const TransferLogEntry& e : m_all)
        names.insert(e.command);
    QStringList list(names.begin(), names.end());
    list.sort(Qt::CaseInsensitive);
    return list;
}

int TransferHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

int TransferHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TransferHistoryModel::data(const QModelIndex& index, int role) const {
    // checkIndex() also refuses rows past the end, which matters because entry() indexes m_shown
    // without a check of its own.
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const TransferLogEntry& e = entry(index.row());
    if (role == Qt::TextAlignmentRole && (index.column() == RecordsColumn || index.column() == SecondsColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Interrupted entries turn red too, as only success is tested.
    if (role == Qt::ForegroundRole && index.column() == ResultColumn && !e.success)
        return QColor(200, 0, 0);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case TimeColumn:
        return e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ScaleColumn:
        return e.scale;
    case CommandColumn:
        return e.command;
    case RecordsColumn:
        return e.records;
    case ResultColumn:
        // Success is tested first, so the word for an interruption appears only on an entry
        // without success.
        return m_strings.text(e.success ? kDoneText : e.interrupted ? kInterruptedText : kFailedText);
    case SecondsColumn:
        return QString::number(e.seconds, 'f', 2);
    case ReasonColumn:
        return e.reason;
    }
    return QVariant();
}

QVariant TransferHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The section bounds keep the lookup inside kHeaderTexts.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    return m_strings.text(kHeaderTexts[section]);
}

} // namespace velmora
