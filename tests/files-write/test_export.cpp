// SPDX-License-Identifier: MIT
// The export as other programs see it: workbooks written by Velmora are read
// back by xlrd and openpyxl (Debian's Python), never by Velmora's own readers,
// so a misreading of the formats cannot hide on both sides.

#include "files/biff8_writer.h"
#include "files/export.h"
#include "files/safe_save.h"
#include "files/workbook.h"
#include "files/workbook_backends.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <freexl.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::files;
using velmora::test::readAll;
using velmora::test::writeFile;

namespace {

struct Grid : GridSource {
    QStringList titles;
    QList<QStringList> rows;
    int columnCount() const override { return int(titles.size()); }
    QString columnTitle(int c) const override { return titles.value(c); }
    int rowCount() const override { return int(rows.size()); }
    QString cellText(int r, int c) const override { return rows.value(r).value(c); }
};

// A name longer than 255 bytes in UTF-8.
QString longName() {
    return QStringLiteral("特价商品 special ").repeated(20);
}

// A goods table as the grid holds it after reading a scale: a row without a
// code in the middle, the blank row at the end, and a title longer than the
// 39 characters a sheet gets.
Grid goodsTable() {
    Grid g;
    g.titles = {"PLU", "Name", "Price", "Unit", QString(45, QLatin1Char('T')), "Tare"};
    g.rows = {
        {"007", "苹果", "12.5", "12a", "1 "},
        {"", "orphan", "3", "kg", ""},
        {"8", "", "-3.125", " -5", "1.2.3", "-"},
        {"10", longName()},
        {"", "", "", "", ""},
    };
    return g;
}

QString python() {
    return QStringLiteral("/usr/bin/python3");
}

// The sheets of a workbook as the named reader sees them.
QJsonArray readBack(const QString& reader, const QString& path) {
    QProcess p;
    p.start(python(), {QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-write/read_back.py"), reader, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << reader << "failed on" << path << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("sheets").toArray();
}

QList<QStringList> rowsOf(const QJsonArray& sheets) {
    QList<QStringList> out;
    for (const QJsonValue& row : sheets.at(0).toObject().value("rows").toArray()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray())
            cells << c.toString();
        out << cells;
    }
    return out;
}

// A number as Python's repr() prints a float, so FreeXL's cells read like
// the Python readers' ones.
QString pyFloat(double v) {
    QString t = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!t.contains('.') && !t.contains('e') && !t.contains("inf"))
        t += ".0";
    return "n:" + t;
}

// The first sheet as FreeXL (the C library, not Velmora's seam) reads it.
QList<QStringList> freexlRows(const QString& path, QString* sheetName) {
    const void* handle = nullptr;
    QList<QStringList> out;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        freexl_close(handle);
        return out;
    }
    unsigned int sheets = 0;
    const char* name = nullptr;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) == FREEXL_OK && sheets == 1 &&
        freexl_get_worksheet_name(handle, 0, &name) == FREEXL_OK &&
        freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
        freexl_worksheet_dimensions(handle, &rows, &cols) == FREEXL_OK) {
        *sheetName = QString::fromUtf8(name);
        for (unsigned int r = 0; r < rows; ++r) {
            QStringList row;
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                    row << "?";
                else if (v.type == FREEXL_CELL_INT)
                    row << pyFloat(v.value.int_value);
                else if (v.type == FREEXL_CELL_DOUBLE)
                    row << pyFloat(v.value.double_value);
                else if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT)
                    row << "s:" + QString::fromUtf8(v.value.text_value);
                else if (v.type == FREEXL_CELL_NULL)
                    row << "";
                else
                    row << "?";
            }
            while (!row.isEmpty() && row.last().isEmpty())
                row.removeLast();
            out << row;
        }
    }
    freexl_close(handle);
    return out;
}

bool pythonModule(const char* name) {
    return QProcess::execute(python(), {"-c", QStringLiteral("import %1").arg(name)}) == 0;
}

ExportOutcome exportTo(const Grid& grid, const QString& path, bool numbers, bool replace = true) {
    return exportGridToFile(grid, path, true, numbers, [replace](const QString&) { return replace; });
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void numericText_data();
    void numericText();
    void targetName_data();
    void targetName();
    void cellsReadBack_data();
    void cellsReadBack();
    void sharedStringsAcrossContinueRecords();
    void emptyGridGivesOneEmptySheet_data();
    void emptyGridGivesOneEmptySheet();
    void xlsLimits();
    void largestXlsReadsBack();
    void replaceQuestionNamesTheFile();
    void failedSaveKeepsExistingFile_data();
    void failedSaveKeepsExistingFile();
    void writersRefuseWhatTheFormatCannotHold_data();
    void writersRefuseWhatTheFormatCannotHold();
    void charactersXmlCannotCarryStillOpen();
    void writeProtectedTargetIsKept_data();
    void writeProtectedTargetIsKept();
    void fullDiskNamesTheCause_data();
    void fullDiskNamesTheCause();
    void killedSaveLeavesNothingForLong();
    void xlsxWritersAgree();
    void xlsxReplacedFileKeepsPermissions();
};

