// SPDX-License-Identifier: MIT
// The scale search, run from the loopback address 127.0.0.20 only: the
// simulated scales and the other peers sit on other 127.0.0.x addresses.
#include "link/scale_search.h"
#include "tests/support/loopback_peers.h"
#include "tests/support/scale_sim_process.h"

#include <QTcpServer>
#include <QtTest>

#include <algorithm>

using namespace velmora;

namespace {

constexpr Ipv4 loopback(int last) {
    return 0x7F000000u | Ipv4(last);
}
const Ipv4 kLocal = loopback(20);

QList<Ipv4> sorted(QList<Ipv4> list) {
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestScaleSearch : public QObject {
    Q_OBJECT
private slots:
    void workerBlocks_data() {
        QTest::addColumn<int>("worker");
        QTest::addColumn<int>("ownOctet");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("count");
        QTest::newRow("worker 0 never probes .0") << 0 << 20 << 1 << 31 << 30;
        QTest::newRow("own octet in the middle is skipped") << 1 << 40 << 32 << 63 << 31;
        QTest::newRow("own octet elsewhere") << 3 << 20 << 96 << 127 << 32;
        QTest::newRow("worker 7 probes .255") << 7 << 20 << 224 << 255 << 32;
        QTest::newRow("own octet .255") << 7 << 255 << 224 << 254 << 31;
    }
    void workerBlocks() {
        QFETCH(int, worker);
        QFETCH(int, ownOctet);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, count);
        const QList<int> octets = workerOctets(worker, 0xC0A80100u | Ipv4(ownOctet));
        QCOMPARE(octets.size(), count);
        QCOMPARE(octets.first(), first);
        QCOMPARE(octets.last(), last);
        QVERIFY(!octets.contains(ownOctet));
        QVERIFY(std::is_sorted(octets.begin(), octets.end()));
    }

    void everyOtherAddressOnce() {
        QList<int> all;
        for (int k = 0; k < kScanWorkers; ++k)
            all += workerOctets(k, kLocal);
        QCOMPARE(all.size(), 254);
        std::sort(all.begin(), all.end());
        QVERIFY(std::adjacent_find(all.begin(), all.end()) == all.end());
        QCOMPARE(all.first(), 1);
        QCOMPARE(all.last(), 255);
    }

    void portAndAddressTexts() {
        QCOMPARE(probePort(70000), quint16(4464));
        QCOMPARE(probePort(55555), quint16(55555));
        QCOMPARE(probePort(0), quint16(0));
        QCOMPARE(formatIpv4(0x7F000032u), QStringLiteral("127.0.0.50"));
        QCOMPARE(formatIpv4(0xFF0001FEu), QStringLiteral("255.0.1.254"));
    }

    void localAddresses() {
        setLocalAddressSource([] { return QList<Ipv4>{kLocal}; });
        QCOMPARE(listLocalAddresses(), QList<Ipv4>{kLocal});
        setLocalAddressSource({});
        // The system's list: loopback addresses come after all others.
        const QList<Ipv4> system = listLocalAddresses();
        const auto firstLoopback =
            std::find_if(system.begin(), system.end(), [](Ipv4 a) { return a >> 24 == 127; });
        QVERIFY(std::all_of(firstLoopback, system.end(), [](Ipv4 a) { return a >> 24 == 127; }));
    }

    // Two simulated scales share a port; a listener on the search's own
    // address and one on .0 must never be probed, a refusing address and a
    // silent one are not found, and port + 65536 reaches the same port.
    void findsExactlyTheScales() {
        REQUIRE_SIM();
        velmora::test::ScaleSim scaleA, scaleB;
        QVERIFY(scaleA.startWith({QStringLiteral("--tcp"), QStringLiteral("127.0.0.50:0")}));
        const int port = scaleA.port;
        QVERIFY(port > 0);
        QVERIFY(scaleB.startWith({QStringLiteral("--tcp"), QStringLiteral("127.0.0.60:%1").arg(port)}));

        QTcpServer own, zero;
        QVERIFY(own.listen(QHostAddress(kLocal), quint16(port)));
        const bool zeroListens = zero.listen(QHostAddress(loopback(0)), quint16(port));
        FullListener silent(loopback(30), quint16(port));
        QVERIFY(silent.ok);

        for (const int asked : {port, port + 65536}) {
            QList<Ipv4> found{loopback(99)}; // left from an earlier search
            QElapsedTimer clock;
            clock.start();
            QVERIFY(scanNetwork(asked, kLocal, found));
            QCOMPARE(sorted(found), (QList<Ipv4>{loopback(50), loopback(60)}));
            // One silent probe waits its 100 ms; the rest are refused at once.
            QVERIFY2(clock.elapsed() >= kProbeWaitMs - 5 && clock.elapsed() < 2000,
                     qPrintable(QString::number(clock.elapsed())));
        }
        QTest::qWait(20);
        QVERIFY(!own.hasPendingConnections());
        if (zeroListens)
            QVERIFY(!zero.hasPendingConnections());
    }

    // The window keeps working while a search runs, and a Search pressed
    // meanwhile is ignored without touching the running search's results.
    void secondSearchWhileOneRunsIsIgnored() {
        QTcpServer scale;
        QVERIFY(scale.listen(QHostAddress(loopback(70)), 0));
        FullListener silent(loopback(31), scale.serverPort()); // keeps the search busy ~100 ms
        QVERIFY(silent.ok);

        int ticks = 0;
        bool nestedRan = true, runningSeen = false;
        QList<Ipv4> nestedFound{loopback(1)};
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            ++ticks;
            if (ticks == 1) {
                runningSeen = scanRunning();
                nestedRan = scanNetwork(scale.serverPort(), kLocal, nestedFound);
            }
        });
        tick.start(10);
        QList<Ipv4> found;
        QVERIFY(!scanRunning());
        QVERIFY(scanNetwork(scale.serverPort(), kLocal, found));
        tick.stop();
        QVERIFY(ticks >= 3);
        QVERIFY(runningSeen);
        QVERIFY(!nestedRan);
        QCOMPARE(nestedFound, QList<Ipv4>{loopback(1)});
        QCOMPARE(found, QList<Ipv4>{loopback(70)});
        QVERIFY(!scanRunning());
    }
};

QTEST_GUILESS_MAIN(TestScaleSearch)
#include "test_scale_search.moc"
