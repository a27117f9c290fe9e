// SPDX-License-Identifier: MIT
// Reading goods files: the text file reader, the .xls and .xlsx readers behind
// the workbook seam, and the import into a table, against files written by
// other programs (openpyxl, xlwt, LibreOffice, libxlsxwriter).

#include "files/cell_table.h"
#include "files/import.h"
#include "files/stdio_file_ex.h"
#include "files/workbook.h"
#include "tests/support/file_bytes.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <limits>
#include <set>

using namespace velmora::files;
using velmora::TableGoods;
using velmora::TableVariables;

using velmora::test::readAll;
using velmora::test::writeFile;

namespace {

// The directory macro must expand to a string literal, as it is joined to "/" before
// QStringLiteral sees it. The name goes through QLatin1String, so fixture names have to stay
// within Latin-1.
QString fixture(const char* name) {
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/") + QLatin1String(name);
}

// The grid as the import leaves it; it insists on the grid's own order of
// operations (columns first, rows appended in turn, cells inside the row).
class RecordingSink final : public ImportSink {
public:
    // A failed check here marks the running test as failed but returns from this method alone, so
    // the import carries on with its next call. Columns have to arrive from 0 upwards and before
    // the first row.
    void insertColumn(int col, const QString& title, int width) override {
        QCOMPARE_EQ(col, int(titles.size()));
        QVERIFY(rows.empty());
        titles << title;
        widths << width;
    }
    // The index must equal the number of rows held, so a skipped or repeated row shows at once,
    // and no data row may follow the blank one. The first cell makes a one-item list, which is why
    // an empty line is later compared with a list of one empty string.
    void insertRow(int row, const QString& firstCell) override {
        QCOMPARE_EQ(row, int(rows.size()));
        QVERIFY(!blankRow);
        rows.push_back(QStringList(firstCell));
    }
    // Column 0 is refused because its text comes with insertRow. Cells passed over are padded with
    // empty strings: text for column 3 in a row holding one cell first grows it to three, then
    // sets the fourth. A row is never padded beyond its last cell, so short lines give short
    // lists.
    void setCellText(int row, int col, const QString& text) override {
        QVERIFY(row < int(rows.size()) && col > 0 && col < int(titles.size()));
        QStringList& r = rows[size_t(row)];
        while (r.size() <= col)
            r << QString();
        r[col] = text;
    }
    // The pairs are row, then column, both from 0. Nothing is checked here, so a test that cares
    // about a cell beyond a row's end asks for its absence with count.
    void setCellEditable(int row, int col) override { editable.insert({row, col}); }
    // This may come once. The tests take it as the mark of an import that ran to its end: blankRow
    // is expected true after a success and false after a failure.
    void appendBlankRow() override {
        QVERIFY(!blankRow);
        blankRow = true;
    }

    // Titles, widths and rows are public and filled in call order, so a test compares them
    // directly with the expected lists.
    QStringList titles;
    QList<int> widths;
    std::vector<QStringList> rows;
    std::set<std::pair<int, int>> editable;
    bool blankRow = false;
};

// A file whose reads fail after `failAt` bytes, as a disk or network share
// does when it goes away in the middle of a file.
class FailingBuffer final : public QBuffer {
public:
    // The data has to be set before the buffer is opened, because QBuffer refuses setData on an
    // open device. The object is therefore handed to the reader already open.
    FailingBuffer(const QByteArray& data, qint64 failAt) : m_failAt(failAt) {
        setData(data);
        open(QIODevice::ReadOnly);
    }

protected:
    // A read that would cross failAt is shortened to end there, so the bytes before it still
    // arrive: with failAt 8, a first request for 4096 bytes gets 8. From that point on the answer
    // is -1, which QIODevice treats as an error, where 0 would look like the end of the data.
    qint64 readData(char* data, qint64 maxSize) override {
        if (pos() >= m_failAt) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        return QBuffer::readData(data, std::min(maxSize, m_failAt - pos()));
    }

private:
    // A byte offset from the start of the data, counting a byte order mark too. It does not change
    // after construction.
    qint64 m_failAt;
};

// A file that does not open gives one marker line, so the comparison in the calling test fails
// with a readable text. In that case error is not written, and the caller's starting value stands.
QStringList readLines(const QString& path, int codePage, bool* error = nullptr) {
    CStdioFileEx file(codePage);
    if (!file.Open(path))
        return {QStringLiteral("<cannot open>")};
    QStringList lines;
    QString line;
    while (file.ReadString(line))
        lines << line;
    // The flag is asked for after the loop because ReadString returns false both at the end of the
    // file and on a failure; hasReadError tells the two apart.
    if (error)
        *error = file.hasReadError();
    return lines;
}

// Puts the FF FE mark in front and copies the string's own 16-bit units, two bytes for each, so
// "x" becomes FF FE 78 00. The units are in the byte order of the machine, which matches the mark
// on a little-endian one.
QByteArray utf16(const QString& text) {
    return QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// An .xlsx written by libxlsxwriter in its constant-memory mode, which keeps
// every text as an inline string instead of a shared one.
bool writeInlineStringBook(const QString& path, const QList<QVariantList>& rows) {
    // The braces zero the remaining options, which leaves them at the library's defaults. In
    // constant-memory mode a row is written out once a later one begins, so the loops below must
    // go row by row, downwards.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            // A double becomes a number cell and other values are written as text. A null QVariant
            // writes nothing, which is how a caller leaves a cell out of the sheet.
            if (v.typeId() == QMetaType::Double)
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            else if (!v.isNull())
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(),
                                       nullptr);
        }
    }
    // Closing is what assembles the file on disk, and it also frees the workbook, so wb and ws
    // must not be used after it. The result reports whether the file was written.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Copies an .xlsx with one entry replaced (data) or encrypted (password).
bool rewriteEntry(const QString& from, const QString& to, const char* entry, const QByteArray* data,
                  const char* password) {
    // QFile::copy does not overwrite, so this returns false when the target exists. Callers use a
    // fresh name or remove the old file first.
    if (!QFile::copy(from, to))
        return false;
    // The copy takes over the permissions of the fixture, which may be read-only in a source tree;
    // the owner needs write access for the archive to be changed.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(to).constData(), 0, &err);
    if (!z)
        return false;
    // The index is negative when the archive has no such entry. That makes ok false and skips both
    // changes, so a misspelt entry name fails the test instead of leaving an unchanged copy to
    // pass for a damaged one.
    const zip_int64_t index = zip_name_locate(z, entry, 0);
    bool ok = index >= 0;
    if (ok && data) {
        // The last argument, 0, tells libzip not to free the buffer. It does not copy it either:
        // the bytes are read during zip_close, so data must stay alive and unchanged until then. A
        // successful replace takes over src.
        zip_source_t* src = zip_source_buffer(z, data->constData(), zip_uint64_t(data->size()), 0);
        ok = src && zip_file_replace(z, zip_uint64_t(index), src, 0) == 0;
    }
    if (ok && password)
        ok = zip_file_set_encryption(z, zip_uint64_t(index), ZIP_EM_AES_256, password) == 0;
    // zip_close stands first in the condition so that it runs even when an earlier step failed.
    // Replacement and encryption are only noted before this point and are carried out here, so its
    // result counts as much as ok.
    return zip_close(z) == 0 && ok;
}

