// SPDX-License-Identifier: MIT
#pragma once
// Velmora's own .xlsx reader: libzip opens the archive, a small XML scanner
// streams each part, and the first sheet's cells go into a CellTable
// (cell_table.h) for the import to ask cell by cell.
// Entry point: backend::loadXlsxFirstSheet (workbook_backends.h).

#include <QtGlobal>

namespace velmora::files::xlsx {

// No part of a goods workbook comes near this once inflated; a part that does
// is taken for a zip bomb and the load fails instead of eating the memory.
constexpr qint64 kMaxPartBytes = 256LL * 1024 * 1024;

} // namespace velmora::files::xlsx
