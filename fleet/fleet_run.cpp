// SPDX-License-Identifier: MIT
#include "fleet/fleet_run.h"

#include <QEventLoop>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace velmora::fleet {
namespace {

// A write sends a record's fields in the file's order and the scale takes
// them by place: with a column of the scale in another place in the file,
// every record sent would land its fields in the wrong columns.
bool columnOrderAllowsWrite(const TableDiff& diff, ScaleJob* job);

// A sync leaves the scale holding exactly the file: it cannot when the
// tables' columns are not the same, in the same places.
bool columnsAllowSync(const TableDiff& diff, ScaleJob* job) {
    if (!columnOrderAllowsWrite(diff, job))
        return false;
    if (diff.columnsEqual())
        return true;
    const bool fileOnly = !diff.columnsInFileOnly.isEmpty();
    job->setError(
        QStringLiteral("the file's columns are not the scale's (%1 %2): a sync cannot make the scale "
                       "hold the file; compare shows the columns")
            .arg(fileOnly ? diff.columnsInFileOnly.first() : diff.columnsOnScaleOnly.first(),
                 fileOnly ? QStringLiteral("is in the file only") : QStringLiteral("is on the scale only")));
    return false;
}

// After a read of the scale's goods: how many it holds, and how they
// compare with the file.
void compareAfterRead(ScaleRun& run, const FleetTable& file, const ScaleJob& job) {
    run.recordsRead = job.table().dataRows();
    run.diff = compareByKey(job.table(), file);
}

bool keyInRange(const QString& key, qint64 from, qint64 to) {
    bool number = false;
    const qint64 value = key.toLongLong(&number);
    return number && value >= from && value <= to;
}

bool columnOrderAllowsWrite(const TableDiff& diff, ScaleJob* job) {
    if (diff.columnsMoved.isEmpty())
        return true;
    const MovedColumn& m = diff.columnsMoved.first();
    job->setError(
        QStringLiteral("the file's columns are in another order than the scale's (%1 is column %2 on "
                       "the scale, %3 in the file): a write would put fields into the wrong columns")
            .arg(m.title)
            .arg(m.onScale)
            .arg(m.inFile));
    return false;
}

// A sync agreed to after a dry run goes ahead only while the scale needs
// exactly that: records changed on the scale in between (another operator,
// velmora-cli) could otherwise have it delete records nobody was told of.
bool samePlan(const SyncPlan& agreed, ScaleRun& run) {
    QStringList changes;
    const auto compare = [&changes](const QStringList& before, const QStringList& now, const QString& what) {
        const QSet<QString> was(before.begin(), before.end()), is(now.begin(), now.end());
        const auto name = [](QSet<QString> keys) {
            QStringList list(keys.begin(), keys.end());
            list.sort();
            return list.size() > 3 ? list.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(", ...")
                                   : list.join(QStringLiteral(", "));
        };
        if (const QSet<QString> more = is - was; !more.isEmpty())
            changes << QStringLiteral("%1 to %2 as well").arg(name(more), what);
        if (const QSet<QString> fewer = was - is; !fewer.isEmpty())
            changes << QStringLiteral("%1 no longer to %2").arg(name(fewer), what);
    };
    compare(agreed.toDelete, run.toDelete, QStringLiteral("delete"));
    compare(agreed.toWrite, run.toWrite, QStringLiteral("write"));
    if (changes.isEmpty())
        return true;
    run.job->setError(QStringLiteral("the scale's records changed after the sync was agreed to (%1): nothing "
                                     "was changed on it; sync again to see what it needs now")
                          .arg(changes.join(QStringLiteral("; "))));
    return false;
}

// A read: the records the scale holds, handed to the caller (an output
// file) before the job ends.
void planRead(ScaleRun& run, const FleetPlan& plan) {
    run.job->addStep(plan.step);
    run.job->afterStep = [&run, &plan](ScaleJob& j, ScaleJob::Step) {
        run.recordsRead = j.table().dataRows();
        QString error;
        if (plan.afterRead && !plan.afterRead(run, &error)) {
            j.setError(error);
            return false;
        }
        return true;
    };
}

// write goods --changes-only, once the scale's goods are read: the records
// added or changed in the file, and a write of them when there are any.
bool writeChangesAfterRead(ScaleRun& run, const FleetTable& table, ScaleJob& j) {
    compareAfterRead(run, table, j);
    if (!columnOrderAllowsWrite(run.diff, &j))
        return false;
    j.table() = changedRows(table, run.diff);
    run.changedRecords = j.table().dataRows();
    if (run.changedRecords > 0)
        j.addStep(ScaleJob::Step::WriteGoods);
    return true;
}

// A write: the whole table, or with --changes-only a read first and then
// only what differs.
void planWrite(ScaleRun& run, const FleetPlan& plan, const FleetTable& table) {
    ScaleJob& job = *run.job;
    if (!plan.changesOnly) {
        job.setTable(table);
        job.addStep(plan.step);
        return;
    }
    job.addStep(ScaleJob::Step::ReadGoods);
    job.afterStep = [&run, file = &table](ScaleJob& j, ScaleJob::Step step) {
        return step != ScaleJob::Step::ReadGoods || writeChangesAfterRead(run, *file, j);
    };
}

// A compare: a read of the scale's goods, set against the file.
void planCompare(ScaleRun& run, const FleetTable& table) {
    run.job->addStep(ScaleJob::Step::ReadGoods);
    run.job->afterStep = [&run, file = &table](ScaleJob& j, ScaleJob::Step) {
        compareAfterRead(run, *file, j);
        run.compared = true;
        return true;
    };
}

// The plan the operator agreed to for the scale at `index`, if any.
const SyncPlan* agreedPlan(const FleetPlan& plan, size_t index) {
    return index < plan.agreed.size() && plan.agreed[index] ? &*plan.agreed[index] : nullptr;
}

// The read after a sync's changes: the scale must now compare equal.
bool verifySync(ScaleRun& run, ScaleJob& j) {
    run.compared = true;
    run.verified = run.diff.equal();
    if (!run.verified)
        j.setError(QStringLiteral("after the sync the scale still differs from the file: %1")
                       .arg(diffReport(run.diff).mid(0, 3).join(QStringLiteral("; "))));
    return run.verified;
}

// The first read of a sync: what the scale needs (records to write, records
// to delete) and the steps that do it, then a read to verify; a dry run
// stops at the plan.
bool planSyncChanges(ScaleRun& run, const FleetPlan& plan, const FleetTable& table, const SyncPlan* agreed,
                     ScaleJob& j) {
    run.planned = true;
    if (!columnsAllowSync(run.diff, &j))
        return false;
    run.toWrite = run.diff.added;
    for (const ChangedRecord& c : run.diff.changed)
        run.toWrite << c.key;
    run.toDelete = run.diff.missing;
    if (agreed && !samePlan(*agreed, run))
        return false;
    if (plan.dryRun) {
        run.compared = true; // something to do is a difference
        return true;
    }
    j.table() = changedRows(table, run.diff);
    run.changedRecords = int(run.toWrite.size());
    if (!run.toWrite.isEmpty())
        j.addStep(ScaleJob::Step::WriteGoods);
    for (const QString& key : run.toDelete)
        j.addStep(ScaleJob::Step::Delete, key);
    if (!run.toWrite.isEmpty() || !run.toDelete.isEmpty())
        j.addStep(ScaleJob::Step::ReadGoods);
    else
        run.verified = run.compared = true; // equal already
    return true;
}

// Read, then write what differs and delete what the file lacks, then read
// again: the scale must now compare equal.
void planSync(ScaleRun& run, const FleetPlan& plan, const FleetTable& table, const SyncPlan* agreed) {
    run.job->addStep(ScaleJob::Step::ReadGoods);
    run.job->afterStep = [&run, &plan, file = &table, agreed](ScaleJob& j, ScaleJob::Step step) {
        if (step != ScaleJob::Step::ReadGoods)
            return true;
        compareAfterRead(run, *file, j);
        return run.planned ? verifySync(run, j) : planSyncChanges(run, plan, *file, agreed, j);
    };
}

// delete --all / --range, once the scale's goods are read: the keys it
// holds (each once) that the operation covers, and a delete of each.
void deleteKeysFound(ScaleRun& run, const FleetPlan& plan, ScaleJob& j) {
    run.recordsRead = j.table().dataRows();
    run.planned = true;
    QSet<QString> seen;
    for (int r = 0; r < j.table().dataRows(); ++r) {
        const QString key = j.table().cell(r, 1);
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        if (plan.deleteAll || keyInRange(key, plan.rangeFrom, plan.rangeTo))
            run.toDelete << key;
    }
    for (const QString& key : run.toDelete)
        j.addStep(ScaleJob::Step::Delete, key);
}

// A delete: the keys given, or those the scale is found to hold.
void planDelete(ScaleRun& run, const FleetPlan& plan) {
    ScaleJob& job = *run.job;
    if (!plan.deleteAll && !plan.deleteRange) {
        for (const QString& key : plan.keys)
            job.addStep(ScaleJob::Step::Delete, key);
        return;
    }
    job.addStep(ScaleJob::Step::ReadGoods);
    job.afterStep = [&run, &plan](ScaleJob& j, ScaleJob::Step step) {
        if (step == ScaleJob::Step::ReadGoods)
            deleteKeysFound(run, plan, j);
        return true;
    };
}

} // namespace