void TestExport::numericText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("number");
    // The value column is what a numeric text is written as; texts that are
    // not numeric still have a value (the conversion stops where it must).
    // The number column says whether "Export(Number)" writes a number: only
    // for a text that is one number whole.
    QTest::newRow("empty") << "" << true << 0.0 << false;
    QTest::newRow("lone minus") << "-" << true << 0.0 << false;
    QTest::newRow("plus space 1") << "+ 1" << true << 0.0 << false;
    QTest::newRow("lone point") << "." << true << 0.0 << false;
    QTest::newRow("1.2.3") << "1.2.3" << true << 1.2 << false;
    QTest::newRow("space -5") << " -5" << true << -5.0 << true;
    QTest::newRow("minus space 5") << "- 5" << true << 0.0 << false;
    QTest::newRow("12.5") << "12.5" << true << 12.5 << true;
    QTest::newRow("code 007") << "007" << true << 7.0 << true;
    QTest::newRow("leading point") << ".25" << true << 0.25 << true;
    QTest::newRow("trailing point") << "3." << true << 3.0 << true;
    QTest::newRow("signs then digits") << " +-5" << true << 0.0 << false;
    QTest::newRow("1 space") << "1 " << false << 1.0 << false;
    QTest::newRow("1-2") << "1-2" << false << 1.0 << false;
    QTest::newRow("1e5") << "1e5" << false << 1.0 << false;
    QTest::newRow("12a") << "12a" << false << 12.0 << false;
    QTest::newRow("ideographs") << "苹果" << false << 0.0 << false;
    QTest::newRow("full-width digit") << "１２" << false << 0.0 << false;
    QTest::newRow("comma decimal") << "1,5" << false << 1.0 << false;
    QTest::newRow("tab before digits") << "\t4" << false << 4.0 << false;
    QTest::newRow("huge") << QString(400, QLatin1Char('9')) << true << HUGE_VAL << true;
    QTest::newRow("tiny") << "0." + QString(400, QLatin1Char('0')) + "1" << true << 0.0 << true;
}

void TestExport::numericText() {
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(double, value);
    QFETCH(bool, number);
    QCOMPARE(IsNumericText(text), numeric);
    QCOMPARE(numericTextValue(text), value);
    QCOMPARE(isExportedAsNumber(text), number);
}

void TestExport::targetName_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("proposed name") << "/d/Data"
                                   << "/d/Data.xls" << false;
    QTest::newRow("xls") << "/d/a.xls"
                         << "/d/a.xls" << false;
    QTest::newRow("xlsx small") << "/d/report.xlsx"
                                << "/d/report.xlsx" << true;
    QTest::newRow("xlsx mixed") << "/d/report.xlsX"
                                << "/d/report.xlsX" << true;
    QTest::newRow("XLS capitals") << "/d/REPORT.XLS"
                                  << "/d/REPORT.XLS.xls" << false;
    QTest::newRow("XLSX capitals") << "/d/REPORT.XLSX"
                                   << "/d/REPORT.XLSX.xls" << false;
    QTest::newRow("xlsm") << "/d/a.xlsm"
                          << "/d/a.xlsm.xls" << false;
    QTest::newRow("xls inside") << "/d/a.xls.bak"
                                << "/d/a.xls.bak.xls" << false;
    QTest::newRow("Xls") << "/d/a.Xls"
                         << "/d/a.Xls.xls" << false;
    QTest::newRow("folder with .xls") << "/d.xls/report"
                                      << "/d.xls/report.xls" << false;
}

void TestExport::targetName() {
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    QFETCH(bool, xlsx);
    const ExportTarget t = exportTargetForName(chosen);
    QCOMPARE(t.path, path);
    QCOMPARE(t.format == FileFormat::Xlsx, xlsx);
}

