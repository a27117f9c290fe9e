// SPDX-License-Identifier: MIT
// Export of a goods table of 100,000 rows to .xlsx and 65,000 rows to .xls
// (10 columns each), timed, with the peak memory the export adds on top of
// the grid; and LibreOffice converting the same data from CSV, side by side.
//
// Run from a build without sanitizers (see bench/README.md):
//   bench_export --benchmark_counters_tabular=true

#include "files/export.h"
#include "files/workbook_backends.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <malloc.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace velmora::files;

namespace {

// Resident and peak resident memory of this process, in bytes.
long long procStatus(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, k.size(), k) == 0)
            return std::stoll(line.substr(k.size())) * 1024;
    return 0;
}
// Gives freed memory back to the system, so resident memory shows what is
// in use, and starts a new peak.
void settle() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A goods table as a scale gives it: code, name (half of them Chinese),
// prices, unit, barcode, dates, shelf life, tare, department.
class BenchGrid : public GridSource {
public:
    explicit BenchGrid(int rows) : m_rows(rows) {
        m_titles = {"PLU", "Name", "Price", "Unit", "Barcode", "Date", "Shelf", "Tare", "Dept", "Note"};
        m_cells.reserve(size_t(rows) * 10);
        for (int r = 0; r < rows; ++r) {
            const QString code = QString::number(100000 + r);
            m_cells.push_back(code);
            m_cells.push_back(r % 2 ? QStringLiteral("商品%1号").arg(r) : QStringLiteral("Goods %1").arg(r));
            m_cells.push_back(QString::number((r % 9999) / 100.0, 'f', 2));
            m_cells.push_back(r % 3 ? QStringLiteral("kg") : QStringLiteral("500g"));
            m_cells.push_back(QStringLiteral("69%1").arg(10000000000LL + r));
            m_cells.push_back(QStringLiteral("2026-12-%1").arg(1 + r % 28, 2, 10, QLatin1Char('0')));
            m_cells.push_back(QString::number(r % 30));
            m_cells.push_back(QStringLiteral("0.005"));
            m_cells.push_back(QString::number(r % 12));
            m_cells.push_back(r % 5 ? QString() : QStringLiteral("促销"));
        }
    }
    int columnCount() const override { return 10; }
    QString columnTitle(int c) const override { return m_titles.value(c); }
    int rowCount() const override { return m_rows; }
    QString cellText(int r, int c) const override { return m_cells[size_t(r) * 10 + size_t(c)]; }

    // The same table as CSV text, UTF-8.
    QByteArray csv() const {
        QByteArray out = m_titles.join(',').toUtf8() + "\n";
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < 10; ++c) {
                if (c)
                    out += ',';
                out += cellText(r, c).toUtf8();
            }
            out += '\n';
        }
        return out;
    }

private:
    int m_rows;
    QStringList m_titles;
    std::vector<QString> m_cells;
};

void exportBench(benchmark::State& state, const char* name, int rows, bool numbers) {
    settle();
    const long long before = procStatus("VmRSS");
    auto grid = std::make_unique<BenchGrid>(rows);
    settle();
    const long long gridBytes = procStatus("VmRSS") - before;
    const double csvBytes = double(grid->csv().size());
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    long long worstExtra = 0;
    for (auto _ : state) {
        settle();
        const long long start = procStatus("VmRSS");
        const ExportOutcome out =
            exportGridToFile(*grid, path, true, numbers, [](const QString&) { return true; });
        if (out.status != ExportOutcome::Status::Written) {
            state.SkipWithError(out.message.toUtf8().constData());
            return;
        }
        worstExtra = std::max(worstExtra, procStatus("VmHWM") - start);
    }
    state.counters["csv_MB"] = csvBytes / 1e6;
    state.counters["grid_MB"] = double(gridBytes) / 1e6;
    state.counters["peak_extra_MB"] = double(worstExtra) / 1e6;
    state.counters["extra_per_csv"] = double(worstExtra) / csvBytes; // budget: 3
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_ExportXlsx100k(benchmark::State& state) {
    exportBench(state, "goods.xlsx", 100000, state.range(0) != 0);
}

// The same 100,000 rows through the seam into libxlsxwriter (constant-memory
// mode, its fastest) instead of the writer of our own: what the library can
// do at best, for the choice between the two.
void BM_LibxlsxwriterXlsx100k(benchmark::State& state) {
    const BenchGrid grid(100000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("goods.xlsx"));
    for (auto _ : state) {
        auto book = backend::createBookWriting(FileFormat::Xlsx, backend::createLibxlsxwriterBook());
        if (!WriteGridToSheet(*book, grid, true, state.range(0) != 0) || !book->save(path)) {
            state.SkipWithError("libxlsxwriter failed");
            return;
        }
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}
void BM_ExportXls65k(benchmark::State& state) {
    exportBench(state, "goods.xls", 65000, state.range(0) != 0);
}

// LibreOffice converting the same table, from CSV, headless. Its start-up is
// part of what an operator would wait for, so it is included.
void libreOffice(benchmark::State& state, int rows, const char* filter) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("goods.csv"));
    {
        QFile f(csvPath);
        f.open(QIODevice::WriteOnly);
        f.write(BenchGrid(rows).csv());
    }
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    // Start once so the profile exists; the timed runs then start warm.
    QProcess::execute(soffice, {"-env:UserInstallation=" + profile, "--headless", "--terminate_after_init"});
    for (auto _ : state) {
        QProcess p;
        p.start(soffice, {"-env:UserInstallation=" + profile, "--headless", "--convert-to", QString(filter),
                          "--outdir", dir.path(), csvPath});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
}

void BM_LibreOfficeXlsx100k(benchmark::State& state) {
    libreOffice(state, 100000, "xlsx");
}
void BM_LibreOfficeXls65k(benchmark::State& state) {
    libreOffice(state, 65000, "xls");
}

} // namespace

// Argument: 0 = "Export" (all text), 1 = "Export(Number)".
BENCHMARK(BM_ExportXlsx100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibxlsxwriterXlsx100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportXls65k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibreOfficeXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibreOfficeXls65k)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
