// SPDX-License-Identifier: MIT
#include "app/start_link.h"

#include "app/velmora_dlg.h"
#include "link/host_port.h"
#include "link/serial_ports.h"
#include "widgets/ipv4_address_edit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace velmora {

// Checks the command line's link options and carries the chosen link into the window.
// readStartLink() turns the option texts into a StartLink or an error text; chooseLink() then sets
// the matching controls and opens nothing itself. After false the link must not be used, as a
// refused baud rate leaves it already marked as serial. chooseLink() has to follow OnInitDialog(),
// which fills the same controls from the settings.
bool readStartLink(const QString& net, const QString& serial, const QString& baud, StartLink* link,
                   QString* error) {
    if (!net.isEmpty() && !serial.isEmpty()) {
        *error = QStringLiteral("give --net or --serial, not both");
        return false;
    }
    // This refuses --baud beside --net too, since serial is empty then.
    if (!baud.isEmpty() && serial.isEmpty()) {
        *error = QStringLiteral("--baud goes with --serial");
        return false;
    }
    if (!net.isEmpty()) {
        // The address field holds four numbers; a host name, or a short form
        // the system would also take ("1.2.3" for 1.2.0.3), would put another
        // address into it than the one the operator meant.
        HostPort endpoint;
        QString why;
        if (!parseHostPort(net, HostRule::AddressOnly, &endpoint, &why)) {
            *error =
                QStringLiteral("--net %1: the window takes an IPv4 address, four numbers 0-255 with dots: %2")
                    .arg(net, why);
            return false;
        }
        link->kind = StartLink::Kind::Net;
        link->address = endpoint.octets;
        link->port = endpoint.port;
        return true;
    }
    if (!serial.isEmpty()) {
        link->kind = StartLink::Kind::Serial;
        link->device = serial;
        if (!baud.isEmpty()) {
            bool ok = false;
            link->baud = baud.toInt(&ok);
            bool known = false;
            for (int b : {4800, 9600, 19200, 38400, 56000, 57600, 115200})
                known = known || b == link->baud;
            // "fast" fails toInt(), while 12345 parses but matches no rate in the list; either way
            // the option is refused.
            if (!ok || !known) {
                *error = QStringLiteral("--baud must be 4800, 9600, 19200, 38400, 56000, 57600 or 115200");
                return false;
            }
        }
    }
    // With neither option the kind stays as passed in, and --serial alone keeps the baud rate
    // already in link, 9600 by default.
    return true;
}

void CVelmoraDlg::chooseLink(const StartLink& link) {
    switch (link.kind) {
    case StartLink::Kind::None:
        return;
    case StartLink::Kind::Net:
        m_net->setChecked(true);
        m_address->setAddress(link.address);
        m_portField->setText(QString::number(link.port));
        return;
    case StartLink::Kind::Serial: {
        // A device the system does not list (a pseudo-terminal, a link of
        // the operator's own) joins the list, so the port list can offer it.
        SerialPortDirectory& directory = SerialPortDirectory::instance();
        auto select = [&] {
            // Port numbers start at 1 and list indexes at 0, so number 3 is index 2.
            for (int n = 1; n <= m_portList->count(); ++n) {
                if (directory.pathForNumber(n) == link.device) {
                    m_portList->setCurrentIndex(n - 1);
                    // refreshPorts() restores the list from m_portIndex, so the choice has to be
                    // kept there as well.
                    m_portIndex = n - 1;
                    return true;
                }
            }
            return false;
        };
        if (!select()) {
            const SerialDevice extra{link.device, QString()};
            // The lister is kept beyond this call, so it captures its own copy of the device.
            directory.setLister([extra] { return systemSerialDevices() << extra; });
            refreshPorts();
            select();
        }
        const int baud = m_baudList->findText(QString::number(link.baud));
        // A rate the list lacks gives -1 and leaves the earlier choice standing.
        if (baud >= 0) {
            m_baudList->setCurrentIndex(baud);
            m_baudIndex = baud;
        }
        m_comm->setChecked(true);
        return;
    }
    }
}

} // namespace velmora