void TestExport::cellsReadBack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("numbers");
    for (const char* reader : {"xlrd", "openpyxl", "freexl"}) {
        for (bool numbers : {false, true}) {
            // xlrd 1.2 (Debian 12) still reads .xlsx; openpyxl only reads
            // .xlsx, FreeXL only .xls (and wants DIMENSIONS right).
            const QString r(reader);
            const QStringList names = r == "xlrd"       ? QStringList{"goods.xls", "goods.xlsx"}
                                      : r == "openpyxl" ? QStringList{"goods.xlsx"}
                                                        : QStringList{"goods.xls"};
            for (const QString& name : names)
                QTest::addRow("%s %s %s", qPrintable(name), reader, numbers ? "numbers" : "text")
                    << name << QString(reader) << numbers;
        }
    }
}

void TestExport::cellsReadBack() {
    QFETCH(QString, name);
    QFETCH(QString, reader);
    QFETCH(bool, numbers);
    if (reader != "freexl" && !pythonModule(qPrintable(reader)))
        QSKIP("the reader is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const ExportOutcome out = exportTo(goodsTable(), path, numbers);
    QCOMPARE(out.status, ExportOutcome::Status::Written);
    QCOMPARE(out.path, path);
    QCOMPARE(out.message, exportOpenQuestion(path));

    QString sheetName;
    QList<QStringList> rows;
    if (reader == "freexl") {
        rows = freexlRows(path, &sheetName);
    } else {
        const QJsonArray sheets = readBack(reader, path);
        QCOMPARE(sheets.size(), 1);
        sheetName = sheets.at(0).toObject().value("name").toString();
        rows = rowsOf(sheets);
    }
    QCOMPARE(sheetName, QString("Sheet1"));
    const QString title39 = "s:" + QString(39, QLatin1Char('T'));
    QList<QStringList> expected;
    if (numbers) {
        expected = {
            {"s:PLU", "s:Name", "s:Price", "s:Unit", title39, "s:Tare"},
            {"n:7.0", "s:苹果", "n:12.5", "s:12a", "s:1 "},
            {}, // no code: the sheet row stays empty
            // Empty cells stay empty, in the middle of a row and at its end;
            // a text that is not one number whole stays text.
            {"n:8.0", "", "n:-3.125", "n:-5.0", "s:1.2.3", "s:-"},
            {"n:10.0", "s:" + longName()},
        };
    } else {
        expected = {
            {"s:PLU", "s:Name", "s:Price", "s:Unit", title39, "s:Tare"},
            {"s:007", "s:苹果", "s:12.5", "s:12a", "s:1 "},
            {},
            {"s:8", "", "s:-3.125", "s: -5", "s:1.2.3", "s:-"},
            {"s:10", "s:" + longName()},
        };
    }
    // The blank row at the end never reaches the file.
    QCOMPARE(rows, expected);
}

void TestExport::sharedStringsAcrossContinueRecords() {
    // Enough distinct texts to overflow the first SST record many times, in
    // 8-bit and 16-bit form, with strings longer than a whole record so they
    // go on across several CONTINUE records; repeats are shared.
    Grid g;
    g.titles = {"PLU", "Text"};
    for (int i = 0; i < 3000; ++i) {
        QString text;
        switch (i % 4) {
        case 0:
            text = QStringLiteral("goods %1 ").arg(i).repeated(1 + i % 7);
            break;
        case 1:
            text = QStringLiteral("商品%1").arg(i).repeated(1 + i % 5);
            break;
        case 2:
            text = QStringLiteral("same text");
            break;
        default:
            text = QStringLiteral("mixed é %1 中").arg(i);
            break;
        }
        if (i == 1000)
            text = QString(9000, QLatin1Char('a')); // 9000 bytes in 8 bits
        if (i == 1001)
            text = QString(5000, QChar(0x4E2D)); // 10000 bytes in 16 bits
        if (i == 1002)
            text = QString(kMaxCellTextLength, QChar(0x00E9)); // the longest a cell holds
        if (i == 1003)
            text = QStringLiteral("clef 𝄞 ") + QChar(0xD834); // one pair, one lone half
        g.rows << QStringList{QString::number(i + 1), text};
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("strings.xls");
    QCOMPARE(exportTo(g, path, false).status, ExportOutcome::Status::Written);
    const QList<QStringList> rows = rowsOf(readBack("xlrd", path));
    QCOMPARE(rows.size(), g.rows.size() + 1);
    for (int i = 0; i < g.rows.size(); ++i) {
        QStringList want{"s:" + g.rows[i][0], "s:" + g.rows[i][1]};
        if (i == 1003)
            want[1] = QStringLiteral("s:clef 𝄞 ?");
        if (rows[i + 1] != want)
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(i + 1)));
    }
}

void TestExport::emptyGridGivesOneEmptySheet_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reader");
    QTest::newRow("xls") << "empty.xls"
                         << "xlrd";
    QTest::newRow("xlsx") << "empty.xlsx"
                          << "openpyxl";
}

