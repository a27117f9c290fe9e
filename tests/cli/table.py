#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Goods tables for the velmora-cli tests, read and written by readers that
Velmora did not write.

usage: table.py read FILE          prints the rows (titles first) as JSON
       table.py write-xlsx FILE    writes the rows given as JSON on stdin

Cells are texts; a number cell is printed as Python prints it, so a test
sees whether a text came back as text.
"""
import csv
import json
import sys


def read(path):
    lower = path.lower()
    if lower.endswith(".csv"):
        with open(path, encoding="utf-8-sig", newline="") as f:
            return [row for row in csv.reader(f)]
    if lower.endswith(".xlsx"):
        import openpyxl
        book = openpyxl.load_workbook(path, read_only=True)
        ws = book.worksheets[0]
        return [["" if v is None else (v if isinstance(v, str) else repr(v)) for v in row]
                for row in ws.iter_rows(values_only=True)]
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    return [[v if isinstance(v, str) else repr(v) for v in sheet.row_values(r)] for r in range(sheet.nrows)]


def write_xlsx(path, rows):
    import openpyxl
    book = openpyxl.Workbook()
    ws = book.active
    for row in rows:
        ws.append(row)
    book.save(path)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        json.dump(read(sys.argv[2]), sys.stdout, ensure_ascii=False)
    else:
        write_xlsx(sys.argv[2], json.load(sys.stdin))