QString ScaleRun::resultWord() const {
    if (!job->succeeded())
        return job->wasInterrupted() ? QStringLiteral("interrupted") : QStringLiteral("failed");
    return differs() ? QStringLiteral("differs") : QStringLiteral("done");
}

int ScaleRun::records(const FleetPlan& plan) const {
    switch (plan.operation) {
    case Operation::Write:
        return job->recordsWritten();
    case Operation::Sync:
        return plan.dryRun ? recordsRead : job->recordsWritten() + job->recordsDeleted();
    case Operation::Delete:
        return job->recordsDeleted();
    case Operation::Format:
        return 0;
    default:
        return recordsRead;
    }
}

// A thread of the run and its share of the scales, in list order. The
// caller's thread has no QThread and `context` is the run itself.
struct FleetRun::Worker {
    std::unique_ptr<QThread> thread;
    QObject* context = nullptr; // lives on the thread: work is queued to it
    std::vector<int> indices;
    size_t next = 0;  // of indices, the next to start
    int running = 0;  // started and not ended
    int parallel = 1; // its share of the scales at a time
};

FleetRun::FleetRun(const QList<ScaleTarget>& targets, const JobOptions& options, FleetPlan plan,
                   QObject* parent)
    : FleetRun(targets, options, std::move(plan), 1, parent) {}

