#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prints every cell of the first sheet of an .xls as xlrd reads it (of an
.xlsx as openpyxl reads it), one
JSON list per row, each cell as ["n", number] or ["t", text] the way the
import shows it (dates as YYYY-MM-DD, HH:MM:SS or both, booleans as
TRUE/FALSE, errors as their text); ["d", date] for a date at midnight,
which shows with or without 00:00:00 as its format says.

    /usr/bin/python3 read_back.py FILE.xls
    /usr/bin/python3 read_back.py --write OUT.xls

With --write it first writes, with xlwt, a sheet whose shared strings run
over many CONTINUE records (texts of 8-bit and 16-bit characters cut at
record boundaries).
"""
import json
import sys

import xlrd


def write(path):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Goods")
    for r in range(1500):
        ws.write(r, 0, "code %05d" % r)
        ws.write(r, 1, ("名称%d" % r) * (1 + r % 37))  # 16-bit texts of many lengths
        ws.write(r, 2, "latin-%d-" % r * (1 + r % 23))  # 8-bit texts
        ws.write(r, 3, r * 1.25 - 300)
        if r % 5 == 0:
            ws.write(r, 4, "mixed %d 混合" % r)
    wb.save(path)


def shown(book, sheet, r, c):
    kind = sheet.cell_type(r, c)
    value = sheet.cell_value(r, c)
    if kind == xlrd.XL_CELL_NUMBER:
        return ["n", value]
    if kind == xlrd.XL_CELL_DATE:
        y, mo, d, h, mi, s = xlrd.xldate_as_tuple(value, book.datemode)
        date = "%04d-%02d-%02d" % (y, mo, d)
        time = "%02d:%02d:%02d" % (h, mi, s)
        if value < 1 and (y, mo, d) == (0, 0, 0):
            # xlrd takes every serial below 1 for a time of day; a date format
            # on 0 (a day of its own in the 1904 system) is not comparable.
            return ["skip"] if value == 0 else ["t", time]
        # Midnight: xlrd cannot say whether the format shows a time.
        return ["d", date] if (h, mi, s) == (0, 0, 0) else ["t", date + " " + time]
    if kind == xlrd.XL_CELL_BOOLEAN:
        return ["t", "TRUE" if value else "FALSE"]
    if kind == xlrd.XL_CELL_ERROR:
        return ["t", xlrd.error_text_from_code[value]]
    return ["t", value]


def shown_openpyxl(value):
    import datetime
    if value is None:
        return ["t", ""]
    if isinstance(value, bool):
        return ["t", "TRUE" if value else "FALSE"]
    if isinstance(value, (int, float)):
        return ["n", value]
    if isinstance(value, datetime.datetime):
        if value.time() == datetime.time(0, 0):
            return ["d", value.strftime("%Y-%m-%d")]
        return ["t", value.strftime("%Y-%m-%d %H:%M:%S")]
    if isinstance(value, datetime.date):
        return ["d", value.strftime("%Y-%m-%d")]
    if isinstance(value, datetime.time):
        return ["skip"] if value == datetime.time(0, 0) else ["t", value.strftime("%H:%M:%S")]
    return ["t", str(value)]


def main():
    path = sys.argv[-1]
    if sys.argv[1] == "--write":
        write(path)
    if path.endswith(".xlsx"):
        import warnings
        warnings.simplefilter("ignore")
        import openpyxl
        sheet = openpyxl.load_workbook(path, data_only=True).worksheets[0]
        for row in sheet.iter_rows():
            print(json.dumps([shown_openpyxl(c.value) for c in row], ensure_ascii=False))
        return
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        print(json.dumps([shown(book, sheet, r, c) for c in range(sheet.ncols)], ensure_ascii=False))


if __name__ == "__main__":
    main()
