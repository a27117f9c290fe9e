#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the hand-made goods files of test_hostile_files into a folder.

usage: hostile_files.py FOLDER

Each file stands for something shops receive from their suppliers' systems or
that a hostile sender can craft: .xlsx packages put together with zipfile,
.xls workbooks written record by record into a compound file of our own
making, and CSV files as raw bytes.
"""
import os
import struct
import sys
import zipfile

# ---- .xlsx -------------------------------------------------------------------

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def xlsx(path, sheets, shared=None, styles=None):
    """sheets: list of (name, kind, xml body) with kind worksheet or chartsheet."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
                   '2006/relationships"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % REL)
        entries, rels = [], []
        for i, (name, kind, body) in enumerate(sheets, 1):
            folder = "worksheets" if kind == "worksheet" else "chartsheets"
            entries.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i, i))
            rels.append('<Relationship Id="rId%d" Type="%s/%s" Target="%s/sheet%d.xml"/>'
                        % (i, REL, kind, folder, i))
            z.writestr("xl/%s/sheet%d.xml" % (folder, i), body)
        n = len(sheets)
        if shared is not None:
            rels.append('<Relationship Id="rId%d" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                        % (n + 1, REL))
            z.writestr("xl/sharedStrings.xml", '<?xml version="1.0"?><sst %s count="%d">%s</sst>'
                       % (NS, len(shared), "".join("<si><t>%s</t></si>" % s for s in shared)))
        if styles is not None:
            rels.append('<Relationship Id="rId%d" Type="%s/styles" Target="styles.xml"/>' % (n + 2, REL))
            z.writestr("xl/styles.xml", styles)
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook %s><sheets>%s</sheets></workbook>'
                   % (NS, "".join(entries)))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
                   '2006/relationships">%s</Relationships>' % "".join(rels))


def worksheet(rows):
    return '<?xml version="1.0"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (NS, rows)


def inline(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, text)


