// SPDX-License-Identifier: MIT
#include "app/scale_results.h"

#include "app/goods_file_dialogs.h"
#include "app/scale_list_model.h"
#include "app/scales_host.h"
#include "app/scales_notices.h"
#include "app/window_services.h"
#include "widgets/tab_separated_text.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {
using namespace scales_text;
namespace {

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

// A compared scale's differences: one row per column title or record that
// differs, with its key, its kind and the fields that differ.
class DifferencesDialog : public QDialog {
public:
    DifferencesDialog(const ScalesNotices& notices, const QString& scale, const fleet::TableDiff& diff,
                      QWidget* parent)
        : QDialog(parent), m_notices(notices), m_table(new QTableWidget(this)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("differences"));
        setWindowTitle(text(kDifferences).arg(scale));
        auto* layout = new QVBoxLayout(this);
        m_table->setObjectName(QStringLiteral("differences"));
        m_table->setColumnCount(3);
        m_table->setHorizontalHeaderLabels({text(kKey), text(kDifference), text(kFields)});
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->verticalHeader()->hide();
        m_table->horizontalHeader()->setStretchLastSection(true);
        addTitles(diff);
        addRecords(diff);
        m_table->resizeColumnsToContents();
        layout->addWidget(m_table);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        resize(640, 400);
    }

private:
    QString text(int id) const { return m_notices.text(id); }

    void add(const QString& key, const QString& kind, const QString& fields) {
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        m_table->setItem(r, 0, new QTableWidgetItem(key));
        m_table->setItem(r, 1, new QTableWidgetItem(kind));
        m_table->setItem(r, 2, new QTableWidgetItem(fields));
    }

    void addTitles(const fleet::TableDiff& diff) {
        for (const QString& title : diff.columnsOnScaleOnly)
            add(QString(), text(kTitles), QStringLiteral("%1: %2").arg(title, text(kScaleOnly)));
        for (const QString& title : diff.columnsInFileOnly)
            add(QString(), text(kTitles), QStringLiteral("%1: %2").arg(title, text(kTableOnly)));
        for (const fleet::MovedColumn& m : diff.columnsMoved)
            add(QString(), text(kTitles),
                QStringLiteral("%1: %2 -> %3").arg(m.title).arg(m.onScale).arg(m.inFile));
    }

    void addRecords(const fleet::TableDiff& diff) {
        for (const QString& key : diff.missing)
            add(key, text(kScaleOnly), QString());
        for (const QString& key : diff.added)
            add(key, text(kTableOnly), QString());
        const auto quoted = [](const QString& s) { return u'"' + s + u'"'; };
        for (const fleet::ChangedRecord& c : diff.changed) {
            QStringList fields;
            for (const fleet::FieldChange& f : c.fields)
                fields << QStringLiteral("%1: %2 -> %3").arg(f.column, quoted(f.onScale), quoted(f.inFile));
            add(c.key, text(kDiffers), fields.join(QStringLiteral("; ")));
        }
    }

    const ScalesNotices& m_notices;
    QTableWidget* m_table;
};

} // namespace

ScaleResults::ScaleResults(ScalesHost& main, const ScaleListModel& list, ScalesNotices& notices)
    : m_main(main), m_list(list), m_notices(notices) {}

QString ScaleResults::text() const {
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

void ScaleResults::copy() const {
    QGuiApplication::clipboard()->setText(text());
}

bool ScaleResults::exportTo(const QString& given, QWidget* parent) const {
    const WindowServices& services = m_main.services();
    QString path = given;
    if (path.isEmpty())
        path = services.saveFileName ? services.saveFileName(QStringLiteral("Scales"), kExportFilter)
                                     : askExportFileName(parent, QStringLiteral("Scales"));
    if (path.isEmpty())
        return false;
    const auto askExport = [this, &given](const QString& question) {
        return !given.isEmpty() || m_notices.ask(question);
    };
    const ResultsSource source(m_list);
    const files::ExportOutcome outcome = files::exportGridToFile(source, path, false, false, askExport);
    if (outcome.status == files::ExportOutcome::Status::Failed) {
        m_notices.tell(outcome.message);
        return false;
    }
    return outcome.status == files::ExportOutcome::Status::Written;
}

QDialog* ScaleResults::showDifferences(int row, QWidget* parent) const {
    if (row < 0 || row >= m_list.scaleCount())
        return nullptr;
    const ScaleRunState& run = m_list.runState(row);
    if (!run.compared)
        return nullptr;
    auto* box = new DifferencesDialog(m_notices, m_list.target(row).name, run.diff, parent);
    box->show();
    return box;
}

} // namespace velmora
