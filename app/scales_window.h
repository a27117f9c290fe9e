// SPDX-License-Identifier: MIT
#pragma once
// The Scales window: a shop's list of scales and what to do with many of them
// at once, beside the main window (non-modal, one at a time).
//
// The list tab keeps the scales (velmora-cli's --scales format, scales.csv in
// the user's data folder unless another list was opened) and sends the main
// window's table to the checked ones, compares it with them, brings them in
// line with it, or reads one of them into the main window, every scale at
// once on its own link with its own pacing. Each row shows its scale's
// progress, result, records, seconds and the reason of a failure. While it
// sends the main table, the main window holds that table still as during a
// transfer of its own. The History tab shows the transfer log.

#include "app/scale_list_model.h"
#include "app/transfer_history_model.h"
#include "fleet/fleet_run.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace velmora {

class CVelmoraDlg;

class ScalesWindow : public QDialog {
    Q_OBJECT
public:
    enum class Action { WriteGoods, WriteVariables, CompareGoods, SyncGoods, ReadGoods };

    explicit ScalesWindow(CVelmoraDlg& main);
    ~ScalesWindow() override;

    ScaleListModel* listModel() { return &m_list; }
    TransferHistoryModel* historyModel() { return &m_history; }
    QTableView* listView() const { return m_listView; }
    QTableView* historyView() const { return m_historyView; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* actionButton(Action action) const;
    QPushButton* stopButton() const { return m_stop; }
    QComboBox* groupFilter() const { return m_groupFilter; }
    QLabel* statusLabel() const { return m_status; }
    // The list file the window keeps its list in.
    QString listPath() const { return m_listPath; }

    // The action on the checked scales (Read goods: on the current row).
    // False when it did not start (nothing checked, the main window busy,
    // the operator said no); the reason is in the status line.
    bool startAction(Action action);
    // True from the start of an action until its last scale has ended.
    bool isRunning() const { return bool(m_run); }
    // True while an action sends or compares the main window's table.
    bool holdsMainTable() const { return m_holding; }
    // Stops every scale of the running action; each ends as "interrupted"
    // with the records its scale took.
    void stop();

    // Opens another list, saves the list under another name (both ask for
    // the file when none is given); false when nothing changed.
    bool openList(const QString& path = QString());
    bool saveListAs(const QString& path = QString());
    // Adds a row through the row dialog (or the given texts).
    bool addScale(const QStringList& cells = QStringList());
    void removeChosenScales();
    // Adds the scales the main window's Search found, on the main window's
    // port, each named by its address; ones the list holds are passed over.
    int addFoundScales();
    // The results as tab-separated text (a title row, then every scale):
    // name, group, link, address, port or baud, result, records, seconds,
    // reason.
    QString resultsText() const;
    void copyResults();
    bool exportResults(const QString& path = QString());
    // The differences of a compared scale, in a window of their own (gone
    // when closed); none for a scale that was not compared.
    QDialog* showDifferences(int row);
    // The History tab's filters from its controls.
    void applyHistoryFilter();

    // Asked by the main window before it closes: false when the operator
    // keeps the program open; stops the action when it may close.
    bool mayCloseProgram();

signals:
    // The action ended on every scale.
    void actionFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildListTab(QWidget* page);
    void buildHistoryTab(QWidget* page);
    void refreshGroupFilter();
    void refreshHistoryChoices();
    void updateButtons();
    void saveList();
    void rememberGeometry();
    void restoreGeometry();
    void onScaleStarted(int index);
    void onScaleProgress(int index, int done, int total);
    void onScaleFinished(int index);
    void onRunFinished();
    bool runSyncAfterPlan();
    void startRun(const QList<fleet::ScaleTarget>& targets, const fleet::JobOptions& options,
                  fleet::FleetPlan plan);
    void finishRead();
    QString text(int id) const;
    bool ask(const QString& question);
    void tell(const QString& text);
    void setStatus(const QString& text);

    CVelmoraDlg& m_main;
    ScaleListModel m_list;
    TransferHistoryModel m_history;
    QString m_listPath;

    QTabWidget* m_tabs = nullptr;
    QTableView* m_listView = nullptr;
    QTableView* m_historyView = nullptr;
    QComboBox* m_groupFilter = nullptr;
    QLabel* m_listLabel = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_addFound = nullptr;
    QPushButton* m_actions[5] = {};
    QPushButton* m_stop = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_export = nullptr;
    QComboBox* m_historyScale = nullptr;
    QComboBox* m_historyCommand = nullptr;
    QComboBox* m_historyResult = nullptr;
    QDateEdit* m_historyFrom = nullptr;
    QDateEdit* m_historyTo = nullptr;

    // The action under way: its kind, its run over the fleet, and the list
    // rows its scales are (a run's index i is the row m_rows[i]).
    Action m_action = Action::WriteGoods;
    std::unique_ptr<fleet::FleetRun> m_run;
    QList<int> m_rows;
    bool m_holding = false;
    bool m_stopped = false;
    bool m_syncing = false; // the second part of a sync, after its dry run
};

} // namespace velmora
