// SPDX-License-Identifier: MIT
#include "app/scales_window.h"

#include "app/goods_file_dialogs.h"
#include "app/string_table.h"
#include "app/velmora_dlg.h"
#include "protocol/transfer_window.h"
#include "settings/settings.h"
#include "widgets/tab_separated_text.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {
namespace {

// Scales that run at a time (see startRun).
constexpr int kScalesAtOnce = 256;

// String ids of the window.
constexpr int kTitle = 700, kListTab = 701, kHistoryTab = 702;
constexpr int kAdd = 720, kRemove = 721, kUndo = 722, kRedo = 723, kOpen = 724, kSaveAs = 725,
              kAddFound = 726, kCheckGroup = 727, kAllScales = 728, kNoScale = 729;
constexpr int kActionTexts[] = {730, 731, 732, 733, 734};
constexpr int kStop = 735, kCopy = 736, kExport = 737;
constexpr int kEqual = 740, kDiffer = 741, kInterrupted = 742;
constexpr int kAskSync = 750, kAskClose = 751, kAskCloseProgram = 752, kChooseOne = 753,
              kAskReplaceTable = 754, kListUnusable = 755, kCellRefused = 756, kSaveFailed = 757,
              kNothingChecked = 758, kNoGoodsTable = 759, kNoVariablesTable = 760, kMainBusy = 761;
constexpr int kAll = 773, kDone = 774, kFailed = 775, kFrom = 776, kTo = 777, kRefresh = 778;
constexpr int kDifferences = 780, kScaleOnly = 781, kTableOnly = 782, kDiffers = 783, kKey = 784,
              kDifference = 785, kFields = 786, kTitles = 787;

// The day the date filters show as "All".
const QDate kNoDate(2000, 1, 1);

// The progress column: a bar filled to the model's UserRole value (0-100; -1
// is a read that does not know its size yet), its text the model's.
class ProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant fill = index.data(Qt::UserRole);
        if (!fill.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(1, 2, -1, -2);
        bar.state = option.state | QStyle::State_Horizontal;
        bar.minimum = 0;
        bar.maximum = fill.toInt() < 0 ? 0 : 100; // 0..0: busy, size unknown
        bar.progress = std::max(fill.toInt(), 0);
        bar.text = index.data().toString();
        bar.textVisible = true;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }
};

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

QString defaultListPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("scales.csv"));
}

// The results as the export writes them: the list's columns but the check
// box and the bar, a title row and one row per scale.
class ResultsSource final : public files::GridSource {
public:
    explicit ResultsSource(const ScaleListModel& model) : m_model(model) {}
    static constexpr int kColumns[] = {
        ScaleListModel::NameColumn,    ScaleListModel::GroupColumn,   ScaleListModel::LinkColumn,
        ScaleListModel::AddressColumn, ScaleListModel::NumberColumn,  ScaleListModel::ResultColumn,
        ScaleListModel::RecordsColumn, ScaleListModel::SecondsColumn, ScaleListModel::ReasonColumn};
    int columnCount() const override { return int(std::size(kColumns)); }
    QString columnTitle(int column) const override {
        return m_model.headerData(kColumns[column], Qt::Horizontal).toString();
    }
    int rowCount() const override { return m_model.rowCount(); }
    QString cellText(int row, int column) const override {
        return m_model.index(row, kColumns[column]).data().toString();
    }

private:
    const ScaleListModel& m_model;
};

} // namespace

ScalesWindow::ScalesWindow(CVelmoraDlg& main)
    : QDialog(&main, Qt::Window), m_main(main), m_list(main.strings()), m_history(main.strings()) {
    setObjectName(QStringLiteral("ScalesWindow"));
    setWindowTitle(text(kTitle));
    setModal(false);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    auto* listPage = new QWidget(m_tabs);
    auto* historyPage = new QWidget(m_tabs);
    m_tabs->addTab(listPage, text(kListTab));
    m_tabs->addTab(historyPage, text(kHistoryTab));
    buildListTab(listPage);
    buildHistoryTab(historyPage);

    m_listPath = settings::scalesList.get();
    if (m_listPath.isEmpty())
        m_listPath = defaultListPath();
    QString error;
    if (QFileInfo::exists(m_listPath) && !m_list.load(m_listPath, &error))
        setStatus(text(kListUnusable) + u' ' + error);
    m_listLabel->setText(QDir::toNativeSeparators(m_listPath));
    m_listLabel->setToolTip(m_listLabel->text());
    refreshGroupFilter();
    m_history.reload();
    refreshHistoryChoices();
    restoreGeometry();
    updateButtons();
}