// Rewrites the sizes an entry declares in its local and central headers, as
// a crafted zip bomb does to look harmless.
bool declareSize(const QString& path, const char* entry, quint32 size) {
    // Only the header fields are patched. The compressed bytes and the compressed size remain
    // true, so the entry can still be unpacked and its real length differs from the declared one.
    QByteArray bytes = readAll(path);
    const QByteArray name(entry);
    int found = 0;
    // The name is searched for as plain bytes, so a hit may lie anywhere in the archive; the
    // signature tests below decide whether a header stands before it. Moving on by the length of
    // the name keeps the search from finding the same hit again.
    for (qsizetype at = 0; (at = bytes.indexOf(name, at)) >= 0; at += name.size()) {
        // Local header: sizes at 22 of the 30 bytes before the name; central: at 24 of 46.
        const char* sig = bytes.constData() + at;
        // The check of the position comes first because the signature is read 30 bytes before the
        // name, which would lie outside the array for an early hit.
        if (at >= 30 && QByteArray(sig - 30, 4) == QByteArray("PK\x03\x04", 4)) {
            qToLittleEndian(size, bytes.data() + at - 30 + 22);
            ++found;
        } else if (at >= 46 && QByteArray(sig - 46, 4) == QByteArray("PK\x01\x02", 4)) {
            qToLittleEndian(size, bytes.data() + at - 46 + 24);
            ++found;
        }
    }
    // Exactly one local and one central header must have been patched. With another count the file
    // is not written and the caller's QVERIFY fails, so a test cannot run on an archive whose two
    // headers disagree by accident.
    return found == 2 && writeFile(path, bytes);
}

} // namespace

// Qt Test runs the private slots in turn; a slot with a partner ending in _data runs once for each
// row the partner adds, and its QFETCH names and types must match the columns there. The text
// reader is tested through readLines, the workbook readers cell by cell through createBook, and
// the whole import through a RecordingSink. A failed check leaves its slot at once, so later
// checks may rely on earlier ones.
class TestFilesRead : public QObject {
    Q_OBJECT

private slots:
    void textReaderLines_data();
    void textReaderLines();
    void textReaderLongLinesStayWhole();
    void textReaderReadErrors();
    void textReaderOpen();

    void formatCellNumber_data();
    void formatCellNumber();

    void csvImport_data();
    void csvImport();
    void csvTitlesAndFields();
    void csvUtf16ReadErrorFails();
    void csvQuotedFromLibreOffice();
    void csvQuoting_data();
    void csvQuoting();

    void goodsWorkbooks_data();
    void goodsWorkbooks();
    void againstIndependentReaders_data();
    void againstIndependentReaders();
    void formulaResults_data();
    void formulaResults();
    void xlsxFeatures();
    void xlsxInlineStrings();
    void xlsxMarkupAndOrder();
    void xlsxUsualAndUnusualCells();
    void dateText_data();
    void dateText();
    void importKinds();
    void badFilesFail_data();
    void badFilesFail();

private:
    // One directory serves the whole run and is removed with the object. Data rows reuse names
    // such as lines.txt and quoting.csv, so a slot has to write its file before reading it.
    QTemporaryDir m_tmp;
};

// ---- text file reader ------------------------------------------------------

void TestFilesRead::textReaderLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QStringList>("lines");

    // The mark outweighs the code page: the file is read as UTF-16 although 936 is passed, and the
    // mark does not appear in the first title.
    QTest::newRow("utf16 mark dropped") << utf16("A,B\r\n1,2\r\n") << 936 << QStringList{"A,B", "1,2"};
    // In UTF-16 the line end takes one CR with its LF and the other CR stays in the text. The
    // 8-bit reader differs: see the row "CR CR LF loses all three".
    QTest::newRow("utf16 keeps one CR of CR CR LF") << utf16("a\r\r\nb") << 1252 << QStringList{"a\r", "b"};
    QTest::newRow("utf16 Chinese") << utf16(u8"苹果,1\n") << 1252 << QStringList{u8"苹果,1"};
    // The literal is split after BF because a hex escape takes in as many hex digits as follow,
    // and the C of "Code" is one.
    QTest::newRow("utf8 mark skipped") << QByteArray("\xEF\xBB\xBF"
                                                     "Code\r\nx")
                                       << 1252 << QStringList{"Code", "x"};
    // EF BB is enough for three bytes to be skipped, whatever the third one is: here EF, BB and
    // the letter A go, leaving "bc".
    QTest::newRow("EF BB loses three bytes") << QByteArray("\xEF\xBB"
                                                           "Abc\n")
                                             << 1252 << QStringList{"bc"};
    // With the mark gone the first line is empty but still counts as a line, so the list starts
    // with an empty string.
    QTest::newRow("utf8 mark alone on the first line")
        << QByteArray("\xEF\xBB\xBF\r\nx\r\n") << 1252 << QStringList{"", "x"};
    QTest::newRow("utf8 after mark") << QByteArray("\xEF\xBB\xBF"
                                                   "\xE8\x8B\xB9\xE6\x9E\x9C")
                                     << 936 << QStringList{u8"苹果"};
    // Two three-byte sequences are taken as UTF-8 even though the window's code page is 936 and no
    // mark is there.
    QTest::newRow("utf8 without mark, in any window")
        << QByteArray("Name\r\n\xE8\x8B\xB9\xE6\x9E\x9C\r\n") << 936 << QStringList{"Name", u8"苹果"};
    // EF BF BD is a real character that shares its first byte with the mark. Nothing may be
    // skipped, and the character must come through as it stands.
    QTest::newRow("utf8 without mark keeps its first bytes")
        << QByteArray("\xEF\xBF\xBDx\n") << 1252 << QStringList{u8"\uFFFDx"};
    // The big-endian mark is not recognised: FE and FF are decoded as two characters of code page
    // 1252.
    QTest::newRow("FE FF is 8-bit") << QByteArray("\xFE\xFF"
                                                  "A")
                                    << 1252 << QStringList{u8"þÿA"};
    QTest::newRow("1252") << QByteArray("caf\xE9\r\n") << 1252 << QStringList{u8"café"};
    QTest::newRow("936 GBK") << QByteArray("\xC6\xBB\xB9\xFB,7") << 936 << QStringList{u8"苹果,7"};
    // The second character is AA 47, whose last byte is also the ASCII letter G. It has to be
    // decoded together with its lead byte.
    QTest::newRow("950 Big5") << QByteArray("\xC4\xAB\xAA\x47") << 950 << QStringList{u8"蘋果"};
    QTest::newRow("empty lines") << QByteArray("a\n\n\r\nb") << 1252 << QStringList{"a", "", "", "b"};
    // The last line has no LF, yet its closing CR is dropped as well, so "b" comes out bare.
    QTest::newRow("CR CR LF loses all three") << QByteArray("a\r\r\nb\r") << 1252 << QStringList{"a", "b"};
    QTest::newRow("CR inside a line stays") << QByteArray("a\rb\n") << 1252 << QStringList{"a\rb"};
    // An empty file gives no lines and, as textReaderLines checks, no read error. Refusing such a
    // file is left to the import.
    QTest::newRow("empty file") << QByteArray() << 1252 << QStringList{};
    // UTF-8 without a mark needs evidence that holds for the window's code page.
    QTest::newRow("two-byte UTF-8 in 1252 is UTF-8")
        << QByteArray("caf\xC3\xA9") << 1252 << QStringList{u8"café"};
    // D1 BC is valid both as a UTF-8 character and as a GBK pair. Two such bytes are too little
    // evidence against code page 936, while the row above accepts a two-byte sequence under 1252.
    QTest::newRow("two-byte UTF-8 in 936 stays GBK")
        << QByteArray("\xD1\xBC,1") << 936 << QStringList{u8"鸭,1"};
    // E0 80 AF would spell a plain slash in three bytes, which UTF-8 forbids. The reader therefore
    // falls back to the code page and yields three separate characters.
    QTest::newRow("overlong UTF-8 is not UTF-8")
        << QByteArray("\xE0\x80\xAF") << 1252 << QStringList{u8"à€¯"};
    // What pads or ends a file is not text.
    QTest::newRow("NUL padding") << QByteArray("a\r\nb\0\0\0", 6) << 1252 << QStringList{"a", "b"};
    // The padding after the final line end must not count as one more line. The length 5 is given
    // because the constructor would otherwise stop at the first NUL.
    QTest::newRow("NUL padding after a line end") << QByteArray("a\r\n\0\0", 5) << 1252 << QStringList{"a"};
    // Six zero bytes make three NUL units, so the padding stays aligned with the 16-bit text.
    QTest::newRow("utf16 NUL padding")
        << utf16("a\r\nb") + QByteArray(6, '\0') << 1252 << QStringList{"a", "b"};
    // A 0x1A that stands alone after the last line end yields no line at all, not an empty one.
    QTest::newRow("final 0x1A on its own line") << QByteArray("a\r\n\x1A") << 1252 << QStringList{"a"};
    QTest::newRow("final 0x1A after text") << QByteArray("a,b\x1A") << 1252 << QStringList{"a,b"};
    QTest::newRow("0x1A inside a line stays") << QByteArray("a\x1A"
                                                            "b\n")
                                              << 1252
                                              << QStringList{"a\x1A"
                                                             "b"};
    QTest::newRow("one byte") << QByteArray("x") << 1252 << QStringList{"x"};
}

