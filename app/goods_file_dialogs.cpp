// SPDX-License-Identifier: MIT
#include "app/goods_file_dialogs.h"

#include "app/goods_grid.h"
#include "app/string_table.h"
#include "files/files_logging.h"
#include "widgets/goods_table_model.h"

#include <QDir>
#include <QFileDialog>

namespace velmora {
namespace {

// Sets up and runs the dialogs that pick a goods file, turns a file problem into window text or a
// log line, and joins the goods table to the import and export interfaces. Each ask function
// builds a dialog on its stack, has the matching configure function set it up, and returns the
// chosen path or a null string. The import sink forwards its writes to a table model and the grid
// source answers reads from one. Both keep only a reference, so the table must outlive them.
void useDialogOfOurOwn(QFileDialog& dialog) {
#ifndef Q_OS_WIN
    // The desktop's own dialogs (GTK, the portal) match the filter's patterns
    // with case, so they would hide GOODS.XLS and price.csv; Qt's dialog
    // matches without case, as operators know it from Windows.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#else
    Q_UNUSED(dialog);
#endif
}

} // namespace

void configureImportDialog(QFileDialog& dialog) {
    useDialogOfOurOwn(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kImportFilter);
    dialog.setDefaultSuffix(QString());
}

void configureExportDialog(QFileDialog& dialog, const QString& proposedName) {
    useDialogOfOurOwn(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which a new export needs; ExistingFile would
    // refuse it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(kExportFilter);
    dialog.setDefaultSuffix(QString());
    dialog.selectFile(proposedName);
}

QString askImportFileName(QWidget* parent) {
    QFileDialog dialog(parent);
    configureImportDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string if the list is empty, where indexing would be out of bounds.
    return dialog.selectedFiles().value(0);
}

QString askExportFileName(QWidget* parent, const QString& proposedName) {
    QFileDialog dialog(parent);
    configureExportDialog(dialog, proposedName);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QString fileProblemText(const StringTable& strings, const files::FileProblem& problem) {
    if (problem.isNone())
        return QString();
    // The numeric value of the reason picks the string, so renumbering the enum shifts the texts:
    // reason 3 reads id 403.
    QString text = strings.text(400 + int(problem.reason));
    // An id without text still yields a message: reason 3 with the detail "x" becomes "Error 3
    // (x)".
    if (text.isEmpty())
        text = QStringLiteral("Error %1").arg(int(problem.reason));
    if (!problem.detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(problem.detail);
    return text;
}

void logFileProblem(const char* what, const QString& path, const files::FileProblem& problem) {
    qCInfo(lcFiles).noquote() << what << QDir::toNativeSeparators(path) << "failed: reason"
                              << int(problem.reason) << problem.detail;
}

// --- the import's sink ---

void TableImportSink::insertColumn(int col, const QString& title, int width) {
    m_table.insertColumn(col, title, Qt::AlignLeft, width);
}

void TableImportSink::insertRow(int row, const QString& firstCell) {
    m_table.insertItem(row, firstCell);
}

void TableImportSink::setCellText(int row, int col, const QString& text) {
    m_table.setItemText(row, col, text);
}

void TableImportSink::setCellEditable(int row, int col) {
    m_table.setCellEditable(row, col);
}

void TableImportSink::appendBlankRow() {
    const int columns = m_table.columnCount();
    if (columns == 0)
        return;
    // Inserting at the current item count appends the row; the index returned is the one the cells
    // and the colour are then set on.
    const int row = m_table.insertItem(m_table.itemCount(), QString());
    for (int c = 0; c < columns; ++c)
        m_table.setCellEditable(row, c);
    m_table.setRowColor(row, kBlankRowColour);
}

// --- the export's source ---

int TableGridSource::columnCount() const {
    return m_table.columnCount();
}

QString TableGridSource::columnTitle(int column) const {
    return m_table.columnTitle(column);
}

int TableGridSource::rowCount() const {
    return m_table.itemCount();
}

QString TableGridSource::cellText(int row, int column) const {
    return m_table.itemText(row, column);
}

} // namespace velmora
