// SPDX-License-Identifier: MIT
#include "fleet/fleet_run.h"

#include <QEventLoop>

namespace velmora::fleet {
namespace {

// A write sends a record's fields in the file's order and the scale takes
// them by place: with a column of the scale in another place in the file,
// every record sent would land its fields in the wrong columns.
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
            job.afterStep = [&run, &plan](ScaleJob& j, ScaleJob::Step step) {
                if (step != ScaleJob::Step::ReadGoods)
                    return true;
                run.recordsRead = j.table().dataRows();
                run.diff = compareByKey(j.table(), plan.table);
                if (!columnOrderAllowsWrite(run.diff, &j))
                    return false;
                j.table() = changedRows(plan.table, run.diff);
                run.changedRecords = j.table().dataRows();
                if (run.changedRecords > 0)
                    j.addStep(ScaleJob::Step::WriteGoods);
                return true;
            };
        } else {
            job.setTable(plan.table);
            job.addStep(plan.step);
        }
        break;
    case Operation::Compare:
        job.addStep(ScaleJob::Step::ReadGoods);
        job.afterStep = [&run, &plan](ScaleJob& j, ScaleJob::Step) {
            run.recordsRead = j.table().dataRows();
            run.diff = compareByKey(j.table(), plan.table);
            run.compared = true;
            return true;
        };
        break;
    case Operation::Format:
        job.addStep(ScaleJob::Step::Format);
        break;
    case Operation::Delete:
        for (const QString& key : plan.keys)
            job.addStep(ScaleJob::Step::Delete, key);
        break;
    }
}

void FleetRun::start(int parallel) {
    m_parallel = std::clamp(parallel, 1, kMaxParallel);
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