void TestFilesRead::textReaderLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, codePage);
    QFETCH(QStringList, lines);
    const QString path = m_tmp.filePath(QStringLiteral("lines.txt"));
    QVERIFY(writeFile(path, bytes));
    // It starts as true so that the check at the end proves that readLines opened the file and set
    // the flag to false.
    bool error = true;
    QCOMPARE(readLines(path, codePage, &error), lines);
    QVERIFY(!error);
}

void TestFilesRead::textReaderLongLinesStayWhole() {
    // Lines far past any buffer, with multi-byte characters across every
    // boundary: each arrives as one line with every character intact.
    const QString hanzi = QString(u8"苹果梨").repeated(30000); // 90,000 characters
    const QString path = m_tmp.filePath(QStringLiteral("long.csv"));
    // The number picks how the file is encoded: GBK, UTF-8 with a mark, or UTF-16. The reader is
    // given 936 in all three rounds. In the GBK file the leading x puts the two-byte characters at
    // odd offsets, so a boundary at any even offset past the first falls inside a character.
    for (int codePage : {936, 65001, 1200}) {
        QByteArray bytes;
        if (codePage == 1200)
            bytes = utf16(QStringLiteral("x") + hanzi + QStringLiteral("\r\nend"));
        else if (codePage == 65001)
            bytes = "\xEF\xBB\xBF" + (QStringLiteral("x") + hanzi + QStringLiteral("\r\nend")).toUtf8();
        else
            bytes = QByteArray("x\xC6\xBB\xB9\xFB\xC0\xE6").repeated(1) +
                    QByteArray("\xC6\xBB\xB9\xFB\xC0\xE6").repeated(29999) + "\r\nend";
        QVERIFY(writeFile(path, bytes));
        const QStringList lines = readLines(path, 936);
        QCOMPARE(lines.size(), 2);
        // 90,000 characters and the leading x make 90,001. A line broken at a buffer's end would
        // change this count or the number of lines.
        QCOMPARE(lines[0].size(), hanzi.size() + 1);
        // QVERIFY on the comparison keeps two strings of this length out of a failure message.
        QVERIFY(lines[0] == QStringLiteral("x") + hanzi);
        QCOMPARE(lines[1], QStringLiteral("end"));
    }
}

void TestFilesRead::textReaderReadErrors() {
    // A device that fails part way: the lines before the failure come, then
    // the reader stops with an error instead of a quiet end of file.
    for (const QByteArray& bytes :
         {utf16(QStringLiteral("a,b\r\n1,2\r\n3,4\r\n")), QByteArray("a,b\r\n1,2\r\n3,4\r\n")}) {
        CStdioFileEx file;
        // Half of either input ends at the same place: 16 of 32 bytes in UTF-16 and 7 of 15 in
        // 8-bit text both stop after "1,". The first line is whole and the second is cut.
        QVERIFY(file.Open(std::make_unique<FailingBuffer>(bytes, bytes.size() / 2)));
        QString line;
        QVERIFY(file.ReadString(line));
        QCOMPARE(line, QStringLiteral("a,b"));
        // How many more lines come before the failure is left open. The loop only drains the
        // reader, since the error is known for sure once ReadString has returned false.
        while (file.ReadString(line)) {
        }
        QVERIFY(file.hasReadError());
        QVERIFY(!file.errorString().isEmpty());
    }
    // A NUL byte: binary data, not text.
    const QString path = m_tmp.filePath(QStringLiteral("nul.csv"));
    // The eight bytes include a NUL with text after it, unlike the padding cases, where nothing
    // else follows. The line before it is still delivered, and the line that holds it is not.
    QVERIFY(writeFile(path, QByteArray("a,b\nc\0d\n", 8)));
    bool error = false;
    QCOMPARE(readLines(path, 1252, &error), QStringList{"a,b"});
    QVERIFY(error);
}

void TestFilesRead::textReaderOpen() {
    CStdioFileEx file;
    QVERIFY(!file.Open(m_tmp.filePath(QStringLiteral("missing.csv"))));
    QVERIFY(!file.errorString().isEmpty());
    const QString path = m_tmp.filePath(QStringLiteral("probe.csv"));
    QVERIFY(writeFile(path, utf16(QStringLiteral("x"))));
    // A mode that allows writing is refused even though the file exists and can be read. The same
    // object then opens it with a read-only mode, so a refused Open does not spoil the object.
    QVERIFY(!file.Open(path, QIODevice::ReadWrite | QIODevice::Text));
    QVERIFY(file.Open(path, QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(file.utf16);
    QCOMPARE(file.codePage, -1);
    // The probe on its own: a file too short for a mark changes nothing.
    QVERIFY(writeFile(path, QByteArray("\xFF")));
    // utf16 is still true from the file opened above, so the check that follows shows that the
    // probe itself sets it back to false for a file of one byte.
    file.ProbeEncoding(path);
    QVERIFY(!file.utf16);
    file.ProbeEncoding(m_tmp.filePath(QStringLiteral("missing.csv")));
    QVERIFY(!file.utf16);
}

// ---- FormatCellNumber ------------------------------------------------------

void TestFilesRead::formatCellNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const double inf = std::numeric_limits<double>::infinity();
    // Values are rounded to six decimals and lose their trailing zeros: 0.1234567 gives 0.123457,
    // while 2.0000004 becomes 2.000000 and then 2. A result of minus zero loses its sign. Below
    // 1e56 the digits are written out in full, so 9.9e55 shows what its double holds exactly; from
    // 1e56 on the exponent form is used.
    const struct {
        const char* name;
        double value;
        const char* text;
    } cases[] = {
        {"12.5", 12.5, "12.5"},
        {"3", 3, "3"},
        {"-0.25", -0.25, "-0.25"},
        {"100", 100, "100"},
        {"0.1234567 rounds", 0.1234567, "0.123457"},
        {"2.0000004", 2.0000004, "2"},
        {"0.9999996", 0.9999996, "1"},
        {"-3.125", -3.125, "-3.125"},
        {"12.50", 12.50, "12.5"},
        {"0", 0.0, "0"},
        {"-0 shows 0", -0.0, "0"},
        {"tiny negative shows 0", -0.0000001, "0"},
        {"1e-7", 1e-7, "0"},
        {"big integer", 123456789012.0, "123456789012"},
        {"just below 1e56", 9.9e55, "99000000000000000604932794715320407657363913621593128960"},
        {"1e56", 1e56, "1e+56"},
        {"-1e300", -1e300, "-1e+300"},
        {"largest", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"inf", inf, "inf"},
        {"-inf", -inf, "-inf"},
        {"nan", std::nan(""), "nan"},
    };
    for (const auto& c : cases)
        QTest::newRow(c.name) << c.value << QString::fromLatin1(c.text);
}

void TestFilesRead::formatCellNumber() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatCellNumber(value), text);
}

// ---- CSV import ------------------------------------------------------------

void TestFilesRead::csvImport_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("codePage");
    // 65001 is not handed to the import: csvImport replaces it with 936. The Chinese name in this
    // file comes out right only if the reader recognises UTF-8 without a mark.
    QTest::newRow("utf8 without mark") << "goods_utf8.csv" << 65001;
    QTest::newRow("utf8 with mark") << "goods_utf8_bom.csv" << 1252;
    QTest::newRow("utf16le") << "goods_utf16le.csv" << 1252;
    QTest::newRow("gbk") << "goods_gbk.csv" << 936;
}

