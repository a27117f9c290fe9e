// SPDX-License-Identifier: MIT
// Import speed and memory: 100,000 goods rows of 10 columns from CSV and
// from .xlsx, 65,000 from .xls, into an in-memory table that stands in for
// the grid. Where LibreOffice is installed, its headless conversion of the
// same files runs beside them for comparison.
//
// Counters: csv_MB (the same rows as UTF-8 CSV), table_MB (what the filled
// table keeps, the grid's share), peak_extra_MB (the peak the import adds on
// top of the table, from VmHWM after a reset through /proc/self/clear_refs)
// and extra_per_csv (that as a multiple of the CSV; the budget is 3).

#include "files/import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <vector>

using namespace velmora::files;

namespace {

// The table as the grid keeps it: a title per column, a text per cell.
class TableSink final : public ImportSink {
public:
    void insertColumn(int, const QString& title, int) override { titles.push_back(title); }
    void insertRow(int, const QString& firstCell) override {
        rows.emplace_back(titles.size());
        rows.back()[0] = firstCell;
    }
    void setCellText(int row, int col, const QString& text) override {
        rows[size_t(row)][size_t(col)] = text;
    }
    void setCellEditable(int, int) override {}
    void appendBlankRow() override { rows.emplace_back(titles.size()); }
    std::vector<QString> titles;
    std::vector<std::vector<QString>> rows;
};

QString dataDir() {
    return QStringLiteral(VELMORA_BENCH_DIR);
}

QString input(const char* name) {
    return dataDir() + u'/' + QLatin1String(name);
}

double residentMB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// The peak resident size since the last resetPeak(), from VmHWM.
double peakMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024 / 1e6;
    }
    return 0;
}

void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The same rows as make_bench_files.py writes, as an .xlsx of shared strings
// and numbers (what Excel and LibreOffice write).
bool writeXlsx(const QString& path) {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    const char* titles[] = {"Code", "Name",  "Price",   "Stock", "Unit",
                            "Date", "Place", "Barcode", "Grade", "Note"};
    for (int c = 0; c < 10; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    for (int i = 0; i < 100000; ++i) {
        const lxw_row_t r = lxw_row_t(i + 1);
        worksheet_write_string(ws, r, 0, QByteArray::number(100000 + i).constData(), nullptr);
        worksheet_write_string(ws, r, 1, (QStringLiteral("商品") + QString::number(i)).toUtf8().constData(),
                               nullptr);
        worksheet_write_number(ws, r, 2, double(i % 997) / 7.0, nullptr);
        worksheet_write_number(ws, r, 3, i % 50, nullptr);
        worksheet_write_string(ws, r, 4, "kg", nullptr);
        worksheet_write_string(
            ws, r, 5,
            QByteArray("2023-05-").append(QByteArray::number(i % 28 + 1).rightJustified(2, '0')).constData(),
            nullptr);
        worksheet_write_string(ws, r, 6, ("Shelf " + QByteArray::number(i % 40)).constData(), nullptr);
        worksheet_write_number(ws, r, 7, i * 3 % 10007, nullptr);
        worksheet_write_string(ws, r, 8, "A", nullptr);
        worksheet_write_string(ws, r, 9, ("note " + QByteArray::number(i)).constData(), nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

bool ensureInputs() {
    static const bool ready = [] {
        QDir().mkpath(dataDir());
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VELMORA_SOURCE_DIR "/bench/files-read/make_bench_files.py"), dataDir()});
        if (!py.waitForFinished(600000) || py.exitCode() != 0)
            return false;
        return QFileInfo::exists(input("goods_100k.xlsx")) || writeXlsx(input("goods_100k.xlsx"));
    }();
    return ready;
}

void Import(benchmark::State& state, const char* name, const char* asCsv) {
    if (!ensureInputs()) {
        state.SkipWithError("benchmark inputs could not be written");
        return;
    }
    const QString path = input(name);
    double table = 0, peak = 0, base = 0;
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        base = residentMB();
        resetPeak();
        state.ResumeTiming();
        TableSink sink;
        const ImportOutcome outcome = importGoodsFile(path, ImportOptions(), sink);
        if (outcome.result != ImportResult::Success) {
            state.SkipWithError(qPrintable(outcome.problem.detail));
            return;
        }
        state.PauseTiming();
        peak = peakMB() - base;
        malloc_trim(0);
        table = residentMB() - base;
        rows = sink.rows.size();
        benchmark::DoNotOptimize(sink.rows.data());
        state.ResumeTiming();
    }
    const double csv = double(QFileInfo(input(asCsv)).size()) / 1e6;
    state.counters["rows"] = double(rows);
    state.counters["csv_MB"] = csv;
    state.counters["table_MB"] = table;
    state.counters["peak_extra_MB"] = peak - table;
    state.counters["extra_per_csv"] = (peak - table) / csv;
}

// LibreOffice's headless conversion of the same file to CSV, for comparison.
void LibreOffice(benchmark::State& state, const char* name) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty() || !ensureInputs()) {
        state.SkipWithError("soffice not installed");
        return;
    }
    QTemporaryDir work;
    const QStringList args = {QStringLiteral("-env:UserInstallation=file://") +
                                  work.filePath(QStringLiteral("profile")),
                              QStringLiteral("--headless"),
                              QStringLiteral("--convert-to"),
                              QStringLiteral("csv"),
                              QStringLiteral("--outdir"),
                              work.path(),
                              input(name)};
    QProcess::execute(soffice, args); // the first start builds the profile: not timed
    for (auto _ : state) {
        if (QProcess::execute(soffice, args) != 0) {
            state.SkipWithError("soffice failed");
            return;
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(Import, csv_100k, "goods_100k.csv", "goods_100k.csv")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Import, xlsx_100k, "goods_100k.xlsx", "goods_100k.csv")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Import, xls_65k, "goods_65k.xls", "goods_65k.csv")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(LibreOffice, csv_100k, "goods_100k.csv")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LibreOffice, xlsx_100k, "goods_100k.xlsx")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LibreOffice, xls_65k, "goods_65k.xls")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
