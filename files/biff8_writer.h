// SPDX-License-Identifier: MIT
#pragma once
// Velmora's own writer of Excel 97-2003 workbooks (.xls): BIFF8 records in a
// compound file with one "Workbook" stream. No Debian library writes BIFF8,
// and the export needs only one sheet of text and number cells, so the writer
// is small: shared strings, LABELSST and NUMBER cells, the fixed style records
// every reader expects. The back-end entry point is
// backend::createXlsWriteBook() in files/workbook_backends.h.

#include "files/file_format.h"

#include <QString>

namespace velmora::files {

// Excel keeps at most this many characters (UTF-16 units) in a cell, in
// either format.
constexpr int kMaxCellTextLength = 32767;

// Excel's rules for a sheet name, the same for .xls and .xlsx: 1 to 31
// characters, none of : \ / ? * [ ], and no apostrophe at either end.
bool isValidSheetName(const QString& name);

} // namespace velmora::files
