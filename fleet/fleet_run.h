// SPDX-License-Identifier: MIT
// One operation on many scales at once: what to do (read, write, compare,
// format, delete), a job per scale planned for it, and the jobs run side by
// side, at most so many at a time: on the caller's event loop, or spread over
// a few threads of their own, each with its own event loop and its share of
// the scales. velmora-cli runs one to its end, on threads when the list is
// long; the window starts one on its GUI thread and follows its signals.
#pragma once

#include "fleet/compare.h"
#include "fleet/fleet_table.h"
#include "fleet/scale_job.h"

#include <QHash>
#include <QObject>

#include <atomic>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::fleet {

enum class Operation { Read, Write, Compare, Sync, Format, Delete };

struct ScaleRun;

// What a sync was found to need on one scale: the keys it writes and the keys
// it deletes.
struct SyncPlan {
    QStringList toWrite, toDelete;
};

// What every scale of the run does.
struct FleetPlan {
    Operation operation = Operation::Read;
    ScaleJob::Step step = ScaleJob::Step::ReadGoods; // the read or the write
    QString commandName;                             // "write goods", "compare goods", ...
    FleetTable table;                                // write, compare, sync: the table
    // The same per group of scales instead (write goods --per-group): the
    // table of a scale's group; a scale of another group gets `table`.
    QHash<QString, FleetTable> groupTables;
    const FleetTable& tableFor(const ScaleTarget& target) const {
        const auto it = groupTables.constFind(target.group);
        return it == groupTables.constEnd() ? table : *it;
    }
    bool changesOnly = false; // write goods: only added and changed records
    QStringList keys;         // delete: these keys
    // delete: every record the scale holds, or those whose key is a number
    // in [rangeFrom, rangeTo] (read from the scale first), instead of keys.
    bool deleteAll = false;
    bool deleteRange = false;
    qint64 rangeFrom = 0, rangeTo = 0;
    // sync: only read and work out the plan (write N, delete M).
    bool dryRun = false;
    // sync: the plans an operator agreed to after a dry run, one for each
    // scale in the order of the targets (none: whatever the read finds). A
    // scale whose records now call for another plan is left untouched and
    // fails, saying so: the sync deletes only what the operator was told.
    std::vector<std::optional<SyncPlan>> agreed;
    // Read: called with the scale's table once read, before the job ends;
    // false with *error fails the scale (an output file that cannot be written).
    std::function<bool(ScaleRun&, QString* error)> afterRead;
};

// What the operation produced for one scale, next to its job.
struct ScaleRun {
    std::unique_ptr<ScaleJob> job;
    QString outputPath; // read: where the table goes (the caller's choice)
    TableDiff diff;
    bool compared = false;
    int recordsRead = 0;
    int changedRecords = -1; // --changes-only: records sent, -1 before the read
    // sync, delete --all/--range: what the scale was found to need.
    QStringList toWrite, toDelete;
    bool planned = false;
    bool verified = false; // sync: the scale compared equal afterwards

    // Compared and not equal (a dry run: something to do).
    bool differs() const { return compared && !diff.equal(); }
    // "done", "differs", "failed".
    QString resultWord() const;
    // The records of the operation: written, deleted or read.
    int records(const FleetPlan& plan) const;
};

class FleetRun : public QObject {
    Q_OBJECT
public:
    // How many scales velmora-cli runs at a time unless told otherwise: a
    // shop's list or a whole chain's at once; each costs a socket (the
    // window, which keeps the usual limit on open files, runs 256).
    static constexpr int kMaxParallel = 1024;
    // Scales a thread of their own takes on before another thread is worth
    // it: one event loop polls each socket of its scales on every turn, and
    // keeps their reply timers in one list.
    static constexpr int kScalesPerThread = 64;

    // The jobs live on the caller's thread, or with `threads` above 1 on
    // that many threads of their own (scale i on thread i % threads), made
    // here and ended with the run. Their signals, and the run's per-scale
    // signals, then come from the scales' threads; finished() as well.
    FleetRun(const QList<ScaleTarget>& targets, const JobOptions& options, FleetPlan plan,
             QObject* parent = nullptr);
    FleetRun(const QList<ScaleTarget>& targets, const JobOptions& options, FleetPlan plan, int threads,
             QObject* parent = nullptr);
    ~FleetRun() override;

    // How many threads suit `scalesAtOnce` scales running side by side: one
    // per kScalesPerThread, no more than the machine has cores.
    static int threadsFor(int scalesAtOnce);
    int threadCount() const { return int(m_workers.size()); }

    const FleetPlan& plan() const { return m_plan; }
    std::vector<ScaleRun>& runs() { return m_runs; }
    const std::vector<ScaleRun>& runs() const { return m_runs; }
    QList<ScaleJob*> jobs() const;

    // Starts the first `parallel` scales (at least 1, and at least one per
    // thread); each that ends starts the next of its thread. finished()
    // comes once every scale has ended.
    void start(int parallel);
    // Stops every scale: those running end as interrupted, those not yet
    // started as well (without touching their scale). On the caller's
    // thread they have ended when it returns; on threads of their own they
    // end on them, and finished() says when all have.
    void stop();
    bool isFinished() const { return m_finishedCount.load() == int(m_runs.size()); }
    // Runs start() and an event loop until finished(). On threads of their
    // own, finished() comes after the last job's finished() has reached all
    // its receivers, so the caller may then let go of them.
    void exec(int parallel);

signals:
    void scaleStarted(int index);
    void scaleProgress(int index, int done, int total);
    void scaleFinished(int index);
    void finished();

private:
    struct Worker;
    void makeJob(int index, Worker& worker, const JobOptions& options, const QList<ScaleTarget>& targets);
    void planJob(ScaleRun& run, size_t index);
    void startMore(Worker& worker);
    // Runs `work` on the worker's thread: at once on the caller's, queued
    // on another (and waited for when `wait`).
    void onWorker(Worker& worker, std::function<void()> work, bool wait);

    FleetPlan m_plan;
    std::vector<ScaleRun> m_runs;
    std::vector<std::unique_ptr<Worker>> m_workers;
    // Of each scale: started by its worker (not stopped while waiting).
    // Each byte is written by the scale's own thread only.
    std::vector<char> m_launched;
    std::atomic<int> m_finishedCount{0};
    std::atomic<bool> m_stopping{false};
};

} // namespace velmora::fleet
