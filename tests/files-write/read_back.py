#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads a workbook with an independent reader and prints its cells as JSON.

usage: read_back.py xlrd|openpyxl FILE

Output: {"sheets": [{"name": ..., "rows": [[cell, ...], ...]}]} where a cell is
"" (empty), "s:<text>" or "n:<repr of the float>"; trailing empty cells of a
row are dropped, rows are kept as the reader counts them.
"""
import json
import sys


def cell(kind, value):
    if kind == "empty":
        return ""
    if kind == "number":
        return "n:" + repr(float(value))
    if kind == "text":
        return "s:" + value
    return "?:" + repr(value)


def trim(row):
    while row and row[-1] == "":
        row.pop()
    return row


def with_xlrd(path):
    import xlrd
    book = xlrd.open_workbook(path)
    kinds = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_BLANK: "empty",
             xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number"}
    sheets = []
    for sh in book.sheets():
        rows = [trim([cell(kinds.get(sh.cell_type(r, c), "other"), sh.cell_value(r, c))
                      for c in range(sh.ncols)]) for r in range(sh.nrows)]
        sheets.append({"name": sh.name, "rows": rows})
    return sheets


def with_openpyxl(path):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for ws in book.worksheets:
        rows = []
        for row in ws.iter_rows():
            out = []
            for c in row:
                v = c.value
                if v is None:
                    out.append(cell("empty", v))
                elif isinstance(v, str):
                    out.append(cell("text", v))
                elif isinstance(v, (int, float)) and not isinstance(v, bool):
                    out.append(cell("number", v))
                else:
                    out.append(cell("other", v))
            rows.append(trim(out))
        while rows and not rows[-1]:
            rows.pop()  # read-only mode may pad to the dimension
        sheets.append({"name": ws.title, "rows": rows})
    return sheets


def main():
    reader, path = sys.argv[1], sys.argv[2]
    sheets = with_xlrd(path) if reader == "xlrd" else with_openpyxl(path)
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
