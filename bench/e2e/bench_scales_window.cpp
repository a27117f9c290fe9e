// SPDX-License-Identifier: MIT
// The Scales window writing the same 1,000 goods records to 1 and to 20
// simulated scales at once (TCP on 127.0.0.1, one simulator process each),
// as a shop manager sends tonight's prices from the window. Each scale keeps
// its own 10 ms pause before each record, so twenty should take about as
// long as one; meanwhile the window must keep answering: the longest gap
// between two turns of its event loop, from the click on, is reported beside
// the time.
#include "app/scales_window.h"
#include "app/velmora_dlg.h"
#include "bench/transfer_bench_support.h"
#include "tests/support/e2e_session.h"
#include "tests/support/scale_sim_process.h"
#include "tests/support/window_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace velmora;
using velmora::test::ScaleSim;

namespace {

constexpr int kRecords = 1000;
constexpr int kFields = 8;

QTemporaryDir* g_dir = nullptr;

void WriteToScales(benchmark::State& state) {
    const int scales = int(state.range(0));
    std::vector<std::unique_ptr<ScaleSim>> sims;
    const QString listPath = g_dir->filePath(QStringLiteral("scales%1.csv").arg(scales));
    const char* error = nullptr;
    if (!bench::startScales(scales, listPath, &sims, &error)) {
        state.SkipWithError(error);
        return;
    }
    const QString goods = bench::writeGoodsCsv(g_dir->filePath(QStringLiteral("goods.csv")), kFields,
                                               kRecords, [](int i) { return bench::goodsRow(i, kFields); });

    test::FakeSystem system;
    WindowServices services = system.services();
    services.openFileName = [&](const QString&) { return goods; };
    CVelmoraDlg dlg(test::languageOf(1033), services);
    dlg.OnInitDialog();
    dlg.show();
    if (!dlg.ImportFile()) {
        state.SkipWithError("the goods did not import");
        return;
    }
    dlg.onCommand(Command::Scales);
    ScalesWindow* window = dlg.scalesWindow();
    if (!window->openList(listPath)) {
        state.SkipWithError("the list did not open");
        return;
    }
    // An operator clicks in windows that are on the screen: both are shown
    // and painted first. (Their very first paint, fonts and all, is work of
    // the windows' opening: a click made before any turn of the event loop
    // would have it counted as a pause of the transfer.)
    if (!QTest::qWaitForWindowExposed(&dlg) || !QTest::qWaitForWindowExposed(window)) {
        state.SkipWithError("the windows were not shown");
        return;
    }
    QTest::qWait(200);

    qint64 longestPause = 0;
    for (auto _ : state) {
        bool done = false;
        QObject::connect(window, &ScalesWindow::actionFinished, window, [&] { done = true; });
        e2e::LoopPauseMeter pauses;
        QElapsedTimer clock;
        clock.start();
        window->actionButton(ScalesWindow::Action::WriteGoods)->click();
        bench::waitUntil([&] { return done; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longestPause = std::max(longestPause, pauses.longestMs());
        window->disconnect(window);
    }
    int succeeded = 0;
    for (int r = 0; r < window->listModel()->scaleCount(); ++r)
        if (window->listModel()->runState(r).phase == ScaleRunState::Phase::Done &&
            window->listModel()->runState(r).records == kRecords)
            ++succeeded;
    if (succeeded != scales)
        state.SkipWithError("not every scale took the table");
    state.counters["scales"] = scales;
    state.counters["longest_loop_pause_ms"] = double(longestPause);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    g_dir = &dir;
    bench::useTemporaryHome(dir);
    QApplication app(argc, argv);
    test::freshStore();
    benchmark::RegisterBenchmark("ScalesWindowWrite", WriteToScales)
        ->Arg(1)
        ->Arg(20)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
