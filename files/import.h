// SPDX-License-Identifier: MIT
#pragma once
// Importing a goods table from a workbook (.xls, .xlsx) or a CSV file.
//
// The import knows no widget: it fills an ImportSink, which the window backs
// with a fresh grid table that it swaps in only when the outcome says the file
// was read, so a broken file never destroys the table on screen. The dialog,
// the status texts, the commands and the message box stay with the window.

#include "files/file_format.h"
#include "files/file_problem.h"
#include "files/file_progress.h"

#include "protocol/table_kind.h"

#include <QString>

namespace velmora::files {

class Book;
class CStdioFileEx;

// Where the import puts the table it reads, in the order of the grid's own
// operations: columns first, then rows one at a time, then the blank row.
class ImportSink {
public:
    virtual ~ImportSink() = default;
    virtual void insertColumn(int col, const QString& title, int width) = 0;
    // Inserts row `row` with `firstCell` as the text of its column 0.
    virtual void insertRow(int row, const QString& firstCell) = 0;
    virtual void setCellText(int row, int col, const QString& text) = 0;
    virtual void setCellEditable(int row, int col) = 0;
    virtual void appendBlankRow() = 0;
};

enum class ImportResult {
    NoFile,       // no file at the path: nothing changes and nothing is shown
    Success,      // the file was read: swap the table in, show 103 + 108
    OpenFileFail, // the CSV file cannot be opened: "Open file fail", then 103 + 109; table kept
    Failed,       // the file could not be read, or is empty or too large: show 103 + 109; table kept
    Cancelled,    // the operator stopped it (FileProgress): table kept
};

// The most cells (rows x columns, as the grid keeps every cell of a row) an
// import fills: about 256 MB in the grid, forty times a large goods table.
// A file that would give more is refused before the table is filled.
constexpr qint64 kMaxImportCells = 8'000'000;

struct ImportOutcome {
    ImportResult result = ImportResult::Failed;
    // The import's column count, which decides the table kind; -1 when no
    // title row was read, so the count the grid had before stays.
    int columnCount = -1;
    FileProblem problem; // why the file could not be read
};

struct ImportOptions {
    int ansiCodePage = 1252;  // 936, 950 or 1252, from the UI locale
    double scaleFactor = 1.0; // display scale; columns are scale x 80 pixels wide
};

// The kind the import reads a file as: by its extension (formatForPath),
// anything without one of the known extensions as an .xlsx workbook.
FileFormat importedFormat(const QString& path);

// The table kind a column count gives: variables below 4, else goods.
TableKind tableKindForColumnCount(int columnCount);

// With a progress, how far the file has been read is reported as it is read
// (by bytes for CSV, by rows for a workbook, whose load is one step), and the
// import stops when it says so.
ImportOutcome importGoodsFile(const QString& path, const ImportOptions& options, ImportSink& sink,
                              FileProgress* progress = nullptr);

// The two halves on their own: CSV lines from an opened reader (at most 20
// titles), and the first sheet of a workbook that is loaded from path.
ImportOutcome importCsv(CStdioFileEx& file, const ImportOptions& options, ImportSink& sink,
                        FileProgress* progress = nullptr);
ImportOutcome importWorkbook(Book& book, const QString& path, const ImportOptions& options, ImportSink& sink,
                             FileProgress* progress = nullptr);

// The cell text of a number read from a workbook: at most six decimals,
// trailing zeros dropped (12.5, 3, 0.123457). Magnitudes of 1e56 and more
// come in the shortest exact form (1e+56); infinities and not-a-number as
// inf, -inf and nan.
QString FormatCellNumber(double value);

} // namespace velmora::files
