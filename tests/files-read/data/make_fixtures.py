#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the spreadsheet and CSV fixtures of the import tests.

Run from this folder with Debian's Python (python3-xlwt, python3-openpyxl);
the LibreOffice copies are made when soffice is installed:

    /usr/bin/python3 make_fixtures.py

Every workbook holds the same goods sheet, so the tests can check each
format against one expectation:

    Code  Name          Price    Date                 Note
    1001  苹果           12.50    2023-05-17           line one<LF>line two
    ""    skipped row   1        (no date)            first cell empty
    1003  Pear          7        2023-05-17 08:30:00  =C2*2 (25)
    ""    ""            ""       ""                   ""      (an empty row)
    1005  Salt, fine    -3.125   08:15:00             plain
"""
import datetime
import os
import shutil
import subprocess
import tempfile
import zipfile

HEADER = ["Code", "Name", "Price", "Date", "Note"]
HERE = os.path.dirname(os.path.abspath(__file__))


def out(name):
    return os.path.join(HERE, name)


def write_openpyxl(path):
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Goods"
    ws.append(HEADER)
    ws.append(["1001", "苹果", 12.50, datetime.date(2023, 5, 17), "line one\nline two"])
    ws.append([None, "skipped row", 1, None, "first cell empty"])
    ws.append(["1003", "Pear", 7, datetime.datetime(2023, 5, 17, 8, 30), "=C2*2"])
    ws.append([None, None, None, None, None])
    ws.append(["1005", "Salt, fine", -3.125, datetime.time(8, 15), "plain"])
    ws["D2"].number_format = "yyyy-mm-dd"
    ws["D4"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["D6"].number_format = "hh:mm:ss"
    # A second sheet that the import must not read.
    wb.create_sheet("Other").append(["not", "this", "sheet"])
    wb.save(path)


def write_xlwt(path):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Goods")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    datetime_style = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    time_style = xlwt.easyxf(num_format_str="hh:mm:ss")
    for c, title in enumerate(HEADER):
        ws.write(0, c, title)
    ws.write(1, 0, "1001")
    ws.write(1, 1, "苹果")
    ws.write(1, 2, 12.50)
    ws.write(1, 3, datetime.date(2023, 5, 17), date_style)
    ws.write(1, 4, "line one\nline two")
    ws.write(2, 1, "skipped row")
    ws.write(2, 2, 1)
    ws.write(2, 4, "first cell empty")
    ws.write(3, 0, "1003")
    ws.write(3, 1, "Pear")
    ws.write(3, 2, 7)
    ws.write(3, 3, datetime.datetime(2023, 5, 17, 8, 30), datetime_style)
    ws.write(3, 4, 25)  # xlwt stores no formula results, so the value itself
    ws.write(5, 0, "1005")
    ws.write(5, 1, "Salt, fine")
    ws.write(5, 2, -3.125)
    ws.write(5, 3, datetime.time(8, 15), time_style)
    ws.write(5, 4, "plain")
    wb.add_sheet("Other").write(0, 0, "not this sheet")
    wb.save(path)


# Hand-written parts for what the writers above never produce: rich text and
# phonetic runs in shared strings, inline strings, booleans, errors, cached
# string results of formulas, ISO date cells, a custom date format, cells
# without references, and the 1904 date system.
FEATURES_SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<dimension ref="A1:F4"/>
<sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>Flag</t></is></c><c r="D1" t="inlineStr"><is><r><t>Bad</t></r><r><rPr><b/></rPr><t xml:space="preserve"> value</t></r></is></c><c r="E1" t="str"><f>"Fo"&amp;"rmula"</f><v>Formula</v></c><c r="F1" t="s"><v>2</v></c></row>
<row r="2"><c r="A2" t="inlineStr"><is><t>A-1</t></is></c><c r="B2" s="1"><v>0</v></c><c r="C2" t="b"><v>1</v></c><c r="D2" t="e"><v>#DIV/0!</v></c><c r="E2"><f>1+1</f><v>2</v></c><c r="F2" t="d"><v>2024-02-29T13:45:00</v></c></row>
<row><c t="inlineStr"><is><t>A-2</t></is></c><c s="2"><v>1.5</v></c><c t="b"><v>0</v></c><c><f>NA()</f></c><c t="str"><f>A3</f><v>A-2</v></c><c t="d"><v>2024-03-01</v></c></row>
<row r="4"><c r="A4" t="inlineStr"><is><t>A-3</t></is></c><c r="B4" s="3"><v>45000</v></c><c r="C4" s="4"><v>3.5</v></c></row>
</sheetData>
</worksheet>
"""

