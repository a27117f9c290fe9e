// The window's commands that move data between the scale and the goods table.
// They start the transfers of protocol/ on the link the "Comm"/"Net" radio
// buttons choose; until a transfer is wired in, a command changes nothing.

#include "app/velmora_dlg.h"

#include <QRadioButton>

namespace velmora {

void CVelmoraDlg::OnReadGoods() {}
void CVelmoraDlg::OnReadVariables() {}
void CVelmoraDlg::OnReadData() {}
void CVelmoraDlg::OnWriteGoods() {}
void CVelmoraDlg::OnWriteVariables() {}
void CVelmoraDlg::OnGoodsFormat() {}
void CVelmoraDlg::OnDeleteRow() {}
void CVelmoraDlg::OnScaleDelete() {}
void CVelmoraDlg::OnContinue() {}

void CVelmoraDlg::CloseLink() {
    // No link is open outside a transfer; the serial choice is offered again.
    m_comm->setEnabled(true);
}

} // namespace velmora
