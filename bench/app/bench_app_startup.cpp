// SPDX-License-Identifier: MIT
// How long Velmora takes from the start of its process until its window is
// on the screen, per language. Needs an X server (xvfb-run); the program runs
// with a settings store of its own in a temporary folder.
//
// The window counts as shown when the screen holds the toolbar's background
// colour, which the toolbar paints in the same frame as the rest of the
// window.

#include "settings/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

// Looks at one column of pixels down the middle of the screen: the window
// opens centred, so its toolbar, which spans the window's width, crosses it.
// A one-pixel column is cheap to fetch from the X server, so the polling
// itself adds well under a millisecond.
bool toolbarOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QImage column = screen->grabWindow(0, area.width() / 2, 0, 1, area.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < column.height(); ++y)
        if (column.pixel(0, y) == qRgb(243, 243, 250) && ++count > 20)
            return true;
    return false;
}

void BM_StartUntilWindowShown(benchmark::State& state) {
    const int language = int(state.range(0));
    velmora::settings::language.set(language);
    for (auto _ : state) {
        while (toolbarOnScreen()) // the previous window must be gone
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QProcess program;
        program.setProgram(QStringLiteral(VELMORA_PROGRAM));
        QElapsedTimer clock;
        clock.start();
        program.start();
        if (!program.waitForStarted()) {
            state.SkipWithError("the program did not start");
            return;
        }
        bool shown = false;
        while (clock.elapsed() < 10000 && !(shown = toolbarOnScreen()))
            ;
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        program.kill();
        program.waitForFinished(5000);
        if (!shown) {
            state.SkipWithError("no window within 10 s");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartUntilWindowShown)
    ->Arg(1033)
    ->Arg(2052)
    ->Arg(3076)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    velmora::Settings::initialise(QStringLiteral(VELMORA_PROGRAM));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
