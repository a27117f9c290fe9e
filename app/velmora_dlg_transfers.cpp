// The window's commands that move data between the scale and the goods table.
// Each starts a transfer of the controller on the link the "Comm"/"Net" radio
// buttons choose; the controller calls back into the window through
// DialogTransferWindow.

#include "app/dialog_transfer_window.h"
#include "app/velmora_dlg.h"

#include <QRadioButton>

namespace velmora {

DialogTransferWindow& CVelmoraDlg::transferWindow() {
    if (!m_transfers) {
        m_transfers = new DialogTransferWindow(*this);
        // The table is in step with the scale once a read has brought it or
        // a write has ended with "Success"; a Scale Del. or a failed write
        // leave the changes before them unwritten.
        TransferController* controller = &m_transfers->controller();
        connect(controller, &TransferController::finished, this, [this, controller](bool success) {
            if (controller->TableFromScale() || (success && controller->LastWasWrite()))
                TableInSync();
        });
    }
    return *m_transfers;
}

TransferController& CVelmoraDlg::transfers() {
    return transferWindow().controller();
}

void CVelmoraDlg::CloseLink() {
    if (m_transfers)
        m_transfers->controller().CloseLink();
    else
        m_comm->setEnabled(true); // no link was ever opened
}

} // namespace velmora