def write_xlsx_files(out):
    # Elapsed-time formats show the hours, minutes or seconds past one day.
    formats = [(164, "[h]:mm"), (165, "[h]:mm:ss"), (166, "[mm]:ss"), (167, "h:mm")]
    styles = ('<?xml version="1.0"?><styleSheet %s><numFmts count="4">%s</numFmts><cellXfs count="6">'
              '<xf numFmtId="0"/>%s<xf numFmtId="46"/></cellXfs></styleSheet>'
              % (NS, "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % f for f in formats),
                 "".join('<xf numFmtId="%d"/>' % f[0] for f in formats)))
    titles = "".join(inline("%s1" % c, t) for c, t in zip("ABCDEF", ["Code", "h", "hs", "ms", "time", "46"]))
    values = inline("A2", "k") + "".join('<c r="%s2" s="%d"><v>1.5</v></c>' % (c, s)
                                         for c, s in zip("BCD", (1, 2, 3)))
    values += '<c r="E2" s="4"><v>0.5</v></c><c r="F2" s="5"><v>1.5</v></c>'
    xlsx(os.path.join(out, "elapsed.xlsx"),
         [("Goods", "worksheet", worksheet('<row r="1">%s</row><row r="2">%s</row>' % (titles, values)))],
         styles=styles)

    # Character references with leading zeros; cell references in small letters.
    xlsx(os.path.join(out, "references.xlsx"),
         [("Goods", "worksheet", worksheet(
             '<row r="1"><c r="a1" t="s"><v>0</v></c><c r="b1" t="s"><v>1</v></c></row>'
             '<row r="2"><c r="a2"><v>7</v></c><c r="b2" t="s"><v>2</v></c></row>'
             '<row r="3"><c r="a3"><v>8</v></c><c r="b3" t="s"><v>3</v></c></row>'))],
         shared=["Code", "Name", "&#x00000004E2D;&#0000000000065;", "&amp;amp; &&x; &#xZZ; &"])

    # A chart sheet comes first; the goods are on the worksheet after it.
    chart = '<?xml version="1.0"?><chartsheet %s><drawing r:id="rId1"/></chartsheet>' % NS
    xlsx(os.path.join(out, "chart_first.xlsx"),
         [("Chart1", "chartsheet", chart),
          ("Goods", "worksheet", worksheet('<row r="1">%s%s</row><row r="2"><c r="A2"><v>1</v></c>%s</row>'
                                           % (inline("A1", "Code"), inline("B1", "Name"),
                                              inline("B2", "Pear"))))])

    # 3.2 million bare ampersands in one text.
    xlsx(os.path.join(out, "ampersands.xlsx"),
         [("Goods", "worksheet", worksheet('<row r="1">%s%s</row><row r="2"><c r="A2"><v>1</v></c>'
                                           '<c r="B2" t="s"><v>0</v></c></row>'
                                           % (inline("A1", "Code"), inline("B1", "Name"))))],
         shared=["&" * 3200000])

    # One stray cell in the last column (XFD) of a 3,000-row sheet, and of a
    # sheet that uses every row.
    for name, rows in (("stray_cell.xlsx", 3000), ("stray_cell_all_rows.xlsx", 1048576)):
        body = ['<row r="1">%s<c r="XFD1"><v>0</v></c></row>' % inline("A1", "Code")]
        body += ['<row r="%d"><c r="A%d"><v>%d</v></c></row>' % (r, r, r) for r in range(2, rows + 1)]
        xlsx(os.path.join(out, name), [("Goods", "worksheet", worksheet("".join(body)))])

    # 20 million empty shared texts: 100 MB of XML in a file of 100 KB.
    xlsx(os.path.join(out, "shared_texts.xlsx"),
         [("Goods", "worksheet", worksheet('<row r="1">%s%s</row>' % (inline("A1", "Code"), inline("B1", "Name"))))])
    with zipfile.ZipFile(os.path.join(out, "shared_texts.xlsx"), "a", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/sharedStrings.xml", '<?xml version="1.0"?><sst %s>%s</sst>' % (NS, "<si/>" * 20000000))

    # A 1,000,000-character shared string shown by 2,000 cells.
    body = ['<row r="1">%s%s</row>' % (inline("A1", "Code"), inline("B1", "Name"))]
    body += ['<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>0</v></c></row>' % (r, r, r, r)
             for r in range(2, 2002)]
    xlsx(os.path.join(out, "shared_text.xlsx"), [("Goods", "worksheet", worksheet("".join(body)))],
         shared=["x" * 1000000])


# ---- .xls --------------------------------------------------------------------

def record(kind, data):
    return struct.pack("<HH", kind, len(data)) + data


def unicode_text(text, short=False):
    raw = text.encode("utf-16-le")
    return struct.pack("<B" if short else "<H", len(text)) + b"\x01" + raw


def workbook_stream(sheet_name, cells, shared=None):
    """cells: (row, col, value) with str values as LABEL (or LABELSST with an
    int index when shared is given) and float values as NUMBER."""
    bof_globals = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x0206))
    sst = b""
    if shared is not None:
        # The SST: a string longer than one record goes on in CONTINUE
        # records, each starting with the string's option byte again.
        pieces, first = [], struct.pack("<II", 1, 1) + struct.pack("<H", len(shared)) + b"\x00"
        body = shared.encode("latin-1")
        room = 8224 - len(first)
        pieces.append(first + body[:room])
        body = body[room:]
        while body:
            pieces.append(b"\x00" + body[:8223])
            body = body[8223:]
        sst = record(0x00FC, pieces[0]) + b"".join(record(0x003C, p) for p in pieces[1:])
    sheet_rec_len = 4 + 4 + 2 + len(unicode_text(sheet_name, True))
    eof = record(0x000A, b"")
    sheet_at = len(bof_globals) + sheet_rec_len + len(sst) + len(eof)
    bound = record(0x0085, struct.pack("<IBB", sheet_at, 0, 0) + unicode_text(sheet_name, True))
    out = bof_globals + bound + sst + eof
    out += record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x0206))
    for row, col, value in cells:
        if isinstance(value, float):
            out += record(0x0203, struct.pack("<HHHd", row, col, 0, value))
        elif isinstance(value, int):
            out += record(0x00FD, struct.pack("<HHHI", row, col, 0, value))
        else:
            out += record(0x0204, struct.pack("<HHH", row, col, 0) + unicode_text(value))
    out += eof
    return out + b"\x00" * max(0, 4096 - len(out))  # no mini stream needed