ScalesWindow::~ScalesWindow() {
    // The list's undo stack empties on its way out; nothing here hears it.
    m_list.undoStack()->disconnect(this);
    // An action still running when the program goes ends with it, cleanly.
    if (m_run) {
        m_run->disconnect(this);
        m_run->stop();
    }
    if (m_holding)
        m_main.holdTableForScales(false);
}

QString ScalesWindow::text(int id) const {
    return m_main.strings().text(id);
}

void ScalesWindow::buildListTab(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* fileRow = new QHBoxLayout;
    const auto button = [page](const QString& caption) {
        auto* b = new QPushButton(caption, page);
        b->setAutoDefault(false);
        return b;
    };
    m_add = button(text(kAdd));
    m_remove = button(text(kRemove));
    m_undo = button(text(kUndo));
    m_redo = button(text(kRedo));
    m_open = button(text(kOpen));
    m_saveAs = button(text(kSaveAs));
    m_addFound = button(text(kAddFound));
    for (QPushButton* b : {m_add, m_remove, m_undo, m_redo, m_addFound, m_open, m_saveAs})
        fileRow->addWidget(b);
    m_listLabel = new QLabel(page);
    m_listLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path does not widen the window; its tooltip shows it whole.
    m_listLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileRow->addWidget(m_listLabel, 1);
    layout->addLayout(fileRow);

    auto* groupRow = new QHBoxLayout;
    auto* groupLabel = new QLabel(text(kCheckGroup), page);
    m_groupFilter = new QComboBox(page);
    m_groupFilter->setAccessibleName(text(kCheckGroup));
    groupLabel->setBuddy(m_groupFilter);
    groupRow->addWidget(groupLabel);
    groupRow->addWidget(m_groupFilter);
    groupRow->addStretch(1);
    layout->addLayout(groupRow);

    m_listView = new QTableView(page);
    m_listView->setObjectName(QStringLiteral("scaleList"));
    m_listView->setAccessibleName(text(kListTab));
    m_listView->setModel(&m_list);
    m_listView->setItemDelegateForColumn(ScaleListModel::ProgressColumn, new ProgressDelegate(m_listView));
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    m_listView->verticalHeader()->hide();
    m_listView->horizontalHeader()->setStretchLastSection(true);
    m_listView->setColumnWidth(ScaleListModel::CheckColumn, 28);
    m_listView->setColumnWidth(ScaleListModel::ProgressColumn, 110);
    layout->addWidget(m_listView, 1);

    auto* actionRow = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_actions[i] = button(text(kActionTexts[i]));
        actionRow->addWidget(m_actions[i]);
        connect(m_actions[i], &QPushButton::clicked, this, [this, i] { startAction(Action(i)); });
    }
    m_stop = button(text(kStop));
    actionRow->addWidget(m_stop);
    actionRow->addStretch(1);
    m_copy = button(text(kCopy));
    m_export = button(text(kExport));
    actionRow->addWidget(m_copy);
    actionRow->addWidget(m_export);
    layout->addLayout(actionRow);
    m_status = new QLabel(page);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    connect(m_add, &QPushButton::clicked, this, [this] { addScale(); });
    connect(m_remove, &QPushButton::clicked, this, &ScalesWindow::removeChosenScales);
    connect(m_undo, &QPushButton::clicked, m_list.undoStack(), &QUndoStack::undo);
    connect(m_redo, &QPushButton::clicked, m_list.undoStack(), &QUndoStack::redo);
    connect(m_open, &QPushButton::clicked, this, [this] { openList(); });
    connect(m_saveAs, &QPushButton::clicked, this, [this] { saveListAs(); });
    connect(m_addFound, &QPushButton::clicked, this, &ScalesWindow::addFoundScales);
    connect(m_stop, &QPushButton::clicked, this, &ScalesWindow::stop);
    connect(m_copy, &QPushButton::clicked, this, &ScalesWindow::copyResults);
    connect(m_export, &QPushButton::clicked, this, [this] { exportResults(); });
    connect(m_groupFilter, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index == 0)
            m_list.checkGroup(QString());
        else if (index == 1)
            m_list.checkNone();
        else
            m_list.checkGroup(m_groupFilter->itemText(index));
    });
    connect(m_listView, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() > ScaleListModel::NumberColumn)
            showDifferences(index.row());
    });
    // Every change of the list is kept at once: the list file is what
    // velmora-cli reads too.
    connect(m_list.undoStack(), &QUndoStack::indexChanged, this, [this] {
        saveList();
        refreshGroupFilter();
        updateButtons();
    });
    connect(&m_list, &ScaleListModel::editRefused, this,
            [this](const QString& reason) { setStatus(text(kCellRefused) + u' ' + reason); });
    connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScalesWindow::updateButtons);
}