FleetRun::FleetRun(const QList<ScaleTarget>& targets, const JobOptions& options, FleetPlan plan, int threads,
                   QObject* parent)
    : QObject(parent), m_plan(std::move(plan)), m_runs(size_t(targets.size())),
      m_launched(size_t(targets.size()), 0) {
    threads = std::clamp(threads, 1, std::max(1, int(targets.size())));
    for (int t = 0; t < threads; ++t) {
        auto worker = std::make_unique<Worker>();
        if (threads == 1) {
            worker->context = this;
        } else {
            worker->thread = std::make_unique<QThread>();
            worker->thread->setObjectName(QStringLiteral("scales-%1").arg(t));
            worker->context = new QObject;
            worker->context->moveToThread(worker->thread.get());
            worker->thread->start();
        }
        m_workers.push_back(std::move(worker));
    }
    for (int i = 0; i < int(targets.size()); ++i)
        m_workers[size_t(i % threads)]->indices.push_back(i);
    // A job's timers and socket belong to the thread that makes it: each
    // worker makes its own scales' jobs.
    for (auto& worker : m_workers) {
        Worker& w = *worker;
        onWorker(
            w,
            [this, &w, &options, &targets] {
                for (int index : w.indices)
                    makeJob(index, w, options, targets);
            },
            true);
    }
}

FleetRun::~FleetRun() {
    for (auto& worker : m_workers) {
        if (!worker->thread)
            continue;
        Worker& w = *worker;
        onWorker(
            w,
            [this, &w] {
                for (int index : w.indices)
                    m_runs[size_t(index)].job.reset();
            },
            true);
        w.thread->quit();
        w.thread->wait();
        delete w.context;
    }
}

int FleetRun::threadsFor(int scalesAtOnce) {
    const int wanted = (std::max(scalesAtOnce, 1) + kScalesPerThread - 1) / kScalesPerThread;
    return std::clamp(wanted, 1, std::max(1, QThread::idealThreadCount()));
}