void TestFilesRead::csvImport() {
    QFETCH(QString, file);
    QFETCH(int, codePage);
    RecordingSink sink;
    ImportOptions options;
    options.ansiCodePage = codePage == 65001 ? 936 : codePage;
    const ImportOutcome outcome = importGoodsFile(fixture(file.toLatin1().constData()), options, sink);
    QCOMPARE(outcome.result, ImportResult::Success);
    // For a CSV file the count is one more than the number of titles: three titles give 4. That
    // makes this a goods table, since tableKindForColumnCount draws the line between 3 and 4. A
    // workbook reports its columns without the extra one.
    QCOMPARE(outcome.columnCount, 4);
    QCOMPARE(tableKindForColumnCount(outcome.columnCount), TableGoods);
    QCOMPARE(sink.titles, (QStringList{"Code", "Name", "Price"}));
    // The width is 80 for a column at the default scale factor; csvTitlesAndFields expects 100 at
    // 1.25.
    QCOMPARE(sink.widths, (QList<int>{80, 80, 80}));
    QVERIFY(sink.blankRow);
    QCOMPARE(sink.rows.size(), size_t(4));
    // A CSV field stays the text it is, so the price keeps its final zero. The same price from a
    // workbook is a number and shows as 12.5.
    QCOMPARE(sink.rows[0], (QStringList{"1001", u8"苹果", "12.50"}));
    QCOMPARE(sink.rows[1], QStringList{""}); // the empty line
    // A quoted field holds its comma.
    QCOMPARE(sink.rows[2], (QStringList{"1002", "Salt, fine", "7"}));
    QCOMPARE(sink.rows[3], (QStringList{"1003", "Pear", "-3.125"}));
    // Only cells that the line supplied become editable. The empty line supplied one empty field,
    // so column 0 of its row is editable and column 1 is not.
    QVERIFY(sink.editable.count({1, 0}) && !sink.editable.count({1, 1}));
    QVERIFY(sink.editable.count({2, 2}));
}

void TestFilesRead::csvTitlesAndFields() {
    // 25 titles: 20 columns and a column count of 21; the fields past the
    // 20th in every line are not shown. Short lines fill what they have.
    QStringList titles;
    QStringList fields;
    for (int i = 0; i < 25; ++i) {
        titles << QStringLiteral("T%1").arg(i);
        fields << QStringLiteral("v%1").arg(i);
    }
    // The upper-case ending is part of the test, as the format is chosen by the extension without
    // regard to case.
    const QString path = m_tmp.filePath(QStringLiteral("wide.CSV"));
    QVERIFY(writeFile(path, (titles.join(u',') + "\n" + fields.join(u',') + "\nk,x\n").toUtf8()));
    RecordingSink sink;
    ImportOptions options;
    options.scaleFactor = 1.25;
    const ImportOutcome outcome = importGoodsFile(path, options, sink);
    QCOMPARE(outcome.result, ImportResult::Success);
    QCOMPARE(outcome.columnCount, 21);
    QCOMPARE(sink.titles, titles.mid(0, 20));
    QCOMPARE(sink.widths.value(0), 100);
    // The first 20 fields, v0 to v19, are kept. The remaining five must not reach the sink, whose
    // own check on the column number would fail the test.
    QCOMPARE(sink.rows[0], fields.mid(0, 20));
    QCOMPARE(sink.rows[1], (QStringList{"k", "x"}));
    QVERIFY(sink.editable.count({0, 19}) && !sink.editable.count({0, 20}) && !sink.editable.count({1, 2}));

    // An empty file (or one of nothing but NUL padding) is a failed import,
    // as an empty workbook is: it must not pass for an empty table.
    const QString empty = m_tmp.filePath(QStringLiteral("empty.csv"));
    // Both inputs contain no line of text. The sink must stay untouched and the count is -1, so a
    // caller can tell this from a file with titles but no rows.
    for (const QByteArray& bytes : {QByteArray(), QByteArray(64, '\0')}) {
        QVERIFY(writeFile(empty, bytes));
        RecordingSink emptySink;
        const ImportOutcome none = importGoodsFile(empty, options, emptySink);
        QCOMPARE(none.result, ImportResult::Failed);
        QCOMPARE(none.problem.reason, FileReason::EmptyFile);
        QCOMPARE(none.columnCount, -1);
        QVERIFY(emptySink.titles.isEmpty() && !emptySink.blankRow);
    }
}

void TestFilesRead::csvUtf16ReadErrorFails() {
    const QByteArray bytes = utf16(QStringLiteral("Code,Name\r\n1,a\r\n2,b\r\n3,c\r\n"));
    CStdioFileEx file;
    // The text takes 54 bytes with its mark, so reads fail after 46: the title line, "1,a" and
    // "2,b" are whole and the last record breaks off after its "3". The import has good rows by
    // then and must still fail.
    QVERIFY(file.Open(std::make_unique<FailingBuffer>(bytes, bytes.size() - 8)));
    RecordingSink sink;
    const ImportOutcome outcome = importCsv(file, ImportOptions(), sink);
    QCOMPARE(outcome.result, ImportResult::Failed);
    QVERIFY(!outcome.problem.isNone());
    QVERIFY(!sink.blankRow); // the window throws this half-read table away
}

// Every text cell of this file is quoted by LibreOffice (numbers are not):
// a comma, a line break and doubled quotes inside the quotes.
void TestFilesRead::csvQuotedFromLibreOffice() {
    RecordingSink sink;
    const ImportOutcome outcome =
        importGoodsFile(fixture("goods_quoted_libreoffice.csv"), ImportOptions(), sink);
    QCOMPARE(outcome.result, ImportResult::Success);
    QCOMPARE(sink.titles, (QStringList{"Code", "Name", "Price", "Note"}));
    QCOMPARE(sink.rows.size(), size_t(4));
    QCOMPARE(sink.rows[0], (QStringList{"1001", "Apple, red", "12.5", "He said \"fresh\""}));
    // A line break inside a quoted CSV field is kept in the cell. The workbook import drops it, as
    // goodsWorkbooks shows with "line oneline two".
    QCOMPARE(sink.rows[1], (QStringList{"1002", "line one\nline two", "3", "plain"}));
    QCOMPARE(sink.rows[2], (QStringList{"1003", "\"quoted\"", "-0.25", "a, \"b\", c"}));
    QCOMPARE(sink.rows[3], (QStringList{"1004", u8"苹果", "7", " spaced "}));
    QVERIFY(sink.editable.count({1, 3}) && sink.blankRow);
}

