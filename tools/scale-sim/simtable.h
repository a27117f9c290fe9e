// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::sim {

// One table the simulated scale holds: column names and rows of texts, kept
// exactly as loaded or as written by the program (rows may be shorter or
// longer than the header).
struct SimTable {
    QStringList columns;
    QList<QStringList> rows;
};

// Reads a UTF-8 CSV file (a leading BOM is skipped): the first record holds
// the column names, fields may be quoted with double quotes ("" inside quotes
// is one quote), quoted fields may hold commas and line breaks. Blank lines
// are skipped. Returns false with a message in *error when the file cannot be
// read or a quote is left open.
bool readCsvFile(const QString& path, SimTable* table, QString* error);
bool parseCsv(const QByteArray& bytes, SimTable* table, QString* error);

// The table as UTF-8 CSV: LF line ends, fields quoted only when they hold a
// comma, a quote, a CR or an LF.
QByteArray toCsv(const SimTable& table);
bool writeCsvFile(const QString& path, const SimTable& table, QString* error);

// The built-in tables used when no file is given.
SimTable sampleGoods();
SimTable sampleVariables();
SimTable sampleSales();

} // namespace velmora::sim