void FleetRun::onWorker(Worker& worker, std::function<void()> work, bool wait) {
    if (!worker.thread) {
        work();
        return;
    }
    QMetaObject::invokeMethod(worker.context, std::move(work),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void FleetRun::makeJob(int index, Worker& worker, const JobOptions& options,
                       const QList<ScaleTarget>& targets) {
    ScaleRun& run = m_runs[size_t(index)];
    run.job = std::make_unique<ScaleJob>(targets[index], options);
    planJob(run, size_t(index));
    ScaleJob* job = run.job.get();
    // The run's bookkeeping of a worker's scales happens on that worker's
    // thread, as the job reports.
    connect(
        job, &ScaleJob::started, this, [this, index] { emit scaleStarted(index); }, Qt::DirectConnection);
    connect(
        job, &ScaleJob::progressChanged, this,
        [this, index](int done, int total) { emit scaleProgress(index, done, total); }, Qt::DirectConnection);
    connect(
        job, &ScaleJob::finished, this,
        [this, index, &worker] {
            if (m_launched[size_t(index)]) // started here, not stopped while waiting
                --worker.running;
            const bool last = m_finishedCount.fetch_add(1) + 1 == int(m_runs.size());
            emit scaleFinished(index);
            if (!m_stopping.load())
                startMore(worker);
            if (!last)
                return;
            // On a thread of its own the job's finished() has receivers to
            // reach after this one (a progress display): the run's comes
            // once they all have, so a caller that ends the run and its
            // receivers on hearing of it never pulls one from under a
            // slot still running here.
            if (worker.thread)
                QMetaObject::invokeMethod(
                    worker.context, [this] { emit finished(); }, Qt::QueuedConnection);
            else
                emit finished();
        },
        Qt::DirectConnection);
}

QList<ScaleJob*> FleetRun::jobs() const {
    QList<ScaleJob*> list;
    for (const ScaleRun& r : m_runs)
        list << r.job.get();
    return list;
}

void FleetRun::planJob(ScaleRun& run, size_t index) {
    const FleetPlan& plan = m_plan;
    const FleetTable& table = plan.tableFor(run.job->target());
    switch (plan.operation) {
    case Operation::Read:
        planRead(run, plan);
        break;
    case Operation::Write:
        planWrite(run, plan, table);
        break;
    case Operation::Compare:
        planCompare(run, table);
        break;
    case Operation::Sync:
        planSync(run, plan, table, agreedPlan(plan, index));
        break;
    case Operation::Format:
        run.job->addStep(ScaleJob::Step::Format);
        break;
    case Operation::Delete:
        planDelete(run, plan);
        break;
    }
}

void FleetRun::start(int parallel) {
    if (m_runs.empty()) {
        emit finished();
        return;
    }
    // Each thread its share of the scales at a time, the first ones one
    // more when they do not divide evenly.
    const int threads = int(m_workers.size());
    parallel = std::max(parallel, 1);
    for (int t = 0; t < threads; ++t) {
        Worker& w = *m_workers[size_t(t)];
        const int share = std::max(1, parallel / threads + (t < parallel % threads ? 1 : 0));
        onWorker(
            w,
            [this, &w, share] {
                w.parallel = share;
                startMore(w);
            },
            false);
    }
}

void FleetRun::startMore(Worker& w) {
    while (w.running < w.parallel && w.next < w.indices.size()) {
        const int index = w.indices[w.next++];
        ScaleJob* job = m_runs[size_t(index)].job.get();
        if (job->isFinished())
            continue;
        m_launched[size_t(index)] = 1;
        ++w.running;
        job->start();
    }
}

void FleetRun::stop() {
    m_stopping = true;
    for (auto& worker : m_workers) {
        Worker& w = *worker;
        onWorker(
            w,
            [this, &w] {
                for (int index : w.indices)
                    m_runs[size_t(index)].job->stop();
            },
            false);
    }
}

void FleetRun::exec(int parallel) {
    if (m_runs.empty())
        return;
    // Until finished() comes, not merely until the last scale has ended:
    // on threads of their own their reports may still be on their way.
    QEventLoop loop;
    bool ended = false;
    connect(this, &FleetRun::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    start(parallel);
    if (!ended)
        loop.exec();
}

} // namespace velmora::fleet
