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
//
// The window puts together its parts, each with one job: ScaleListTab (the
// list and its file), FleetActionRunner (an action on the checked scales),
// ScaleResults (the results copied, exported, a scale's differences) and
// ScaleHistoryTab; it keeps its size and column widths and asks before it
// closes during an action.

#include "app/fleet_action_runner.h"
#include "app/scale_history_tab.h"
#include "app/scale_list_model.h"
#include "app/scale_list_tab.h"
#include "app/scale_results.h"
#include "app/scales_notices.h"
#include "app/transfer_history_model.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace velmora {

class ScalesHost;

class ScalesWindow : public QDialog {
    Q_OBJECT
public:
    using Action = ScaleAction;

    explicit ScalesWindow(ScalesHost& main);
    ~ScalesWindow() override;

    ScaleListModel* listModel() { return &m_list; }
    TransferHistoryModel* historyModel() { return &m_history; }
    QTableView* listView() const { return m_listTab->view(); }
    QTableView* historyView() const { return m_historyTab->view(); }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* actionButton(Action action) const { return m_actions[int(action)]; }
    QPushButton* stopButton() const { return m_stop; }
    QComboBox* groupFilter() const { return m_listTab->groupFilter(); }
    QLabel* statusLabel() const { return m_notices.statusLabel(); }
    // The list file the window keeps its list in.
    QString listPath() const { return m_listTab->listPath(); }

    // The action on the checked scales (Read goods: on the current row).
    // False when it did not start (nothing checked, the main window busy,
    // the operator said no); the reason is in the status line.
    bool startAction(Action action);
    // True from the start of an action until its last scale has ended.
    bool isRunning() const { return m_runner.isRunning(); }
    // True while an action sends or compares the main window's table.
    bool holdsMainTable() const { return m_runner.holdsMainTable(); }
    // Stops every scale of the running action; each ends as "interrupted"
    // with the records its scale took.
    void stop() { m_runner.stop(); }

    // Opens another list, saves the list under another name (both ask for
    // the file when none is given); false when nothing changed.
    bool openList(const QString& path = QString()) { return m_listTab->openList(path); }
    bool saveListAs(const QString& path = QString()) { return m_listTab->saveListAs(path); }
    // Adds a row through the row dialog (or the given texts).
    bool addScale(const QStringList& cells = QStringList()) { return m_listTab->addScale(cells); }
    void removeChosenScales() { m_listTab->removeChosenScales(); }
    // Adds the scales the main window's Search found, on the main window's
    // port, each named by its address; ones the list holds are passed over.
    int addFoundScales() { return m_listTab->addFoundScales(); }
    // The results as tab-separated text (a title row, then every scale):
    // name, group, link, address, port or baud, result, records, seconds,
    // reason.
    QString resultsText() const { return m_results.text(); }
    void copyResults() { m_results.copy(); }
    bool exportResults(const QString& path = QString()) { return m_results.exportTo(path, this); }
    // The differences of a compared scale, in a window of their own (gone
    // when closed); none for a scale that was not compared.
    QDialog* showDifferences(int row) { return m_results.showDifferences(row, this); }
    // The History tab's filters from its controls.
    void applyHistoryFilter() { m_historyTab->applyFilter(); }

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
    QWidget* buildListPage();
    void buildActionRow(QWidget* page, QVBoxLayout* layout);
    void connectParts();
    void updateButtons();
    void onActionFinished();
    void rememberGeometry();
    void restoreGeometry();

    ScalesHost& m_main;
    ScaleListModel m_list;
    TransferHistoryModel m_history;
    ScalesNotices m_notices;
    ScaleResults m_results;
    // After the models: it goes first, stopping a run that still goes.
    FleetActionRunner m_runner;

    QTabWidget* m_tabs = nullptr;
    ScaleListTab* m_listTab = nullptr;
    ScaleHistoryTab* m_historyTab = nullptr;
    QPushButton* m_actions[5] = {};
    QPushButton* m_stop = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_export = nullptr;
};

} // namespace velmora
