// SPDX-License-Identifier: MIT
// Goods files for the fleet's jobs: a table read from a file exactly as the
// window's "Import file" reads it, and a table written to .csv, .xls or
// .xlsx by the name's extension (files::formatForPath; velmora-cli's read -o).
#pragma once

#include "fleet/fleet_table.h"

#include <QByteArray>
#include <QString>

namespace velmora::fleet {

// The table as CSV: the titles, then the data rows. A field holding a comma,
// a double quote or a line break is put in double quotes (a quote doubled),
// as spreadsheets and Velmora's own import read it. `withMark` puts the UTF-8
// mark first, so that a spreadsheet opens the file as UTF-8; `lineEnd` is
// "\r\n" in files.
QByteArray csvText(const FleetTable& table, bool withMark, const char* lineEnd);

// Writes the table's data rows (never the blank row) as text cells, in the
// format the name's extension gives. The file is replaced only once it is
// complete. False with *error (a name without a known extension as well).
bool writeTableFile(const FleetTable& table, const QString& path, QString* error);

// Reads a goods file as "Import file" does: .csv (UTF-8, UTF-16 or the 8-bit
// code page), .xls or .xlsx; the table ends with its blank row. False with
// *error when the file is missing or cannot be read.
bool readTableFile(const QString& path, int codePage, FleetTable* table, QString* error);

} // namespace velmora::fleet