void TestFilesRead::csvQuoting_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The title row and the data rows, or for a refused file the start of
    // the problem's detail.
    QTest::addColumn<QList<QStringList>>("rows");
    // An empty refusal means the file must be accepted, and then rows holds the titles first and
    // the data after them. Otherwise the problem's detail must equal this text exactly and rows is
    // left empty.
    QTest::addColumn<QString>("refusal");
    using Rows = QList<QStringList>;
    // A quote opens a quoted field only as its very first character. In ab"c,d" the field begins
    // with a, so both quotes are plain text and the comma still separates.
    QTest::newRow("quote inside an unquoted field stays")
        << QByteArray("A,B,C\n1,ab\"c,d\"\n") << Rows{{"A", "B", "C"}, {"1", "ab\"c", "d\""}} << "";
    QTest::newRow("a space before the quote: not quoted")
        << QByteArray("A,B,C\n1, \"a,b\"\n") << Rows{{"A", "B", "C"}, {"1", " \"a", "b\""}} << "";
    // After the closing quote the field goes on as unquoted text up to the next comma: "a" is
    // followed by b "c, which gives ab "c, and then d starts a new field.
    QTest::newRow("text after the closing quote is kept")
        << QByteArray("A,B,C\n1,\"a\"b \"c,d\n") << Rows{{"A", "B", "C"}, {"1", "ab \"c", "d"}} << "";
    // Two quotes are an empty field, four are a field holding one quote, and the comma at the end
    // of the line adds a third, empty field.
    QTest::newRow("empty and quote-only fields")
        << QByteArray("A,B,C\n\"\",\"\"\"\",\n") << Rows{{"A", "B", "C"}, {"", "\"", ""}} << "";
    QTest::newRow("quoted titles") << QByteArray("\"Code, main\",\"Na\"\"me\"\r\n1,2\r\n")
                                   << Rows{{"Code, main", "Na\"me"}, {"1", "2"}} << "";
    QTest::newRow("CR LF inside, CR LF lines") << QByteArray("A,B\r\n1,\"x\r\ny\"\r\n2,z\r\n")
                                               << Rows{{"A", "B"}, {"1", "x\r\ny"}, {"2", "z"}} << "";
    // The line break inside the quotes is kept as the file has it and is not adapted to the CR LF
    // that ends the other lines.
    QTest::newRow("LF inside, CR LF lines")
        << QByteArray("A,B\r\n1,\"x\ny\"\r\n") << Rows{{"A", "B"}, {"1", "x\ny"}} << "";
    // Inside quotes even CR CR LF stays complete, although the 8-bit reader drops it at the end of
    // an ordinary line. The field w lies past the two titled columns and is left out.
    QTest::newRow("empty lines and CR CR LF inside")
        << QByteArray("A,B\n1,\"x\n\n\r\r\ny\",w\n") << Rows{{"A", "B"}, {"1", "x\n\n\r\r\ny"}} << "";
    QTest::newRow("UTF-16 CR LF inside")
        << utf16("A,B\r\n1,\"x\r\ny\",q\r\n2,z") << Rows{{"A", "B"}, {"1", "x\r\ny"}, {"2", "z"}} << "";
    // A field past the columns is read past with its line breaks.
    QTest::newRow("quoted field past the columns")
        << QByteArray("A,B\n1,2,\"x\n,y\",3\n4,5\n") << Rows{{"A", "B"}, {"1", "2"}, {"4", "5"}} << "";
    // The closing quote is the last byte of the file. No line end is needed after it for the field
    // to count as closed.
    QTest::newRow("closed by the last byte") << QByteArray("A\n\"x\ny\"") << Rows{{"A"}, {"x\ny"}} << "";
    // A quote that is never closed would take the rest of the file into one
    // cell: the file is refused, naming the line where the field began.
    QTest::newRow("never closed") << QByteArray("A,B\n1,\"abc\n2,x\n3,y\n") << Rows{}
                                  << "line 2: a quoted field is not closed";
    QTest::newRow("never closed, no final line end")
        << QByteArray("A,B\n1,2\n3,\"abc") << Rows{} << "line 3: a quoted field is not closed";
    QTest::newRow("title never closed")
        << QByteArray("\"A,B\n") << Rows{} << "line 1: a quoted field is not closed";
}

void TestFilesRead::csvQuoting() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, refusal);
    const QString path = m_tmp.filePath(QStringLiteral("quoting.csv"));
    QVERIFY(writeFile(path, bytes));
    RecordingSink sink;
    const ImportOutcome outcome = importGoodsFile(path, ImportOptions(), sink);
    // A refused file must fail as Unreadable with the exact detail. The rows are not compared,
    // since some may have reached the sink before the open quote was found; what matters is that
    // the closing blank row never came.
    if (!refusal.isEmpty()) {
        QCOMPARE(outcome.result, ImportResult::Failed);
        QCOMPARE(outcome.problem.reason, FileReason::Unreadable);
        QCOMPARE(outcome.problem.detail, refusal);
        QVERIFY(!sink.blankRow);
        return;
    }
    QCOMPARE(outcome.result, ImportResult::Success);
    QCOMPARE(sink.titles, rows.value(0));
    // The title row is taken off the expected count. Comparing the sizes first also keeps the loop
    // from passing quietly when the import delivered too few rows.
    QCOMPARE(int(sink.rows.size()), int(rows.size()) - 1);
    for (size_t r = 0; r < sink.rows.size(); ++r)
        QCOMPARE(sink.rows[r], rows.value(qsizetype(r) + 1));
}

// ---- workbooks -------------------------------------------------------------

void TestFilesRead::goodsWorkbooks_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("formulaResult");
    // openpyxl writes formulas without a stored result; xlwt got the value.
    QTest::newRow("openpyxl xlsx") << "goods_openpyxl.xlsx"
                                   << "";
    QTest::newRow("LibreOffice xlsx") << "goods_libreoffice.xlsx"
                                      << "25";
    QTest::newRow("LibreOffice xls") << "goods_libreoffice.xls"
                                     << "25";
    QTest::newRow("xlwt xls") << "goods_xlwt.xls"
                              << "25";
}

void TestFilesRead::goodsWorkbooks() {
    QFETCH(QString, file);
    QFETCH(QString, formulaResult);
    RecordingSink sink;
    const ImportOutcome outcome =
        importGoodsFile(fixture(file.toLatin1().constData()), ImportOptions(), sink);
    QCOMPARE(outcome.result, ImportResult::Success);
    // Five titles give a count of 5, without the extra one that a CSV import adds.
    QCOMPARE(outcome.columnCount, 5);
    QCOMPARE(sink.titles, (QStringList{"Code", "Name", "Price", "Date", "Note"}));
    // Sheet rows 2 and 4 have no first cell and are left out; the line
    // break goes; numbers show without trailing zeros; dates as date text.
    QCOMPARE(sink.rows.size(), size_t(3));
    QCOMPARE(sink.rows[0], (QStringList{"1001", u8"苹果", "12.5", "2023-05-17", "line oneline two"}));
    QCOMPARE(sink.rows[1], (QStringList{"1003", "Pear", "7", "2023-05-17 08:30:00", formulaResult}));
    QCOMPARE(sink.rows[2], (QStringList{"1005", "Salt, fine", "-3.125", "08:15:00", "plain"}));
    QVERIFY(sink.editable.count({2, 4}) && !sink.editable.count({3, 0}));
    QVERIFY(sink.blankRow);
}

void TestFilesRead::againstIndependentReaders_data() {
    QTest::addColumn<QString>("file");
    // When true, the script is called with --write and a path in the temporary directory, where
    // the test then expects to find the workbook. When false, the file column already holds the
    // full path of a fixture.
    QTest::addColumn<bool>("write");
    // xlwt, with shared strings over many CONTINUE records and texts cut at
    // their boundaries; and the fixtures as LibreOffice and xlwt saved them.
    QTest::newRow("CONTINUE records") << "continued.xls" << true;
    for (const char* name :
         {"goods_libreoffice.xls", "goods_xlwt.xls", "formulas_libreoffice.xls", "features_libreoffice.xls"})
        QTest::newRow(name) << fixture(name) << false;
    // .xlsx the same way, against openpyxl.
    for (const char* name : {"goods_openpyxl.xlsx", "goods_libreoffice.xlsx", "formulas_libreoffice.xlsx",
                             "features.xlsx", "features_libreoffice.xlsx"})
        QTest::newRow(name) << fixture(name) << false;
}

