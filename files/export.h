// SPDX-License-Identifier: MIT
#pragma once
// Exporting the goods table to a workbook, without widgets: the window asks
// for the file name, hands it with the grid to exportGridToFile, and shows
// what the outcome says (the replace question on the way, then the open
// question or the failure).

#include "files/file_problem.h"
#include "files/file_progress.h"
#include "files/workbook.h"

#include <QString>
#include <functional>

namespace velmora::files {

// What the export reads of a table: the window's grid (TableGridSource,
// app/goods_file_dialogs.h), velmora-cli's FleetTable and the Scales window's
// results implement it.
class GridSource {
public:
    virtual ~GridSource() = default;
    virtual int columnCount() const = 0;
    virtual QString columnTitle(int column) const = 0;
    virtual int rowCount() const = 0;
    virtual QString cellText(int row, int column) const = 0;
};

// True when the text is a run (possibly empty) of spaces, '+' and '-'
// followed by a run (possibly empty) of digits and points, and nothing else.
// So "", "-", "+ 1", "." and "1.2.3" are numeric; "1 ", "1-2", "1e5" are not.
bool IsNumericText(const QString& text);

// The number a numeric text stands for, read like the C library's decimal
// conversion: leading white space, one optional sign, digits with at most one
// point; it stops at the first character that does not fit and gives 0 when
// no digit was read ("1.2.3" -> 1.2, " -5" -> -5, "- 5" -> 0). The point is
// always '.', whatever the locale. A run of digits too long for a double
// gives an infinity.
double numericTextValue(const QString& text);

// True when "Export(Number)" writes the text as a number: the whole text is
// one decimal number, as the conversion above reads it to its end (spaces,
// at most one sign, digits with at most one point, at least one digit). The
// numeric texts that are not ("", "-", "+ 1", ".", "1.2.3") stay text, so a
// placeholder or a version code never turns into a different number.
bool isExportedAsNumber(const QString& text);

struct ExportTarget {
    QString path;      // the file that will be written
    FileFormat format; // a workbook format: Xlsx only for a name ending in ".xlsx" (any case)
};

// The file and format for a name chosen in the save dialog: ".xls" is added
// when the name lacks ".xls" in exactly that case; a name ending in ".xlsx"
// (any case) then makes an XML book; otherwise ".xls" is added unless the
// name ends in ".xls" (any case). So "Data" -> Data.xls, "report.xlsx" stays,
// "REPORT.XLS" -> REPORT.XLS.xls, "a.xlsm" -> a.xlsm.xls.
ExportTarget exportTargetForName(const QString& chosenPath);

// Fills a new sheet "Sheet1" of the book: column titles (at most 39
// characters) in row 0, grid row n in sheet row n + 1. skipKeylessRows leaves
// out rows whose first cell is empty (their sheet row stays empty);
// numbersAsNumbers writes the texts isExportedAsNumber takes as numbers (an
// empty cell stays an empty cell, never 0). False with *error when the book refuses a
// cell (the sheet is then incomplete and must not be saved). *error is the
// reason for the export's message box (simplified Chinese); *problem the
// same reason for the status and velmora-cli, with a detail in no particular
// language (the cell as R1C1, numbers).
// With a progress, the rows written are reported as half the work (the
// save is the other half); false without an error when it says to stop.
bool WriteGridToSheet(Book& book, const GridSource& grid, bool skipKeylessRows, bool numbersAsNumbers,
                      QString* error = nullptr, FileProblem* problem = nullptr,
                      FileProgress* progress = nullptr);

// The export's two questions, in simplified Chinese in every language.
QString exportReplaceQuestion(const QString& path); // "<path> 已经存在，要替换它吗？"
QString exportOpenQuestion(const QString& path);    // "导出报表保存于<path>是否打开?"

struct ExportOutcome {
    enum class Status {
        Written,   // the file is complete at path; ask message (the open question)
        Declined,  // the user kept the existing file; nothing was written, show nothing
        Failed,    // nothing was written and any existing file is untouched; show message
        Cancelled, // the operator stopped it (FileProgress): nothing was written, the old file is untouched
    };
    Status status = Status::Failed;
    QString path;
    FileFormat format = FileFormat::Xls;
    QString message;     // the open question, or the failure text for a message box
    FileProblem problem; // why it failed, for the status and the log
};

// The whole export after the save dialog: names the file, asks confirmReplace
// (with exportReplaceQuestion) when it exists, checks that the table fits the
// format, refuses a read-only target (the protection wins over the answer),
// and saves through saveFileSafely (safe_save.h). Opening the file afterwards is
// the window's (QDesktopServices, never a shell).
// With a progress, the rows written and the save are reported as they go,
// and the export stops (Cancelled) when it says so.
ExportOutcome exportGridToFile(const GridSource& grid, const QString& chosenPath, bool skipKeylessRows,
                               bool numbersAsNumbers,
                               const std::function<bool(const QString& question)>& confirmReplace,
                               FileProgress* progress = nullptr);

} // namespace velmora::files