void ScalesWindow::buildHistoryTab(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* filters = new QHBoxLayout;
    const auto labelled = [&](int label, QWidget* field) {
        auto* l = new QLabel(text(label), page);
        l->setBuddy(field);
        field->setAccessibleName(text(label));
        filters->addWidget(l);
        filters->addWidget(field);
    };
    m_historyScale = new QComboBox(page);
    m_historyCommand = new QComboBox(page);
    m_historyResult = new QComboBox(page);
    m_historyResult->addItems({text(kAll), text(kDone), text(kFailed), text(kInterrupted)});
    labelled(771, m_historyScale);
    labelled(772, m_historyCommand);
    labelled(716, m_historyResult);
    for (QDateEdit** date : {&m_historyFrom, &m_historyTo}) {
        *date = new QDateEdit(page);
        (*date)->setCalendarPopup(true);
        (*date)->setMinimumDate(kNoDate);
        (*date)->setSpecialValueText(text(kAll));
        (*date)->setDate(kNoDate);
        (*date)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    labelled(kFrom, m_historyFrom);
    labelled(kTo, m_historyTo);
    auto* refresh = new QPushButton(text(kRefresh), page);
    refresh->setAutoDefault(false);
    filters->addWidget(refresh);
    filters->addStretch(1);
    layout->addLayout(filters);
    m_historyView = new QTableView(page);
    m_historyView->setObjectName(QStringLiteral("history"));
    m_historyView->setAccessibleName(text(kHistoryTab));
    m_historyView->setModel(&m_history);
    m_historyView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_historyView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_historyView->verticalHeader()->hide();
    m_historyView->horizontalHeader()->setStretchLastSection(true);
    m_historyView->setColumnWidth(TransferHistoryModel::TimeColumn, 150);
    m_historyView->setColumnWidth(TransferHistoryModel::ScaleColumn, 180);
    layout->addWidget(m_historyView, 1);

    for (QComboBox* box : {m_historyScale, m_historyCommand, m_historyResult})
        connect(box, qOverload<int>(&QComboBox::activated), this, &ScalesWindow::applyHistoryFilter);
    for (QDateEdit* date : {m_historyFrom, m_historyTo})
        connect(date, &QDateEdit::dateChanged, this, &ScalesWindow::applyHistoryFilter);
    connect(refresh, &QPushButton::clicked, this, [this] {
        m_history.reload();
        refreshHistoryChoices();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1) {
            m_history.reload();
            refreshHistoryChoices();
        }
    });
}

void ScalesWindow::refreshHistoryChoices() {
    // The lists offer what the log names; the choice made stays.
    const auto refill = [this](QComboBox* box, const QStringList& names) {
        const QString chosen = box->currentIndex() > 0 ? box->currentText() : QString();
        box->clear();
        box->addItem(text(kAll));
        box->addItems(names);
        const int at =
            chosen.isEmpty() ? 0 : box->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at < 0)
            box->addItem(chosen);
        box->setCurrentIndex(at < 0 ? box->count() - 1 : at);
    };
    refill(m_historyScale, m_history.scales());
    refill(m_historyCommand, m_history.commands());
    applyHistoryFilter();
}

void ScalesWindow::applyHistoryFilter() {
    TransferHistoryModel::Filter filter;
    filter.scale = m_historyScale->currentIndex() > 0 ? m_historyScale->currentText() : QString();
    filter.command = m_historyCommand->currentIndex() > 0 ? m_historyCommand->currentText() : QString();
    filter.result = TransferHistoryModel::Result(std::max(m_historyResult->currentIndex(), 0));
    filter.from = m_historyFrom->date() == kNoDate ? QDate() : m_historyFrom->date();
    filter.to = m_historyTo->date() == kNoDate ? QDate() : m_historyTo->date();
    m_history.setFilter(filter);
}