void TestFilesRead::againstIndependentReaders() {
    // Every cell as xlrd or openpyxl, readers Velmora did not write, see it.
    QFETCH(QString, file);
    QFETCH(bool, write);
    const QString path = write ? m_tmp.filePath(file) : file;
    QStringList args{fixture("read_back.py")};
    if (write)
        args << QStringLiteral("--write");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), args << path);
    // The wait also returns false when Python could not be started, so a machine without it fails
    // here and not at the exit code.
    QVERIFY(py.waitForFinished(60000));
    QCOMPARE(py.exitCode(), 0);
    // The script prints one JSON array for a sheet row, with a kind and a value for a cell. The
    // final line end is trimmed first, as it would otherwise split off an empty line and make the
    // row count one too high.
    const QList<QByteArray> lines = py.readAllStandardOutput().trimmed().split('\n');
    auto book = createBook(importedFormat(path));
    QVERIFY2(book->load(path), qPrintable(book->errorText()));
    Sheet* s = book->sheet(0);
    // lastRow and lastCol are one past the last used index, so they compare directly with counts.
    // The script's rows may be shorter than the sheet is wide, which is why the columns are only
    // checked as a lower bound.
    QCOMPARE(s->lastRow(), int(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        const QJsonArray cells = QJsonDocument::fromJson(lines[r]).array();
        QVERIFY(s->lastCol() >= int(cells.size()));
        for (int c = 0; c < cells.size(); ++c) {
            const QJsonArray cell = cells[c].toArray();
            if (cell[0] == QStringLiteral("n")) {
                QCOMPARE(s->cellKind(r, c), CellKind::Number);
                QCOMPARE(s->readNumber(r, c), cell[1].toDouble());
            } else if (cell[0] == QStringLiteral("t")) {
                // Booleans and errors come under this tag as well as text, so it is only required
                // that the cell is not a number; the displayed text must match exactly.
                QVERIFY(s->cellKind(r, c) != CellKind::Number);
                QCOMPARE(s->readText(r, c), cell[1].toString());
            } else if (cell[0] == QStringLiteral("d")) {
                const QString date = cell[1].toString();
                const QString text = s->readText(r, c);
                // The other reader may give a bare date where this one adds a midnight time,
                // depending on the cell's format. Both forms are accepted; any other time of day
                // has to match.
                QVERIFY2(text == date || text == date + QStringLiteral(" 00:00:00"), qPrintable(text));
            }
        }
    }
}

void TestFilesRead::formulaResults_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << "formulas_libreoffice.xls";
    QTest::newRow("xlsx") << "formulas_libreoffice.xlsx";
}

void TestFilesRead::formulaResults() {
    // Formula cells read as the results the file stores, of every type.
    QFETCH(QString, file);
    auto book = createBook(importedFormat(file));
    QVERIFY2(book->load(fixture(file.toLatin1().constData())), qPrintable(book->errorText()));
    Sheet* s = book->sheet(0);
    // Three rows are in use, indexes 0 to 2. The checks below look at rows 1 and 2, where columns
    // 1 to 4 hold text, boolean, error and number results in that order.
    QCOMPARE(s->lastRow(), 3);
    QCOMPARE(s->lastCol(), 5);
    QCOMPARE(s->cellKind(1, 1), CellKind::Text);
    QCOMPARE(s->readText(1, 1), QString::fromUtf8(u8"Ab长文本"));
    QCOMPARE(s->readText(2, 1), QString(300, u'x'));
    QCOMPARE(s->cellKind(1, 2), CellKind::Boolean);
    QCOMPARE(s->readText(1, 2), QStringLiteral("TRUE"));
    QCOMPARE(s->readText(2, 2), QStringLiteral("FALSE"));
    QCOMPARE(s->cellKind(1, 3), CellKind::Error);
    QCOMPARE(s->readText(1, 3), QStringLiteral("#DIV/0!"));
    QCOMPARE(s->readText(2, 3), QStringLiteral("#N/A"));
    QCOMPARE(s->cellKind(1, 4), CellKind::Number);
    QCOMPARE(s->readNumber(1, 4), 7.0);
    QCOMPARE(s->readNumber(2, 4), -0.125);
}

void TestFilesRead::xlsxFeatures() {
    // Hand-made parts for what the writers above never produce.
    auto book = createBook(FileFormat::Xlsx);
    QVERIFY2(book->load(fixture("features.xlsx")), qPrintable(book->errorText()));
    Sheet* s = book->sheet(0);
    QVERIFY(s);
    QCOMPARE(s->lastRow(), 4);
    QCOMPARE(s->lastCol(), 6);
    // The expected kind and text of one cell, with row and column counted from 0. For a Number the
    // text is empty, because readText gives nothing for it and the value must be read with
    // readNumber.
    struct Cell {
        int row, col;
        CellKind kind;
        const char* text;
    };
    const Cell cells[] = {
        {0, 0, CellKind::Text, "Code"},
        {0, 1, CellKind::Text, "When (1904)"}, // rich text runs joined
        {0, 2, CellKind::Text, "Flag"},        // inline string
        {0, 3, CellKind::Text, "Bad value"},   // rich inline string
        {0, 4, CellKind::Text, "Formula"},     // cached string result
        {0, 5, CellKind::Text, u8"価格"},      // phonetic run left out
        {1, 0, CellKind::Text, "A-1"},
        {1, 1, CellKind::Text, "1904-01-01"}, // format 14, 1904 system
        {1, 2, CellKind::Boolean, "TRUE"},
        {1, 3, CellKind::Error, "#DIV/0!"},
        {1, 4, CellKind::Number, ""},                  // cached number result
        {1, 5, CellKind::Text, "2024-02-29 13:45:00"}, // ISO date cell
        {2, 0, CellKind::Text, "A-2"},                 // cells without references
        {2, 1, CellKind::Text, "1904-01-02 12:00:00"}, // custom date format
        {2, 2, CellKind::Boolean, "FALSE"},
        {2, 3, CellKind::Empty, ""}, // formula without a result
        {2, 4, CellKind::Text, "A-2"},
        {2, 5, CellKind::Text, "2024-03-01"},
        {3, 1, CellKind::Text, "2027-03-16 00:00:00"}, // format 22
        {3, 2, CellKind::Number, ""},                  // "days" is quoted: a number
        {3, 3, CellKind::Empty, ""},
        {9, 9, CellKind::Empty, ""},
    };
    // The last entry, row 9 and column 9, lies outside the used area of 4 by 6: asking for such a
    // cell must give Empty with no text. The two number cells are compared by value after the
    // loop.
    for (const Cell& c : cells) {
        QCOMPARE(s->cellKind(c.row, c.col), c.kind);
        QCOMPARE(s->readText(c.row, c.col), QString::fromUtf8(c.text));
    }
    QCOMPARE(s->readNumber(1, 4), 2.0);
    QCOMPARE(s->readNumber(3, 2), 3.5);
}

void TestFilesRead::xlsxInlineStrings() {
    const QString path = m_tmp.filePath(QStringLiteral("inline.xlsx"));
    // The row that starts with a null QVariant has no first cell, so the import leaves it out and
    // two of the three data rows arrive. The CR LF in the last name is dropped, giving "twolines".
    QVERIFY(writeInlineStringBook(path, {{"Code", "Name", "Price"},
                                         {"1001", u8"苹果", 12.5},
                                         {QVariant(), "no code", 1.0},
                                         {"1002", "two\r\nlines", -3.125}}));
    QVERIFY(readAll(path).size() > 0);
    RecordingSink sink;
    const ImportOutcome outcome = importGoodsFile(path, ImportOptions(), sink);
    QCOMPARE(outcome.result, ImportResult::Success);
    // Three columns make a variables table.
    QCOMPARE(outcome.columnCount, 3);
    QCOMPARE(tableKindForColumnCount(outcome.columnCount), TableVariables);
    QCOMPARE(sink.titles, (QStringList{"Code", "Name", "Price"}));
    QCOMPARE(sink.rows.size(), size_t(2));
    QCOMPARE(sink.rows[0], (QStringList{"1001", u8"苹果", "12.5"}));
    QCOMPARE(sink.rows[1], (QStringList{"1002", "twolines", "-3.125"}));
}

