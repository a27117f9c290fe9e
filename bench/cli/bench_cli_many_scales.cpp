// SPDX-License-Identifier: MIT
// velmora-cli writing the same 1,000 goods records to 1, 10 and 50 simulated
// scales at once (TCP on 127.0.0.1, one simulator process per scale), the
// way a nightly price update does, and 100 records to 1,000 scales. Each scale's pace is its own 10 ms pause
// before each record plus its answer time, so many scales should take about
// as long as one: nothing may serialise them. Also reported: the growth of
// the process's resident memory per scale.
//
// The command runs in this process (runCli, the code of velmora-cli's main
// apart from the process start), with its output thrown away.
#include "bench/transfer_bench_support.h"
#include "cli/cli_app.h"
#include "protocol/frames.h"
#include "protocol/receive_assembler.h"
#include "tests/support/scale_sim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velmora;
using velmora::test::ScaleSim;

namespace {

constexpr int kRecords = 1000;
constexpr int kFields = 8;

QTemporaryDir* g_dir = nullptr;
// The simulators of the 1,000 scales, started by the first case that needs them.
std::vector<std::unique_ptr<ScaleSim>>* g_manySims = nullptr;

QStringList goodsRow(int i) {
    return bench::goodsRow(i, kFields);
}

// The resident set of this process, in kB (VmRSS, or VmHWM for the peak).
long procStatus(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void WriteToScales(benchmark::State& state) {
    const int scales = int(state.range(0));
    std::vector<std::unique_ptr<ScaleSim>> sims;
    const QString listPath = g_dir->filePath(QStringLiteral("scales-%1.csv").arg(scales));
    const char* error = nullptr;
    if (!bench::startScales(scales, listPath, &sims, &error)) {
        state.SkipWithError(error);
        return;
    }
    const QString goods =
        bench::writeGoodsCsv(g_dir->filePath(QStringLiteral("goods.csv")), kFields, kRecords, goodsRow);
    FILE* devNull = std::fopen("/dev/null", "w");
    cli::Console console{devNull, devNull, false};
    const QStringList args{QStringLiteral("velmora-cli"), QStringLiteral("write"),
                           QStringLiteral("goods"),       goods,
                           QStringLiteral("--scales"),    listPath,
                           QStringLiteral("--jobs"),      QString::number(scales),
                           QStringLiteral("--retries"),   QStringLiteral("0")};
    double growthKb = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = procStatus("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        const int status = cli::runCli(args, console);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        growthKb = double(procStatus("VmHWM:") - before);
        if (status != cli::ExitDone)
            state.SkipWithError("some scale failed");
    }
    std::fclose(devNull);
    state.counters["records_per_scale"] = kRecords;
    state.counters["peak_growth_kB_per_scale"] = growthKb / scales;
}

// 1,000 scales: ten simulator processes, each serving 100 scales on
// addresses of its own (127.1.K.0 to 127.1.K.99, one port), 100 records a
// scale. The list holds the first scale alone, or all 1,000; `jobs` 0 runs
// velmora-cli at its default options (every scale at once, up to 1,024).
constexpr int kManyRecords = 100;
constexpr int kSimulators = 10;
constexpr int kPerSimulator = 100;

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QStringLiteral("127.1.0.0")), 0))
        return 0;
    return probe.serverPort();
}

// The ten simulators, started once for every case that needs them; their
// port, 0 when they did not start.
quint16 thousandScales(benchmark::State& state) {
    std::vector<std::unique_ptr<ScaleSim>>& sims = *g_manySims;
    static quint16 port = 0;
    if (sims.empty()) {
        port = freePort();
        for (int k = 0; k < kSimulators; ++k) {
            auto sim = std::make_unique<ScaleSim>();
            sim->keepRecords = false;
            if (port == 0 ||
                !sim->startWith({QStringLiteral("--tcp"), QStringLiteral("127.1.%1.0:%2").arg(k).arg(port),
                                 QStringLiteral("--addresses"), QString::number(kPerSimulator)})) {
                state.SkipWithError("the simulators did not start");
                port = 0;
                return 0;
            }
            sims.push_back(std::move(sim));
        }
    }
    return port;
}

