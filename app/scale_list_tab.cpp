// SPDX-License-Identifier: MIT
#include "app/scale_list_tab.h"

#include "app/scale_list_model.h"
#include "app/scales_host.h"
#include "app/scales_notices.h"
#include "app/window_services.h"
#include "link/scale_search.h"
#include "settings/settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUndoStack>
#include <QVBoxLayout>

namespace velmora {
using namespace scales_text;
namespace {

// The progress column: a bar filled to the model's UserRole value (0-100; -1
// is a read that does not know its size yet), its text the model's.
class ProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Shows the scale list with its buttons, group chooser and progress bars, and writes changes
    // of the list to its file. Buttons and cell edits work through ScaleListModel, whose undo
    // stack announces each step by indexChanged; the tab answers by saving, refilling the group
    // chooser and updating the buttons. The constructor's order matters: the widgets must exist
    // before connectParts wires them, and loadStartingList then fills in the label, groups and
    // button states. While an action runs, m_running switches off the controls that would alter
    // the list.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant fill = index.data(Qt::UserRole);
        // An idle row has no fill value and is drawn as an ordinary cell, without an empty bar.
        if (!fill.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar bar;
        // The bar keeps clear of the grid lines: a cell of 110 by 24 pixels gets a bar of 108 by
        // 20.
        bar.rect = option.rect.adjusted(1, 2, -1, -2);
        bar.state = option.state | QStyle::State_Horizontal;
        bar.minimum = 0;
        bar.maximum = fill.toInt() < 0 ? 0 : 100; // 0..0: busy, size unknown
        // The -1 of a read of unknown size is raised to 0, to stay within the busy bar's range of
        // 0 to 0.
        bar.progress = std::max(fill.toInt(), 0);
        bar.text = index.data().toString();
        bar.textVisible = true;
        const QWidget* widget = option.widget;
        // A style option may come without a widget; the application's style then draws the bar.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }
};

// This just names the place. The folder may not exist yet; the model's save creates it.
QString defaultListPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("scales.csv"));
}

} // namespace

ScaleListTab::ScaleListTab(ScalesHost& main, ScaleListModel& list, ScalesNotices& notices, QWidget* parent)
    : QWidget(parent), m_main(main), m_list(list), m_notices(notices) {
    auto* layout = new QVBoxLayout(this);
    // The tab's page places the action row and the status line below it.
    layout->setContentsMargins(0, 0, 0, 0);
    buildFileRow(layout);
    buildGroupRow(layout);
    buildView(layout);
    connectParts();
    loadStartingList();
}

void ScaleListTab::buildFileRow(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    const auto button = [this](int caption) {
        auto* b = new QPushButton(m_notices.text(caption), this);
        // In a dialog, push buttons are auto-default and Enter could press one of them, for
        // instance while the user works in the table.
        b->setAutoDefault(false);
        return b;
    };
    m_add = button(kAdd);
    m_remove = button(kRemove);
    m_undo = button(kUndo);
    m_redo = button(kRedo);
    m_open = button(kOpen);
    m_saveAs = button(kSaveAs);
    m_addFound = button(kAddFound);
    // This order is the one on screen and differs from the order of creation above.
    for (QPushButton* b : {m_add, m_remove, m_undo, m_redo, m_addFound, m_open, m_saveAs})
        row->addWidget(b);
    m_listLabel = new QLabel(this);
    m_listLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path does not widen the window; its tooltip shows it whole.
    m_listLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_listLabel, 1);
    layout->addLayout(row);
}

void ScaleListTab::buildGroupRow(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(m_notices.text(kCheckGroup), this);
    m_groupFilter = new QComboBox(this);
    m_groupFilter->setAccessibleName(m_notices.text(kCheckGroup));
    label->setBuddy(m_groupFilter);
    row->addWidget(label);
    row->addWidget(m_groupFilter);
    row->addStretch(1);
    layout->addLayout(row);
}

void ScaleListTab::buildView(QVBoxLayout* layout) {
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("scaleList"));
    m_view->setAccessibleName(m_notices.text(kListTab));
    // The view does not own the model, which comes from outside as a reference and must outlive
    // the tab's use of it.
    m_view->setModel(&m_list);
    // A view does not take ownership of a column's delegate, so the view is made its parent to
    // have it deleted in time.
    m_view->setItemDelegateForColumn(ScaleListModel::ProgressColumn, new ProgressDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Widths can be set once the model has given the header its columns, so this follows setModel.
    m_view->setColumnWidth(ScaleListModel::CheckColumn, 28);
    m_view->setColumnWidth(ScaleListModel::ProgressColumn, 110);
    layout->addWidget(m_view, 1);
}