void ScalesWindow::refreshGroupFilter() {
    m_groupFilter->clear();
    m_groupFilter->addItem(text(kAllScales));
    m_groupFilter->addItem(text(kNoScale));
    m_groupFilter->addItems(m_list.groups());
    m_groupFilter->setCurrentIndex(-1);
}

void ScalesWindow::updateButtons() {
    const bool running = isRunning();
    for (QPushButton* b : {m_add, m_remove, m_open, m_addFound})
        b->setEnabled(!running);
    m_remove->setEnabled(!running && m_listView->selectionModel()->hasSelection());
    m_undo->setEnabled(!running && m_list.undoStack()->canUndo());
    m_redo->setEnabled(!running && m_list.undoStack()->canRedo());
    for (QPushButton* b : m_actions)
        b->setEnabled(!running);
    m_stop->setEnabled(running);
    m_groupFilter->setEnabled(!running);
}

QPushButton* ScalesWindow::actionButton(Action action) const {
    return m_actions[int(action)];
}

void ScalesWindow::setStatus(const QString& status) {
    m_status->setText(status);
}

bool ScalesWindow::ask(const QString& question) {
    return m_main.askYesNo(question);
}

void ScalesWindow::tell(const QString& message) {
    setStatus(message);
    const WindowServices& services = m_main.services();
    if (services.messageBox)
        services.messageBox(windowTitle(), message);
    else
        QMessageBox::information(this, windowTitle(), message);
}

// --- the list ---

void ScalesWindow::saveList() {
    QString error;
    if (!m_list.save(m_listPath, &error))
        setStatus(text(kSaveFailed) + u' ' + error);
}

bool ScalesWindow::openList(const QString& given) {
    if (isRunning())
        return false;
    QString path = given;
    if (path.isEmpty()) {
        const WindowServices& services = m_main.services();
        const QString filter = QStringLiteral("CSV (*.csv *.CSV *.txt)");
        path = services.openFileName ? services.openFileName(filter)
                                     : QFileDialog::getOpenFileName(this, text(kOpen), m_listPath, filter);
    }
    if (path.isEmpty())
        return false;
    QString error;
    if (!m_list.load(path, &error)) {
        // The list shown stays, and so does the file it is kept in.
        tell(text(kListUnusable) + u'\n' + error);
        return false;
    }
    m_listPath = path;
    settings::scalesList.set(path == defaultListPath() ? QString() : path);
    m_listLabel->setText(QDir::toNativeSeparators(m_listPath));
    m_listLabel->setToolTip(m_listLabel->text());
    refreshGroupFilter();
    setStatus(QString());
    updateButtons();
    return true;
}

bool ScalesWindow::saveListAs(const QString& given) {
    QString path = given;
    if (path.isEmpty()) {
        const WindowServices& services = m_main.services();
        const QString filter = QStringLiteral("CSV (*.csv)");
        path = services.saveFileName ? services.saveFileName(m_listPath, filter)
                                     : QFileDialog::getSaveFileName(this, text(kSaveAs), m_listPath, filter);
    }
    if (path.isEmpty())
        return false;
    QString error;
    if (!m_list.save(path, &error)) {
        tell(text(kSaveFailed) + u'\n' + error);
        return false;
    }
    m_listPath = path;
    settings::scalesList.set(path == defaultListPath() ? QString() : path);
    m_listLabel->setText(QDir::toNativeSeparators(m_listPath));
    m_listLabel->setToolTip(m_listLabel->text());
    return true;
}

bool ScalesWindow::addScale(const QStringList& given) {
    if (isRunning())
        return false;
    QStringList cells = given;
    if (cells.isEmpty()) {
        // A row is added whole, through a small form, so the list never
        // holds a half-made scale.
        QDialog form(this);
        form.setWindowTitle(text(kAdd));
        auto* layout = new QFormLayout(&form);
        QLineEdit* fields[5];
        const int titles[] = {710, 711, 712, 713, 714};
        for (int i = 0; i < 5; ++i) {
            fields[i] = new QLineEdit(&form);
            fields[i]->setAccessibleName(text(titles[i]));
            layout->addRow(text(titles[i]), fields[i]);
        }
        fields[2]->setText(QStringLiteral("net"));
        fields[4]->setText(QString::number(kDefaultTcpPort));
        auto* why = new QLabel(&form);
        why->setWordWrap(true);
        layout->addRow(why);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
        layout->addRow(buttons);
        connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
        connect(buttons, &QDialogButtonBox::accepted, &form, [&] {
            QStringList typed;
            for (QLineEdit* f : fields)
                typed << f->text().trimmed();
            fleet::ScaleTarget target;
            QString error;
            if (!ScaleListModel::parseRow(typed, &target, &error)) {
                why->setText(error);
                return;
            }
            cells = typed;
            form.accept();
        });
        if (form.exec() != QDialog::Accepted)
            return false;
    }
    QString error;
    if (!m_list.addScale(cells, &error)) {
        setStatus(text(kCellRefused) + u' ' + error);
        return false;
    }
    setStatus(QString());
    return true;
}