void TestFilesRead::xlsxMarkupAndOrder() {
    // Prefixed elements, single quotes, comments, CDATA and character
    // references; rows and cells out of order, and a cell given twice.
    const QByteArray sheet =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE x>\n<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><x:sheetData>"
        "<x:row r='3'><x:c r='A3' t='inlineStr'><x:is><x:t>late &amp; &#x4E2D;&#25991;</x:t></x:is></x:c>"
        "<x:c r='B3' t='inlineStr'><x:is><x:t>x</x:t></x:is></x:c></x:row>"
        "<!-- a comment with <tags> -->"
        "<x:row r='1'><x:c r='A1' t='inlineStr'><x:is><x:t><![CDATA[<Code>]]></x:t></x:is></x:c>"
        "<x:c r='C1'><x:v>1</x:v></x:c><x:c r='B1'><x:v> 2.5 </x:v></x:c></x:row>"
        "<x:row r='3'><x:c r='B3'><x:v>7</x:v></x:c></x:row>"
        "</x:sheetData></x:worksheet>";
    const QString path = m_tmp.filePath(QStringLiteral("markup.xlsx"));
    QVERIFY(
        rewriteEntry(fixture("goods_libreoffice.xlsx"), path, "xl/worksheets/sheet1.xml", &sheet, nullptr));
    auto book = createBook(FileFormat::Xlsx);
    QVERIFY2(book->load(path), qPrintable(book->errorText()));
    Sheet* s = book->sheet(0);
    // Row 2 does not occur in the XML, yet the sheet has three rows, because the size follows the
    // highest reference. A cell of the absent row reads as Empty.
    QCOMPARE(s->lastRow(), 3);
    QCOMPARE(s->lastCol(), 3);
    QCOMPARE(s->readText(0, 0), QStringLiteral("<Code>"));
    // C1 stands before B1 in the XML, so cells must be placed by their reference and not by their
    // order. The spaces around 2.5 are ignored when the number is read.
    QCOMPARE(s->readNumber(0, 1), 2.5);
    QCOMPARE(s->readNumber(0, 2), 1.0);
    QCOMPARE(s->cellKind(1, 0), CellKind::Empty);
    // The hexadecimal and the decimal character reference, 4E2D and 25991, each give one Chinese
    // character, and the named one gives the ampersand.
    QCOMPARE(s->readText(2, 0), QString::fromUtf8(u8"late & 中文"));
    QCOMPARE(s->cellKind(2, 1), CellKind::Number); // the later of the two
    QCOMPARE(s->readNumber(2, 1), 7.0);
}

// The usual cell and shared string are taken in one step; the shapes beside
// them go through the tokens. Both must read the same, and a damaged cell
// that looks usual must still fail the load.
void TestFilesRead::xlsxUsualAndUnusualCells() {
    // Four shared strings, used by index from cells G1 to J1: an escaped character, spaces to be
    // kept, two rich text runs to be joined into "rich", and a phonetic run to be left out so that
    // "a" remains.
    const QByteArray shared =
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>x &lt; y</t></si><si><t xml:space=\"preserve\"> pad </t></si>"
        "<si><r><t>ri</t></r><r><t>ch</t></r></si><si><t>a</t><rPh><t>ignored</t></rPh></si></sst>";
    auto sheetXml = [](const QByteArray& rows) {
        return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
               "2006/main\"><sheetData>" +
               rows + "</sheetData></worksheet>";
    };
    // A1 has the plain shape. The others depart from it one by one: an entity in B1, CDATA in C1,
    // a formula before the value in D1, a space inside the closing tag of E1, and no content in
    // F1. G1 to J1 point to shared strings, and K1 is a boolean.
    const QByteArray rows =
        "<row r=\"1\"><c r=\"A1\"><v>12.5</v></c><c r=\"B1\" t=\"str\"><v>a &amp; b</v></c>"
        "<c r=\"C1\"><v><![CDATA[7]]></v></c><c r=\"D1\"><f>1+1</f><v>2</v></c><c r=\"E1\"><v>3</v></c >"
        "<c r=\"F1\"/><c r=\"G1\" t=\"s\"><v>0</v></c><c r=\"H1\" t=\"s\"><v>1</v></c>"
        "<c r=\"I1\" t=\"s\"><v>2</v></c><c r=\"J1\" t=\"s\"><v>3</v></c><c r=\"K1\" "
        "t=\"b\"><v>1</v></c></row>";
    const QString withShared = m_tmp.filePath(QStringLiteral("usual_shared.xlsx"));
    const QString path = m_tmp.filePath(QStringLiteral("usual.xlsx"));
    const QByteArray sheet = sheetXml(rows);
    // rewriteEntry replaces one entry per call and copies to a new file, so the shared strings go
    // into an intermediate book, which is then the source for the sheet.
    QVERIFY(rewriteEntry(fixture("goods_libreoffice.xlsx"), withShared, "xl/sharedStrings.xml", &shared,
                         nullptr));
    QVERIFY(rewriteEntry(withShared, path, "xl/worksheets/sheet1.xml", &sheet, nullptr));
    auto book = createBook(FileFormat::Xlsx);
    QVERIFY2(book->load(path), qPrintable(book->errorText()));
    Sheet* s = book->sheet(0);
    QCOMPARE(s->lastCol(), 11);
    QCOMPARE(s->readNumber(0, 0), 12.5);
    QCOMPARE(s->readText(0, 1), QStringLiteral("a & b"));
    QCOMPARE(s->readNumber(0, 2), 7.0);
    QCOMPARE(s->readNumber(0, 3), 2.0);
    QCOMPARE(s->readNumber(0, 4), 3.0);
    QCOMPARE(s->cellKind(0, 5), CellKind::Empty);
    QCOMPARE(s->readText(0, 6), QStringLiteral("x < y"));
    QCOMPARE(s->readText(0, 7), QStringLiteral(" pad "));
    QCOMPARE(s->readText(0, 8), QStringLiteral("rich"));
    QCOMPARE(s->readText(0, 9), QStringLiteral("a"));
    QCOMPARE(s->readText(0, 10), QStringLiteral("TRUE"));

    // A cell that ends in a wrong tag, and a sheet cut inside a cell.
    const QByteArray open = sheetXml(QByteArray());
    // The closing tags are cut off and an unfinished cell is put in their place, so the XML ends
    // in the middle of a value.
    const QByteArray cut = open.left(open.indexOf("</sheetData>")) + "<row r=\"1\"><c r=\"A1\"><v>1";
    for (const QByteArray& broken : {sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></x></row>"), cut}) {
        const QString bad = m_tmp.filePath(QStringLiteral("broken.xlsx"));
        // The name is used in both rounds, and rewriteEntry fails when its target exists, so the
        // file of the first round has to go.
        QFile::remove(bad);
        QVERIFY(rewriteEntry(fixture("goods_libreoffice.xlsx"), bad, "xl/worksheets/sheet1.xml", &broken,
                             nullptr));
        auto damaged = createBook(FileFormat::Xlsx);
        QVERIFY2(!damaged->load(bad), broken.constData());
    }
}

void TestFilesRead::dateText_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    // FormatClass travels through the data table as an int and is cast back in dateText, which
    // spares it a metatype declaration.
    const int date = int(FormatClass::Date), time = int(FormatClass::Time), both = int(FormatClass::DateTime);
    QTest::newRow("1900-01-01") << 1.0 << false << date << "1900-01-01";
    // The 1900 system counts a 29 February that the calendar did not have. Serial 60 shows as that
    // date, and 61 is 1 March, so later serials run one ahead of the real number of days.
    QTest::newRow("Excel's leap day") << 60.0 << false << date << "1900-02-29";
    QTest::newRow("1900-03-01") << 61.0 << false << date << "1900-03-01";
    // The fraction .75 is 18:00. The time is shown even though the format is a plain date, so that
    // no part of the value is lost.
    QTest::newRow("date with a time") << 45063.75 << false << date << "2023-05-17 18:00:00";
    // The fraction comes to about 86,399.99 seconds and rounds to 86,400, a full day. The carry
    // must reach the date: the result is midnight of the 18th, not 24:00:00 on the 17th.
    QTest::newRow("seconds round up to midnight") << 45063.9999999 << false << both << "2023-05-18 00:00:00";
    QTest::newRow("time alone") << 0.5 << false << time << "12:00:00";
    // Under a time format the date is left out only for serials below one day. At 1.5 it is shown
    // with the time.
    QTest::newRow("time of a later day") << 1.5 << false << time << "1900-01-01 12:00:00";
    QTest::newRow("1904 system") << 0.0 << true << date << "1904-01-01";
    QTest::newRow("last day") << 2958465.0 << false << date << "9999-12-31";
    // Serials beyond 9999-12-31, like negative ones, have no date and give an empty text.
    QTest::newRow("past the calendar") << 2958466.0 << false << date << "";
    QTest::newRow("negative") << -1.0 << false << date << "";
}

