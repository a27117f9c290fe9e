// SPDX-License-Identifier: MIT
// A whole /24 searched from 127.0.0.20, as the window runs it (with an event
// loop turning while it waits).
//   refused: nothing listens on the port, every probe is refused at once.
//   silent:  no address answers at all, so every probe waits its 100 ms; this
//            needs the private network namespace that silent-network.sh sets
//            up (there, only 127.0.0.20 is local and the rest of 127.0.0.0/24
//            swallows every SYN).
#include "link/scale_search.h"
#include "tests/support/loopback_peers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr velmora::Ipv4 kLocal = 0x7F000014u; // 127.0.0.20

void SearchRefused(benchmark::State& state) {
    const quint16 port = closedPort(kLocal);
    for (auto _ : state) {
        QList<velmora::Ipv4> found;
        velmora::scanNetwork(port, kLocal, found);
        if (!found.isEmpty())
            state.SkipWithError("something answered on the loopback network");
    }
}
BENCHMARK(SearchRefused)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void SearchSilent(benchmark::State& state) {
    if (qEnvironmentVariableIntValue("VELMORA_SILENT_NETWORK") != 1) {
        state.SkipWithError("run through bench/link/silent-network.sh");
        return;
    }
    for (auto _ : state) {
        QList<velmora::Ipv4> found;
        velmora::scanNetwork(55555, kLocal, found);
        if (!found.isEmpty())
            state.SkipWithError("an address answered in the silent network");
    }
}
BENCHMARK(SearchSilent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
