// SPDX-License-Identifier: MIT
#pragma once
// The kinds of goods file Velmora reads and writes, in one table: the
// extension that names each kind, whether it is a workbook (read and written
// through the workbook seam, workbook.h) with the most rows and columns its
// sheet holds, and the pattern the file dialogs show. The import, the
// export, the workbook seam and velmora-cli all take a file's kind from
// here, so a new kind starts with a row of this table.

#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::files {

enum class FileFormat { Csv, Xls, Xlsx };

// What one worksheet holds: BIFF8 (.xls) and .xlsx. The writers refuse a
// cell beyond them.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;
constexpr int kXlsxMaxRows = 1048576;
constexpr int kXlsxMaxColumns = 16384;

struct FileFormatInfo {
    FileFormat format;
    QLatin1StringView extension;     // with its point, in lower case: ".csv"
    QLatin1StringView dialogPattern; // in the file dialogs' filters: "*.xls"
    bool workbook;                   // a book behind the workbook seam
    // A workbook's sheet: the most rows and columns it holds; 0 for no limit.
    int maxRows;
    int maxColumns;
};

// Every kind, in the order of the enum.
const QList<FileFormatInfo>& fileFormats();
const FileFormatInfo& formatInfo(FileFormat format);

// The kind a file's name gives by its extension, in any case ("A.XLS" is
// Xls); none for another extension or none at all.
std::optional<FileFormat> formatForPath(const QString& path);

// The extensions for a message: ".csv, .xls or .xlsx" (every kind, in the
// table's order, when `formats` is empty).
QString extensionList(const QList<FileFormat>& formats = {});

// A file dialog's filter of these kinds: "Excel (*.xls *.CSV *.xlsx)".
QString dialogFilter(const QString& title, const QList<FileFormat>& formats);

} // namespace velmora::files
