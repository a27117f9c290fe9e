// SPDX-License-Identifier: MIT
// The goods table grid on a table of 100,000 rows x 20 columns, filled the way
// a read from the scale fills it: one insertItem per record, then setItemText
// and setCellEditable for every cell, with the grid on screen.
#include "widgets/header_ctrl_ex.h"
#include "widgets/list_ctrl_ex.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 20;

// Adds the bytes in use in the malloc arenas to those in blocks mapped on their own, since large
// allocations are counted only in the second figure.
size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Expects a grid without columns; each record goes in at the current item count, so rows are
// appended.
void fillLikeARead(CMFCListCtrlEx& grid) {
    for (int c = 0; c < kCols; ++c)
        grid.insertColumn(c, QStringLiteral("Field%1").arg(c), Qt::AlignLeft, 90);
    for (int r = 0; r < kRows; ++r) {
        const int row = grid.itemCount();
        grid.insertItem(row, QString::number(100000 + r));
        grid.setCellEditable(row, 0);
        // Starts at 1 because insertItem has already given column 0 its text. In column 2, 7919
        // shares no factor with 100,000, so each row gets a different name in scattered order: row
        // 13 gives 102947 % 100000 = 2947. The largest product, about 792 million, still fits an
        // int.
        for (int c = 1; c < kCols; ++c) {
            // Texts of the length a goods record carries: codes, prices, names.
            grid.setItemText(row, c,
                             c == 2 ? QStringLiteral("Goods name %1").arg(r * 7919 % kRows)
                                    : QString::number((r * 31 + c) % 9973));
            grid.setCellEditable(row, c);
        }
    }
}

std::unique_ptr<CMFCListCtrlEx> shownGrid() {
    auto grid = std::make_unique<CMFCListCtrlEx>();
    grid->resize(1280, 800);
    grid->show();
    QCoreApplication::processEvents();
    return grid;
}

void BM_FillAndMemory(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Taken before the grid exists, so the figure covers the widget itself as well as its
        // 2,000,000 cells.
        const size_t before = heapInUse();
        auto grid = shownGrid();
        state.ResumeTiming();
        fillLikeARead(*grid);
        QCoreApplication::processEvents();
        state.PauseTiming();
        state.counters["bytes_per_cell"] = double(heapInUse() - before) / (double(kRows) * kCols);
        // Destroyed while the clock is stopped, which keeps teardown out of the fill time and lets
        // the next iteration start without this grid.
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillAndMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Filled {
    // The member initializer runs before the constructor body, so the grid is already on screen
    // when the fill starts.
    std::unique_ptr<CMFCListCtrlEx> grid = shownGrid();
    Filled() {
        fillLikeARead(*grid);
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<Filled> g_filled;

// Builds the table on first use. Callers fetch it before their timed loop, so the fill is not
// measured, but they also inherit the row order and contents left by earlier benchmarks.
Filled& shared() {
    if (!g_filled)
        g_filled = std::make_unique<Filled>();
    return *g_filled;
}

void BM_PaintPage(benchmark::State& state) {
    CMFCListCtrlEx& grid = *shared().grid;
    grid.verticalScrollBar()->setValue(kRows / 2);
    QCoreApplication::processEvents();
    for (auto _ : state)
        grid.viewport()->repaint();
    state.counters["rows_on_page"] = double(grid.viewport()->height()) / grid.defaultRowHeight();
}
BENCHMARK(BM_PaintPage)->Unit(benchmark::kMillisecond);

void BM_SortByColumnClick(benchmark::State& state) {
    CMFCListCtrlEx& grid = *shared().grid;
    const int col = int(state.range(0));
    for (auto _ : state)
        grid.sortByColumnClick(col); // flips direction every time: a full sort each time
}
BENCHMARK(BM_SortByColumnClick)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_DeleteRowZero(benchmark::State& state) {
    CMFCListCtrlEx& grid = *shared().grid;
    for (auto _ : state) {
        grid.deleteItem(0);
        state.PauseTiming();
        // Appending one row for the one deleted keeps the count at 100,000 for every deletion.
        grid.insertItem(grid.itemCount(), QStringLiteral("refill"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteRowZero)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which picks its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_filled.reset(); // while the application still exists
    return 0;
}
