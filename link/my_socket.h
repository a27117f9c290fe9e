// The network link to a scale: a TCP client on the GUI thread. Connect waits
// for the connection in a local event loop that repaints the window but takes
// no input, and drops the clicks and keys made meanwhile instead of letting
// them replay afterwards. Received bytes go to the receive callback in pieces
// of at most 1024 bytes, one piece per call, in order. A connection that the
// scale ends (a hang-up, a reset) is reported by linkLost at once, after the
// bytes that came before it.
#pragma once

#include "link/next_turn.h"
#include "link/receive_callback.h"

#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;

class CMySocket : public QObject {
    Q_OBJECT
public:
    explicit CMySocket(QObject* parent = nullptr);
    ~CMySocket() override;

    // A fresh socket; an open one is closed first. Always true.
    bool Create();
    // Connects to the address (dotted decimal, or a host name) and port (its
    // low 16 bits). Returns when the connection is made or has failed: a
    // refusal fails at once, silence after the system's time-out (Qt gives up
    // after 30 s). False without a socket from Create.
    bool Connect(const QString& address, int port);
    // The same connection attempt without waiting: returns at once, and
    // connectFinished tells later whether the connection was made. Many
    // links can connect side by side on one event loop this way. False when
    // no attempt could start (no socket from Create, or one in use).
    bool beginConnect(const QString& address, int port);
    // Hands the whole frame to the system: the count, or -1 on an error.
    int Send(const char* bytes, int count);
    // Closes the socket; a closed socket is left alone.
    void Close();

    bool IsOpen() const { return m_socket != nullptr; }
    bool isConnected() const;

    // Installed by the owner after a successful Connect and kept across later
    // connections. Bytes that arrive while none is installed stay queued.
    void setReceiveCallback(velmora::ReceiveCallback callback, void* context);

    // Longest piece handed to the receive callback.
    static constexpr int kReceiveSize = 1024;
    // Most bytes handed over in one turn of the event loop: a scale that
    // floods the link neither freezes the window nor fills the memory (the
    // socket is unbuffered, so the rest waits in the system, which slows the
    // sender).
    static constexpr int kTurnBytes = 64 * 1024;
    // Bytes taken from the system by one read: all that a reply or a burst
    // brings, in one system call.
    static constexpr int kReadBytes = 16 * 1024;

signals:
    // The end of an attempt begun by beginConnect: connected, or not.
    void connectFinished(bool connected);
    // The connection made ended from the scale's side (it closed, reset or
    // broke), once per connection. Close sends nothing. May come from inside
    // the receive callback's caller: a receiver must not close the link
    // synchronously from here.
    void linkLost();

private:
    bool startConnect(const QString& address, int port);
    void watchConnection();
    void deliverPending();
    void reportLost();

    QTcpSocket* m_socket = nullptr;
    velmora::ReceiveCallback m_callback = nullptr;
    void* m_context = nullptr;
    bool m_delivering = false;
    bool m_reporting = false;
    bool m_lostReported = false; // for the connection of m_socket
    velmora::NextTurn m_nextTurn;
    // Where every read lands; made once, so a reply costs no allocation.
    std::unique_ptr<char[]> m_received;
};
