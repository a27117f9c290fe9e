// SPDX-License-Identifier: MIT
// The serial link to a scale: opens the serial device that carries a port
// number at a baud rate (8 data bits, no parity, one stop bit, no flow
// control), writes frames, and hands every received piece of 1 to 50 bytes to
// the receive callback, in arrival order, each piece a copy of its own.
//
// Everything runs on the GUI thread: QSerialPort's readyRead drives delivery,
// so no reader thread is needed. Any serial error other than a time-out ends
// the link (an adapter pulled out, a hang-up): delivery stops, writes return
// 0, and Close tidies up as usual. linkLost reports that end at once.
#pragma once

#include "link/next_turn.h"
#include "link/scale_link.h"

#include <QSerialPort>
#include <QString>

#include <memory>

namespace LsComm {

class CComPort final : public velmora::ScaleLink {
    Q_OBJECT
public:
    explicit CComPort(QObject* parent = nullptr);
    ~CComPort() override;

    // Opens port number n (1 for the first entry of the port list) at the
    // baud rate, closing the link first if it is open. False when no device
    // carries the number or the device cannot be had (missing, or held by
    // this or another program).
    bool Open(int portNumber, quint32 baudRate);
    // Opens the device at this path as it is (a pseudo-terminal, a
    // /dev/serial/by-id link, or a COM name on Windows) at the baud rate.
    bool openPath(const QString& devicePath, quint32 baudRate);
    // Writes the bytes and waits, for a bounded time, until they are with the
    // system. The number of bytes handed over; 0 when the link is not open.
    int Write(const char* bytes, int count);
    // Closes the device; does nothing when the link is not open.
    void Close() override;

    bool IsOpen() const { return m_port != nullptr; }
    // True after an error ended the link while it was open.
    bool hasEnded() const { return m_ended; }
    // The device path the link opened (empty while closed).
    QString devicePath() const;

    // Installed by the owner after a successful Open; kept across Close and
    // later opens. Bytes received while no callback is installed are dropped.
    void setReceiveCallback(velmora::ReceiveCallback callback, void* context) override;

    // ScaleLink: open is IsOpen, a frame goes through Write.
    bool isUp() const override { return IsOpen(); }
    bool sendFrame(const QByteArray& frame) override;

    // Longest piece handed to the receive callback.
    static constexpr int kReadSize = 50;
    // Most bytes handed over in one turn of the event loop, and most held
    // unread, so a device that floods the link cannot freeze the window.
    static constexpr int kTurnBytes = 16 * 1024;
    static constexpr int kReadBufferBytes = 256 * 1024;

    // linkLost (ScaleLink) comes when an error ended the open link (the
    // device went away, the other end hung up), once per open, from inside
    // the port's own notification.

private:
    void deliverPending();
    void onError(QSerialPort::SerialPortError error);
    void releasePort();

    QSerialPort* m_port = nullptr;
    velmora::ReceiveCallback m_callback = nullptr;
    void* m_context = nullptr;
    quint32 m_baud = 9600;
    bool m_ended = false;
    bool m_delivering = false;
    velmora::NextTurn m_nextTurn;
    // Where what has arrived is read to; made once, so a reply costs no
    // allocation.
    std::unique_ptr<char[]> m_received;
};

} // namespace LsComm
