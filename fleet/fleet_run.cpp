// SPDX-License-Identifier: MIT
#include "fleet/fleet_run.h"

#include <QEventLoop>
#include <QSet>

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

FleetRun::FleetRun(const QList<ScaleTarget>& targets, const JobOptions& options, FleetPlan plan,
                   QObject* parent)
    : QObject(parent), m_plan(std::move(plan)), m_runs(size_t(targets.size())) {
    for (qsizetype i = 0; i < targets.size(); ++i) {
        ScaleRun& run = m_runs[size_t(i)];
        run.job = std::make_unique<ScaleJob>(targets[i], options);
        planJob(run);
        ScaleJob* job = run.job.get();
        const int index = int(i);
        connect(job, &ScaleJob::started, this, [this, index] { emit scaleStarted(index); });
        connect(job, &ScaleJob::progressChanged, this,
                [this, index](int done, int total) { emit scaleProgress(index, done, total); });
        connect(job, &ScaleJob::finished, this, [this, index] {
            ++m_finishedCount;
            if (index < m_next) // started here, not stopped while waiting
                --m_running;
            emit scaleFinished(index);
            if (!m_stopping)
                startMore();
            if (isFinished())
                emit finished();
        });
    }
}

FleetRun::~FleetRun() = default;

QList<ScaleJob*> FleetRun::jobs() const {
    QList<ScaleJob*> list;
    for (const ScaleRun& r : m_runs)
        list << r.job.get();
    return list;
}

void FleetRun::planJob(ScaleRun& run) {
    ScaleJob& job = *run.job;
    const FleetPlan& plan = m_plan;
    const FleetTable* table = &plan.tableFor(job.target());
    switch (plan.operation) {
    case Operation::Read:
        job.addStep(plan.step);
        job.afterStep = [&run, &plan](ScaleJob& j, ScaleJob::Step) {
            run.recordsRead = j.table().dataRows();
            QString error;
            if (plan.afterRead && !plan.afterRead(run, &error)) {
                j.setError(error);
                return false;
            }
            return true;
        };
        break;
    case Operation::Write:
        if (plan.changesOnly) {
            job.addStep(ScaleJob::Step::ReadGoods);
            job.afterStep = [&run, table](ScaleJob& j, ScaleJob::Step step) {
                if (step != ScaleJob::Step::ReadGoods)
                    return true;
                compareAfterRead(run, *table, j);
                if (!columnOrderAllowsWrite(run.diff, &j))
                    return false;
                j.table() = changedRows(*table, run.diff);
                run.changedRecords = j.table().dataRows();
                if (run.changedRecords > 0)
                    j.addStep(ScaleJob::Step::WriteGoods);
                return true;
            };
        } else {
            job.setTable(*table);
            job.addStep(plan.step);
        }
        break;
    case Operation::Compare:
        job.addStep(ScaleJob::Step::ReadGoods);
        job.afterStep = [&run, table](ScaleJob& j, ScaleJob::Step) {
            compareAfterRead(run, *table, j);
            run.compared = true;
            return true;
        };
        break;
    case Operation::Sync:
        // Read, then write what differs and delete what the file lacks, then
        // read again: the scale must now compare equal.
        job.addStep(ScaleJob::Step::ReadGoods);
        job.afterStep = [&run, &plan, table](ScaleJob& j, ScaleJob::Step step) {
            if (step != ScaleJob::Step::ReadGoods)
                return true;
            compareAfterRead(run, *table, j);
            if (run.planned) { // the read after the changes
                run.compared = true;
                run.verified = run.diff.equal();
                if (!run.verified)
                    j.setError(QStringLiteral("after the sync the scale still differs from the file: %1")
                                   .arg(diffReport(run.diff).mid(0, 3).join(QStringLiteral("; "))));
                return run.verified;
            }
            run.planned = true;
            if (!columnsAllowSync(run.diff, &j))
                return false;
            run.toWrite = run.diff.added;
            for (const ChangedRecord& c : run.diff.changed)
                run.toWrite << c.key;
            run.toDelete = run.diff.missing;
            if (plan.dryRun) {
                run.compared = true; // something to do is a difference
                return true;
            }
            j.table() = changedRows(*table, run.diff);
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
        };
        break;
    case Operation::Format:
        job.addStep(ScaleJob::Step::Format);
        break;
    case Operation::Delete:
        if (plan.deleteAll || plan.deleteRange) {
            job.addStep(ScaleJob::Step::ReadGoods);
            job.afterStep = [&run, &plan](ScaleJob& j, ScaleJob::Step step) {
                if (step != ScaleJob::Step::ReadGoods)
                    return true;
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
                return true;
            };
            break;
        }
        for (const QString& key : plan.keys)
            job.addStep(ScaleJob::Step::Delete, key);
        break;
    }
}

void FleetRun::start(int parallel) {
    m_parallel = std::max(parallel, 1);
    startMore();
    if (m_runs.empty())
        emit finished();
}

void FleetRun::startMore() {
    while (m_running < m_parallel && m_next < int(m_runs.size())) {
        ScaleJob* job = m_runs[size_t(m_next++)].job.get();
        if (job->isFinished())
            continue;
        ++m_running;
        job->start();
    }
}

void FleetRun::stop() {
    m_stopping = true;
    for (ScaleRun& run : m_runs)
        run.job->stop();
}

void FleetRun::exec(int parallel) {
    if (m_runs.empty())
        return;
    QEventLoop loop;
    connect(this, &FleetRun::finished, &loop, &QEventLoop::quit);
    start(parallel);
    if (!isFinished())
        loop.exec();
}

} // namespace velmora::fleet
