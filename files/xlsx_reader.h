#pragma once
// Velmora's own .xlsx reader: libzip opens the archive, a small XML scanner
// streams each part, and the first sheet's cells are kept in a compact table
// (12 bytes a cell plus the texts) for the import to ask cell by cell.
// Entry point: backend::loadXlsxFirstSheet (workbook_backends.h).

#include <QString>
#include <QStringView>

namespace velmora::files::xlsx {

// No part of a goods workbook comes near this once inflated; a part that does
// is taken for a zip bomb and the load fails instead of eating the memory.
constexpr qint64 kMaxPartBytes = 256LL * 1024 * 1024;

// How a number format shows its value, as far as the import cares.
enum class FormatClass { Number, Date, Time, DateTime };

// Classifies a number format: a built-in id (when code is empty) or a custom
// format code, by the date and time letters outside quotes, escapes and
// bracketed sections.
FormatClass classifyFormat(int numFmtId, QStringView code);

// The date text of a serial day number as the import shows it: YYYY-MM-DD,
// with HH:MM:SS where there is a time, or HH:MM:SS alone for a time-only
// format below one day. Empty when the serial is outside the calendar
// (negative or past the year 9999): the caller then shows the number.
QString serialDateText(double serial, bool date1904, FormatClass format);

} // namespace velmora::files::xlsx