void TestExport::emptyGridGivesOneEmptySheet() {
    QFETCH(QString, name);
    QFETCH(QString, reader);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QCOMPARE(exportTo(Grid(), path, true).status, ExportOutcome::Status::Written);
    const QJsonArray sheets = readBack(reader, path);
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets.at(0).toObject().value("name").toString(), QString("Sheet1"));
    QCOMPARE(rowsOf(sheets), QList<QStringList>());
}

void TestExport::xlsLimits() {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xls");
    QVERIFY(writeFile(path, "the operator's earlier export"));

    // 65,536 goods rows and the title row do not fit: refused whole.
    Grid tall;
    tall.titles = {"PLU"};
    for (int i = 0; i < 65536; ++i)
        tall.rows << QStringList{QString::number(i + 1)};
    bool asked = false;
    ExportOutcome out =
        exportGridToFile(tall, path, true, true, [&](const QString&) { return asked = true; });
    QCOMPARE(out.status, ExportOutcome::Status::Failed);
    QVERIFY(out.message.startsWith(QStringLiteral("导出失败：")));
    QVERIFY(out.message.contains(".xlsx"));
    // The status and velmora-cli get the reason without the message box's
    // words: the size against the format's limit, in numbers.
    QCOMPARE(out.problem.reason, FileReason::TooLarge);
    QCOMPARE(out.problem.detail, QStringLiteral("65537 × 1 > 65536 × 256"));
    QVERIFY(!asked); // refused before asking to replace anything
    QCOMPARE(readAll(path), QByteArray("the operator's earlier export"));

    // The same table fits an .xlsx.
    QCOMPARE(exportTo(tall, dir.filePath("big.xlsx"), true).status, ExportOutcome::Status::Written);

    // The blank row at the end is not written, so it does not count.
    tall.rows.removeLast();
    tall.rows << QStringList{QString()};
    QCOMPARE(exportTo(tall, dir.filePath("fits.xls"), true).status, ExportOutcome::Status::Written);

    Grid wide;
    for (int c = 0; c < 257; ++c)
        wide.titles << QStringLiteral("C%1").arg(c);
    wide.rows << QStringList{"1"};
    out = exportTo(wide, path, true);
    QCOMPARE(out.status, ExportOutcome::Status::Failed);
    QVERIFY(out.message.contains("256"));
    QCOMPARE(readAll(path), QByteArray("the operator's earlier export"));
    wide.titles.removeLast();
    QCOMPARE(exportTo(wide, dir.filePath("wide.xls"), true).status, ExportOutcome::Status::Written);
    QCOMPARE(rowsOf(readBack("xlrd", dir.filePath("wide.xls"))).at(0).size(), 256);
}

