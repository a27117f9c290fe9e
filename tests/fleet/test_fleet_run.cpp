// SPDX-License-Identifier: MIT
// An operation on many scales as the window runs it: on the caller's event
// loop, its table from the caller's grid, its progress per scale in signals,
// and stopped cleanly half way. The same spread over threads of their own,
// as velmora-cli runs a long list: the signals then come from the scales'
// threads and reach the test's loop queued.
#include "fleet/fleet_run.h"
#include "tests/support/scale_sim_process.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::fleet;

namespace {

// A grid that is not a FleetTable: the job must copy what it shows.
class Grid : public files::GridSource {
public:
    QStringList titles{"PLU", "Item Code", "Name", "Unit Price"};
    QList<QStringList> rows;
    explicit Grid(int n) {
        for (int i = 1; i <= n; ++i)
            rows << QStringList{QString::number(i), QString::number(7000 + i),
                                QStringLiteral("item %1").arg(i), QStringLiteral("%1.25").arg(i)};
    }
    int columnCount() const override { return int(titles.size()); }
    QString columnTitle(int c) const override { return titles.value(c); }
    int rowCount() const override { return int(rows.size()); }
    QString cellText(int r, int c) const override { return rows.value(r).value(c); }
};

ScaleTarget targetOf(const test::ScaleSim& sim, const QString& name) {
    ScaleTarget t;
    t.name = name;
    t.host = QStringLiteral("127.0.0.1");
    t.port = sim.port;
    return t;
}

// Simulated scales on TCP, s0, s1 ..., each with its frame log and dump.
struct Sims {
    std::vector<std::unique_ptr<test::ScaleSim>> sims;
    QList<ScaleTarget> targets;
    bool start(int n, const QStringList& options) {
        for (int i = 0; i < n; ++i) {
            sims.push_back(std::make_unique<test::ScaleSim>());
            if (!sims.back()->start(options)) {
                qWarning("simulator: %s", qPrintable(sims.back()->error));
                return false;
            }
            targets << targetOf(*sims.back(), QStringLiteral("s%1").arg(i));
        }
        return true;
    }
    test::ScaleSim& operator[](size_t i) { return *sims[i]; }
};

FleetPlan writePlan(const Grid& grid) {
    FleetPlan plan;
    plan.operation = Operation::Write;
    plan.step = ScaleJob::Step::WriteGoods;
    plan.commandName = QStringLiteral("write goods");
    ScaleJob scratch{ScaleTarget(), JobOptions()};
    scratch.setTable(grid);
    plan.table = scratch.table();
    return plan;
}

} // namespace

class TestFleetRun : public QObject {
    Q_OBJECT
private slots:
    // On the caller's thread, and on two threads: three scales, two at a
    // time, so the third waits on the first one's thread either way.
    void writesFromAGridWithSignalsPerScale_data() { threadCounts(); }
    void writesFromAGridWithSignalsPerScale();
    void stopEndsEveryScaleCleanly_data() { threadCounts(); }
    void stopEndsEveryScaleCleanly();

private:
    static void threadCounts() {
        QTest::addColumn<int>("threads");
        QTest::newRow("caller's thread") << 1;
        QTest::newRow("two threads") << 2;
    }
};

void TestFleetRun::writesFromAGridWithSignalsPerScale() {
    REQUIRE_SIM();
    QFETCH(int, threads);
    Sims sims;
    QVERIFY(sims.start(3, {}));
    const QList<ScaleTarget>& targets = sims.targets;
    Grid grid(12);
    FleetRun run(targets, JobOptions(), writePlan(grid), threads);
    QCOMPARE(run.threadCount(), threads);
    grid.rows[0][2] = QStringLiteral("changed after the start"); // the job holds its own copy
    // Counted on the test's thread (queued when the scales have their own).
    int started = 0, finished = 0, all = 0;
    connect(&run, &FleetRun::scaleStarted, this, [&] { ++started; });
    connect(&run, &FleetRun::scaleFinished, this, [&] { ++finished; });
    connect(&run, &FleetRun::finished, this, [&] { ++all; });
    QList<QList<int>> progress(3);
    connect(&run, &FleetRun::scaleProgress, this,
            [&](int index, int done, int total) { progress[index] << done << total; });
    QList<std::tuple<bool, int, QString>> results(3);
    for (int i = 0; i < 3; ++i)
        connect(run.runs()[size_t(i)].job.get(), &ScaleJob::finished, this,
                [&results, i](bool ok, int records, double, const QString& reason) {
                    results[i] = {ok, records, reason};
                });
    run.start(2); // two at a time: the third starts when one ends
    QTRY_COMPARE_WITH_TIMEOUT(all, 1, 60000);
    QVERIFY(run.isFinished());
    QCOMPARE(started, 3);
    QCOMPARE(finished, 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(results[i], std::make_tuple(true, 12, QString()));
        QCOMPARE(run.runs()[size_t(i)].resultWord(), QStringLiteral("done"));
        // done/total pairs, never going back, ending at 12 of 12
        const QList<int>& p = progress[i];
        QVERIFY(p.size() >= 2);
        QCOMPARE(p.mid(p.size() - 2), (QList<int>{12, 12}));
        for (qsizetype k = 2; k < p.size(); k += 2)
            QVERIFY(p[k] >= p[k - 2]);
        // The simulator stores the table after the end frame, which gets no
        // answer, so its dump can come a moment after the job ended.
        const auto dump = [&] { return sims[size_t(i)].dump(QStringLiteral("goods.csv")); };
        QTRY_VERIFY2_WITH_TIMEOUT(dump().contains("item 1,"), dump().constData(), 10000);
        QVERIFY(!dump().contains("changed after the start"));
    }
}

void TestFleetRun::stopEndsEveryScaleCleanly() {
    REQUIRE_SIM();
    QFETCH(int, threads);
    // Two slow scales writing, a third waiting its turn.
    Sims sims;
    QVERIFY(sims.start(3, {"--delay", "40"}));
    const QList<ScaleTarget>& targets = sims.targets;
    Grid grid(200);
    FleetRun run(targets, JobOptions(), writePlan(grid), threads);
    int firstDone = 0;
    connect(&run, &FleetRun::scaleProgress, this, [&](int index, int done) {
        if (index == 0)
            firstDone = done;
    });
    run.start(2);
    QTRY_VERIFY_WITH_TIMEOUT(firstDone >= 3, 60000);
    run.stop();
    // On the caller's thread every scale has ended at once; on threads of
    // their own they end there.
    if (threads == 1)
        QVERIFY(run.isFinished());
    QTRY_VERIFY_WITH_TIMEOUT(run.isFinished(), 10000);
    for (int i = 0; i < 3; ++i) {
        const ScaleRun& r = run.runs()[size_t(i)];
        QCOMPARE(r.resultWord(), QStringLiteral("interrupted"));
        QVERIFY(r.job->recordsWritten() < 200);
    }
    // The writing scales got the end frame last; the waiting one got nothing.
    for (int i = 0; i < 2; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(!sims[size_t(i)].logLines().isEmpty() &&
                                     sims[size_t(i)].logLines().last() == "\\x02SSGEND\\x0d\\x0a",
                                 10000);
    QTest::qWait(300);
    QVERIFY(sims[2].logLines().isEmpty());
    // Nothing more comes after the stop.
    const qsizetype frames = sims[0].logLines().size();
    QTest::qWait(500);
    QCOMPARE(sims[0].logLines().size(), frames);
}

QTEST_GUILESS_MAIN(TestFleetRun)
#include "test_fleet_run.moc"
