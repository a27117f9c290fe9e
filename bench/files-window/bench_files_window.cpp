// SPDX-License-Identifier: MIT
// "Import file" and "Export" as the operator sees them: the real main window
// on the offscreen platform, a full goods table of 100,000 rows on screen,
// the command from its handler to the first paint of the grid afterwards.
// Beside the reading itself (bench/files-read), this takes in the fresh
// table, the swap, freeing the table it replaces and the paint.
//
// Inputs are those of bench/files-read (make_bench_files.py: 100,000 rows of
// 10 columns as UTF-8 CSV, 65,000 as .xls), written once into the build tree.

#include "app/velmora_dlg.h"
#include "link/scale_search.h"
#include "link/serial_ports.h"
#include "settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

QString input(const char* name) {
    return QStringLiteral(VELMORA_BENCH_DIR "/") + QLatin1String(name);
}

bool ensureInputs() {
    static const bool ready = [] {
        QDir().mkpath(QStringLiteral(VELMORA_BENCH_DIR));
        if (QFileInfo::exists(input("goods_100k.csv")) && QFileInfo::exists(input("goods_65k.xls")))
            return true;
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VELMORA_SOURCE_DIR "/bench/files-read/make_bench_files.py"),
                  QStringLiteral(VELMORA_BENCH_DIR)});
        return py.waitForFinished(600000) && py.exitCode() == 0;
    }();
    return ready;
}

struct BenchWindow {
    QString openAnswer, saveAnswer;
    std::unique_ptr<CVelmoraDlg> dlg;

    BenchWindow() {
        SerialPortDirectory::instance().setLister([] { return QList<SerialDevice>(); });
        setLocalAddressSource([] { return QList<Ipv4>{0x7F000014}; });
        WindowServices s;
        s.screenDpi = [] { return qMakePair(96, 96); };
        s.openFileName = [this](const QString&) { return openAnswer; };
        s.saveFileName = [this](const QString&, const QString&) { return saveAnswer; };
        s.askYesNo = [](const QString&, const QString&) { return false; }; // replace: no question; open: No
        s.messageBox = [](const QString&, const QString&) {};
        s.openFile = [](const QString&) {};
        dlg = std::make_unique<CVelmoraDlg>(chooseLanguage(1033, QLocale(QLocale::English)), s);
        dlg->OnInitDialog();
        dlg->resize(1200, 800);
        dlg->show();
        QCoreApplication::processEvents();
    }
    bool import(const QString& path) {
        openAnswer = path;
        const bool read = dlg->ImportFile();
        dlg->grid()->viewport()->grab(); // the first paint of the new table
        return read;
    }
};

void ImportOverFullTable(benchmark::State& state, const char* name) {
    if (!ensureInputs()) {
        state.SkipWithError("benchmark inputs could not be written");
        return;
    }
    BenchWindow w;
    if (!w.import(input("goods_100k.csv"))) {
        state.SkipWithError("the table could not be filled");
        return;
    }
    for (auto _ : state) {
        if (!w.import(input(name))) {
            state.SkipWithError("import failed");
            return;
        }
    }
    state.counters["rows"] = w.dlg->grid()->itemCount();
}

void Export(benchmark::State& state, bool numbers, const char* source, const char* target) {
    if (!ensureInputs()) {
        state.SkipWithError("benchmark inputs could not be written");
        return;
    }
    BenchWindow w;
    if (!w.import(input(source))) {
        state.SkipWithError("the table could not be filled");
        return;
    }
    QTemporaryDir dir;
    w.saveAnswer = dir.filePath(QLatin1String(target));
    for (auto _ : state) {
        QFile::remove(w.saveAnswer);
        if (!w.dlg->ExportGrid(QStringLiteral("Data"), true, numbers)) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.counters["rows"] = w.dlg->grid()->itemCount();
}

// A 1,000,000-character shared string (line breaks in it) in 2,000 cells
// of an .xlsx of a few kilobytes: the import and the first paint (the time;
// target: within 1 s), and apart from it two sorts by that column with a
// paint after each (sorts_ms).
void LongSharedText(benchmark::State& state) {
    const QString path = input("long_text.xlsx");
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QStringLiteral(VELMORA_BENCH_DIR));
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-window/long_text_book.py"), path,
                  QStringLiteral("2000"), QStringLiteral("1000000"),
                  QStringLiteral("Apple, red \\u82f9\\u679c fresh line\\n")});
        if (!py.waitForFinished(60000) || py.exitCode() != 0) {
            state.SkipWithError("the workbook could not be written");
            return;
        }
    }
    BenchWindow w;
    double sortMs = 0;
    for (auto _ : state) {
        if (!w.import(path)) {
            state.SkipWithError("import failed");
            return;
        }
        state.PauseTiming();
        QElapsedTimer sorting;
        sorting.start();
        w.dlg->grid()->setColumnWidth(1, 800);
        for (int i = 0; i < 2; ++i) {
            w.dlg->grid()->sortByColumnClick(1);
            w.dlg->grid()->viewport()->grab();
        }
        sortMs += double(sorting.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["rows"] = w.dlg->grid()->itemCount();
    state.counters["sorts_ms"] = sortMs / double(state.iterations());
}

} // namespace

BENCHMARK(LongSharedText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ImportOverFullTable, csv_100k, "goods_100k.csv")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ImportOverFullTable, xls_65k, "goods_65k.xls")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Export, xlsx_100k_numbers, true, "goods_100k.csv", "goods.xlsx")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(Export, xls_65k_numbers, true, "goods_65k.xls", "goods.xls")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    // Never the user's own settings store or display.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Settings::initialise(QStringLiteral("velmora-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