def compound_file(entries):
    """entries: (name, type, left, right, child, data) in directory order;
    type 5 root, 1 storage, 2 stream. Streams are at least 4,096 bytes."""
    free, end_chain, fat_sect = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
    sectors, fat, starts = [], [], []
    for name, kind, left, right, child, data in entries:
        if kind != 2:
            starts.append(end_chain)
            continue
        data += b"\x00" * (-len(data) % 512)
        starts.append(len(sectors))
        count = len(data) // 512
        for i in range(count):
            sectors.append(data[i * 512:(i + 1) * 512])
            fat.append(len(sectors) if i + 1 < count else end_chain)
    directory = b""
    for (name, kind, left, right, child, data), start in zip(entries, starts):
        encoded = name.encode("utf-16-le") + b"\x00\x00"
        size = len(data) if kind == 2 else 0
        directory += (encoded.ljust(64, b"\x00") + struct.pack("<HBBIII", len(encoded), kind, 1, left, right,
                                                                child)
                      + b"\x00" * 36 + struct.pack("<IQ", start, size))
    directory += (b"\x00" * 64 + struct.pack("<HBBIII", 0, 0, 0, free, free, free) + b"\x00" * 36
                  + struct.pack("<IQ", 0, 0)) * (-len(entries) % 4)
    dir_start = len(sectors)
    for i in range(len(directory) // 512):
        sectors.append(directory[i * 512:(i + 1) * 512])
        fat.append(len(sectors) if i + 1 < len(directory) // 512 else end_chain)
    fat_start = len(sectors)
    count = 1  # FAT sectors of 128 entries each, which cover themselves too
    while count * 128 < len(sectors) + count:
        count += 1
    assert count <= 109  # all in the header's DIFAT
    fat += [fat_sect] * count
    fat_bytes = b"".join(struct.pack("<I", v) for v in fat).ljust(count * 512, b"\xff")
    sectors += [fat_bytes[i * 512:(i + 1) * 512] for i in range(count)]
    difat = b"".join(struct.pack("<I", fat_start + i) for i in range(count)).ljust(109 * 4, b"\xff")
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\x00" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\x00" * 6
              + struct.pack("<IIIIIIIII", 0, count, dir_start, 0, 4096, end_chain, 0, end_chain, 0)
              + difat)
    return header + b"".join(sectors)


def write_xls_files(out):
    none = 0xFFFFFFFF
    goods = workbook_stream("Goods", [(0, 0, "Code"), (0, 1, "Name"), (1, 0, 1.0), (1, 1, "鸭")])
    embedded = workbook_stream("Embedded", [(0, 0, "Embedded"), (1, 0, "wrong table")])
    # The embedded object's storage and its own Workbook stream come before
    # the workbook's: root -> child 1 (storage, right sibling 3); 1 -> child 2.
    with open(os.path.join(out, "embedded_first.xls"), "wb") as f:
        f.write(compound_file([
            ("Root Entry", 5, none, none, 1, b""),
            ("MBD0000A1B2", 1, none, 3, 2, b""),
            ("Workbook", 2, none, none, none, embedded),
            ("Workbook", 2, none, none, none, goods),
        ]))
    # A DIFAT chain that loops on a sector naming no FAT sector: each step
    # adds nothing, so only the count of steps tells the loop.
    book = compound_file([("Root Entry", 5, none, none, 1, b""),
                          ("Workbook", 2, none, none, none, goods)])
    loop_sector = (len(book) - 512) // 512
    header = bytearray(book[:512])
    header[0x44:0x4C] = struct.pack("<II", loop_sector, 1)
    loop = b"\xff" * 508 + struct.pack("<I", loop_sector)
    with open(os.path.join(out, "difat_loop.xls"), "wb") as f:
        f.write(bytes(header) + book[512:] + loop)
    # A 65,535-character shared string (the longest .xls holds) shown by 20,000 cells.
    cells = [(0, 0, "Code"), (0, 1, "Name")]
    for r in range(1, 20001):
        cells += [(r, 0, float(r)), (r, 1, 0)]
    with open(os.path.join(out, "shared_text.xls"), "wb") as f:
        f.write(compound_file([("Root Entry", 5, none, none, 1, b""),
                               ("Workbook", 2, none, none, none,
                                workbook_stream("Goods", cells, shared="y" * 65535))]))


# ---- CSV ---------------------------------------------------------------------

def write_csv_files(out):
    def put(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    # GBK words whose bytes are well-formed UTF-8 on their own.
    put("gbk_words.csv", "Code,Name\r\n1,鸭\r\n2,虾\r\n3,蟹\r\n4,散装\r\n".encode("gbk"))
    # UTF-8 without a mark whose first non-ASCII text comes after 8 MB.
    filler = ("1000,%s\r\n" % ("a" * 90)).encode() * 90000
    put("utf8_late.csv", b"Code,Name\r\n" + filler + "9,苹果\r\n".encode("utf-8"))
    put("nul_padded.csv", b"Code,Name\r\n1,a\r\n" + b"\x00" * 4096)
    put("dos_eof.csv", b"Code,Name\r\n1,a\r\n\x1a")
    put("nul_inside.csv", b"Code,Name\r\n1,a\x00b\r\n2,c\r\n" + b"\x00" * 16)
    put("blank_lines.csv", b"Code,Name,Price\r\n" + b"\n" * 100000)
    put("empty.csv", b"")


def main():
    out = sys.argv[1]
    write_xlsx_files(out)
    write_xls_files(out)
    write_csv_files(out)


if __name__ == "__main__":
    main()