void ScaleListTab::connectParts() {
    // The empty list makes addScale ask for the values. The empty paths passed for opening and
    // saving below work the same way.
    connect(m_add, &QPushButton::clicked, this, [this] { addScale(QStringList()); });
    connect(m_remove, &QPushButton::clicked, this, &ScaleListTab::removeChosenScales);
    // Undo and redo go straight to the stack, whose indexChanged then saves the list just as after
    // an edit.
    connect(m_undo, &QPushButton::clicked, m_list.undoStack(), &QUndoStack::undo);
    connect(m_redo, &QPushButton::clicked, m_list.undoStack(), &QUndoStack::redo);
    connect(m_open, &QPushButton::clicked, this, [this] { openList(QString()); });
    connect(m_saveAs, &QPushButton::clicked, this, [this] { saveListAs(QString()); });
    connect(m_addFound, &QPushButton::clicked, this, &ScaleListTab::addFoundScales);
    // activated comes from the user's choice alone, so refilling the box in refreshGroupFilter
    // does not touch the check marks. Entries 0 and 1 are the fixed ones for all scales and none;
    // group names start at 2, in the order refreshGroupFilter adds them.
    connect(m_groupFilter, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index == 0)
            m_list.checkGroup(QString());
        else if (index == 1)
            m_list.checkNone();
        else
            m_list.checkGroup(m_groupFilter->itemText(index));
    });
    // Every change of the list is kept at once: the list file is what
    // velmora-cli reads too.
    connect(m_list.undoStack(), &QUndoStack::indexChanged, this, [this] {
        saveList();
        refreshGroupFilter();
        updateButtons();
    });
    connect(&m_list, &ScaleListModel::editRefused, this, [this](const QString& reason) {
        m_notices.setStatus(m_notices.text(kCellRefused) + u' ' + reason);
    });
    // The selection model is created by setModel, so buildView has to run before this; a later
    // setModel would bring a new one and lose this connection.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScaleListTab::updateButtons);
}

void ScaleListTab::loadStartingList() {
    QString path = settings::scalesList.get();
    if (path.isEmpty())
        path = defaultListPath();
    QString error;
    // A file that does not exist is no error: the list starts as it is, and its path is kept for
    // the first save.
    if (QFileInfo::exists(path) && !m_list.load(path, &error))
        m_notices.setStatus(m_notices.text(kListUnusable) + u' ' + error);
    m_listPath = path;
    m_listLabel->setText(QDir::toNativeSeparators(m_listPath));
    m_listLabel->setToolTip(m_listLabel->text());
    refreshGroupFilter();
    updateButtons();
}

