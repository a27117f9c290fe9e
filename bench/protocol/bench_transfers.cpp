// SPDX-License-Identifier: MIT
// Whole transfers against velmora-scale-sim: reading 10,000 goods records of
// 20 fields through the transfer controller, side by side with a bare client
// that does the same request-and-reply exchange and nothing else; and
// writing 1,000 records, whose pace the 10 ms pause before each record sets.
// Over TCP on 127.0.0.1 and over the simulator's pseudo-terminal.
#include "bench/transfer_bench_support.h"
#include "protocol/transfer_controller.h"
#include "tests/support/scale_sim_process.h"
#include "tests/support/transfer_test_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace velmora;
using velmora::test::ScaleSim;
using velmora::test::TestWindow;

namespace {

constexpr int kReadRecords = 10000;
constexpr int kWriteRecords = 1000;
constexpr int kFields = 20;

QTemporaryDir* g_dir = nullptr;
ScaleSim* g_tcpSim = nullptr;
ScaleSim* g_ptySim = nullptr;

QStringList goodsRow(int i) {
    QStringList row{QString::number(100000 + i), QStringLiteral("苹果 Fuji %1").arg(i),
                    QStringLiteral("12.50")};
    for (int f = 3; f < kFields; ++f)
        row << QString::number(f * 7 + i % 13);
    return row;
}

QString writeGoodsTable() {
    return bench::writeGoodsCsv(g_dir->filePath(QStringLiteral("goods.csv")), kFields, kReadRecords,
                                goodsRow);
}

using bench::waitUntil;

TestWindow::Link linkOf(const ScaleSim* sim) {
    return sim == g_ptySim ? TestWindow::Link::Serial : TestWindow::Link::Tcp;
}

// One read of the whole goods table through the controller; true when it
// ended with "Success" and every record became a row.
bool readThroughController(ScaleSim* sim) {
    TestWindow window;
    TransferController controller(window);
    window.controller = &controller;
    window.link = linkOf(sim);
    window.port = sim->port;
    window.device = sim->device;
    controller.readGoods();
    waitUntil([&] { return !window.statuses.isEmpty(); });
    return window.lastStatus() == QLatin1String("Success") && window.rowCount() == kReadRecords + 1;
}

// The same exchange without the controller.
bool readBare(ScaleSim* sim) {
    return bench::readGoodsBare(*sim) == kReadRecords;
}

// Both reads in turn in every iteration, so that the load of the machine
// falls on both alike; the ratio is what the read is judged by.
void ReadSideBySide(benchmark::State& state, ScaleSim* const* simulator) {
    ScaleSim* sim = *simulator;
    qint64 controllerNs = 0;
    qint64 bareNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!readThroughController(sim))
            state.SkipWithError("the read through the controller failed");
        controllerNs += clock.nsecsElapsed();
        clock.restart();
        if (!readBare(sim))
            state.SkipWithError("the bare read failed");
        bareNs += clock.nsecsElapsed();
    }
    const double n = static_cast<double>(state.iterations()) * kReadRecords;
    state.counters["controller_rec/s"] = n / (static_cast<double>(controllerNs) / 1e9);
    state.counters["bare_rec/s"] = n / (static_cast<double>(bareNs) / 1e9);
    state.counters["ratio"] = static_cast<double>(bareNs) / static_cast<double>(controllerNs);
}

void WriteThroughController(benchmark::State& state, ScaleSim* const* simulator) {
    ScaleSim* sim = *simulator;
    QList<QStringList> rows;
    for (int i = 0; i < kWriteRecords; ++i)
        rows << goodsRow(i);
    rows << QStringList(kFields);
    QStringList names;
    for (int f = 0; f < kFields; ++f)
        names << QStringLiteral("F%1").arg(f);
    for (auto _ : state) {
        TestWindow window;
        TransferController controller(window);
        window.controller = &controller;
        window.link = linkOf(sim);
        window.port = sim->port;
        window.device = sim->device;
        window.setTable(names, rows);
        controller.writeGoods();
        waitUntil([&] {
            const QString last = window.lastStatus();
            return last == QLatin1String("Success") || last.startsWith(QLatin1String("Fail"));
        });
        if (window.lastStatus() != QLatin1String("Success"))
            state.SkipWithError("the write failed");
    }
    // Seconds per record (the report shows it in ms when small).
    state.counters["per_record"] = benchmark::Counter(
        kWriteRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same write without the controller: send a record, wait for its
// acceptance, pause 10 ms on a single-shot timer, send the next.
void WriteBare(benchmark::State& state, ScaleSim* const* simulator) {
    ScaleSim* sim = *simulator;
    QList<QByteArray> frames;
    for (int i = 0; i < kWriteRecords; ++i)
        frames << writeFrame(WriteMode::Goods, goodsRow(i));
    for (auto _ : state) {
        std::unique_ptr<QIODevice> io = bench::openBareLink(*sim);
        QByteArray line;
        int next = 0;
        bool done = false;
        auto sendNext = [&] {
            if (next < frames.size()) {
                io->write(frames[next++]);
            } else {
                io->write("\x02SSGEND\r\n");
                done = true;
            }
        };
        QObject::connect(io.get(), &QIODevice::readyRead, io.get(), [&] {
            for (char c : io->readAll()) {
                if (c == '\x02') {
                    line.clear();
                } else if (c == '\n') {
                    if (line.startsWith("SSGOK"))
                        QTimer::singleShot(10, Qt::PreciseTimer, io.get(), sendNext);
                    line.clear();
                } else {
                    line += c;
                }
            }
        });
        sendNext();
        waitUntil([&] { return done; });
        if (auto* socket = qobject_cast<QTcpSocket*>(io.get()))
            socket->waitForBytesWritten(1000);
        io->close();
    }
    state.counters["per_record"] = benchmark::Counter(
        kWriteRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// The simulators start in main(), so the benchmarks take where they will be.
BENCHMARK_CAPTURE(ReadSideBySide, ReadGoodsTcp, &g_tcpSim)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(ReadSideBySide, ReadGoodsPty, &g_ptySim)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(WriteThroughController, WriteGoodsTcp, &g_tcpSim)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(WriteBare, WriteGoodsTcp, &g_tcpSim)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(WriteThroughController, WriteGoodsPty, &g_ptySim)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(WriteBare, WriteGoodsPty, &g_ptySim)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    const QString goods = writeGoodsTable();
    ScaleSim tcp;
    ScaleSim pty;
    tcp.keepRecords = false;
    pty.keepRecords = false;
    if (goods.isEmpty() || !tcp.start({QStringLiteral("--goods"), goods}) ||
        !pty.start({QStringLiteral("--goods"), goods}, true)) {
        fprintf(stderr, "velmora-scale-sim did not start: %s%s\n", qPrintable(tcp.error),
                qPrintable(pty.error));
        return 1;
    }
    g_tcpSim = &tcp;
    g_ptySim = &pty;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
