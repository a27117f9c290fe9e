// SPDX-License-Identifier: MIT
#pragma once
// The file dialogs of "Import file" and "Export", and the adapters between
// the goods table and the import and export of files/.

#include "files/export.h"
#include "files/file_format.h"
#include "files/import.h"

#include <QString>

class QFileDialog;
class QWidget;

namespace velmora {

class GoodsTableModel;
class StringTable;

// Why a goods file could not be read or written, in the window's language:
// the reason from the string table (ids 400 + reason), then the detail.
QString fileProblemText(const StringTable& strings, const files::FileProblem& problem);
// Records a failed import or export in the diagnostics log (category
// "velmora.files" at info level, off unless QT_LOGGING_RULES switches it on).
void logFileProblem(const char* what, const QString& path, const files::FileProblem& problem);

// The filters, the same in every language: every kind the import reads,
// the workbooks the export writes.
inline const QString kImportFilter = files::dialogFilter(
    QStringLiteral("Excel"), {files::FileFormat::Xls, files::FileFormat::Csv, files::FileFormat::Xlsx});
inline const QString kExportFilter =
    files::dialogFilter(QStringLiteral("Excel Files"), {files::FileFormat::Xls, files::FileFormat::Xlsx});

// Sets up the open dialog of "Import file": one entry for all three kinds,
// matched without regard to case, as on Windows (a file REPORT.XLSX or
// goods.csv is offered too), no default extension.
void configureImportDialog(QFileDialog& dialog);
// Sets up the save dialog of "Export": the proposed name, no default
// extension, and no question about replacing a file (the export asks that
// itself, naming the file it will really write).
void configureExportDialog(QFileDialog& dialog, const QString& proposedName);

// The real dialogs; an empty text when the user cancels.
QString askImportFileName(QWidget* parent);
QString askExportFileName(QWidget* parent, const QString& proposedName);

// The import fills a fresh table off-screen, which the window swaps in only
// when the file was read.
class TableImportSink final : public files::ImportSink {
public:
    explicit TableImportSink(GoodsTableModel& table) : m_table(table) {}
    void insertColumn(int col, const QString& title, int width) override;
    void insertRow(int row, const QString& firstCell) override;
    void setCellText(int row, int col, const QString& text) override;
    void setCellEditable(int row, int col) override;
    // The blank row, every cell empty and editable, in the blank-row colour;
    // none for a table without columns.
    void appendBlankRow() override;

private:
    GoodsTableModel& m_table;
};

// The goods table as the export reads it.
class TableGridSource final : public files::GridSource {
public:
    explicit TableGridSource(const GoodsTableModel& table) : m_table(table) {}
    int columnCount() const override;
    QString columnTitle(int column) const override;
    int rowCount() const override;
    QString cellText(int row, int column) const override;

private:
    const GoodsTableModel& m_table;
};

} // namespace velmora