void TestExport::largestXlsReadsBack() {
    // Every row a .xls holds, with enough cells that the compound file needs
    // more FAT sectors than its header lists (a DIFAT sector).
    Grid g;
    g.titles = {"A", "B", "C", "D", "E", "F", "G"};
    for (int i = 0; i < 65535; ++i) {
        const QString n = QString::number(i);
        g.rows << QStringList{n, n, n, n, n, n, "x" + n};
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("largest.xls");
    QCOMPARE(exportTo(g, path, true).status, ExportOutcome::Status::Written);
    QVERIFY(QFileInfo(path).size() > 109 * 128 * 512);
    QProcess p;
    p.start(python(), {"-c",
                       "import sys, xlrd\n"
                       "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                       "print(s.nrows, s.ncols, s.cell_value(65535, 0), s.cell_value(65535, 6), "
                       "s.cell_value(30000, 3))",
                       path});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("65536 7 65534.0 x65534 29999.0"));
    QString sheetName;
    const QList<QStringList> rows = freexlRows(path, &sheetName);
    QCOMPARE(rows.size(), 65536);
    QCOMPARE(rows.last(), (QStringList{"n:65534.0", "n:65534.0", "n:65534.0", "n:65534.0", "n:65534.0",
                                       "n:65534.0", "s:x65534"}));
}

void TestExport::replaceQuestionNamesTheFile() {
    QTemporaryDir dir;
    const Grid g = goodsTable();
    // REPORT.XLS is written as REPORT.XLS.xls: the question names that file,
    // and only when that file exists.
    QVERIFY(writeFile(dir.filePath("REPORT.XLS"), "other"));
    QStringList questions;
    auto ask = [&](bool answer) {
        return [&questions, answer](const QString& q) {
            questions << q;
            return answer;
        };
    };
    const QString written = dir.filePath("REPORT.XLS.xls");
    QCOMPARE(exportGridToFile(g, dir.filePath("REPORT.XLS"), true, false, ask(false)).status,
             ExportOutcome::Status::Written);
    QVERIFY(questions.isEmpty());
    QCOMPARE(readAll(dir.filePath("REPORT.XLS")), QByteArray("other"));

    const QByteArray first = readAll(written);
    QVERIFY(writeFile(written, "keep me"));
    QFile::setPermissions(written, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ExportOutcome out = exportGridToFile(g, dir.filePath("REPORT.XLS"), true, false, ask(false));
    QCOMPARE(out.status, ExportOutcome::Status::Declined);
    QCOMPARE(questions,
             QStringList{QDir::toNativeSeparators(written) + QStringLiteral(" 已经存在，要替换它吗？")});
    QCOMPARE(readAll(written), QByteArray("keep me"));

    out = exportGridToFile(g, dir.filePath("REPORT.XLS"), true, false, ask(true));
    QCOMPARE(out.status, ExportOutcome::Status::Written);
    QCOMPARE(out.message, QStringLiteral("导出报表保存于") + QDir::toNativeSeparators(written) + "是否打开?");
    QCOMPARE(readAll(written), first);
    // The replaced file keeps its permissions (a new file would be readable by all).
    const QFile::Permissions perm = QFile::permissions(written);
    QVERIFY(perm.testFlag(QFile::ReadGroup));
    QVERIFY(!perm.testFlag(QFile::ReadOther));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no partial files left

    // Through a link, the linked file is replaced and the link stays.
    QVERIFY(QFile::link(written, dir.filePath("link.xls")));
    QVERIFY(writeFile(written, "old"));
    QCOMPARE(exportTo(g, dir.filePath("link.xls"), false).status, ExportOutcome::Status::Written);
    QVERIFY(QFileInfo(dir.filePath("link.xls")).isSymLink());
    QCOMPARE(readAll(written), first);

    // A folder of that name is not replaced, and nothing is asked.
    QVERIFY(QDir(dir.path()).mkdir("folder.xls"));
    questions.clear();
    out = exportGridToFile(g, dir.filePath("folder.xls"), true, false, ask(true));
    QCOMPARE(out.status, ExportOutcome::Status::Failed);
    QVERIFY(questions.isEmpty());
    QCOMPARE(out.problem.reason, FileReason::WriteFailed);
    QCOMPARE(out.problem.detail, qt_error_string(EISDIR));
}

void TestExport::failedSaveKeepsExistingFile_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << "goods.xls";
    QTest::newRow("xlsx") << "goods.xlsx";
}

void TestExport::failedSaveKeepsExistingFile() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, "the operator's earlier export"));
    Grid g;
    g.titles = {"PLU", "Name"};
    for (int i = 0; i < 20000; ++i)
        g.rows << QStringList{QString::number(i + 1), QStringLiteral("商品 %1 的名字").arg(i)};

    // A disk that fills up halfway: writes beyond 64 KB fail (as root too,
    // where file permissions would not stop anything).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportOutcome out = exportTo(g, path, false);
    setrlimit(RLIMIT_FSIZE, &saved);

    QCOMPARE(out.status, ExportOutcome::Status::Failed);
    QVERIFY2(out.message.startsWith(QStringLiteral("导出失败：")), qPrintable(out.message));
    QVERIFY(out.message.contains(QDir::toNativeSeparators(path)));
    QCOMPARE(out.problem.reason, FileReason::FileTooLarge);
    QVERIFY2(out.message.contains(QStringLiteral("文件超过了系统允许的大小")), qPrintable(out.message));
    QCOMPARE(readAll(path), QByteArray("the operator's earlier export"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

    // A folder that does not exist.
    const ExportOutcome missing = exportTo(g, dir.filePath("no/such/folder/" + name), false);
    QCOMPARE(missing.status, ExportOutcome::Status::Failed);
    QVERIFY(missing.message.startsWith(QStringLiteral("导出失败：")));
}

void TestExport::writersRefuseWhatTheFormatCannotHold_data() {
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("xls") << false;
    QTest::newRow("xlsx") << true;
}

void TestExport::writersRefuseWhatTheFormatCannotHold() {
    QFETCH(bool, xlsx);
    auto book = createBook(xlsx ? FileFormat::Xlsx : FileFormat::Xls);
    QVERIFY(!book->addSheet("bad:name"));
    Sheet* sheet = book->addSheet("Sheet1");
    QVERIFY(sheet);
    QVERIFY(sheet->writeText(1, 1, "b"));
    QVERIFY(!sheet->writeText(0, 5, "rows go forward only"));
    QVERIFY(!sheet->writeText(1, 0, "and so do columns in a row"));
    QVERIFY(!sheet->writeNumber(2, 0, INFINITY));
    QVERIFY(!sheet->writeNumber(2, 0, NAN));
    QVERIFY(!sheet->writeText(2, 0, QString(kMaxCellTextLength + 1, QLatin1Char('x'))));
    QVERIFY(!sheet->writeNumber(2, xlsx ? 16384 : 256, 1));
    QVERIFY(!sheet->writeNumber(xlsx ? 1048576 : 65536, 0, 1));
    QVERIFY(sheet->writeNumber(xlsx ? 1048575 : 65535, xlsx ? 16383 : 255, 1));

    // And the export says which cell was too long, writing nothing.
    Grid g;
    g.titles = {"PLU", "Name"};
    g.rows = {{"1", QString(kMaxCellTextLength + 1, QLatin1Char('x'))}};
    QTemporaryDir dir;
    const QString path = dir.filePath(xlsx ? "long.xlsx" : "long.xls");
    const ExportOutcome out = exportTo(g, path, true);
    QCOMPARE(out.status, ExportOutcome::Status::Failed);
    QVERIFY2(out.message.contains(QStringLiteral("第 2 行第 2 列")), qPrintable(out.message));
    QCOMPARE(out.problem.reason, FileReason::TooLarge);
    QCOMPARE(out.problem.detail,
             QStringLiteral("R2C2: %1 > %2").arg(kMaxCellTextLength + 1).arg(kMaxCellTextLength));
    QVERIFY(!QFile::exists(path));
}

void TestExport::charactersXmlCannotCarryStillOpen() {
    // U+FFFE, a control character and a lone surrogate make an .xlsx that
    // readers refuse or cut off; they become U+FFFD and the cell still goes.
    const QString bad = QStringLiteral("a") + QChar(0xFFFE) + QChar(0x0001) + QChar(0xD800) + u'z';
    const QString replaced = QStringLiteral("a") + QString(3, QChar(0xFFFD)) + u'z';
    const QString kept = QStringLiteral("tab\there ") + QString::fromUcs4(U"\U0001F34E") + QChar(0xFFFD);
    QCOMPARE(xmlCarriableText(bad), replaced);
    QCOMPARE(xmlCarriableText(kept), kept);
    Grid g;
    g.titles = {"PLU", bad};
    g.rows = {{"1", bad}, {"2", kept}};
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.xlsx");
    QCOMPARE(exportTo(g, path, false).status, ExportOutcome::Status::Written);
    for (const char* reader : {"openpyxl", "xlrd"}) {
        if (!pythonModule(reader))
            continue;
        const QList<QStringList> expected = {
            {"s:PLU", "s:" + replaced}, {"s:1", "s:" + replaced}, {"s:2", "s:" + kept}};
        QCOMPARE(rowsOf(readBack(reader, path)), expected);
    }
}

void TestExport::writeProtectedTargetIsKept_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << "goods.xls";
    QTest::newRow("xlsx") << "goods.xlsx";
}

