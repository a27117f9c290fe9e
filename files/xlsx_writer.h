#pragma once
// The .xlsx writer behind the workbook seam, on libxlsxwriter. The back-end
// entry point is backend::createXlsxWriteBook() in files/workbook_backends.h.
//
// libxlsxwriter wants the file name when the workbook is created, while the
// seam learns it only in save(); so the sheet keeps its cells in one compact
// buffer (UTF-8 texts, numbers) and save() hands them to the library in
// constant-memory mode, which streams each row to disk. That keeps a
// 100,000-row export to a few times the size of its data, where the library's
// ordinary mode would hold every cell and string in trees.

namespace velmora::files {

// What one .xlsx worksheet holds.
constexpr int kXlsxMaxRows = 1048576;
constexpr int kXlsxMaxColumns = 16384;

} // namespace velmora::files
