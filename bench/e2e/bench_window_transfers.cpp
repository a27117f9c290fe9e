// SPDX-License-Identifier: MIT
// Transfers through the whole window against velmora-scale-sim, the way an
// operator runs them (a toolbar button clicked, the grid filled, the status
// text set), over TCP on 127.0.0.1 and over the simulator's pseudo-terminal:
//
//   ReadSideBySide   0, 1,000, 10,000 and 100,000 goods records of 20 fields
//                    read by the window, and in the same iteration by a
//                    bare client with blocking POSIX calls that does the same
//                    request-and-reply exchange and nothing else (the floor),
//                    and by the same bare client on a Qt socket and event
//                    loop; `ratio` is the window's record rate over the
//                    blocking client's. The read of no records is the fixed
//                    cost of a read: from the click to "Success".
//   Write            1,000 records of 20 fields written from the grid, the
//                    10 ms pause before each next record included.
//   ReadMemory       100,000 records of 20 fields read into the grid; the
//                    growth of the heap in use and of the resident set per
//                    cell, each repetition with a window of its own.
//
// Settings and the transfer log go to a temporary folder, never to the
// user's own.
#include "app/dialog_transfer_window.h"
#include "bench/transfer_bench_support.h"
#include "tests/support/scale_sim_process.h"
#include "tests/support/window_test_support.h"
#include "widgets/ipv4_address_edit.h"
#include "widgets/toolbar_ex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <memory>

using namespace velmora;
using velmora::test::ScaleSim;

namespace {

constexpr int kReadSizes[] = {0, 1000, 10000, 100000};
constexpr int kMemoryRecords = 100000;
constexpr int kWriteRecords = 1000;
constexpr int kFields = 20;

QTemporaryDir* g_dir = nullptr;
// Simulators by link ("tcp", "pty") and number of goods records.
std::map<std::pair<QString, int>, std::unique_ptr<ScaleSim>>* g_sims = nullptr;

QStringList goodsRow(int i) {
    return bench::goodsRow(i, kFields);
}

QString writeGoodsCsv(const QString& name, int records) {
    return bench::writeGoodsCsv(g_dir->filePath(name), kFields, records, goodsRow);
}

// The simulator for a link and a table size, started on first use so that a
// filtered run starts only the ones it reads from.
ScaleSim& sim(const char* link, int records) {
    std::unique_ptr<ScaleSim>& scale = (*g_sims)[{QString::fromLatin1(link), records}];
    if (!scale) {
        const QString goods = writeGoodsCsv(QStringLiteral("goods%1.csv").arg(records), records);
        scale = std::make_unique<ScaleSim>();
        scale->keepRecords = false;
        if (goods.isEmpty() ||
            !scale->start({QStringLiteral("--goods"), goods}, link == QLatin1String("pty"))) {
            fprintf(stderr, "velmora-scale-sim did not start: %s\n", qPrintable(scale->error));
            std::exit(1);
        }
    }
    return *scale;
}

using bench::waitUntil;

// The window set up for one simulator, as the operator leaves it.
struct Operator {
    test::FakeSystem system;
    std::unique_ptr<CVelmoraDlg> dlg;
    QString lastStatus;

    explicit Operator(const ScaleSim& sim) {
        if (!sim.device.isEmpty())
            system.devices = {{sim.device, QStringLiteral("Simulated scale")}};
        dlg = std::make_unique<CVelmoraDlg>(test::languageOf(1033), system.services());
        dlg->OnInitDialog();
        dlg->show();
        QObject::connect(&dlg->transferWindow(), &DialogTransferWindow::statusTextSet, dlg.get(),
                         [this](const QString& text) { lastStatus = text; });
        auto* comm = qobject_cast<QRadioButton*>(dlg->GetDlgItem(ids::Comm));
        auto* net = qobject_cast<QRadioButton*>(dlg->GetDlgItem(ids::Net));
        if (sim.device.isEmpty()) {
            net->setChecked(true);
            qobject_cast<Ipv4AddressEdit*>(dlg->GetDlgItem(ids::Address))->setAddress({127, 0, 0, 1});
            qobject_cast<QLineEdit*>(dlg->GetDlgItem(ids::PortField))->setText(QString::number(sim.port));
        } else {
            comm->setChecked(true);
        }
    }