void TestExport::writeProtectedTargetIsKept() {
    QFETCH(QString, name);
    // A read-only file in a writable folder could be renamed over; the
    // protection wins over a Yes, as it does on Windows (and for root).
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, "protected"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const ExportOutcome out = exportTo(goodsTable(), path, false, true);
    QCOMPARE(out.status, ExportOutcome::Status::Failed);
    QCOMPARE(out.problem.reason, FileReason::WriteProtected);
    QVERIFY2(out.message.contains(QStringLiteral("只读")), qPrintable(out.message));
    QCOMPARE(readAll(path), QByteArray("protected"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestExport::fullDiskNamesTheCause_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << "goods.xls";
    QTest::newRow("xlsx") << "goods.xlsx";
}

void TestExport::fullDiskNamesTheCause() {
    QFETCH(QString, name);
    // A real full disk: a 256 KB tmpfs in a mount namespace of a child
    // process of its own (as root, or in a user namespace where allowed).
    QTemporaryDir dir;
    Grid g;
    g.titles = {"PLU", "Name"};
    for (int i = 0; i < 40000; ++i)
        g.rows << QStringList{QString::number(i + 1), QStringLiteral("商品 %1 的名字").arg(i)};
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(fds[0]);
        auto report = [&](const QByteArray& text) {
            (void)!::write(fds[1], text.constData(), size_t(text.size()));
            _exit(0);
        };
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            report("skip: no mount namespace");
        const QByteArray at = QFile::encodeName(dir.path());
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", at.constData(), "tmpfs", 0, "size=256k") != 0)
            report("skip: cannot mount a tmpfs");
        const QString path = dir.filePath(name);
        writeFile(path, "earlier");
        const ExportOutcome out = exportTo(g, path, false);
        report(QByteArray::number(int(out.status)) + ' ' + QByteArray::number(int(out.problem.reason)) + ' ' +
               readAll(path) + ' ' +
               QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join('|').toUtf8() + ' ' +
               out.message.toUtf8());
    }
    ::close(fds[1]);
    QByteArray result;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        result.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (result.startsWith("skip:"))
        QSKIP(result.constData());
    const QList<QByteArray> parts = result.split(' ');
    QVERIFY2(parts.size() >= 5, result.constData());
    QCOMPARE(parts[0].toInt(), int(ExportOutcome::Status::Failed));
    QVERIFY2(parts[1].toInt() == int(FileReason::DiskFull), result.constData());
    QCOMPARE(parts[2], QByteArray("earlier"));
    QCOMPARE(QString::fromUtf8(parts[3]), name); // no partial file left
    QVERIFY2(result.contains(QStringLiteral("磁盘已满").toUtf8()), result.constData());
}

void TestExport::killedSaveLeavesNothingForLong() {
    QTemporaryDir dir;
    const QString path = dir.filePath("goods.xls");
    Grid g;
    g.titles = {"PLU", "Name"};
    for (int i = 0; i < 20000; ++i)
        g.rows << QStringList{QString::number(i + 1), QStringLiteral("商品 %1").arg(i)};
    // A save killed midway: the file-size limit's signal ends the process.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &small);
        exportTo(g, path, false);
        _exit(0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    QVERIFY2(isPartialFileName(left.first()), qPrintable(left.first()));

    // A partial file that another save still holds stays; the killed one goes.
    const QString busy = dir.filePath(".other.xlsx.velmora-0123abcd.part");
    QVERIFY(writeFile(busy, "in progress"));
    const int fd = ::open(QFile::encodeName(busy).constData(), O_RDONLY);
    QVERIFY(fd >= 0 && flock(fd, LOCK_EX) == 0);
    QCOMPARE(exportTo(g, path, false).status, ExportOutcome::Status::Written);
    left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, (QStringList{busy.mid(dir.path().size() + 1), "goods.xls"}));
    ::close(fd);
    exportTo(g, path, false);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"goods.xls"});
}

