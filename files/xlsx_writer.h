// SPDX-License-Identifier: MIT
#pragma once
// The .xlsx writers behind the workbook seam. Both keep a sheet's cells in
// one compact buffer (UTF-8 texts, numbers) until save() learns the file,
// and then stream them out:
//   - backend::createXlsxWriteBook() (files/xlsx_zip_writer.cpp): the sheet
//     XML of our own, made row by row straight into libzip's deflate at a
//     fast level. This is the one the export uses.
//   - backend::createLibxlsxwriterBook() (files/xlsx_writer.cpp): the same
//     cells handed to libxlsxwriter in constant-memory mode. It stays as the
//     reference the tests and benchmarks hold the first one against; the
//     library has no compression setting and formats numbers through
//     fprintf, which makes it several times slower.

#include "files/file_format.h"
#include "files/workbook_backends.h"
#include "files/write_buffer.h"

#include <QString>

#include <memory>

namespace velmora::files {

// A worksheet of an .xlsx book being written. Cells come row by row and left
// to right within a row (both writers stream rows out in that order); an
// empty text leaves the cell blank.
class XlsxCellSheet final : public backend::WriteSheet {
public:
    explicit XlsxCellSheet(QString name) : m_name(std::move(name)) {}

    bool writeText(int row, int col, const QString& text) override;
    bool writeNumber(int row, int col, double value) override;

    const QString& name() const { return m_name; }
    const CellBuffer& cells() const { return m_cells; }
    // The used area, for the sheet's dimension: rows and columns of the first
    // and the last cell written (-1 while the sheet is empty).
    int firstRow() const { return m_firstRow; }
    int lastRow() const { return m_lastRow; }
    int firstCol() const { return m_firstCol; }
    int lastCol() const { return m_maxCol; }

private:
    bool accept(int row, int col) const;
    void taken(int row, int col);

    QString m_name;
    CellBuffer m_cells;
    int m_firstRow = -1;
    int m_lastRow = -1;
    int m_lastColInRow = -1;
    int m_firstCol = -1;
    int m_maxCol = -1;
};

// What both .xlsx books share: one worksheet, which save() makes "Sheet1"
// when the export added none, and a failure text for the caller.
class XlsxOneSheetBook : public backend::WriteBook {
public:
    backend::WriteSheet* addSheet(const QString& name) override;

protected:
    // The sheet to save, made first if none was added.
    const XlsxCellSheet& sheetToSave();
    static void setError(QString* error, const QString& text) {
        if (error)
            *error = text;
    }

private:
    std::unique_ptr<XlsxCellSheet> m_sheet;
};

} // namespace velmora::files
