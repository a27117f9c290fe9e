// SPDX-License-Identifier: MIT
#pragma once
// The main window as the transfers see it: the scale link the "Comm"/"Net"
// radio buttons choose, the toolbar's transfer commands, the status text, the
// Continue button, the date fields and the goods table of `CVelmoraDlg`.
//
// It owns the two links (`LsComm::CComPort` and `CMySocket`) and the transfer
// controller. Each link opens its own way; the one that opened is then used
// through ScaleLink alone, and hands every piece of bytes it receives to the
// controller's receive entry point. The window's commands call the
// controller (CVelmoraDlg::onCommand). It knows the window only as
// TransferDialog.

#include "app/transfer_dialog.h"
#include "link/com_port.h"
#include "link/my_socket.h"
#include "protocol/transfer_controller.h"
#include "protocol/transfer_window.h"

#include <QObject>

#include <array>
#include <utility>
#include <vector>

namespace velmora {

class DialogTransferWindow : public QObject, public TransferWindow {
    Q_OBJECT
public:
    // A child of parent (the window) for the window's life.
    DialogTransferWindow(TransferDialog& dialog, QObject* parent);
    ~DialogTransferWindow() override;

    TransferController& controller() { return m_controller; }

    // TransferWindow
    // Opens the serial device, or takes the connection that beginOpenLink's
    // attempt has made; never waits.
    bool OpenLink() override;
    // A TCP connect goes on without waiting (Pending): the window keeps
    // painting and answering, the status says where it connects, the
    // commands are off and the Continue button reads "Stop" until the
    // connection is made, fails (with its reason) or is given up.
    LinkOpening beginOpenLink() override;
    void cancelOpenLink() override;
    bool isConnecting() const { return m_connecting; }
    void CloseLink() override;
    bool sendBytes(const QByteArray& bytes) override;
    void setActionEnabled(TransferAction action, bool enabled) override;
    void setStatusText(const QString& text) override;
    void showProgressStatus(const QString& text) override;
    void showContinue(bool visible) override;
    QString text(TransferText which) const override;
    // The string table text of the window's language.
    QString text(int id) const;
    void showMessage(const QString& text) override;
    QDate startDate() const override;
    QDate endDate() const override;
    int codePage() const override;
    int columnCount() const override;
    void insertColumn(int column, const QString& title) override;
    void deleteColumn(int column) override;
    void deleteAllRows() override;
    void clearSortIndicator() override;
    int rowCount() const override;
    void insertRow(int row, const QString& text) override;
    void setCellText(int row, int column, const QString& text) override;
    void insertRecordRow(int row, const QStringView* texts, int count) override;
    QString cellText(int row, int column) const override;
    void setCellEditable(int row, int column) override;
    void markBlankRow(int row) override;
    int selectionMark() const override;
    void deleteRow(int row) override;
    void setTransferRunning(bool running) override;
    void showRow(int row) override;
    // Appends the transfer to the transfer log.
    void transferEnded(const TransferSummary& summary) override;

signals:
    // Every status text a transfer sets, in order, also when it repeats the
    // one already shown (" 0%" twice at the start of a write). The texts of
    // a link still opening ("Connecting to ...") are the window's, not the
    // transfer's, and are not among them; a failure to open is.
    void statusTextSet(const QString& text);

private:
    static void receive(void* context, const char* bytes, int count);
    // Both links, for what is done to each alike.
    std::array<ScaleLink*, 2> links() { return {&m_serial, &m_socket}; }
    // The link the radio buttons choose now.
    ScaleLink& chosenLink();
    // The link opened, or nullptr.
    ScaleLink* openSerial();
    ScaleLink* openNetwork();
    LinkOpening startConnect();
    void connectFinished(bool connected);
    // Leaves the state of a connect under way; the commands come back as
    // they were unless the transfer takes them next.
    void endConnecting(bool connected);
    QString connectFailureReason() const;
    // The status while the link opens: shown, not reported by statusTextSet.
    void showLinkStatus(const QString& text);

    TransferDialog& m_dialog;
    QString m_linkName; // the link last opened, for the transfer log
    LsComm::CComPort m_serial;
    CMySocket m_socket;
    // The link a transfer opened and uses, until CloseLink.
    ScaleLink* m_link = nullptr;
    // A connect under way, what it goes to, and the commands as they were
    // before it; and a connection made that the transfer takes next.
    bool m_connecting = false;
    bool m_connectionReady = false;
    QString m_connectTarget;
    std::array<uint8_t, 4> m_connectOctets{};
    int m_connectPort = 0;
    std::vector<std::pair<Command, bool>> m_commandsBefore;
    // Last, so it goes first: nothing it does on the way out reaches a link
    // that is already gone.
    TransferController m_controller;
};

} // namespace velmora