// The same cells, where libxlsxwriter's numbers may differ in the 17th
// digit: it writes them with 16 significant digits (%.16G), so 123456789012345678
// does not read back as the double it was; ours writes the shortest text that
// does.
bool sameCells(const QList<QStringList>& ours, const QList<QStringList>& reference) {
    if (ours.size() != reference.size())
        return false;
    for (int r = 0; r < ours.size(); ++r) {
        if (ours[r].size() != reference[r].size())
            return false;
        for (int c = 0; c < ours[r].size(); ++c) {
            const QString& a = ours[r][c];
            const QString& b = reference[r][c];
            if (a == b)
                continue;
            if (!a.startsWith("n:") || !b.startsWith("n:"))
                return false;
            const double x = a.mid(2).toDouble();
            const double y = b.mid(2).toDouble();
            if (std::abs(x - y) > 1e-15 * std::max(std::abs(x), std::abs(y)))
                return false;
        }
    }
    return true;
}

// Texts and numbers that test a writer's escaping, number formatting and
// cell references, written through the seam into a book.
void writeAwkwardSheet(Book& book) {
    Sheet* sheet = book.addSheet(QStringLiteral("Goods & <Prices>"));
    QVERIFY(sheet);
    const QStringList texts = {
        "plain",
        " lead",
        "trail ",
        "\tand tab",
        "a & b < c > d \" e ' f",
        "two\nlines",
        "cr\r\nlf",
        "苹果 Fuji",
        QStringLiteral("clef 𝄞"),
        "_x0041_ stays",
        QString(kMaxCellTextLength, QChar(0x00E9)),
        "=1+1",
        "0012",
        "1e5",
    };
    const double numbers[] = {0.0,  -0.0,   0.1,     -3.125,   12.5,   7,    123456789012345678.0,
                              1e21, 1e-300, 1.5e308, 4.9e-324, 2.5e-7, 65535};
    // Columns that change the number of letters: A, Z, AA, ZZ, AAA, XFD.
    const int columns[] = {0, 25, 26, 701, 702, 16383};
    int row = 1; // row 0 stays empty, like a gap in the middle below
    for (int i = 0; i < texts.size(); ++i, ++row)
        QVERIFY(sheet->writeText(row, columns[i % 6], texts[i]));
    row += 3;
    for (size_t i = 0; i < std::size(numbers); ++i, ++row) {
        QVERIFY(sheet->writeNumber(row, 0, numbers[i]));
        QVERIFY(sheet->writeText(row, 1, QString::number(i)));
        QVERIFY(sheet->writeNumber(row, 16383, -numbers[i]));
    }
}