void TestFilesRead::dateText() {
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(int, format);
    QFETCH(QString, text);
    QCOMPARE(serialDateText(serial, date1904, FormatClass(format)), text);
}

void TestFilesRead::importKinds() {
    // The ending alone decides, in either case. What is neither .csv nor .xls counts as .xlsx,
    // including .txt and a name that is just "csv" without a dot.
    const struct {
        const char* path;
        FileFormat type;
    } cases[] = {
        {"a.csv", FileFormat::Csv}, {"a.Csv", FileFormat::Csv},   {"a.xls", FileFormat::Xls},
        {"A.XLS", FileFormat::Xls}, {"a.xlsx", FileFormat::Xlsx}, {"a.txt", FileFormat::Xlsx},
        {"csv", FileFormat::Xlsx},  {"a.xlsm", FileFormat::Xlsx},
    };
    for (const auto& c : cases)
        QCOMPARE(importedFormat(QString::fromLatin1(c.path)), c.type);
    QCOMPARE(tableKindForColumnCount(0), TableVariables);
    QCOMPARE(tableKindForColumnCount(3), TableVariables);
    QCOMPARE(tableKindForColumnCount(4), TableGoods);
}

void TestFilesRead::badFilesFail_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    const int failed = int(ImportResult::Failed);
    // No branch of badFilesFail creates this file, so the import meets a path that does not exist.
    // That has its own result, apart from a path that exists but cannot be opened, like the folder
    // in the next row.
    QTest::newRow("missing file") << "missing.xlsx" << int(ImportResult::NoFile);
    QTest::newRow("folder named csv") << "folder.csv" << int(ImportResult::OpenFileFail);
    QTest::newRow("binary junk named csv") << "junk.csv" << failed;
    QTest::newRow("text file given to the xlsx reader") << "notes.txt" << failed;
    QTest::newRow("truncated xlsx") << "truncated.xlsx" << failed;
    QTest::newRow("truncated xls") << "truncated.xls" << failed;
    QTest::newRow("xlsx named xls") << "swapped.xls" << failed;
    QTest::newRow("xls named xlsx") << "swapped.xlsx" << failed;
    QTest::newRow("broken sheet xml") << "broken.xlsx" << failed;
    QTest::newRow("sheet xml cut short") << "cut.xlsx" << failed;
    QTest::newRow("xls with a password") << "password.xls" << failed;
    QTest::newRow("encrypted entry") << "encrypted.xlsx" << failed;
    QTest::newRow("bomb declaring its size") << "bomb.xlsx" << failed;
    QTest::newRow("bomb hiding its size") << "hidden_bomb.xlsx" << failed;
    QTest::newRow("cell past the last column") << "wide.xlsx" << failed;
}

void TestFilesRead::badFilesFail() {
    QFETCH(QString, name);
    QFETCH(int, result);
    // The subfolder keeps these names apart from files that other slots leave in the temporary
    // directory, such as broken.xlsx; rewriteEntry would fail on an existing target.
    const QString path = m_tmp.filePath(QStringLiteral("bad/") + name);
    QVERIFY(QDir().mkpath(m_tmp.filePath(QStringLiteral("bad"))));
    const QByteArray xlsx = readAll(fixture("goods_libreoffice.xlsx"));
    const QByteArray xls = readAll(fixture("goods_libreoffice.xls"));
    QByteArray junk;
    for (int i = 0; i < 5000; ++i)
        junk.append(char((i * 7919) % 251));
    // It leaves the row, the sheet data and the worksheet open. The branches below add their own
    // ending, and the damaged ones stop short of closing what was opened.
    const QByteArray sheetHead = "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\">";
    if (name == "folder.csv") {
        QVERIFY(QDir().mkpath(path));
    } else if (name == "junk.csv") {
        QVERIFY(writeFile(path, junk));
    } else if (name == "notes.txt") {
        // The content would pass as a CSV file. It fails because the .txt ending sends it to the
        // .xlsx reader, which needs a zip archive.
        QVERIFY(writeFile(path, "Code,Name\n1,a\n"));
    } else if (name == "truncated.xlsx") {
        // A zip archive keeps its directory at the end, so the first half has lost it.
        QVERIFY(writeFile(path, xlsx.left(xlsx.size() / 2)));
    } else if (name == "truncated.xls") {
        QVERIFY(writeFile(path, xls.left(xls.size() - 1500)));
    } else if (name == "swapped.xls") {
        QVERIFY(writeFile(path, xlsx));
    } else if (name == "swapped.xlsx") {
        QVERIFY(writeFile(path, xls));
    } else if (name == "broken.xlsx") {
        const QByteArray sheet = sheetHead + "<c r=\"A1\"><v>1</v></row></sheetData>";
        QVERIFY(rewriteEntry(fixture("goods_libreoffice.xlsx"), path, "xl/worksheets/sheet1.xml", &sheet,
                             nullptr));
    } else if (name == "cut.xlsx") {
        // The first row is complete and could be read; the load must fail all the same because the
        // second is never closed.
        const QByteArray sheet = sheetHead + "<c r=\"A1\"><v>1</v></c></row><row r=\"2\">";
        QVERIFY(rewriteEntry(fixture("goods_libreoffice.xlsx"), path, "xl/worksheets/sheet1.xml", &sheet,
                             nullptr));
    } else if (name == "password.xls") {
        // A FILEPASS record in place of the workbook's first WINDOWPROTECT.
        QByteArray bytes = readAll(fixture("goods_xlwt.xls"));
        const qsizetype at = bytes.indexOf(QByteArray("\x19\x00\x02\x00", 4));
        // The position must lie past the 512-byte header of the compound file, which also rules
        // out -1 for bytes that were not found. Changing the one byte keeps the record's length,
        // so nothing after it moves.
        QVERIFY(at > 512);
        bytes[at] = 0x2F;
        QVERIFY(writeFile(path, bytes));
    } else if (name == "encrypted.xlsx") {
        QVERIFY(rewriteEntry(fixture("goods_libreoffice.xlsx"), path, "xl/worksheets/sheet1.xml", nullptr,
                             "secret"));
    } else if (name == "bomb.xlsx" || name == "hidden_bomb.xlsx") {
        // Whitespace that inflates a thousandfold, past what any goods sheet needs.
        const bool hidden = name == "hidden_bomb.xlsx";
        // The hidden bomb really unpacks to 20 million spaces but declares 4096 bytes, so a check
        // of the declared size alone would let it through. The other holds just 1000 spaces and
        // declares about 4 GB, so it must be refused for what it claims.
        const QByteArray sheet = sheetHead + QByteArray(hidden ? 20'000'000 : 1000, ' ');
        QVERIFY(rewriteEntry(fixture("goods_libreoffice.xlsx"), path, "xl/worksheets/sheet1.xml", &sheet,
                             nullptr));
        QVERIFY(declareSize(path, "xl/worksheets/sheet1.xml", hidden ? 4096 : 0xF0000000u));
    } else if (name == "wide.xlsx") {
        // XFD, the 16,384th column, is the last that a sheet can have, and XFE is the one after
        // it.
        const QByteArray sheet = sheetHead + "<c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>";
        QVERIFY(rewriteEntry(fixture("goods_libreoffice.xlsx"), path, "xl/worksheets/sheet1.xml", &sheet,
                             nullptr));
    }
    RecordingSink sink;
    const ImportOutcome outcome = importGoodsFile(path, ImportOptions(), sink);
    QCOMPARE(int(outcome.result), result);
    // The reason is only required for Failed. NoFile and OpenFileFail already say by themselves
    // what went wrong.
    if (result == int(ImportResult::Failed))
        QVERIFY2(!outcome.problem.isNone(), "a failure says why");
    QVERIFY(!sink.blankRow);
}

// The guiless main creates a QCoreApplication, so these tests run without a display; nothing in
// them opens a window.
QTEST_GUILESS_MAIN(TestFilesRead)
#include "test_files_read.moc"
