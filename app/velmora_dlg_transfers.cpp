// SPDX-License-Identifier: MIT
// The window's commands that move data between the scale and the goods table.
// Each starts a transfer of the controller on the link the "Comm"/"Net" radio
// buttons choose; the controller calls back into the window through
// DialogTransferWindow.

#include "app/dialog_transfer_window.h"
#include "app/velmora_dlg.h"
#include "widgets/ipv4_address_edit.h"
#include "widgets/toolbar_ex.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace velmora {
namespace {

constexpr int kStopText = 603; // "Stop"

} // namespace

DialogTransferWindow& CVelmoraDlg::transferWindow() {
    if (!m_transfers) {
        m_transfers = new DialogTransferWindow(*this, this);
        // The table is in step with the scale once a read has brought it or
        // a write has ended with "Success"; a Scale Del. or a failed write
        // leave the changes before them unwritten.
        TransferController* controller = &m_transfers->controller();
        connect(controller, &TransferController::finished, this, [this, controller](bool success) {
            if (controller->tableFromScale() || (success && controller->lastWasWrite()))
                tableInSync();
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

// --- TransferDialog ---

bool CVelmoraDlg::serialLinkChosen() const {
    return m_comm->isChecked();
}

void CVelmoraDlg::setSerialLinkChoosable(bool choosable) {
    m_comm->setEnabled(choosable);
}

TransferDialog::SerialChoice CVelmoraDlg::serialChoice() const {
    return {m_portList->currentIndex(), m_baudList->currentIndex(), chosenPortPath(),
            m_baudList->currentText()};
}

void CVelmoraDlg::rememberSerialChoice(const SerialChoice& choice) {
    m_portIndex = choice.portIndex;
    m_baudIndex = choice.baudIndex;
    m_portPath = choice.path;
}

std::array<uint8_t, 4> CVelmoraDlg::scaleAddress() const {
    return m_address->address();
}

QString CVelmoraDlg::scalePortText() const {
    return m_portField->text();
}

void CVelmoraDlg::setCommandEnabled(Command command, bool enabled) {
    if (m_toolBar)
        m_toolBar->enableButton(int(command), enabled);
}

bool CVelmoraDlg::isCommandEnabled(Command command) const {
    return m_toolBar && m_toolBar->isButtonEnabled(int(command));
}

void CVelmoraDlg::repaintStatus() {
    m_status->repaint();
}

void CVelmoraDlg::showStop(bool shown) {
    if (shown && m_continueText.isNull())
        m_continueText = m_continue->text(); // the layout's "Continue"
    if (!m_continueText.isNull())
        m_continue->setText(shown ? m_strings.text(kStopText) : m_continueText);
    if (!shown)
        m_continueText = QString();
    m_continue->setVisible(shown);
}

void CVelmoraDlg::onContinueButton() {
    if (m_heldForScales)
        return; // the Scales window is sending the table
    if (m_transfers && m_transfers->controller().isOpening())
        m_transfers->controller().cancelOpening();
    else
        transfers().continueTransfer();
}

void CVelmoraDlg::setStatus(const QString& text) {
    // The whole text replaces the earlier one, its reason included.
    m_statusText = text;
    showStatusText();
}

void CVelmoraDlg::showStatusText() {
    // The control shows what fits of it; the whole text, a failure's reason
    // too, is in the tooltip and the accessible description, where a screen
    // reader finds it.
    const int width = std::max(0, m_status->contentsRect().width());
    const QString shown = m_status->fontMetrics().elidedText(m_statusText, Qt::ElideRight, width);
    m_status->setText(shown);
    m_status->setToolTip(m_statusText);
    m_status->setAccessibleDescription(m_statusText);
}

void CVelmoraDlg::showContinue(bool visible) {
    m_continue->setVisible(visible);
}

void CVelmoraDlg::showMessage(const QString& caption, const QString& text) {
    if (m_services.messageBox) {
        m_services.messageBox(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, this);
    box.exec();
}

QDate CVelmoraDlg::startDate() const {
    return m_startDate->date();
}

QDate CVelmoraDlg::endDate() const {
    return m_endDate->date();
}

int CVelmoraDlg::codePage() const {
    return m_language.codePage;
}

} // namespace velmora