void TestExport::xlsxWritersAgree() {
    // The writer of our own against libxlsxwriter, cell by cell, as openpyxl,
    // xlrd and (where installed) LibreOffice read them. Both write through the
    // same seam, so whatever the seam does is alike on both sides.
    if (!pythonModule("openpyxl") || !pythonModule("xlrd"))
        QSKIP("the readers are not installed");
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.xlsx");
    const QString reference = dir.filePath("reference.xlsx");
    auto book = createBook(FileFormat::Xlsx);
    writeAwkwardSheet(*book);
    QVERIFY2(book->save(ours), qPrintable(book->errorText()));
    auto lxw = backend::createBookWriting(FileFormat::Xlsx, backend::createLibxlsxwriterBook());
    writeAwkwardSheet(*lxw);
    QVERIFY2(lxw->save(reference), qPrintable(lxw->errorText()));

    for (const char* reader : {"openpyxl", "xlrd"}) {
        const QJsonArray mine = readBack(reader, ours);
        const QJsonArray theirs = readBack(reader, reference);
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine.at(0).toObject().value("name").toString(), QStringLiteral("Goods & <Prices>"));
        const QList<QStringList> rows = rowsOf(mine);
        QList<QStringList> expected = rowsOf(theirs);
        // libxlsxwriter writes a CR as _x000D_, which Excel turns back into
        // a CR but the Python readers leave as it is; ours is a character
        // reference that every XML reader reads as the CR it was.
        if (expected.size() > 7)
            expected[7] = QStringList{"s:cr\r\nlf"};
        QVERIFY2(sameCells(rows, expected), reader);
        // And what both say is what was written, not a shared misreading.
        QCOMPARE(rows.size(), 31);
        QVERIFY(rows.at(0).isEmpty());
        QCOMPARE(rows.at(3).value(26), QStringLiteral("s:trail "));
        QCOMPARE(rows.at(7).value(0), QStringLiteral("s:cr\r\nlf"));
        QCOMPARE(rows.at(11).value(702), QString("s:" + QString(kMaxCellTextLength, QChar(0x00E9))));
        QCOMPARE(rows.at(18).value(0), QStringLiteral("n:0.0"));
        QCOMPARE(rows.at(25).value(0), QStringLiteral("n:1e+21"));
        QCOMPARE(rows.at(25).value(16383), QStringLiteral("n:-1e+21"));
        QCOMPARE(rows.at(27).value(0), QStringLiteral("n:1.5e+308"));
        QCOMPARE(rows.at(30).value(1), QStringLiteral("s:12"));
        QCOMPARE(rows.at(24).value(0), QStringLiteral("n:1.2345678901234568e+17")); // all 17 digits
    }

    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        QSKIP("LibreOffice is not installed: compared with openpyxl and xlrd only");
    // LibreOffice opens both and saves them again with its own writer.
    QStringList converted;
    for (const QString& path : {ours, reference}) {
        const QString out = dir.filePath(QFileInfo(path).baseName());
        QProcess p;
        p.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                          "--headless", "--convert-to", "xlsx", "--outdir", out, path});
        QVERIFY(p.waitForFinished(180000));
        QCOMPARE(p.exitCode(), 0);
        converted << out + "/" + QFileInfo(path).fileName();
        QVERIFY2(QFile::exists(converted.last()), p.readAllStandardError().constData());
    }
    QList<QStringList> mine = rowsOf(readBack("openpyxl", converted[0]));
    QList<QStringList> theirs = rowsOf(readBack("openpyxl", converted[1]));
    QCOMPARE(mine.value(7), QStringList{"s:cr\nlf"}); // LibreOffice keeps a line break as LF
    QVERIFY(sameCells(mine, theirs));
    QCOMPARE(mine.value(25).value(0), QStringLiteral("n:1e+21"));
}

void TestExport::xlsxReplacedFileKeepsPermissions() {
    // The writer fills the partial file the safe save opened and later gives
    // the old file's permissions; it must not swap in a file of its own.
    QTemporaryDir dir;
    const QString path = dir.filePath("goods.xlsx");
    QVERIFY(writeFile(path, "earlier"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QCOMPARE(exportTo(goodsTable(), path, true).status, ExportOutcome::Status::Written);
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"goods.xlsx"});
    QVERIFY(readAll(path).startsWith("PK"));
}

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
