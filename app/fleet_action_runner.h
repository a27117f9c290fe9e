// SPDX-License-Identifier: MIT
#pragma once
// An action of the Scales window on the checked scales of its list: the
// checks before it (the main window free, a table of the right kind, the
// scales chosen, the operator's yes), one fleet::FleetRun over them, and
// each scale's phase, progress and result in its row of the list as the run
// goes. While the action sends or compares the main window's table, the
// main window holds that table still.

#include "fleet/fleet_run.h"

#include <QObject>
#include <memory>

namespace velmora {

class ScalesHost;
class ScaleListModel;
class ScalesNotices;
struct ScaleRunState;

enum class ScaleAction { WriteGoods, WriteVariables, CompareGoods, SyncGoods, ReadGoods };

class FleetActionRunner : public QObject {
    Q_OBJECT
public:
    FleetActionRunner(ScalesHost& main, ScaleListModel& list, ScalesNotices& notices);
    // An action still running ends with the runner, cleanly.
    ~FleetActionRunner() override;

    // Starts action on the checked rows (Read goods: on currentRow, or the
    // only row checked). False when it did not start; the reason is in the
    // status line.
    bool start(ScaleAction action, int currentRow);
    bool isRunning() const { return bool(m_run); }
    bool holdsMainTable() const { return m_holding; }
    // Stops every scale; each ends as "interrupted" with the records its
    // scale took.
    void stop();

signals:
    // The action ended on every scale and the list is free again.
    void finished();

private:
    bool chooseRows(ScaleAction action, int currentRow, QList<int>* rows);
    bool tableFits(ScaleAction action);
    static fleet::FleetPlan planFor(ScaleAction action);
    void startRun(const QList<fleet::ScaleTarget>& targets, fleet::FleetPlan plan);
    void onScaleStarted(int index);
    void onScaleProgress(int index, int done, int total);
    void onScaleFinished(int index);
    void setResult(const fleet::ScaleRun& run, ScaleRunState* state) const;
    void onRunFinished();
    bool runSyncAfterPlan();
    void finishRead();
    void releaseMainTable();

    ScalesHost& m_main;
    ScaleListModel& m_list;
    ScalesNotices& m_notices;

    // The action under way: its kind, its run over the fleet, and the list
    // rows its scales are (a run's index i is the row m_rows[i]).
    ScaleAction m_action = ScaleAction::WriteGoods;
    std::unique_ptr<fleet::FleetRun> m_run;
    QList<int> m_rows;
    bool m_holding = false;
    bool m_stopped = false;
    bool m_syncing = false; // the second part of a sync, after its dry run
};

} // namespace velmora
