// SPDX-License-Identifier: MIT
#pragma once
// The workbook seam: the import and the export see spreadsheet files only
// through these two small interfaces, so the back-ends (readers of our own
// for reading; libxlsxwriter and a BIFF8 writer of our own for
// writing) stay behind one wall and can be swapped or fuzzed on their own.

#include "files/file_format.h"

#include <QString>
#include <memory>

namespace velmora::files {

// What a cell holds, as the import asks for it. Only Number is read as a
// number; everything else is read as text (dates already come as their date
// text, formulas as their stored result).
enum class CellKind { Empty = 0, Number = 1, Text = 2, Boolean = 3, Error = 4 };

class Sheet {
public:
    virtual ~Sheet() = default;
    // Reading (a loaded sheet). Rows and columns count from 0; the ends are
    // one past the last row and column in use.
    virtual int lastRow() const = 0;
    virtual int lastCol() const = 0;
    virtual CellKind cellKind(int row, int col) const = 0;
    virtual QString readText(int row, int col) const = 0; // empty for a cell without text
    virtual double readNumber(int row, int col) const = 0;
    // Writing (a sheet added to a new book). Cells must be written row by
    // row and left to right within a row; false when a cell comes out of that
    // order or the format cannot hold it (past the last row or column, a text
    // over 32,767 characters, a number that is not finite). An empty text
    // leaves the cell blank.
    virtual bool writeText(int row, int col, const QString& text) = 0;
    virtual bool writeNumber(int row, int col, double value) = 0;
};

class Book {
public:
    virtual ~Book() = default;
    virtual FileFormat format() const = 0; // a workbook format of file_format.h
    // Reads the file's first sheet; false (with errorText()) when it cannot be read.
    virtual bool load(const QString& path) = 0;
    // The loaded sheet at index (only 0 exists), or null.
    virtual Sheet* sheet(int index) = 0;
    // A new empty sheet of a book that is being written, or null.
    virtual Sheet* addSheet(const QString& name) = 0;
    // Writes the book to path; false (with errorText()) when it could not be written.
    virtual bool save(const QString& path) = 0;
    virtual QString errorText() const = 0;
};

// A book of a workbook format (FileFormatInfo::workbook); null for any other.
std::unique_ptr<Book> createBook(FileFormat format);

// The start of a load's errorText() when the sheet was refused for its size
// (more cells or text than a goods table can be), not for damage.
inline constexpr QLatin1StringView kTooLargeLoadError{"too large for a goods table: "};

// The text with every character that XML 1.0 cannot carry (control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF,
// a surrogate without its partner) replaced by U+FFFD, so a .xlsx file always
// opens. Books of the XML format apply it to every text they are given,
// whichever writer is behind them.
QString xmlCarriableText(const QString& text);

} // namespace velmora::files
