// SPDX-License-Identifier: MIT
#include "app/scale_history_tab.h"

#include "app/scales_notices.h"
#include "app/transfer_history_model.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {
using namespace scales_text;
namespace {

// The day the date filters show as "All".
const QDate kNoDate(2000, 1, 1);

} // namespace

// Nothing is loaded here: the scale and command boxes stay empty until reload() or
// refreshChoices() fills them. The history and the notices are kept by reference and must outlive
// the tab.
ScaleHistoryTab::ScaleHistoryTab(TransferHistoryModel& history, const ScalesNotices& notices, QWidget* parent)
    : QWidget(parent), m_history(history), m_notices(notices) {
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    buildFilters(filters);
    layout->addLayout(filters);
    buildView();
    layout->addWidget(m_view, 1);
}

void ScaleHistoryTab::buildFilters(QHBoxLayout* filters) {
    const auto labelled = [&](int label, QWidget* field) {
        auto* l = new QLabel(m_notices.text(label), this);
        l->setBuddy(field);
        field->setAccessibleName(m_notices.text(label));
        filters->addWidget(l);
        filters->addWidget(field);
    };
    m_scale = new QComboBox(this);
    m_command = new QComboBox(this);
    m_result = new QComboBox(this);
    // The order of these entries is fixed by applyFilter(), which casts the index straight to
    // TransferHistoryModel::Result.
    m_result->addItems(
        {m_notices.text(kAll), m_notices.text(kDone), m_notices.text(kFailed), m_notices.text(kInterrupted)});
    labelled(kScale, m_scale);
    labelled(kCommand, m_command);
    labelled(kResult, m_result);
    // The loop goes over the addresses of the members so that it can assign them. Qt shows the
    // special text only while a date equals the minimum, so both are set to kNoDate.
    for (QDateEdit** date : {&m_from, &m_to}) {
        *date = new QDateEdit(this);
        (*date)->setCalendarPopup(true);
        (*date)->setMinimumDate(kNoDate);
        (*date)->setSpecialValueText(m_notices.text(kAll));
        (*date)->setDate(kNoDate);
        (*date)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    labelled(kFrom, m_from);
    labelled(kTo, m_to);
    auto* refresh = new QPushButton(m_notices.text(kRefresh), this);
    refresh->setAutoDefault(false);
    filters->addWidget(refresh);
    filters->addStretch(1);

    // activated comes only from the user's choice, not from changes made in code, so refilling a
    // box does not run the filter at each step.
    for (QComboBox* box : {m_scale, m_command, m_result})
        connect(box, qOverload<int>(&QComboBox::activated), this, &ScaleHistoryTab::applyFilter);
    for (QDateEdit* date : {m_from, m_to})
        connect(date, &QDateEdit::dateChanged, this, &ScaleHistoryTab::applyFilter);
    connect(refresh, &QPushButton::clicked, this, &ScaleHistoryTab::reload);
}

void ScaleHistoryTab::buildView() {
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("history"));
    m_view->setAccessibleName(m_notices.text(kHistoryTab));
    // The view does not take ownership of the model.
    m_view->setModel(&m_history);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(TransferHistoryModel::TimeColumn, 150);
    m_view->setColumnWidth(TransferHistoryModel::ScaleColumn, 180);
}

// The model reloads first, because the choices are rebuilt from the names it then holds.
void ScaleHistoryTab::reload() {
    m_history.reload();
    refreshChoices();
}

void ScaleHistoryTab::refreshChoices() {
    // The lists offer what the log names; the choice made stays.
    const auto refill = [this](QComboBox* box, const QStringList& names) {
        // Index 0 is "All" and -1 an empty box; both count as no choice. The text is kept, not the
        // index, since the names may move.
        const QString chosen = box->currentIndex() > 0 ? box->currentText() : QString();
        box->clear();
        box->addItem(m_notices.text(kAll));
        box->addItems(names);
        const int at =
            chosen.isEmpty() ? 0 : box->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A chosen name the log no longer has is put back at the end. With B chosen and the new
        // names A and C, the box holds All, A, C, B and selects index 3.
        if (at < 0)
            box->addItem(chosen);
        box->setCurrentIndex(at < 0 ? box->count() - 1 : at);
    };
    refill(m_scale, m_history.scales());
    refill(m_command, m_history.commands());
    // The refills emitted no activated signal, so the filter is applied here by hand.
    applyFilter();
}

void ScaleHistoryTab::applyFilter() {
    TransferHistoryModel::Filter filter;
    filter.scale = m_scale->currentIndex() > 0 ? m_scale->currentText() : QString();
    filter.command = m_command->currentIndex() > 0 ? m_command->currentText() : QString();
    // An index of -1 is raised to 0, the "All" entry.
    filter.result = TransferHistoryModel::Result(std::max(m_result->currentIndex(), 0));
    // A date left at kNoDate is passed on as a null date, so 2000-01-01 itself cannot be chosen as
    // a limit.
    filter.from = m_from->date() == kNoDate ? QDate() : m_from->date();
    filter.to = m_to->date() == kNoDate ? QDate() : m_to->date();
    m_history.setFilter(filter);
}

} // namespace velmora
