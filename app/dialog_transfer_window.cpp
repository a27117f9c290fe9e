// SPDX-License-Identifier: MIT
#include "app/dialog_transfer_window.h"

#include "app/goods_grid.h"
#include "app/string_table.h"
#include "link/serial_ports.h"
#include "protocol/transfer_log.h"
#include "settings/settings.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>

namespace velmora {
namespace {

// A number at the start of a text the way the C library's strtol reads it:
// leading blanks and a sign, then digits up to the first other character; no
// digits give 0. Characters outside Latin-1 end the number like any other.
long leadingNumber(const QString& text) {
    const QByteArray latin = text.toLatin1();
    const long value = std::strtol(latin.constData(), nullptr, 10);
    return std::clamp<long>(value, INT32_MIN, INT32_MAX);
}

QString dotted(const std::array<uint8_t, 4>& octets) {
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

// The link's texts of the string table.
enum LinkString : int {
    StringConnectScale = 116, // "Connect scale"
    StringReasonJoin = 600,   // "%1: %2", a failure and why
    StringConnecting = 601,   // "Connecting to %1..."
    StringOpening = 602,      // "Opening %1..."
    StringRefused = 611,
    StringNoAnswer = 612, // "no answer within %1 s"
    StringNoRoute = 613,
    StringNameNotFound = 614,
    StringStopped = 615,
};

int connectTimeoutMs() {
    const int ms = settings::connectTimeout.get();
    return ms > 0 ? ms : settings::connectTimeout.defaultValue();
}

} // namespace

DialogTransferWindow::DialogTransferWindow(TransferDialog& dialog, QObject* parent)
    : QObject(parent), m_dialog(dialog), m_controller(*this) {
    // A hang-up ends the transfer at once instead of after the reply time.
    for (ScaleLink* link : links())
        connect(link, &ScaleLink::linkLost, &m_controller, &TransferController::linkLost);
    connect(&m_socket, &CMySocket::connectFinished, this, &DialogTransferWindow::connectFinished);
}

DialogTransferWindow::~DialogTransferWindow() {
    // The window is going: no link outlives it, and nothing is delivered to
    // a controller that is being taken down.
    for (ScaleLink* link : links()) {
        link->setReceiveCallback(nullptr, nullptr);
        link->Close();
    }
}

void DialogTransferWindow::receive(void* context, const char* bytes, int count) {
    if (count > 0)
        static_cast<DialogTransferWindow*>(context)->m_controller.ReceiveBytes(bytes, quint32(count));
}

// --- the link ---

LinkOpening DialogTransferWindow::beginOpenLink() {
    if (m_connectionReady || m_dialog.serialLinkChosen())
        return OpenLink() ? LinkOpening::Open : LinkOpening::Failed;
    return startConnect();
}

LinkOpening DialogTransferWindow::startConnect() {
    settings::linkMode.set(1);
    const std::array<uint8_t, 4> octets = m_dialog.scaleAddress();
    const int port = int(leadingNumber(m_dialog.scalePortText()));
    m_socket.Create();
    m_socket.setConnectTimeout(connectTimeoutMs());
    // An address ending or starting with 0 (the default 192.168.0.0) names a
    // network, not a scale: no connection is tried. Nor to a port number
    // outside 1-65535, which would reach another port by its low 16 bits.
    const bool usable = octets[0] != 0 && octets[3] != 0 && port >= 1 && port <= 65535;
    if (!usable || !m_socket.beginConnect(dotted(octets), port)) {
        setStatusText(text(StringConnectScale) + text(StringFail));
        m_socket.Close();
        return LinkOpening::Failed;
    }
    m_connecting = true;
    m_connectOctets = octets;
    m_connectPort = port;
    m_connectTarget = QStringLiteral("%1:%2").arg(dotted(octets)).arg(port);
    // Nothing else may start until the connection is made or given up: the
    // commands go (as a transfer takes them), the table holds still, and
    // the Continue button becomes the way to give up.
    m_commandsBefore.clear();
    for (TransferAction action : kTransferActions) {
        const Command command = commandForAction(action);
        m_commandsBefore.emplace_back(command, m_dialog.isCommandEnabled(command));
        m_dialog.setCommandEnabled(command, false);
    }
    setTransferRunning(true);
    m_dialog.setSerialLinkChoosable(false); // as while a link is open
    m_dialog.showStop(true);
    showLinkStatus(text(StringConnecting).arg(m_connectTarget));
    return LinkOpening::Pending;
}

void DialogTransferWindow::endConnecting(bool connected) {
    m_connecting = false;
    m_dialog.showStop(false);
    if (connected)
        return; // the transfer takes the commands next
    for (const auto& [command, enabled] : m_commandsBefore)
        m_dialog.setCommandEnabled(command, enabled);
    m_commandsBefore.clear();
    setTransferRunning(false);
    m_dialog.setSerialLinkChoosable(true);
}

void DialogTransferWindow::connectFinished(bool connected) {
    if (!m_connecting)
        return;
    endConnecting(connected);
    if (!connected) {
        setStatusText(
            text(StringReasonJoin).arg(text(StringConnectScale) + text(StringFail), connectFailureReason()));
        m_socket.Close();
        m_controller.linkOpened(false);
        return;
    }
    // The command that asked opens the link again and takes this connection.
    m_connectionReady = true;
    m_controller.linkOpened(true);
    m_connectionReady = false;
}

void DialogTransferWindow::cancelOpenLink() {
    if (!m_connecting)
        return;
    m_socket.Close(); // the attempt ends here: no report, nothing half-open
    endConnecting(false);
    setStatusText(
        text(StringReasonJoin).arg(text(StringConnectScale) + text(StringFail), text(StringStopped)));
}

QString DialogTransferWindow::connectFailureReason() const {
    switch (m_socket.lastConnectFailure()) {
    case ConnectFailure::Refused:
        return text(StringRefused);
    case ConnectFailure::TimedOut:
        return text(StringNoAnswer).arg(connectSeconds(m_socket.connectTimeout()));
    case ConnectFailure::NoRoute:
        return text(StringNoRoute);
    case ConnectFailure::NameNotFound:
        return text(StringNameNotFound);
    case ConnectFailure::Other:
    case ConnectFailure::None:
        break;
    }
    return m_socket.lastConnectError(); // the system's own words
}

ScaleLink& DialogTransferWindow::chosenLink() {
    if (m_dialog.serialLinkChosen())
        return m_serial;
    return m_socket;
}

bool DialogTransferWindow::OpenLink() {
    ScaleLink* link = !m_connectionReady && m_dialog.serialLinkChosen() ? openSerial() : openNetwork();
    if (!link)
        return false;
    m_link = link;
    m_link->setReceiveCallback(&DialogTransferWindow::receive, this);
    // The kind of link cannot change to serial while one is open.
    m_dialog.setSerialLinkChoosable(false);
    // A transfer starts: the edits before it can no longer be taken back, the
    // scale may hold them now.
    m_dialog.grid()->clearUndoHistory();
    return true;
}

ScaleLink* DialogTransferWindow::openSerial() {
    settings::linkMode.set(0);
    // The lists' choice is remembered even when the port will not open, so a
    // refresh of the port list keeps what the user picked.
    const TransferDialog::SerialChoice choice = m_dialog.serialChoice();
    m_dialog.rememberSerialChoice(choice);
    const int portIndex = choice.portIndex;
    const int baudIndex = choice.baudIndex;
    const QString& path = choice.path;
    const quint32 baud = quint32(std::max<long>(leadingNumber(choice.baudText), 0));
    // Opening a serial device does not wait (it is opened without blocking
    // and without waiting for the carrier); should a driver stall all the
    // same, the status says which device it is.
    const QString device =
        path.isEmpty() ? SerialPortDirectory::instance().pathForNumber(portIndex + 1) : path;
    showLinkStatus(text(StringOpening).arg(device.isEmpty() ? QString::number(portIndex + 1) : device));
    m_dialog.repaintStatus();
    // An entry of the list opens the device that carries its port number; a
    // /dev/serial/by-id entry or a typed path opens that path as it is.
    const bool open = path.isEmpty() ? m_serial.Open(portIndex + 1, baud) : m_serial.openPath(path, baud);
    if (!open) {
        setStatusText(text(115) + text(StringFail));
        return nullptr;
    }
    showLinkStatus(QString()); // the transfer says what it does from here
    m_linkName = m_serial.devicePath();
    // "PORT" keeps meaning an entry of the list; a path goes beside it.
    if (path.isEmpty())
        settings::port.set(portIndex);
    settings::portPath.set(path);
    settings::baud.set(baudIndex);
    return &m_serial;
}

ScaleLink* DialogTransferWindow::openNetwork() {
    // The connection beginOpenLink's attempt made; there is no other way to
    // a scale on the network (a connect never waits).
    if (!m_connectionReady || !m_socket.isConnected()) {
        setStatusText(text(StringConnectScale) + text(StringFail));
        m_socket.Close();
        return nullptr;
    }
    m_connectionReady = false;
    showLinkStatus(QString()); // the transfer says what it does from here
    m_linkName = m_connectTarget;
    settings::connectIp.set(packAddress(m_connectOctets));
    settings::ipPort.set(m_connectPort);
    return &m_socket;
}

void DialogTransferWindow::CloseLink() {
    // Both links are closed, not only the one the radio buttons show now: the
    // "Net" button stays clickable during a serial transfer, and the serial
    // port must not stay held (and feeding replies) after the transfer ends;
    // nor may a connection made for a command that then did not start.
    for (ScaleLink* link : links())
        link->Close();
    m_link = nullptr;
    m_dialog.setSerialLinkChoosable(true);
}

bool DialogTransferWindow::sendBytes(const QByteArray& bytes) {
    // A frame goes over the link the radio buttons choose at the moment: a
    // serial link whose transfer sees "Net" clicked takes no more frames.
    return m_link == &chosenLink() && m_link->sendFrame(bytes);
}

// --- commands, status and Continue ---

void DialogTransferWindow::setActionEnabled(TransferAction action, bool enabled) {
    m_dialog.setCommandEnabled(commandForAction(action), enabled);
}

void DialogTransferWindow::showLinkStatus(const QString& text) {
    m_dialog.setStatus(text);
}

void DialogTransferWindow::showProgressStatus(const QString& text) {
    m_dialog.setStatus(text);
}

void DialogTransferWindow::setStatusText(const QString& text) {
    m_dialog.setStatus(text);
    emit statusTextSet(text);
}

void DialogTransferWindow::showContinue(bool visible) {
    m_dialog.showContinue(visible);
}

QString DialogTransferWindow::text(int id) const {
    return m_dialog.strings().text(id);
}

QString DialogTransferWindow::text(TransferText which) const {
    switch (which) {
    case TransferText::Success:
        return text(StringSuccess);
    case TransferText::Unselected:
        return text(StringUnselected);
    case TransferText::TableChanged:
        return text(StringTableChanged);
    case TransferText::Reading:
        break;
    }
    return text(StringReading);
}

void DialogTransferWindow::showMessage(const QString& text) {
    // The caption is the application's name, the executable's file name.
    QString caption = QCoreApplication::applicationName();
    if (caption.isEmpty())
        caption = this->text(112);
    m_dialog.showMessage(caption, text);
}

QDate DialogTransferWindow::startDate() const {
    return m_dialog.startDate();
}

QDate DialogTransferWindow::endDate() const {
    return m_dialog.endDate();
}

int DialogTransferWindow::codePage() const {
    return m_dialog.codePage();
}

// --- the goods table ---

int DialogTransferWindow::columnCount() const {
    return m_dialog.grid()->columnCount();
}

void DialogTransferWindow::insertColumn(int column, const QString& title) {
    m_dialog.grid()->insertColumn(column, title, Qt::AlignLeft, kReadColumnWidth);
}

void DialogTransferWindow::deleteColumn(int column) {
    m_dialog.grid()->deleteColumn(column);
}

void DialogTransferWindow::deleteAllRows() {
    m_dialog.grid()->deleteAllItems();
}

void DialogTransferWindow::clearSortIndicator() {
    m_dialog.grid()->clearSortIndicator();
}

int DialogTransferWindow::rowCount() const {
    return m_dialog.grid()->itemCount();
}

void DialogTransferWindow::insertRow(int row, const QString& text) {
    m_dialog.grid()->insertItem(row, text);
}

void DialogTransferWindow::setCellText(int row, int column, const QString& text) {
    m_dialog.grid()->setItemText(row, column, text);
}

void DialogTransferWindow::insertRecordRow(int row, const QStringView* texts, int count) {
    // A read adds a row per round trip; the grid's table shows the rows it
    // gets together on its own beat (widgets/goods_table_model.h).
    m_dialog.grid()->insertEditableItem(row, texts, count);
}

QString DialogTransferWindow::cellText(int row, int column) const {
    return m_dialog.grid()->itemText(row, column);
}

void DialogTransferWindow::setCellEditable(int row, int column) {
    m_dialog.grid()->setCellEditable(row, column);
}

void DialogTransferWindow::markBlankRow(int row) {
    m_dialog.grid()->setRowColor(row, kBlankRowColour);
}

int DialogTransferWindow::selectionMark() const {
    return m_dialog.grid()->selectionMark();
}

void DialogTransferWindow::deleteRow(int row) {
    // "Delete" can be undone; the row that Scale Del. removes is gone from
    // the scale as well, so its removal is part of the transfer.
    if (m_link)
        m_dialog.grid()->deleteItem(row);
    else
        m_dialog.grid()->deleteItemUndoably(row);
}

void DialogTransferWindow::setTransferRunning(bool running) {
    // From the first frame to the end nothing the operator does may change
    // the rows or their order (CVelmoraDlg::holdTable).
    m_dialog.holdTable(running);
}

void DialogTransferWindow::showRow(int row) {
    GoodsGrid* grid = m_dialog.grid();
    if (row < 0 || row >= grid->itemCount())
        return;
    grid->selectRow(row);
    grid->scrollTo(grid->model()->index(row, 0));
}

void DialogTransferWindow::transferEnded(const TransferSummary& summary) {
    TransferLogEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.scale = m_linkName;
    entry.command = QString::fromLatin1(transferKindName(summary.kind));
    entry.records = summary.records;
    entry.success = summary.success;
    entry.seconds = double(summary.milliseconds) / 1000.0;
    // The reason in the same words velmora-cli's lines use, so the history
    // and `velmora-cli log` show why the window's transfers failed too.
    if (!summary.success) {
        entry.reason = QString::fromLatin1(transferFailureName(summary.failure));
        if (!summary.failedKey.isEmpty())
            entry.reason += QStringLiteral(" at record %1").arg(summary.failedKey);
        else if (summary.records > 0)
            entry.reason += QStringLiteral(" after %1 records").arg(summary.records);
    }
    appendTransferLog(entry);
}

} // namespace velmora
