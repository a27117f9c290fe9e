#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes a small .xlsx whose one shared string is used by many cells.

usage: long_text_book.py FILE ROWS LENGTH WORDS

A title row (Code, Name, and shared string 0 as the third title), then ROWS
rows of a number and shared string 0:
WORDS (with backslash escapes such as \\n and \\u82f9) repeated to LENGTH
characters. Written with zipfile, not by any spreadsheet library, so the
shared string is exactly as given.
"""
import sys
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006"


def main():
    path, rows, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    words = sys.argv[4].encode().decode("unicode_escape")
    text = (words * (length // len(words) + 1))[:length]
    body = ('<row r="1"><c r="A1" t="inlineStr"><is><t>Code</t></is></c>'
            '<c r="B1" t="inlineStr"><is><t>Name</t></is></c><c r="C1" t="s"><v>0</v></c></row>')
    body += "".join('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>0</v></c></row>' % (r, r, r, r)
                    for r in range(2, rows + 2))
    escaped = text.replace("&", "&amp;").replace("<", "&lt;")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="%s/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/></Types>' % PKG)
        z.writestr("_rels/.rels",
                   '<?xml version="1.0"?><Relationships xmlns="%s/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
                   '</Relationships>' % (PKG, R))
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0"?><workbook %s xmlns:r="%s"><sheets>'
                   '<sheet name="Goods" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS, R))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0"?><Relationships xmlns="%s/relationships">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>' % (PKG, R, R))
        z.writestr("xl/worksheets/sheet1.xml",
                   '<?xml version="1.0"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (NS, body))
        z.writestr("xl/sharedStrings.xml",
                   '<?xml version="1.0"?><sst %s count="%d" uniqueCount="1"><si><t xml:space="preserve">%s</t>'
                   '</si></sst>' % (NS, rows, escaped))


if __name__ == "__main__":
    main()