// This is the row with the keyboard focus, which can differ from the selected and from the checked
// rows; -1 means there is none.
int ScaleListTab::currentRow() const {
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// The flag governs this tab's controls and methods alone. The model has its own lock, set through
// setLocked, which stops edits in the cells.
void ScaleListTab::setRunning(bool running) {
    m_running = running;
    updateButtons();
}

void ScaleListTab::updateButtons() {
    for (QPushButton* b : {m_add, m_open, m_addFound})
        b->setEnabled(!m_running);
    // Removal goes by the selection, so this has to be worked out again whenever the selection
    // changes, not just when the list does.
    m_remove->setEnabled(!m_running && m_view->selectionModel()->hasSelection());
    m_undo->setEnabled(!m_running && m_list.undoStack()->canUndo());
    m_redo->setEnabled(!m_running && m_list.undoStack()->canRedo());
    m_groupFilter->setEnabled(!m_running);
}

void ScaleListTab::refreshGroupFilter() {
    m_groupFilter->clear();
    m_groupFilter->addItem(m_notices.text(kAllScales));
    m_groupFilter->addItem(m_notices.text(kNoScale));
    m_groupFilter->addItems(m_list.groups());
    // No entry stands as chosen after a refill: picking one is a single action, and the marks may
    // since have been changed by hand.
    m_groupFilter->setCurrentIndex(-1);
}

void ScaleListTab::saveList() {
    QString error;
    // A failed save goes to the status line and undoes nothing; the change stays in the list, and
    // the next step tries to save again.
    if (!m_list.save(m_listPath, &error))
        m_notices.setStatus(m_notices.text(kSaveFailed) + u' ' + error);
}

void ScaleListTab::setListPath(const QString& path) {
    m_listPath = path;
    // The default place is stored as an empty setting, which loadStartingList turns back into the
    // default path, so the setting does not pin it to one folder.
    settings::scalesList.set(path == defaultListPath() ? QString() : path);
    m_listLabel->setText(QDir::toNativeSeparators(m_listPath));
    m_listLabel->setToolTip(m_listLabel->text());
}

bool ScaleListTab::openList(const QString& given) {
    if (m_running)
        return false;
    QString path = given;
    if (path.isEmpty()) {
        const WindowServices& services = m_main.services();
        const QString filter = QStringLiteral("CSV (*.csv *.CSV *.txt)");
        // A function supplied by the window's services takes the place of Qt's file dialog; either
        // way an empty path means that nothing was chosen.
        path = services.openFileName
                   ? services.openFileName(filter)
                   : QFileDialog::getOpenFileName(window(), m_notices.text(kOpen), m_listPath, filter);
    }
    if (path.isEmpty())
        return false;
    QString error;
    if (!m_list.load(path, &error)) {
        // The list shown stays, and so does the file it is kept in.
        m_notices.tell(m_notices.text(kListUnusable) + u'\n' + error);
        return false;
    }
    setListPath(path);
    refreshGroupFilter();
    m_notices.setStatus(QString());
    updateButtons();
    return true;
}

bool ScaleListTab::saveListAs(const QString& given) {
    QString path = given;
    if (path.isEmpty()) {
        const WindowServices& services = m_main.services();
        const QString filter = QStringLiteral("CSV (*.csv)");
        path = services.saveFileName
                   ? services.saveFileName(m_listPath, filter)
                   : QFileDialog::getSaveFileName(window(), m_notices.text(kSaveAs), m_listPath, filter);
    }
    if (path.isEmpty())
        return false;
    QString error;
    if (!m_list.save(path, &error)) {
        m_notices.tell(m_notices.text(kSaveFailed) + u'\n' + error);
        return false;
    }
    // The path changes after a successful save, so later changes go to the new file, while a
    // failed one leaves the list tied to its former file.
    setListPath(path);
    return true;
}

bool ScaleListTab::addScale(const QStringList& given) {
    if (m_running)
        return false;
    QStringList cells = given;
    if (cells.isEmpty() && !askNewScale(&cells))
        return false;
    QString error;
    // The form has tested the texts with the parser alone, so a name already in the list is first
    // noticed here.
    if (!m_list.addScale(cells, &error)) {
        m_notices.setStatus(m_notices.text(kCellRefused) + u' ' + error);
        return false;
    }
    m_notices.setStatus(QString());
    return true;
}

bool ScaleListTab::askNewScale(QStringList* cells) {
    // A row is added whole, through a small form, so the list never holds a
    // half-made scale.
    QDialog form(window());
    form.setWindowTitle(m_notices.text(kAdd));
    auto* layout = new QFormLayout(&form);
    QLineEdit* fields[5];
    for (int i = 0; i < 5; ++i) {
        fields[i] = new QLineEdit(&form);
        // The captions from kName on must be five consecutive numbers in the order name, group,
        // link, address, port or baud, since addScale takes the typed texts in that order.
        fields[i]->setAccessibleName(m_notices.text(kName + i));
        layout->addRow(m_notices.text(kName + i), fields[i]);
    }
    fields[2]->setText(QStringLiteral("net"));
    fields[4]->setText(QString::number(kDefaultTcpPort));
    auto* why = new QLabel(&form);
    why->setWordWrap(true);
    layout->addRow(why);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    // Capturing by reference works because exec does not return until the form is closed, so the
    // locals outlive the connection. A refused row shows its reason and leaves the form open for
    // correction; cells is written just before acceptance.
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
        *cells = typed;
        form.accept();
    });
    return form.exec() == QDialog::Accepted;
}

// The selected rows are removed, not the checked ones. They may come in any order, as removeScales
// sorts them.
void ScaleListTab::removeChosenScales() {
    QList<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    m_list.removeScales(rows);
}

int ScaleListTab::addFoundScales() {
    if (m_running)
        return 0;
    const QString port = QString::number(m_main.scalePort());
    QSet<QString> listed;
    // Scales already listed are recognised by address, so one that the user has renamed is not
    // added a second time.
    for (int r = 0; r < m_list.scaleCount(); ++r)
        listed.insert(m_list.target(r).address());
    int added = 0;
    // The macro joins the additions into one step to undo, and indexChanged comes at endMacro, so
    // the file is saved once and not for each scale.
    m_list.undoStack()->beginMacro(m_notices.text(kAddFound));
    for (const Ipv4 address : m_main.foundScaleList()) {
        const QString host = formatIpv4(address);
        if (listed.contains(host + u':' + port))
            continue;
        QString error;
        // The host serves as the name too, and the group stays empty. Rows pushed inside the macro
        // are in the list at once, so a host that was found twice is refused by its name the
        // second time and not counted.
        if (m_list.addScale(QStringList{host, QString(), QStringLiteral("net"), host, port}, &error))
            ++added;
    }
    m_list.undoStack()->endMacro();
    return added;
}

} // namespace velmora