void ScalesWindow::removeChosenScales() {
    QList<int> rows;
    for (const QModelIndex& index : m_listView->selectionModel()->selectedRows())
        rows << index.row();
    m_list.removeScales(rows);
}

int ScalesWindow::addFoundScales() {
    if (isRunning())
        return 0;
    const QString port = QString::number(m_main.scalePort());
    QSet<QString> listed;
    for (int r = 0; r < m_list.scaleCount(); ++r)
        listed.insert(m_list.target(r).address());
    int added = 0;
    m_list.undoStack()->beginMacro(text(kAddFound));
    for (const Ipv4 address : m_main.foundScaleList()) {
        const QString host = formatIpv4(address);
        if (listed.contains(host + u':' + port))
            continue;
        QString error;
        if (m_list.addScale(QStringList{host, QString(), QStringLiteral("net"), host, port}, &error))
            ++added;
    }
    m_list.undoStack()->endMacro();
    return added;
}

// --- results ---

QString ScalesWindow::resultsText() const {
    const ResultsSource source(m_list);
    QList<QStringList> rows;
    QStringList titles;
    for (int c = 0; c < source.columnCount(); ++c)
        titles << source.columnTitle(c);
    rows << titles;
    for (int r = 0; r < source.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < source.columnCount(); ++c)
            cells << source.cellText(r, c);
        rows << cells;
    }
    return formatTabSeparated(rows);
}

void ScalesWindow::copyResults() {
    QGuiApplication::clipboard()->setText(resultsText());
}

bool ScalesWindow::exportResults(const QString& given) {
    const WindowServices& services = m_main.services();
    QString path = given;
    if (path.isEmpty())
        path = services.saveFileName ? services.saveFileName(QStringLiteral("Scales"), kExportFilter)
                                     : askExportFileName(this, QStringLiteral("Scales"));
    if (path.isEmpty())
        return false;
    const auto askExport = [this, &given](const QString& question) {
        return !given.isEmpty() || ask(question);
    };
    const ResultsSource source(m_list);
    const files::ExportOutcome outcome = files::exportGridToFile(source, path, false, false, askExport);
    if (outcome.status == files::ExportOutcome::Status::Failed) {
        tell(outcome.message);
        return false;
    }
    return outcome.status == files::ExportOutcome::Status::Written;
}

QDialog* ScalesWindow::showDifferences(int row) {
    if (row < 0 || row >= m_list.scaleCount())
        return nullptr;
    const ScaleRunState& run = m_list.runState(row);
    if (!run.compared)
        return nullptr;
    auto* box = new QDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("differences"));
    box->setWindowTitle(text(kDifferences).arg(m_list.target(row).name));
    auto* layout = new QVBoxLayout(box);
    auto* table = new QTableWidget(box);
    table->setObjectName(QStringLiteral("differences"));
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({text(kKey), text(kDifference), text(kFields)});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    const auto add = [table](const QString& key, const QString& kind, const QString& fields) {
        const int r = table->rowCount();
        table->insertRow(r);
        table->setItem(r, 0, new QTableWidgetItem(key));
        table->setItem(r, 1, new QTableWidgetItem(kind));
        table->setItem(r, 2, new QTableWidgetItem(fields));
    };
    const fleet::TableDiff& diff = run.diff;
    const auto quoted = [](const QString& s) { return u'"' + s + u'"'; };
    for (const QString& title : diff.columnsOnScaleOnly)
        add(QString(), text(kTitles), QStringLiteral("%1: %2").arg(title, text(kScaleOnly)));
    for (const QString& title : diff.columnsInFileOnly)
        add(QString(), text(kTitles), QStringLiteral("%1: %2").arg(title, text(kTableOnly)));
    for (const fleet::MovedColumn& m : diff.columnsMoved)
        add(QString(), text(kTitles),
            QStringLiteral("%1: %2 -> %3").arg(m.title).arg(m.onScale).arg(m.inFile));
    for (const QString& key : diff.missing)
        add(key, text(kScaleOnly), QString());
    for (const QString& key : diff.added)
        add(key, text(kTableOnly), QString());
    for (const fleet::ChangedRecord& c : diff.changed) {
        QStringList fields;
        for (const fleet::FieldChange& f : c.fields)
            fields << QStringLiteral("%1: %2 -> %3").arg(f.column, quoted(f.onScale), quoted(f.inFile));
        add(c.key, text(kDiffers), fields.join(QStringLiteral("; ")));
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, box);
    connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    layout->addWidget(buttons);
    box->resize(640, 400);
    box->show();
    return box;
}

