// SPDX-License-Identifier: MIT
// Serial port discovery: which serial devices are present, the port number
// each one carries, and the texts of the positional port list (entry i stands
// for port i + 1, because a serial open uses the list's index + 1).
//
// On Windows a device's number comes from its "COMn" name. Elsewhere device
// paths carry no such number, so Velmora hands out numbers itself: the first
// time a device path is seen it gets the lowest number no other path holds,
// and it keeps that number for the life of the program while other devices
// come and go (an adapter that is pulled out and plugged in again gets its
// old number back).
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

struct SerialDevice {
    QString path;        // what QSerialPort opens: "/dev/ttyUSB0", or "COM3" on Windows
    QString description; // the system's description of the device; may be empty
};

using SerialDeviceLister = std::function<QList<SerialDevice>()>;

// The serial devices present now, from QSerialPortInfo, in the system's order.
QList<SerialDevice> systemSerialDevices();

// The COM number in a friendly name: the digits after the first "C", "O", "M"
// seen in that order (capital letters only; other characters in between are
// skipped), up to the first non-digit. 0 when there are none.
// "USB-SERIAL CH340 (COM3)" gives 3, "ECP Printer Port (LPT1)" gives 0.
int portNumberFromFriendlyName(const QString& name);

enum class PortNumbering {
    FromComName, // the number is read from the device's "COMn" name (Windows)
    StableByPath // Velmora numbers device paths itself (everywhere else)
};

// The present devices and their port numbers. One per program; the serial
// link asks it which device carries a number. GUI thread only.
class SerialPortDirectory {
public:
    static SerialPortDirectory& instance();

    // Tests describe any set of devices through these; a default-constructed
    // lister restores the system's list.
    void setLister(SerialDeviceLister lister);
    void setNumbering(PortNumbering numbering);
    PortNumbering numbering() const { return m_numbering; }
    // Forgets every number handed out so far.
    void forgetNumbers();

    // Lists the present devices: their display names and port numbers, in the
    // system's order (0 for a device without a number). False only when no
    // device list could be had at all.
    bool enumerate(QStringList& names, QList<int>& numbers);

    // The device path that carries port number n, or an empty text when no
    // device was ever given that number. Lists the devices again when the
    // number is not known yet.
    QString pathForNumber(int n);

    // The stable names of the serial devices present, which do not change
    // when adapters are plugged in another order: the links in
    // /dev/serial/by-id (tests point it at a folder of their own), sorted.
    // Empty where the folder does not exist (Windows, no USB adapter).
    QStringList byIdLinks() const;
    void setByIdFolder(const QString& folder) { m_byIdFolder = folder; }

private:
    SerialPortDirectory();
    int numberForPath(const QString& path);

    SerialDeviceLister m_lister;
    PortNumbering m_numbering;
    QString m_byIdFolder = QStringLiteral("/dev/serial/by-id");
    QMap<QString, int> m_numberOfPath;
};

// Fills the two lists from the directory; both are emptied first.
bool enumeratePorts(QStringList& names, QList<int>& numbers);

// The texts of the serial port list: 20 entries, or as many as the number of
// the device listed last when that is 21 or more (at most 99). Entry i shows
// the name of the first device that carries number i + 1, or "COM<i + 1>".
QStringList portListEntries(const QStringList& names, const QList<int>& numbers);

// enumeratePorts followed by portListEntries: what the Refresh button shows.
QStringList refreshPortEntries();

} // namespace velmora
