// SPDX-License-Identifier: MIT
// The window's commands for goods files: importing a workbook or CSV file into
// the goods table and exporting the table to a workbook (files/).

#include "app/dialog_transfer_window.h"
#include "app/file_progress_dialog.h"
#include "app/goods_file_dialogs.h"
#include "app/velmora_dlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

namespace velmora {
namespace {

constexpr int kExportText = 102;  // "Export"
constexpr int kImportText = 103;  // "Import file"
constexpr int kReasonJoin = 600;  // "%1: %2"
constexpr int kStoppedText = 615; // "stopped"

// Marks the window busy with a file for as long as it lives.
class FileWork {
public:
    explicit FileWork(bool& busy) : m_busy(busy) { m_busy = true; }
    ~FileWork() { m_busy = false; }
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

private:
    bool& m_busy;
};

// A failure text and why, joined as the string table joins them ("%1: %2").
QString withReason(const StringTable& strings, const QString& failure, const QString& reason) {
    return strings.text(kReasonJoin).arg(failure, reason);
}

QString messageCaption(const StringTable& strings) {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? strings.text(112) : name;
}

} // namespace

bool CVelmoraDlg::ImportFile() {
    // A file would replace the table a transfer is reading or writing.
    if (transferRunning() || m_heldForScales)
        return false;
    const QString path =
        m_services.openFileName ? m_services.openFileName(kImportFilter) : askImportFileName(this);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;

    DialogTransferWindow& window = transferWindow();
    TransferController& transfer = window.controller();
    transfer.enableCommands(false);
    const int columnsBefore = m_grid->columnCount();
    window.setStatusText(m_strings.text(kImportText) + QStringLiteral("..."));
    m_status->repaint(); // the window paints nothing else until the file is read
    m_grid->setRedraw(false);

    // The file goes into a table of its own; the one on screen is replaced
    // only once the file was read, so a broken file leaves it as it was.
    auto table = std::make_unique<GoodsTableModel>();
    TableImportSink sink(*table);
    files::ImportOptions options;
    options.ansiCodePage = m_language.codePage;
    options.scaleFactor = m_scaleFactor;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    files::ImportOutcome outcome;
    {
        // A long file shows its progress and can be cancelled; the window
        // paints meanwhile.
        FileProgressDialog progress(this, m_strings.text(kImportText) + QStringLiteral("..."));
        const FileWork work(m_fileWork);
        outcome = files::importGoodsFile(path, options, sink, &progress);
    }
    QApplication::restoreOverrideCursor();
    const bool read = outcome.result == files::ImportResult::Success;
    if (read)
        table = m_grid->swapTable(std::move(table));
    table.reset();

    if (outcome.result == files::ImportResult::OpenFileFail)
        window.showMessage(QStringLiteral("Open file fail"));
    m_grid->setRedraw(true);
    if (read) {
        window.setStatusText(m_strings.text(kImportText) + m_strings.text(StringSuccess));
    } else if (outcome.result == files::ImportResult::Cancelled) {
        window.setStatusText(
            withReason(m_strings, m_strings.text(kImportText), m_strings.text(kStoppedText)));
    } else {
        // The status says that it failed and why.
        window.setStatusText(withReason(m_strings, m_strings.text(kImportText) + m_strings.text(StringFail),
                                        fileProblemText(m_strings, outcome.problem)));
        logFileProblem("import of", path, outcome.problem);
    }
    // A table that was kept keeps its kind. A file without a title row (an
    // empty CSV file) leaves the kind to the columns the grid had before.
    if (read) {
        tableInSync(); // the file holds the table
        const int columns = outcome.columnCount >= 0 ? outcome.columnCount : columnsBefore;
        transfer.setTableKind(files::tableKindForColumnCount(columns));
    }
    transfer.enableCommands(true);
    return read;
}

bool CVelmoraDlg::ExportGrid(const QString& proposedName, bool skipKeylessRows, bool numbersAsNumbers) {
    const QString chosen = m_services.saveFileName ? m_services.saveFileName(proposedName, kExportFilter)
                                                   : askExportFileName(this, proposedName);
    if (chosen.isEmpty())
        return false;

    const QString caption = messageCaption(m_strings);
    const auto ask = [this, &caption](const QString& question) {
        if (m_services.askYesNo)
            return m_services.askYesNo(caption, question);
        return QMessageBox::question(this, caption, question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    };

    // An editor still open in the grid has written its text back by now: the
    // toolbar takes the focus when it is pressed.
    const TableGridSource source(*m_grid->table());
    files::ExportOutcome outcome;
    {
        // A long export shows its progress and can be cancelled, unless a
        // transfer is changing the table meanwhile: then the window does not
        // turn its event loop until the file is written, as before.
        FileProgressDialog progress(this, m_strings.text(kExportText) + QStringLiteral("..."));
        const bool transferRunning = m_transfers && m_transfers->controller().isRunning();
        const FileWork work(m_fileWork);
        outcome = files::exportGridToFile(source, chosen, skipKeylessRows, numbersAsNumbers, ask,
                                          transferRunning ? nullptr : &progress);
    }
    switch (outcome.status) {
    case files::ExportOutcome::Status::Declined:
        return false;
    case files::ExportOutcome::Status::Cancelled:
        transferWindow().setStatusText(
            withReason(m_strings, m_strings.text(kExportText), m_strings.text(kStoppedText)));
        return false;
    case files::ExportOutcome::Status::Failed:
        transferWindow().setStatusText(withReason(m_strings,
                                                  m_strings.text(kExportText) + m_strings.text(StringFail),
                                                  fileProblemText(m_strings, outcome.problem)));
        logFileProblem("export to", outcome.path, outcome.problem);
        // Nothing was written, so there is nothing to open.
        if (m_services.messageBox)
            m_services.messageBox(caption, outcome.message);
        else
            QMessageBox::warning(this, caption, outcome.message);
        return false;
    case files::ExportOutcome::Status::Written:
        // The export's own result replaces whatever an earlier command left.
        transferWindow().setStatusText(m_strings.text(kExportText) + m_strings.text(StringSuccess));
        break;
    }
    if (ask(outcome.message)) {
        // Through the desktop's handler for the file's type; never a shell.
        if (m_services.openFile)
            m_services.openFile(outcome.path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(outcome.path));
    }
    return true;
}

} // namespace velmora
