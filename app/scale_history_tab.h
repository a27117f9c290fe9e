// SPDX-License-Identifier: MIT
#pragma once
// The Scales window's History tab: the transfer log, newest first, filtered
// by scale, command, result and days. Its scale and command lists offer what
// the log names.

#include <QWidget>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QTableView;

namespace velmora {

class ScalesNotices;
class TransferHistoryModel;

class ScaleHistoryTab : public QWidget {
    Q_OBJECT
public:
    ScaleHistoryTab(TransferHistoryModel& history, const ScalesNotices& notices, QWidget* parent);

    QTableView* view() const { return m_view; }
    // Reads the log again; the filters chosen stay.
    void reload();
    // The model's filters from the tab's controls.
    void applyFilter();

private:
    void buildFilters(QHBoxLayout* filters);
    void buildView();
    void refreshChoices();

    TransferHistoryModel& m_history;
    const ScalesNotices& m_notices;
    QTableView* m_view = nullptr;
    QComboBox* m_scale = nullptr;
    QComboBox* m_command = nullptr;
    QComboBox* m_result = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
};

} // namespace velmora