// The processor time the ten simulators have used so far, in seconds.
double simulatorsCpuSeconds() {
    double ticks = 0;
    for (const auto& sim : *g_manySims) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(sim->process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // utime and stime, the 14th and 15th fields, after the name in brackets.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        ticks += fields.value(11).toDouble() + fields.value(12).toDouble();
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

void WriteToThousandScales(benchmark::State& state) {
    const int scales = int(state.range(0));
    const int jobs = int(state.range(1));
    const quint16 port = thousandScales(state);
    if (port == 0)
        return;
    QStringList rows;
    for (int i = 0; i < scales; ++i)
        rows << QStringLiteral("s%1,net,127.1.%2.%3,%4")
                    .arg(i)
                    .arg(i / kPerSimulator)
                    .arg(i % kPerSimulator)
                    .arg(port);
    const QString listPath = g_dir->filePath(QStringLiteral("many-%1.csv").arg(scales));
    if (!bench::writeScaleList(listPath, rows)) {
        state.SkipWithError("the list could not be written");
        return;
    }
    const QString goods = bench::writeGoodsCsv(g_dir->filePath(QStringLiteral("goods-100.csv")), kFields,
                                               kManyRecords, goodsRow);
    FILE* devNull = std::fopen("/dev/null", "w");
    cli::Console console{devNull, devNull, false};
    QStringList args{QStringLiteral("velmora-cli"), QStringLiteral("write"),
                     QStringLiteral("goods"),       goods,
                     QStringLiteral("--scales"),    listPath};
    if (jobs > 0)
        args << QStringLiteral("--jobs") << QString::number(jobs);
    const double simulatorsBefore = simulatorsCpuSeconds();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int status = cli::runCli(args, console);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (status != cli::ExitDone)
            state.SkipWithError("some scale failed");
    }
    std::fclose(devNull);
    state.counters["records_per_scale"] = kManyRecords;
    state.counters["peak_resident_MB"] = double(procStatus("VmHWM:")) / 1024.0;
    state.counters["simulators_cpu_s"] = simulatorsCpuSeconds() - simulatorsBefore;
}

// The floor under velmora-cli: the same 100 records to each of the 1,000
// scales from a plain blocking client per scale, a thread each (connect,
// then each record, its answer and the 10 ms pause, then the end frame),
// with nothing of the program's event loops, timers or transfer log. What
// the simulators and the loopback allow on this machine at this moment.
void BlockingClientsFloor(benchmark::State& state) {
    const int scales = int(state.range(0));
    const quint16 port = thousandScales(state);
    if (port == 0)
        return;
    std::vector<QByteArray> frames;
    for (int i = 0; i < kManyRecords; ++i)
        frames.push_back(writeFrame(WriteMode::Goods, goodsRow(i)));
    const QByteArray end = endFrame(WriteMode::Goods);
    const auto sendAll = [](int fd, const QByteArray& bytes) {
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    };
    const auto oneScale = [&](int i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr =
            htonl((127u << 24) | (1u << 16) | (quint32(i / kPerSimulator) << 8) | quint32(i % kPerSimulator));
        bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        char reply[256];
        for (size_t r = 0; ok && r < frames.size(); ++r) {
            ok = sendAll(fd, frames[r]);
            // The answer is one line.
            for (bool line = false; ok && !line;) {
                const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
                ok = n > 0;
                line = ok && std::memchr(reply, '\n', size_t(n)) != nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kWritePauseMs));
        }
        ok = ok && sendAll(fd, end);
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    const double simulatorsBefore = simulatorsCpuSeconds();
    for (auto _ : state) {
        std::atomic<int> failed{0};
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> clients;
        clients.reserve(size_t(scales));
        for (int i = 0; i < scales; ++i)
            clients.emplace_back([&, i] {
                if (!oneScale(i))
                    ++failed;
            });
        for (std::thread& t : clients)
            t.join();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (failed > 0)
            state.SkipWithError("some scale failed");
    }
    state.counters["records_per_scale"] = kManyRecords;
    state.counters["simulators_cpu_s"] = simulatorsCpuSeconds() - simulatorsBefore;
}

} // namespace

BENCHMARK(WriteToThousandScales)
    ->Args({1, 0})
    ->Args({1000, 0})
    ->Args({1000, 1000})
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BlockingClientsFloor)
    ->Arg(1)
    ->Arg(1000)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(WriteToScales)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A socket per scale, and a thousand scales.
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    QStandardPaths::setTestModeEnabled(true); // the transfer log goes to a scratch folder
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("velmora-bench"));
    QTemporaryDir dir;
    g_dir = &dir;
    std::vector<std::unique_ptr<ScaleSim>> manySims;
    g_manySims = &manySims;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
