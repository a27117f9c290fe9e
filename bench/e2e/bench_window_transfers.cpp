// Transfers through the whole window against velmora-scale-sim, the way an
// operator runs them (a toolbar button clicked, the grid filled, the status
// text set), over TCP on 127.0.0.1 and over the simulator's pseudo-terminal:
//
//   ReadSideBySide   10,000 goods records of 20 fields read by the window,
//                    and in the same iteration by a bare client that does
//                    the same request-and-reply exchange and nothing else;
//                    `ratio` is the window's record rate over the bare one.
//   Write            1,000 records of 20 fields written from the grid, the
//                    10 ms pause before each next record included.
//   ReadMemory       100,000 records of 20 fields read into the grid; the
//                    growth of the resident set per cell.
//
// Settings go to a temporary folder, never to the user's own store.
#include "app/dialog_transfer_window.h"
#include "bench/transfer_bench_support.h"
#include "tests/protocol/scale_sim_process.h"
#include "tests/window/window_test_support.h"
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

#include <memory>

using namespace velmora;
using velmora::test::ScaleSim;

namespace {

constexpr int kReadRecords = 10000;
constexpr int kMemoryRecords = 100000;
constexpr int kWriteRecords = 1000;
constexpr int kFields = 20;

QTemporaryDir* g_dir = nullptr;
ScaleSim* g_tcp = nullptr;
ScaleSim* g_pty = nullptr;
ScaleSim* g_large = nullptr;

QStringList goodsRow(int i) {
    QStringList row{QString::number(i + 1), QString::number(100000 + i),
                    QStringLiteral("苹果 Fuji %1").arg(i), QStringLiteral("12.50")};
    for (int f = 4; f < kFields; ++f)
        row << QString::number(f * 7 + i % 13);
    return row;
}

QString writeGoodsCsv(const QString& name, int records) {
    return bench::WriteGoodsCsv(g_dir->filePath(name), kFields, records, goodsRow);
}

using bench::WaitUntil;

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
    bool Run(int command) {
        lastStatus.clear();
        dlg->toolBar()->buttonForCommand(command)->click();
        WaitUntil([&] { return lastStatus == QLatin1String("Success") || lastStatus.startsWith("Fail"); });
        return lastStatus == QLatin1String("Success");
    }
};

void ReadSideBySide(benchmark::State& state, ScaleSim** simSlot) {
    const ScaleSim& sim = **simSlot;
    Operator op(sim);
    double windowSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!op.Run(commands::ReadGoods) || op.dlg->grid()->GetItemCount() != kReadRecords + 1) {
            state.SkipWithError("the window's read failed");
            return;
        }
        windowSeconds += clock.nsecsElapsed() / 1e9;
        clock.restart();
        if (bench::ReadGoodsBare(sim) != kReadRecords) {
            state.SkipWithError("the bare read failed");
            return;
        }
        bareSeconds += clock.nsecsElapsed() / 1e9;
    }
    const double windowRate = kReadRecords * double(state.iterations()) / windowSeconds;
    const double bareRate = kReadRecords * double(state.iterations()) / bareSeconds;
    state.counters["window_rec/s"] = windowRate;
    state.counters["bare_rec/s"] = bareRate;
    state.counters["ratio"] = windowRate / bareRate;
}

void Write(benchmark::State& state, ScaleSim** simSlot) {
    Operator op(**simSlot);
    // The table as a read leaves it: 20 columns, the records, the blank row.
    CMFCListCtrlEx* grid = op.dlg->grid();
    for (int f = 0; f < kFields; ++f)
        grid->InsertColumn(f, QStringLiteral("F%1").arg(f), Qt::AlignLeft, 80);
    for (int r = 0; r < kWriteRecords; ++r) {
        const QStringList row = goodsRow(r);
        grid->InsertItem(r, row[0]);
        for (int f = 1; f < kFields; ++f)
            grid->SetItemText(r, f, row[f]);
    }
    op.dlg->AppendBlankRow();
    for (auto _ : state) {
        if (!op.Run(commands::WriteGoods)) {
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

void ReadMemory(benchmark::State& state) {
    for (auto _ : state) {
        Operator op(*g_large);
        const long before = residentBytes();
        if (!op.Run(commands::ReadGoods) || op.dlg->grid()->GetItemCount() != kMemoryRecords + 1) {
            state.SkipWithError("the read failed");
            return;
        }
        const long after = residentBytes();
        state.counters["bytes_per_cell"] = double(after - before) / (double(kMemoryRecords) * kFields);
        state.counters["resident_MB"] = after / 1e6;
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    g_dir = &dir;
    // A settings store of the benchmark's own, and no display needed.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::freshStore();

    const QString goods = writeGoodsCsv(QStringLiteral("goods.csv"), kReadRecords);
    const QString large = writeGoodsCsv(QStringLiteral("large.csv"), kMemoryRecords);
    ScaleSim tcp, pty, big;
    for (ScaleSim* sim : {&tcp, &pty, &big})
        sim->keepRecords = false;
    if (goods.isEmpty() || large.isEmpty() || !tcp.Start({QStringLiteral("--goods"), goods}) ||
        !pty.Start({QStringLiteral("--goods"), goods}, true) ||
        !big.Start({QStringLiteral("--goods"), large})) {
        fprintf(stderr, "velmora-scale-sim did not start: %s%s%s\n", qPrintable(tcp.error),
                qPrintable(pty.error), qPrintable(big.error));
        return 1;
    }
    g_tcp = &tcp;
    g_pty = &pty;
    g_large = &big;

    benchmark::RegisterBenchmark("ReadSideBySide/tcp", ReadSideBySide, &g_tcp)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("ReadSideBySide/pty", ReadSideBySide, &g_pty)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("Write/tcp", Write, &g_tcp)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("Write/pty", Write, &g_pty)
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
