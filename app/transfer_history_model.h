// SPDX-License-Identifier: MIT
#pragma once
// The History tab of the Scales window: the transfer log (the window's lines
// and velmora-cli's alike), newest first, read through the log's own reader
// and narrowed by scale, command, result and a range of days.

#include "protocol/transfer_log.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QStringList>

namespace velmora {

class StringTable;

class TransferHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        TimeColumn,
        ScaleColumn,
        CommandColumn,
        RecordsColumn,
        ResultColumn,
        SecondsColumn,
        ReasonColumn,
        ColumnCount
    };
    enum class Result { Any, Done, Failed, Interrupted };

    // What the filters let through; an empty text, Any or an invalid date
    // lets everything through.
    struct Filter {
        QString scale;
        QString command;
        Result result = Result::Any;
        QDate from, to; // local days, both included
    };

    explicit TransferHistoryModel(const StringTable& strings, QObject* parent = nullptr);

    // Reads the log again (both of its files).
    void reload();
    void setFilter(const Filter& filter);
    const Filter& filter() const { return m_filter; }

    // The scales and commands the log names, sorted, for the filters' lists.
    QStringList scales() const;
    QStringList commands() const;
    // The entry shown in a row.
    const TransferLogEntry& entry(int row) const { return m_all[m_shown[row]]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool passes(const TransferLogEntry& entry) const;
    void refilter();

    const StringTable& m_strings;
    QList<TransferLogEntry> m_all; // newest first
    QList<int> m_shown;            // indexes into m_all
    Filter m_filter;
};

} // namespace velmora
