// SPDX-License-Identifier: MIT
#include "app/scales_window.h"

#include "app/scales_host.h"
#include "settings/settings.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QUndoStack>
#include <QVBoxLayout>

namespace velmora {
using namespace scales_text;
namespace {

QList<int> widthsFrom(const QString& text) {
    QList<int> widths;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts))
        widths << part.toInt();
    return widths;
}

QString widthsOf(const QHeaderView* header) {
    QStringList parts;
    for (int c = 0; c < header->count(); ++c)
        parts << QString::number(header->sectionSize(c));
    return parts.join(u',');
}

void applyWidths(QHeaderView* header, const QString& stored) {
    const QList<int> widths = widthsFrom(stored);
    for (int c = 0; c < widths.size() && c < header->count(); ++c)
        if (widths[c] > 0)
            header->resizeSection(c, widths[c]);
}

} // namespace

ScalesWindow::ScalesWindow(ScalesHost& main)
    : QDialog(main.hostWindow(), Qt::Window), m_main(main), m_list(main.strings()), m_history(main.strings()),
      m_notices(main, *this), m_results(main, m_list, m_notices), m_runner(main, m_list, m_notices) {
    setObjectName(QStringLiteral("ScalesWindow"));
    setWindowTitle(m_notices.text(kTitle));
    setModal(false);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    m_tabs->addTab(buildListPage(), m_notices.text(kListTab));
    m_historyTab = new ScaleHistoryTab(m_history, m_notices, m_tabs);
    m_tabs->addTab(m_historyTab, m_notices.text(kHistoryTab));
    connectParts();
    m_historyTab->reload();
    restoreGeometry();
    updateButtons();
}

ScalesWindow::~ScalesWindow() {
    // The list's undo stack empties on its way out; nothing here hears it.
    m_list.undoStack()->disconnect(m_listTab);
}

QWidget* ScalesWindow::buildListPage() {
    auto* page = new QWidget(m_tabs);
    auto* layout = new QVBoxLayout(page);
    m_listTab = new ScaleListTab(m_main, m_list, m_notices, page);
    layout->addWidget(m_listTab, 1);
    buildActionRow(page, layout);
    layout->addWidget(m_notices.statusLabel());
    return page;
}

void ScalesWindow::buildActionRow(QWidget* page, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    const auto button = [this, page](int caption) {
        auto* b = new QPushButton(m_notices.text(caption), page);
        b->setAutoDefault(false);
        return b;
    };
    for (int i = 0; i < 5; ++i) {
        m_actions[i] = button(kActionTexts[i]);
        row->addWidget(m_actions[i]);
    }
    m_stop = button(kStop);
    row->addWidget(m_stop);
    row->addStretch(1);
    m_copy = button(kCopy);
    m_export = button(kExport);
    row->addWidget(m_copy);
    row->addWidget(m_export);
    layout->addLayout(row);
}

void ScalesWindow::connectParts() {
    for (int i = 0; i < 5; ++i)
        connect(m_actions[i], &QPushButton::clicked, this, [this, i] { startAction(Action(i)); });
    connect(m_stop, &QPushButton::clicked, this, &ScalesWindow::stop);
    connect(m_copy, &QPushButton::clicked, this, &ScalesWindow::copyResults);
    connect(m_export, &QPushButton::clicked, this, [this] { exportResults(); });
    connect(listView(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() > ScaleListModel::NumberColumn)
            showDifferences(index.row());
    });
    connect(&m_runner, &FleetActionRunner::finished, this, &ScalesWindow::onActionFinished);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1)
            m_historyTab->reload();
    });
}

bool ScalesWindow::startAction(Action action) {
    if (!m_runner.start(action, m_listTab->currentRow()))
        return false;
    updateButtons();
    return true;
}

void ScalesWindow::onActionFinished() {
    m_historyTab->reload();
    updateButtons();
    emit actionFinished();
}

void ScalesWindow::updateButtons() {
    const bool running = isRunning();
    m_listTab->setRunning(running);
    for (QPushButton* b : m_actions)
        b->setEnabled(!running);
    m_stop->setEnabled(running);
}

// --- closing ---

bool ScalesWindow::mayCloseProgram() {
    if (!isRunning())
        return true;
    if (!m_notices.ask(m_notices.text(kAskCloseProgram)))
        return false;
    stop();
    return true;
}

void ScalesWindow::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        if (!m_notices.ask(m_notices.text(kAskClose))) {
            event->ignore();
            return;
        }
        stop();
    }
    rememberGeometry();
    QDialog::closeEvent(event);
}

void ScalesWindow::hideEvent(QHideEvent* event) {
    rememberGeometry();
    QDialog::hideEvent(event);
}

void ScalesWindow::rememberGeometry() {
    settings::scalesWidth.set(width());
    settings::scalesHeight.set(height());
    settings::scalesColumns.set(widthsOf(listView()->horizontalHeader()));
    settings::historyColumns.set(widthsOf(historyView()->horizontalHeader()));
}

void ScalesWindow::restoreGeometry() {
    const int w = settings::scalesWidth.get(), h = settings::scalesHeight.get();
    resize(w > 0 ? w : 980, h > 0 ? h : 520);
    applyWidths(listView()->horizontalHeader(), settings::scalesColumns.get());
    applyWidths(historyView()->horizontalHeader(), settings::historyColumns.get());
}

} // namespace velmora
