// SPDX-License-Identifier: MIT
#pragma once
// The cells of a loaded sheet, as both workbook readers keep them: 8 bytes
// a cell plus its text, in row order, so a sheet of a million cells costs
// tens of megabytes and each lookup is a binary search within its row.
// Dates are kept as numbers with the kind of their format and shown as date
// text when asked.

#include "files/workbook_backends.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <string>
#include <vector>

namespace velmora::files {

// How a number format shows its value, as far as the import cares. The
// elapsed-time formats ([h]:mm and the like) count hours, minutes or seconds
// past one day and show no date.
enum class FormatClass {
    Number,
    Date,
    Time,
    DateTime,
    ElapsedH,   // [h]
    ElapsedHM,  // [h]:mm
    ElapsedHMS, // [h]:mm:ss
    ElapsedM,   // [mm]
    ElapsedMS,  // [mm]:ss
    ElapsedS,   // [ss]
};

// Classifies a number format: a built-in id (when code is empty) or a custom
// format code, by the date and time letters outside quotes, escapes and
// bracketed sections.
FormatClass classifyFormat(int numFmtId, QStringView code);

// The date text of a serial day number as the import shows it: YYYY-MM-DD,
// with HH:MM:SS where there is a time, or HH:MM:SS alone for a time-only
// format below one day. Empty when the serial is outside the calendar
// (negative or past the year 9999): the caller then shows the number.
QString serialDateText(double serial, bool date1904, FormatClass format);

// The text of an elapsed-time format as the spreadsheet shows it: 1.5 in
// [h]:mm is 36:00, in [mm]:ss 2160:00. Empty for a class that is not one.
QString elapsedTimeText(double serial, FormatClass format);

namespace backend {

class CellTable : public ReadSheet {
public:
    int rows() const override { return m_rows; }
    int cols() const override { return m_cols; }
    CellKind kind(int row, int col) const override;
    QString text(int row, int col) const override;
    double number(int row, int col) const override;

protected:
    // Filling, in any order; of two cells at one place the later wins.
    // Rows and columns must be below 1,048,576 and 16,384.
    void addNumber(int row, int col, double value, FormatClass format);
    void addText(int row, int col, QStringView text);
    void addError(int row, int col, QStringView text);
    void addBoolean(int row, int col, bool value);
    quint32 addSharedString(QString text) { return m_shared.add(std::move(text)); }
    quint32 sharedCount() const { return m_shared.size(); }
    void addShared(int row, int col, quint32 index); // index below sharedCount()
    void setDate1904(bool on) { m_date1904 = on; }
    bool date1904() const { return m_date1904; }
    // Sorts if needed and builds the row index; call once, after the last add.
    void finish();

    // What a sheet may hold before the load gives up: a sheet over these
    // would cost the machine more than any goods table can be worth.
    static constexpr quint64 kMaxStoredCells = 8'000'000;
    static constexpr quint64 kMaxTextChars = 128'000'000; // 256 MB of UTF-16
    static constexpr quint64 kMaxSharedStrings = 4'000'000;
    // True once the sheet went past either, with *error saying so.
    bool overBudget(QString* error) const;

private:
    // What the reader keeps for a cell; the import sees it as a CellKind.
    enum class Stored : quint8 { Number, Date, Time, DateTime, Shared, Text, Error, True, False, Elapsed };

    // A cell; its row is where it sits in the row index.
    struct Entry {
        quint16 col;
        Stored kind;
        quint32 payload; // index into numbers, shared strings or own strings
    };
    static_assert(sizeof(Entry) == 8, "cells are kept compact");
    // A cell that came out of order, kept aside until finish().
    struct Placed {
        quint32 row;
        Entry entry;
    };

    // Texts as QStrings, which the grid's cells share instead of copying:
    // a shared string used by thousands of cells costs its characters once.
    class StringPool {
    public:
        quint32 add(QStringView text) { return add(text.toString()); }
        quint32 add(QString text) {
            m_chars += quint64(text.size());
            m_texts.push_back(std::move(text));
            return quint32(m_texts.size() - 1);
        }
        quint32 size() const { return quint32(m_texts.size()); }
        const QString& at(quint32 i) const { return m_texts[i]; }
        quint64 chars() const { return m_chars; }

    private:
        std::vector<QString> m_texts;
        quint64 m_chars = 0;
    };

    void add(int row, int col, Stored kind, quint32 payload);
    const Entry* find(int row, int col) const;

    std::vector<Entry> m_entries;    // in row order, each row's cells by column
    std::vector<quint32> m_rowStart; // where each row's cells begin in m_entries
    std::vector<Placed> m_late;      // out-of-order cells (hand-made files)
    int m_lastRow = -1;
    int m_lastCol = -1;
    std::vector<double> m_numbers;
    struct ElapsedValue {
        double value;
        FormatClass format;
    };
    std::vector<ElapsedValue> m_elapsed; // the payload of Elapsed cells
    StringPool m_shared;
    StringPool m_strings;
    bool m_date1904 = false;
    int m_rows = 0;
    int m_cols = 0;
};

// Loads a sheet of type T (a CellTable with load(path, error)); null with
// *error set (never empty) when the file cannot be read.
template <typename T> std::unique_ptr<ReadSheet> loadSheet(const QString& path, QString* error) {
    QString scratch;
    QString* err = error ? error : &scratch;
    err->clear();
    auto sheet = std::make_unique<T>();
    if (sheet->load(path, err))
        return sheet;
    if (err->isEmpty())
        *err = QStringLiteral("the workbook cannot be read");
    return nullptr;
}

} // namespace backend
} // namespace velmora::files
