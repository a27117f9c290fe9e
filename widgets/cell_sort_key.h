// SPDX-License-Identifier: MIT
#pragma once
// What a cell's text is worth to a sort. One rule decides both whether a
// column sorts as numbers or dates and where each of its cells goes, so a
// column that is taken for numbers never sorts a cell by anything but its
// number:
//   - empty (only blanks): sorts last, in either direction;
//   - a number as people write it: an optional sign, digits (optionally in
//     groups of three with ',' between them) and an optional fraction after
//     '.'; "1,000" is a thousand, "inf", "nan", "0x10" and "1e3" are not
//     numbers;
//   - a date written year-month-day with '-', '/' or '.' between the parts
//     (the same one twice), optionally followed by a time H:M or H:M:S;
//   - anything else is text.
// A column sorts as numbers when every non-empty cell is a number, as dates
// when every non-empty cell is a date, and as text (UTF-16 code units)
// otherwise.

#include <QString>

namespace velmora {

struct CellSortKey {
    enum Kind { Empty, Number, Date, Text };
    Kind kind = Empty;
    // Number: its value. Date: seconds since the start of the Julian day count.
    double value = 0.0;
};

CellSortKey cellSortKey(QStringView text);

} // namespace velmora
