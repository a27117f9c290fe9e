#!/usr/bin/python3
"""Writes an .xls with xlwt whose shared strings run over many CONTINUE
records (texts of 8-bit and 16-bit characters cut at record boundaries),
then prints every cell as xlrd reads it, one JSON list per row.

    /usr/bin/python3 xlrd_cross_check.py OUT.xls > cells.json
"""
import json
import sys

import xlrd
import xlwt

path = sys.argv[1]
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
sheet = xlrd.open_workbook(path).sheet_by_index(0)
for r in range(sheet.nrows):
    print(json.dumps([sheet.cell_value(r, c) for c in range(sheet.ncols)], ensure_ascii=False))