    // Clicks the command's button and waits for the transfer's end.
    bool run(Command command) {
        lastStatus.clear();
        dlg->toolBar()->buttonForCommand(int(command))->click();
        waitUntil([&] { return lastStatus == QLatin1String("Success") || lastStatus.startsWith("Fail"); });
        return lastStatus == QLatin1String("Success");
    }
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void ReadSideBySide(benchmark::State& state, const char* link, int records) {
    const ScaleSim& scale = sim(link, records);
    Operator op(scale);
    // The first read of a window also builds what it builds once (fonts,
    // the grid's first layout); the figures are for the reads after it.
    if (!op.run(Command::ReadGoods)) {
        state.SkipWithError("the window's first read failed");
        return;
    }
    // For profiles of the window alone: the clients beside it stay out.
    const bool windowOnly = qEnvironmentVariableIsSet("VELMORA_BENCH_WINDOW_ONLY");
    double windowSeconds = 0;
    double windowCpuSeconds = 0;
    double blockingSeconds = 0;
    double blockingCpuSeconds = 0;
    double qtSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuSeconds();
        if (!op.run(Command::ReadGoods) || op.dlg->grid()->itemCount() != records + 1) {
            state.SkipWithError("the window's read failed");
            return;
        }
        windowSeconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        windowCpuSeconds += processCpuSeconds() - cpuBefore;
        if (windowOnly)
            continue;
        clock.restart();
        const double blockingCpuBefore = processCpuSeconds();
        if (bench::readGoodsBlocking(scale) != records) {
            state.SkipWithError("the blocking read failed");
            return;
        }
        blockingSeconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        blockingCpuSeconds += processCpuSeconds() - blockingCpuBefore;
        clock.restart();
        if (bench::readGoodsBare(scale) != records) {
            state.SkipWithError("the Qt bare read failed");
            return;
        }
        qtSeconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
    const double n = double(state.iterations());
    state.counters["window_ms"] = windowSeconds * 1e3 / n;
    // What the window's process itself spent, whatever the load of the
    // machine makes the wall clock say.
    state.counters["window_cpu_ms"] = windowCpuSeconds * 1e3 / n;
    state.counters["blocking_ms"] = blockingSeconds * 1e3 / n;
    state.counters["blocking_cpu_ms"] = blockingCpuSeconds * 1e3 / n;
    state.counters["qt_bare_ms"] = qtSeconds * 1e3 / n;
    if (records > 0) {
        state.counters["window_us/rec"] = windowSeconds * 1e6 / (n * records);
        state.counters["blocking_us/rec"] = blockingSeconds * 1e6 / (n * records);
        state.counters["ratio"] = blockingSeconds / windowSeconds;
        state.counters["qt_ratio"] = blockingSeconds / qtSeconds;
    }
}

void Write(benchmark::State& state, const char* link) {
    Operator op(sim(link, 10000));
    // The table as a read leaves it: 20 columns, the records, the blank row.
    CMFCListCtrlEx* grid = op.dlg->grid();
    for (int f = 0; f < kFields; ++f)
        grid->insertColumn(f, QStringLiteral("F%1").arg(f), Qt::AlignLeft, 80);
    for (int r = 0; r < kWriteRecords; ++r) {
        const QStringList row = goodsRow(r);
        grid->insertItem(r, row[0]);
        for (int f = 1; f < kFields; ++f)
            grid->setItemText(r, f, row[f]);
    }
    op.dlg->appendBlankRow();
    for (auto _ : state) {
        if (!op.run(Command::WriteGoods)) {
            state.SkipWithError("the write failed");
            return;
        }
    }
    state.counters["ms_per_record"] = benchmark::Counter(
        kWriteRecords * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

long residentBytes() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4096 : 0;
}

long heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
}

void ReadMemory(benchmark::State& state) {
    for (auto _ : state) {
        Operator op(sim("tcp", kMemoryRecords));
        // What an earlier repetition freed goes back to the system first, or
        // the read would reuse it and the resident set would not grow.
        malloc_trim(0);
        const long heapBefore = heapInUse();
        const long before = residentBytes();
        if (!op.run(Command::ReadGoods) || op.dlg->grid()->itemCount() != kMemoryRecords + 1) {
            state.SkipWithError("the read failed");
            return;
        }
        const double cells = double(kMemoryRecords) * kFields;
        state.counters["heap_bytes_per_cell"] = double(heapInUse() - heapBefore) / cells;
        state.counters["bytes_per_cell"] = double(residentBytes() - before) / cells;
        state.counters["resident_MB"] = static_cast<double>(residentBytes()) / 1e6;
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    g_dir = &dir;
    bench::useTemporaryHome(dir);
    QApplication app(argc, argv);
    test::freshStore();

    std::map<std::pair<QString, int>, std::unique_ptr<ScaleSim>> sims;
    g_sims = &sims;

    for (int records : kReadSizes) {
        for (const char* link : {"tcp", "pty"}) {
            benchmark::RegisterBenchmark(
                QStringLiteral("ReadSideBySide/%1/%2").arg(link).arg(records).toUtf8().constData(),
                ReadSideBySide, link, records)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(records >= 100000 ? 2
                             : records == 0    ? 200
                                               : 5);
        }
    }
    for (const char* link : {"tcp", "pty"})
        benchmark::RegisterBenchmark(QStringLiteral("Write/%1").arg(link).toUtf8().constData(), Write, link)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    benchmark::RegisterBenchmark("ReadMemory/tcp", ReadMemory)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
