// SPDX-License-Identifier: MIT
// The window's side of the Scales window: opening it, the table it sends or
// receives, and holding the table still while it sends.

#include "app/dialog_transfer_window.h"
#include "app/goods_file_dialogs.h"
#include "app/scales_window.h"
#include "app/velmora_dlg.h"
#include "widgets/goods_table_model.h"

#include <QLineEdit>
#include <QPushButton>

namespace velmora {

void CVelmoraDlg::openScalesWindow() {
    if (!m_scalesWindow)
        m_scalesWindow = new ScalesWindow(*this);
    m_scalesWindow->show();
    m_scalesWindow->raise();
    m_scalesWindow->activateWindow();
}

bool CVelmoraDlg::transferRunning() const {
    return m_transfers && (m_transfers->controller().isRunning() || m_transfers->controller().isOpening());
}

TableKind CVelmoraDlg::tableKind() {
    return transfers().tableKind();
}

int CVelmoraDlg::scalePort() const {
    bool ok = false;
    const int port = m_portField->text().trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : kDefaultTcpPort;
}

void CVelmoraDlg::commitEdit() {
    m_grid->commitEdit();
}

fleet::FleetTable CVelmoraDlg::fleetTable() const {
    const GoodsTableModel& table = *m_grid->table();
    fleet::FleetTable out;
    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c)
        out.titles << table.columnTitle(c);
    const int rows = table.itemCount();
    out.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells << table.cellText(r, c).toString();
        out.rows << cells;
    }
    // The blank row at the end is no record.
    if (!out.rows.isEmpty() && out.rows.back().join(QString()).isEmpty())
        out.hasBlankRow = true;
    return out;
}

void CVelmoraDlg::holdTable(bool held) {
    // Sort clicks, editors, paste, undo and Delete wait in the grid; the
    // language would restart the window under the transfer.
    m_grid->setTableLocked(held);
    setCommandEnabled(Command::Language, !held);
}

void CVelmoraDlg::holdTableForScales(bool held) {
    if (m_heldForScales == held)
        return;
    m_heldForScales = held;
    holdTable(held);
    // The transfer commands (Import and Delete among them) as after a
    // transfer: off while the Scales window sends, back as the table's kind
    // allows when it ends.
    transfers().enableCommands(!held);
    m_continue->setEnabled(!held);
}

void CVelmoraDlg::takeTableFromScale(const fleet::FleetTable& source) {
    auto table = std::make_unique<GoodsTableModel>();
    TableImportSink sink(*table);
    for (int c = 0; c < source.columnCount(); ++c)
        sink.insertColumn(c, source.titles[c], int(kReadColumnWidth * m_scaleFactor));
    for (int r = 0; r < source.dataRows(); ++r) {
        sink.insertRow(r, source.cell(r, 0));
        for (int c = 0; c < source.columnCount(); ++c) {
            if (c > 0)
                sink.setCellText(r, c, source.cell(r, c));
            sink.setCellEditable(r, c);
        }
    }
    sink.appendBlankRow();
    m_grid->swapTable(std::move(table));
    m_grid->clearUndoHistory();
    // The grid holds what the scale holds, as after a read of the window.
    tableInSync();
    TransferController& controller = transfers();
    controller.setTableKind(TableGoods);
    controller.enableCommands(true);
}

} // namespace velmora
