// SPDX-License-Identifier: MIT
// Hand-made and hostile goods files (made by hostile_files.py): each gives
// the values a spreadsheet program shows, or a failure with its reason that
// keeps the table. The import fills the real grid table, so the memory
// measured here (this process's own peak) is what the window would pay.

#include "app/goods_file_dialogs.h"
#include "files/import.h"
#include "widgets/goods_table_model.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// AddressSanitizer's quarantine keeps freed memory resident; a small one
// keeps the peaks measured here about the import, not about the sanitizer.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

using namespace velmora;
using namespace velmora::files;

namespace {

qint64 statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak resident memory of this process from now on, above what it holds
// now (Linux resets the peak on writing 5 to clear_refs).
class PeakMemory {
public:
    PeakMemory() {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        m_ok = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        reset.close();
        m_base = statusKb("VmRSS:");
    }
    bool ok() const { return m_ok && m_base > 0; }
    qint64 peakMb() const { return (statusKb("VmHWM:") - m_base) / 1024; }

private:
    bool m_ok = false;
    qint64 m_base = 0;
};

struct Imported {
    ImportOutcome outcome;
    std::unique_ptr<GoodsTableModel> table;
    qint64 peakMb = -1;
    qint64 ms = 0;
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < table->columnCount(); ++c)
            out << table->itemText(r, c);
        while (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
};

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    Imported import(const char* name, int codePage = 936) {
        Imported out;
        out.table = std::make_unique<GoodsTableModel>();
        TableImportSink sink(*out.table);
        ImportOptions options;
        options.ansiCodePage = codePage;
        const PeakMemory memory;
        QElapsedTimer timer;
        timer.start();
        out.outcome = importGoodsFile(m_dir.filePath(QLatin1String(name)), options, sink);
        out.ms = timer.elapsed();
        if (memory.ok())
            out.peakMb = memory.peakMb();
        qInfo("%s: %lld ms, peak %lld MB above the start", name, out.ms, out.peakMb);
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QProcess script;
        script.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-read/hostile_files.py"), m_dir.path()});
        QVERIFY(script.waitForFinished(120000));
        QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
    }

    // Files that are good, only unusual: the values a spreadsheet program shows.
    void rightValues_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QList<QStringList>>("rows"); // titles, then the data rows
        QTest::newRow("GBK words that pass for UTF-8")
            << "gbk_words.csv" << 936
            << QList<QStringList>{
                   {"Code", "Name"}, {"1", u8"鸭"}, {"2", u8"虾"}, {"3", u8"蟹"}, {"4", u8"散装"}};
        QTest::newRow("elapsed-time formats")
            << "elapsed.xlsx" << 1252
            << QList<QStringList>{{"Code", "h", "hs", "ms", "time", "46"},
                                  {"k", "36:00", "36:00:00", "2160:00", "12:00:00", "36:00:00"}};
        QTest::newRow("references with leading zeros, cells in small letters")
            << "references.xlsx" << 1252
            << QList<QStringList>{{"Code", "Name"}, {"7", u8"中A"}, {"8", "&amp; &&x; &#xZZ; &"}};
        QTest::newRow("a chart sheet before the goods")
            << "chart_first.xlsx" << 1252 << QList<QStringList>{{"Code", "Name"}, {"1", "Pear"}};
        QTest::newRow("an embedded workbook listed first")
            << "embedded_first.xls" << 1252 << QList<QStringList>{{"Code", "Name"}, {"1", u8"鸭"}};
        QTest::newRow("NUL padding at the end")
            << "nul_padded.csv" << 1252 << QList<QStringList>{{"Code", "Name"}, {"1", "a"}};
        QTest::newRow("DOS end-of-file byte")
            << "dos_eof.csv" << 1252 << QList<QStringList>{{"Code", "Name"}, {"1", "a"}};
    }
    void rightValues() {
        QFETCH(QString, file);
        QFETCH(int, codePage);
        QFETCH(QList<QStringList>, rows);
        const Imported got = import(qPrintable(file), codePage);
        QCOMPARE(got.outcome.result, ImportResult::Success);
        QStringList titles;
        for (int c = 0; c < got.table->columnCount(); ++c)
            titles << got.table->columnTitle(c);
        QCOMPARE(titles, rows.first());
        QCOMPARE(got.table->itemCount(), rows.size()); // the data rows and the blank row
        for (int r = 1; r < rows.size(); ++r)
            QCOMPARE(got.row(r - 1), rows[r]);
    }

    void lateUtf8IsStillUtf8() {
        // The first non-ASCII text comes after 8 MB; the whole file decides.
        const Imported got = import("utf8_late.csv", 936);
        QCOMPARE(got.outcome.result, ImportResult::Success);
        const int last = got.table->itemCount() - 2;
        QCOMPARE(got.row(last), (QStringList{"9", u8"苹果"}));
    }

    // Files that cannot be what they claim: a failure that says why.
    void refusedWithAReason_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("reason");
        QTest::newRow("empty CSV") << "empty.csv" << int(FileReason::EmptyFile);
        QTest::newRow("NUL inside the text") << "nul_inside.csv" << int(FileReason::NotText);
        QTest::newRow("a stray cell in column XFD") << "stray_cell.xlsx" << int(FileReason::TooLarge);
        QTest::newRow("the same over every row") << "stray_cell_all_rows.xlsx" << int(FileReason::TooLarge);
        QTest::newRow("20 million empty shared texts") << "shared_texts.xlsx" << int(FileReason::TooLarge);
        QTest::newRow(".xls whose DIFAT chain loops") << "difat_loop.xls" << int(FileReason::Unreadable);
    }
    void refusedWithAReason() {
        QFETCH(QString, file);
        QFETCH(int, reason);
        const Imported got = import(qPrintable(file));
        QCOMPARE(got.outcome.result, ImportResult::Failed);
        QCOMPARE(int(got.outcome.problem.reason), reason);
        if (got.peakMb >= 0)
            QVERIFY2(got.peakMb < 300, qPrintable(QString::number(got.peakMb)));
        QVERIFY2(got.ms < 60000, qPrintable(QString::number(got.ms)));
    }

    // Small files that used to cost gigabytes or minutes: the right values
    // at a bounded cost. The bounds are generous for a loaded machine under
    // the sanitizers; the costs that were fixed were ten to a hundred times
    // over them.
    void boundedCost_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("textLength"); // of cell (0, 1)
        QTest::newRow("a shared string of 1,000,000 characters in 2,000 cells")
            << "shared_text.xlsx" << 2000 << 1000000;
        QTest::newRow(".xls: 65,535 characters in 20,000 cells") << "shared_text.xls" << 20000 << 65535;
        QTest::newRow("3.2 million bare ampersands") << "ampersands.xlsx" << 1 << 3200000;
        QTest::newRow("100,000 blank CSV lines") << "blank_lines.csv" << 100000 << 0;
    }
    void boundedCost() {
        QFETCH(QString, file);
        QFETCH(int, rows);
        QFETCH(int, textLength);
        const Imported got = import(qPrintable(file));
        QCOMPARE(got.outcome.result, ImportResult::Success);
        QCOMPARE(got.table->itemCount(), rows + 1);
        QCOMPARE(got.table->itemText(0, 1).size(), textLength);
        QCOMPARE(got.table->itemText(rows - 1, 1).size(), textLength);
        if (got.peakMb < 0)
            QSKIP("this system does not tell a process its peak memory");
        QVERIFY2(got.peakMb < 300, qPrintable(QString::number(got.peakMb)));
        QVERIFY2(got.ms < 60000, qPrintable(QString::number(got.ms)));
    }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "test_hostile_files.moc"
