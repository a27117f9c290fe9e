// SPDX-License-Identifier: MIT
#pragma once
// The Scales window's list of scales: its rows (added through a small form,
// removed, edited in place, undone and redone), the file it is kept in
// (opened, saved under another name, written at every change, since
// velmora-cli reads the same file), the check-a-group filter, and the
// scales the main window's Search found.

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace velmora {

class ScalesHost;
class ScaleListModel;
class ScalesNotices;

class ScaleListTab : public QWidget {
    Q_OBJECT
public:
    // Shows list and loads it from the list file of the settings.
    ScaleListTab(ScalesHost& main, ScaleListModel& list, ScalesNotices& notices, QWidget* parent);

    QTableView* view() const { return m_view; }
    QComboBox* groupFilter() const { return m_groupFilter; }
    QString listPath() const { return m_listPath; }
    // The view's current row, -1 when there is none.
    int currentRow() const;
    // While an action runs the list stays as it is: the buttons that change
    // it are off and the calls below refuse.
    void setRunning(bool running);

    bool openList(const QString& given);
    bool saveListAs(const QString& given);
    bool addScale(const QStringList& given);
    void removeChosenScales();
    int addFoundScales();

private:
    void buildFileRow(QVBoxLayout* layout);
    void buildGroupRow(QVBoxLayout* layout);
    void buildView(QVBoxLayout* layout);
    void connectParts();
    void loadStartingList();
    bool askNewScale(QStringList* cells);
    void setListPath(const QString& path);
    void saveList();
    void refreshGroupFilter();
    void updateButtons();

    ScalesHost& m_main;
    ScaleListModel& m_list;
    ScalesNotices& m_notices;
    QString m_listPath;
    bool m_running = false;

    QTableView* m_view = nullptr;
    QComboBox* m_groupFilter = nullptr;
    QLabel* m_listLabel = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_addFound = nullptr;
};

} // namespace velmora
