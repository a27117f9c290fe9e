// SPDX-License-Identifier: MIT
#pragma once
// Cells on the clipboard as spreadsheets exchange them: fields separated by
// tabs, rows ended by CR LF. A field that holds a tab, a line break or a
// leading double quote travels in double quotes, with each double quote inside
// doubled, so a spreadsheet keeps it one cell.
//
// Reading is forgiving: a field that merely begins with a double quote but is
// not a well-formed quoted field (no closing quote, or text after it) is read
// as it stands, and outside quoted fields every CR is dropped, so plain text
// pastes line by line at every LF. A line break at the very end closes the
// last row instead of starting an empty one; an empty text is one empty cell.

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

QList<QStringList> parseTabSeparated(const QString& text);

// One cell as it goes onto the clipboard.
QString quoteTabSeparatedField(const QString& cell);
// Rows of cells joined with tabs and CR LF, with no line break after the last.
// parseTabSeparated gives the same rows back.
QString formatTabSeparated(const QList<QStringList>& rows);

} // namespace velmora
