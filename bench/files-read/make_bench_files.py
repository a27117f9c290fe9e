#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the benchmark inputs once: goods tables of 10 columns as CSV
(100,000 and 65,000 rows) and as .xls (65,000 rows, by xlwt). The .xlsx of 100,000
rows is written by the benchmark itself with libxlsxwriter."""
import os
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def row(i):
    return [str(100000 + i), "商品%d" % i, "%.2f" % (i % 997 / 7.0), str(i % 50), "kg",
            "2023-05-%02d" % (i % 28 + 1), "Shelf %d" % (i % 40), str(i * 3 % 10007), "A", "note %d" % i]


TITLES = ["Code", "Name", "Price", "Stock", "Unit", "Date", "Place", "Barcode", "Grade", "Note"]

for rows in (100000, 65000):
    path = os.path.join(out, "goods_%dk.csv" % (rows // 1000))
    if not os.path.exists(path):
        with open(path, "w", encoding="utf-8-sig", newline="") as f:
            f.write(",".join(TITLES) + "\r\n")
            for i in range(rows):
                f.write(",".join(row(i)) + "\r\n")

path = os.path.join(out, "goods_65k.xls")
if not os.path.exists(path):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Goods")
    for c, t in enumerate(TITLES):
        ws.write(0, c, t)
    for i in range(65000):
        r = row(i)
        for c, v in enumerate(r):
            ws.write(i + 1, c, float(v) if c in (2, 3, 7) else v)
    wb.save(path)
