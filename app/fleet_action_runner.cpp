// SPDX-License-Identifier: MIT
#include "app/fleet_action_runner.h"

#include "app/scale_list_model.h"
#include "app/scales_host.h"
#include "app/scales_notices.h"
#include "app/string_table.h"

namespace velmora {
using namespace scales_text;
namespace {

// Scales that run at a time (see startRun).
constexpr int kScalesAtOnce = 256;

bool sendsMainTable(ScaleAction action) {
    return action != ScaleAction::ReadGoods;
}

} // namespace

FleetActionRunner::FleetActionRunner(ScalesHost& main, ScaleListModel& list, ScalesNotices& notices)
    : m_main(main), m_list(list), m_notices(notices) {}

FleetActionRunner::~FleetActionRunner() {
    if (m_run) {
        m_run->disconnect(this);
        m_run->stop();
    }
    if (m_holding)
        m_main.holdTableForScales(false);
}

bool FleetActionRunner::start(ScaleAction action, int currentRow) {
    if (isRunning())
        return false;
    if (m_main.transferRunning()) {
        m_notices.setStatus(m_notices.text(kMainBusy));
        return false;
    }
    QList<int> rows;
    if (!chooseRows(action, currentRow, &rows) || !tableFits(action))
        return false;
    fleet::FleetPlan plan = planFor(action);
    if (sendsMainTable(action)) {
        // The table as it is now; the main window holds it still until the
        // last scale has ended, so what each scale gets is what it shows.
        m_main.commitEdit();
        plan.table = m_main.fleetTable();
        m_main.holdTableForScales(true);
        m_holding = true;
    }
    QList<fleet::ScaleTarget> targets;
    for (int r : rows)
        targets << m_list.target(r);
    m_action = action;
    m_rows = rows;
    m_stopped = false;
    m_syncing = false;
    m_list.clearRunStates();
    m_list.setLocked(true);
    m_notices.setStatus(QString());
    startRun(targets, std::move(plan));
    return true;
}

bool FleetActionRunner::chooseRows(ScaleAction action, int currentRow, QList<int>* rows) {
    if (action != ScaleAction::ReadGoods) {
        *rows = m_list.checkedRows();
        if (rows->isEmpty())
            m_notices.tell(m_notices.text(kNothingChecked));
        return !rows->isEmpty();
    }
    // One scale: the current row, or the only one checked.
    const QList<int> checked = m_list.checkedRows();
    if (currentRow >= 0)
        *rows << currentRow;
    else if (checked.size() == 1)
        *rows = checked;
    if (rows->isEmpty()) {
        m_notices.tell(m_notices.text(kChooseOne));
        return false;
    }
    return !m_main.hasUnwrittenChanges() || m_notices.ask(m_notices.text(kAskReplaceTable));
}

bool FleetActionRunner::tableFits(ScaleAction action) {
    const TableKind kind = m_main.tableKind();
    if ((action == ScaleAction::WriteGoods || action == ScaleAction::CompareGoods ||
         action == ScaleAction::SyncGoods) &&
        kind != TableGoods) {
        m_notices.tell(m_notices.text(kNoGoodsTable));
        return false;
    }
    if (action == ScaleAction::WriteVariables && kind != TableVariables) {
        m_notices.tell(m_notices.text(kNoVariablesTable));
        return false;
    }
    return true;
}

fleet::FleetPlan FleetActionRunner::planFor(ScaleAction action) {
    fleet::FleetPlan plan;
    switch (action) {
    case ScaleAction::WriteGoods:
        plan.operation = fleet::Operation::Write;
        plan.step = fleet::ScaleJob::Step::WriteGoods;
        plan.commandName = QStringLiteral("write goods");
        break;
    case ScaleAction::WriteVariables:
        plan.operation = fleet::Operation::Write;
        plan.step = fleet::ScaleJob::Step::WriteVariables;
        plan.commandName = QStringLiteral("write variables");
        break;
    case ScaleAction::CompareGoods:
        plan.operation = fleet::Operation::Compare;
        plan.commandName = QStringLiteral("compare goods");
        break;
    case ScaleAction::SyncGoods:
        // First the plan of every scale (a read each), then the question.
        plan.operation = fleet::Operation::Sync;
        plan.dryRun = true;
        plan.commandName = QStringLiteral("sync goods");
        break;
    case ScaleAction::ReadGoods:
        plan.operation = fleet::Operation::Read;
        plan.step = fleet::ScaleJob::Step::ReadGoods;
        plan.commandName = QStringLiteral("read goods");
        break;
    }
    return plan;
}

void FleetActionRunner::startRun(const QList<fleet::ScaleTarget>& targets, fleet::FleetPlan plan) {
    fleet::JobOptions options;
    options.codePage = m_main.languageCodePage();
    m_run = std::make_unique<fleet::FleetRun>(targets, options, std::move(plan));
    connect(m_run.get(), &fleet::FleetRun::scaleStarted, this, &FleetActionRunner::onScaleStarted);
    connect(m_run.get(), &fleet::FleetRun::scaleProgress, this, &FleetActionRunner::onScaleProgress);
    connect(m_run.get(), &fleet::FleetRun::scaleFinished, this, &FleetActionRunner::onScaleFinished);
    connect(m_run.get(), &fleet::FleetRun::finished, this, &FleetActionRunner::onRunFinished,
            Qt::QueuedConnection);
    for (int row : m_rows) {
        ScaleRunState state;
        state.phase = ScaleRunState::Phase::Waiting;
        m_list.setRunState(row, state);
    }
    // Every scale at once, each on its own link and with its own pacing, up
    // to 256: each holds a socket of the window's process, whose limit on
    // open files is the system's usual 1,024; more wait for their turn.
    m_run->start(kScalesAtOnce);
}

void FleetActionRunner::onScaleStarted(int index) {
    ScaleRunState state = m_list.runState(m_rows[index]);
    state.phase = ScaleRunState::Phase::Running;
    m_list.setRunState(m_rows[index], state);
}

void FleetActionRunner::onScaleProgress(int index, int done, int total) {
    ScaleRunState state = m_list.runState(m_rows[index]);
    if (state.phase == ScaleRunState::Phase::Waiting)
        state.phase = ScaleRunState::Phase::Running;
    state.done = done;
    state.total = total;
    m_list.setRunState(m_rows[index], state);
}

void FleetActionRunner::onScaleFinished(int index) {
    const fleet::ScaleRun& run = m_run->runs()[size_t(index)];
    ScaleRunState state = m_list.runState(m_rows[index]);
    state.seconds = run.job->seconds();
    state.records = run.records(m_run->plan());
    state.compared = run.compared;
    state.diff = run.diff;
    setResult(run, &state);
    m_list.setRunState(m_rows[index], state);
}

void FleetActionRunner::setResult(const fleet::ScaleRun& run, ScaleRunState* state) const {
    const fleet::ScaleJob& job = *run.job;
    if (job.succeeded()) {
        state->phase = ScaleRunState::Phase::Done;
        if (run.compared && !m_syncing) {
            const fleet::TableDiff& d = run.diff;
            const int differing =
                int(d.added.size() + d.changed.size() + d.missing.size() + d.columnsInFileOnly.size() +
                    d.columnsOnScaleOnly.size() + d.columnsMoved.size());
            state->result = differing == 0 ? m_notices.text(kEqual) : m_notices.text(kDiffer).arg(differing);
        } else {
            state->result = m_notices.text(StringSuccess);
        }
    } else if (job.wasInterrupted()) {
        state->phase = ScaleRunState::Phase::Stopped;
        state->result = m_notices.text(kInterrupted);
    } else {
        state->phase = ScaleRunState::Phase::Failed;
        // "Fail" and the records the scale took before it.
        state->result = m_notices.text(StringFail) + u' ' + QString::number(std::max(state->records, 0));
        state->reason = job.error();
    }
}

void FleetActionRunner::onRunFinished() {
    if (!m_run || !m_run->isFinished())
        return;
    if (m_action == ScaleAction::ReadGoods) {
        finishRead();
    } else if (m_action == ScaleAction::SyncGoods && !m_syncing && !m_stopped) {
        if (runSyncAfterPlan())
            return;
    }
    // The run's objects may still be on the stack of the signal that ended
    // them: they go on the next turn.
    m_run.release()->deleteLater();
    m_list.setLocked(false);
    releaseMainTable();
    emit finished();
}

void FleetActionRunner::releaseMainTable() {
    if (!m_holding)
        return;
    m_holding = false;
    m_main.holdTableForScales(false);
}

bool FleetActionRunner::runSyncAfterPlan() {
    // The dry run has read every scale and worked out its plan: now the
    // operator learns what the sync will delete where, before anything is
    // touched.
    QList<int> indexes;
    QStringList where;
    qsizetype deletions = 0;
    for (size_t i = 0; i < m_run->runs().size(); ++i) {
        const fleet::ScaleRun& run = m_run->runs()[i];
        if (!run.job->succeeded() || !run.planned || (run.toWrite.isEmpty() && run.toDelete.isEmpty()))
            continue;
        indexes << int(i);
        if (!run.toDelete.isEmpty()) {
            deletions += run.toDelete.size();
            where << QStringLiteral("%1 %2").arg(run.job->target().name).arg(run.toDelete.size());
        }
    }
    if (indexes.isEmpty())
        return false;
    if (deletions > 0 &&
        !m_notices.ask(m_notices.text(kAskSync).arg(deletions).arg(where.join(QStringLiteral(", ")))))
        return false;

    // The fleet's sync on the scales that need it: it reads each again,
    // writes what differs, deletes what the table lacks and reads back; a
    // scale is done only when it then equals the table. Each goes ahead only
    // with the plan the question named: a scale whose records changed since
    // fails with the reason and keeps them.
    QList<fleet::ScaleTarget> targets;
    QList<int> rows;
    fleet::FleetPlan plan;
    for (int i : indexes) {
        const fleet::ScaleRun& run = m_run->runs()[size_t(i)];
        targets << run.job->target();
        rows << m_rows[i];
        plan.agreed.push_back(fleet::SyncPlan{run.toWrite, run.toDelete});
    }
    plan.operation = fleet::Operation::Sync;
    plan.commandName = QStringLiteral("sync goods");
    plan.table = m_run->plan().table;
    m_run.release()->deleteLater();
    m_rows = rows;
    m_syncing = true;
    startRun(targets, std::move(plan));
    return true;
}

void FleetActionRunner::finishRead() {
    const fleet::ScaleRun& run = m_run->runs().front();
    if (run.job->succeeded())
        m_main.takeTableFromScale(run.job->table());
}

void FleetActionRunner::stop() {
    if (!m_run)
        return;
    m_stopped = true;
    m_run->stop();
}

} // namespace velmora