// --- actions ---

bool ScalesWindow::startAction(Action action) {
    if (isRunning())
        return false;
    if (m_main.transferRunning()) {
        setStatus(text(kMainBusy));
        return false;
    }
    QList<int> rows;
    if (action == Action::ReadGoods) {
        const QModelIndex current = m_listView->currentIndex();
        const QList<int> checked = m_list.checkedRows();
        // One scale: the current row, or the only one checked.
        if (current.isValid())
            rows << current.row();
        else if (checked.size() == 1)
            rows = checked;
        if (rows.isEmpty()) {
            tell(text(kChooseOne));
            return false;
        }
        if (m_main.hasUnwrittenChanges() && !ask(text(kAskReplaceTable)))
            return false;
    } else {
        rows = m_list.checkedRows();
        if (rows.isEmpty()) {
            tell(text(kNothingChecked));
            return false;
        }
    }
    const TableKind kind = m_main.tableKind();
    if ((action == Action::WriteGoods || action == Action::CompareGoods || action == Action::SyncGoods) &&
        kind != TableGoods) {
        tell(text(kNoGoodsTable));
        return false;
    }
    if (action == Action::WriteVariables && kind != TableVariables) {
        tell(text(kNoVariablesTable));
        return false;
    }

    fleet::FleetPlan plan;
    switch (action) {
    case Action::WriteGoods:
    case Action::WriteVariables:
        plan.operation = fleet::Operation::Write;
        plan.step = action == Action::WriteGoods ? fleet::ScaleJob::Step::WriteGoods
                                                 : fleet::ScaleJob::Step::WriteVariables;
        plan.commandName =
            action == Action::WriteGoods ? QStringLiteral("write goods") : QStringLiteral("write variables");
        break;
    case Action::CompareGoods:
        plan.operation = fleet::Operation::Compare;
        plan.commandName = QStringLiteral("compare goods");
        break;
    case Action::SyncGoods:
        // First the plan of every scale (a read each), then the question.
        plan.operation = fleet::Operation::Sync;
        plan.dryRun = true;
        plan.commandName = QStringLiteral("sync goods");
        break;
    case Action::ReadGoods:
        plan.operation = fleet::Operation::Read;
        plan.step = fleet::ScaleJob::Step::ReadGoods;
        plan.commandName = QStringLiteral("read goods");
        break;
    }
    if (action != Action::ReadGoods) {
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
    fleet::JobOptions options;
    options.codePage = m_main.languageCodePage();
    m_action = action;
    m_rows = rows;
    m_stopped = false;
    m_syncing = false;
    m_list.clearRunStates();
    m_list.setLocked(true);
    setStatus(QString());
    startRun(targets, options, std::move(plan));
    updateButtons();
    return true;
}

void ScalesWindow::startRun(const QList<fleet::ScaleTarget>& targets, const fleet::JobOptions& options,
                            fleet::FleetPlan plan) {
    m_run = std::make_unique<fleet::FleetRun>(targets, options, std::move(plan));
    connect(m_run.get(), &fleet::FleetRun::scaleStarted, this, &ScalesWindow::onScaleStarted);
    connect(m_run.get(), &fleet::FleetRun::scaleProgress, this, &ScalesWindow::onScaleProgress);
    connect(m_run.get(), &fleet::FleetRun::scaleFinished, this, &ScalesWindow::onScaleFinished);
    connect(m_run.get(), &fleet::FleetRun::finished, this, &ScalesWindow::onRunFinished,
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

void ScalesWindow::onScaleStarted(int index) {
    ScaleRunState state = m_list.runState(m_rows[index]);
    state.phase = ScaleRunState::Phase::Running;
    m_list.setRunState(m_rows[index], state);
}

void ScalesWindow::onScaleProgress(int index, int done, int total) {
    ScaleRunState state = m_list.runState(m_rows[index]);
    if (state.phase == ScaleRunState::Phase::Waiting)
        state.phase = ScaleRunState::Phase::Running;
    state.done = done;
    state.total = total;
    m_list.setRunState(m_rows[index], state);
}

void ScalesWindow::onScaleFinished(int index) {
    const fleet::ScaleRun& run = m_run->runs()[size_t(index)];
    const fleet::ScaleJob& job = *run.job;
    ScaleRunState state = m_list.runState(m_rows[index]);
    state.seconds = job.seconds();
    state.records = run.records(m_run->plan());
    state.compared = run.compared;
    state.diff = run.diff;
    if (job.succeeded()) {
        state.phase = ScaleRunState::Phase::Done;
        if (m_syncing) {
            state.result = text(StringSuccess);
        } else if (run.compared) {
            const fleet::TableDiff& d = run.diff;
            const int differing =
                int(d.added.size() + d.changed.size() + d.missing.size() + d.columnsInFileOnly.size() +
                    d.columnsOnScaleOnly.size() + d.columnsMoved.size());
            state.result = differing == 0 ? text(kEqual) : text(kDiffer).arg(differing);
        } else {
            state.result = text(StringSuccess);
        }
    } else if (job.wasInterrupted()) {
        state.phase = ScaleRunState::Phase::Stopped;
        state.result = text(kInterrupted);
    } else {
        state.phase = ScaleRunState::Phase::Failed;
        // "Fail" and the records the scale took before it.
        state.result = text(StringFail) + u' ' + QString::number(std::max(state.records, 0));
        state.reason = job.error();
    }
    m_list.setRunState(m_rows[index], state);
}

void ScalesWindow::onRunFinished() {
    if (!m_run || !m_run->isFinished())
        return;
    if (m_action == Action::ReadGoods) {
        finishRead();
    } else if (m_action == Action::SyncGoods && !m_syncing && !m_stopped) {
        if (runSyncAfterPlan())
            return;
    }
    // The run's objects may still be on the stack of the signal that ended
    // them: they go on the next turn.
    m_run.release()->deleteLater();
    m_list.setLocked(false);
    if (m_holding) {
        m_holding = false;
        m_main.holdTableForScales(false);
    }
    m_history.reload();
    refreshHistoryChoices();
    updateButtons();
    emit actionFinished();
}

bool ScalesWindow::runSyncAfterPlan() {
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
    if (deletions > 0 && !ask(text(kAskSync).arg(deletions).arg(where.join(QStringLiteral(", ")))))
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
    fleet::JobOptions options;
    options.codePage = m_main.languageCodePage();
    m_run.release()->deleteLater();
    m_rows = rows;
    m_syncing = true;
    startRun(targets, options, std::move(plan));
    return true;
}

void ScalesWindow::finishRead() {
    const fleet::ScaleRun& run = m_run->runs().front();
    if (run.job->succeeded())
        m_main.takeTableFromScale(run.job->table());
}

void ScalesWindow::stop() {
    if (!m_run)
        return;
    m_stopped = true;
    m_run->stop();
}

// --- closing ---

bool ScalesWindow::mayCloseProgram() {
    if (!isRunning())
        return true;
    if (!ask(text(kAskCloseProgram)))
        return false;
    stop();
    return true;
}

void ScalesWindow::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        if (!ask(text(kAskClose))) {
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
    settings::scalesColumns.set(widthsOf(m_listView->horizontalHeader()));
    settings::historyColumns.set(widthsOf(m_historyView->horizontalHeader()));
}

void ScalesWindow::restoreGeometry() {
    const int w = settings::scalesWidth.get(), h = settings::scalesHeight.get();
    resize(w > 0 ? w : 980, h > 0 ? h : 520);
    applyWidths(m_listView->horizontalHeader(), settings::scalesColumns.get());
    applyWidths(m_historyView->horizontalHeader(), settings::historyColumns.get());
}

} // namespace velmora