FEATURES_SHARED = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>Code</t></si>
<si><r><rPr><b/></rPr><t>When</t></r><r><t xml:space="preserve"> (1904)</t></r></si>
<si><t>価格</t><rPh sb="0" eb="2"><t>カカク</t></rPh><phoneticPr fontId="1"/></si>
</sst>
"""

FEATURES_STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="[$-409]d&quot; de &quot;mmmm\\ yyyy;@"/><numFmt numFmtId="165" formatCode="#,##0.00&quot; days&quot;"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="22"/><xf numFmtId="165"/></cellXfs>
</styleSheet>
"""

FEATURES_WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr date1904="1"/>
<sheets><sheet name="First" sheetId="2" r:id="rId7"/><sheet name="Second" sheetId="1" r:id="rId1"/></sheets>
</workbook>
"""

FEATURES_WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/first.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>
</Relationships>
"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>
"""

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/first.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
<Override PartName="/xl/strings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
</Types>
"""

SECOND_SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>wrong sheet</t></is></c></row></sheetData></worksheet>
"""


def write_features(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", FEATURES_WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", FEATURES_WORKBOOK_RELS)
        z.writestr("xl/worksheets/first.xml", FEATURES_SHEET)
        z.writestr("xl/worksheets/sheet1.xml", SECOND_SHEET)
        z.writestr("xl/styles.xml", FEATURES_STYLES)
        z.writestr("xl/strings.xml", FEATURES_SHARED)


def write_formulas(path):
    """Formulas of every result type; LibreOffice computes and stores them."""
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["Code", "Text", "Flag", "Error", "Number"])
    ws.append(["F1", '=CONCATENATE("Ab";"长文本")'.replace(";", ","), "=1=1", "=1/0", "=2*3.5"])
    ws.append(["F2", '=REPT("x",300)', "=1=2", "=NA()", "=-1/8"])
    wb.save(path)


def libreoffice_copies(source, stem):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not installed: LibreOffice copies not made")
        return
    with tempfile.TemporaryDirectory() as work:
        profile = "file://" + os.path.join(work, "profile")
        for ext, filt in (("xlsx", "xlsx:Calc MS Excel 2007 XML"), ("xls", "xls:MS Excel 97")):
            subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                            "--convert-to", filt, "--outdir", work, source],
                           check=True, stdout=subprocess.DEVNULL)
            produced = os.path.join(work, os.path.splitext(os.path.basename(source))[0] + "." + ext)
            shutil.move(produced, out(stem + "." + ext))


CSV_LINES = ["Code,Name,Price", "1001,苹果,12.50", "", '1002,"Salt, fine",7', "1003,Pear,-3.125"]


def write_csvs():
    text = "\r\n".join(CSV_LINES) + "\r\n"
    with open(out("goods_utf8.csv"), "wb") as f:
        f.write(text.encode("utf-8"))
    with open(out("goods_utf8_bom.csv"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + text.encode("utf-8"))
    with open(out("goods_utf16le.csv"), "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    with open(out("goods_gbk.csv"), "wb") as f:
        f.write(text.encode("gbk"))


# Cells that a spreadsheet must quote when it saves CSV: a comma, a line
# break, quotes inside and around the text; numbers, which it leaves
# unquoted.
QUOTED_ROWS = [
    ["Code", "Name", "Price", "Note"],
    ["1001", "Apple, red", 12.5, 'He said "fresh"'],
    ["1002", "line one\nline two", 3, "plain"],
    ["1003", '"quoted"', -0.25, 'a, "b", c'],
    ["1004", "苹果", 7, " spaced "],
]


def write_quoted_csv():
    """goods_quoted_libreoffice.csv: QUOTED_ROWS as LibreOffice saves them as
    CSV (UTF-8, comma, double quotes)."""
    import openpyxl
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not installed: the quoted CSV not made")
        return
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "goods_quoted_libreoffice.xlsx")
        wb = openpyxl.Workbook()
        for row in QUOTED_ROWS:
            wb.active.append(row)
        wb.save(source)
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", work, source],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.move(os.path.join(work, "goods_quoted_libreoffice.csv"), out("goods_quoted_libreoffice.csv"))


def main():
    write_openpyxl(out("goods_openpyxl.xlsx"))
    write_xlwt(out("goods_xlwt.xls"))
    write_features(out("features.xlsx"))
    write_csvs()
    write_quoted_csv()
    libreoffice_copies(out("goods_openpyxl.xlsx"), "goods_libreoffice")
    libreoffice_copies(out("features.xlsx"), "features_libreoffice")
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "formulas.xlsx")
        write_formulas(source)
        libreoffice_copies(source, "formulas_libreoffice")


if __name__ == "__main__":
    main()
