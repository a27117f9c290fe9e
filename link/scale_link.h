// SPDX-License-Identifier: MIT
// A scale link as a transfer uses it once it is open, whatever carries it:
// frames go out whole, received bytes go to the receive callback, the owner
// closes it, and linkLost says the scale's end went away. The serial link
// (LsComm::CComPort) and the TCP link (CMySocket) are the two kinds. How a
// link opens is its own (a device path and a baud rate at once; an address,
// a port and a connection attempt that ends later), so opening stays with
// the kinds; everything after it goes through this class.
#pragma once

#include "link/receive_callback.h"

#include <QByteArray>
#include <QObject>

namespace velmora {

class ScaleLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Open and able to carry frames: the device open, the connection made.
    virtual bool isUp() const = 0;
    // Hands the whole frame to the link; true when all of it was taken.
    virtual bool sendFrame(const QByteArray& frame) = 0;
    // Ends the link; a closed link is left alone. Never emits linkLost.
    virtual void Close() = 0;
    // Where the received bytes go, kept across Close and later opens.
    virtual void setReceiveCallback(ReceiveCallback callback, void* context) = 0;

signals:
    // The open link ended from the scale's side (a hang-up, a reset, a
    // device that went away), once per opening. May come from inside the
    // link's own notification: a receiver must not close the link
    // synchronously from here.
    void linkLost();
};

} // namespace velmora
