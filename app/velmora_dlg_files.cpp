// The window's commands for goods files: importing a workbook or CSV file into
// the goods table and exporting the table to a workbook (files/).

#include "app/velmora_dlg.h"

namespace velmora {

void CVelmoraDlg::OnImport() {}
void CVelmoraDlg::OnExport(bool numbers) {
    Q_UNUSED(numbers);
}

} // namespace velmora
