// SPDX-License-Identifier: MIT
// The network link to a scale: a TCP client on the GUI thread. A connection
// attempt gives up by itself after the connect time-out (5 s unless set), and
// says why an attempt failed. beginConnect returns at once and reports the end
// of the attempt by a signal; Connect waits for it in a local event loop that
// repaints the window but takes no input, and drops the clicks and keys made
// meanwhile instead of letting them replay afterwards. Received bytes go to
// the receive callback in pieces of at most 1024 bytes, one piece per call, in
// order. A connection that the scale ends (a hang-up, a reset) is reported by
// linkLost at once, after the bytes that came before it.
#pragma once

#include "link/next_turn.h"
#include "link/scale_link.h"

#include <QAbstractSocket>
#include <QString>
#include <QTimer>

#include <memory>

class QEventLoop;
class QTcpSocket;

// Why a connection attempt failed.
enum class ConnectFailure : quint8 {
    None,         // no attempt failed (yet), or the last one was made
    Refused,      // the address answered that nothing listens on the port
    TimedOut,     // no answer within the connect time-out
    NoRoute,      // the system knows no way to the address
    NameNotFound, // the host name does not resolve (or is no valid name)
    Other,        // anything else; the system's own text says what
};

// The reason of a failed attempt in English words, for velmora-cli's reports
// and logs: "refused", "no answer within 5 s", "no route to host", "name not
// found"; for Other the system's own text when there is one.
QString connectFailureText(ConnectFailure failure, int timeoutMs, const QString& systemError = QString());

namespace velmora {
// A connect time-out in seconds as the reasons show it: "5", "0.3".
QString connectSeconds(int timeoutMs);
} // namespace velmora

class CMySocket final : public velmora::ScaleLink {
    Q_OBJECT
public:
    explicit CMySocket(QObject* parent = nullptr);
    ~CMySocket() override;

    // A fresh socket; an open one is closed first. Always true.
    bool Create();
    // Connects to the address (dotted decimal, or a host name) and port (its
    // low 16 bits). Returns when the connection is made or has failed: a
    // refusal fails at once, silence after the connect time-out. False
    // without a socket from Create.
    bool Connect(const QString& address, int port);
    // The same connection attempt without waiting: returns at once, and
    // connectFinished tells later whether the connection was made. Many
    // links can connect side by side on one event loop this way. False when
    // no attempt could start (no socket from Create, or one in use). Close
    // gives the attempt up at once, and no report comes for it.
    bool beginConnect(const QString& address, int port);

    // How long an attempt may take, the name's lookup included, before it is
    // given up (the socket aborted, so nothing half-open stays behind). Taken
    // by the attempts that start afterwards; at least 1 ms.
    void setConnectTimeout(int ms);
    int connectTimeout() const { return m_connectTimeoutMs; }
    static constexpr int kDefaultConnectTimeoutMs = 5000;

    // Why the last attempt failed: set before connectFinished(false) is
    // emitted (and before Connect returns false), None after a connection was
    // made and while an attempt is under way.
    ConnectFailure lastConnectFailure() const { return m_failure; }
    // The system's own text for the last failure (English, from Qt).
    QString lastConnectError() const { return m_failureError; }
    // connectFailureText for the last failure and the time-out it had.
    QString lastConnectFailureText() const;
    // Hands the whole frame to the system: the count, or -1 on an error or
    // when the scale has ended the connection (also before that end has
    // been read).
    int Send(const char* bytes, int count);
    // Closes the socket; a closed socket is left alone.
    void Close() override;

    bool IsOpen() const { return m_socket != nullptr; }
    bool isConnected() const;

    // Installed by the owner after a successful Connect and kept across later
    // connections. Bytes that arrive while none is installed stay queued.
    void setReceiveCallback(velmora::ReceiveCallback callback, void* context) override;

    // ScaleLink: up is connected, a frame goes through Send.
    bool isUp() const override { return isConnected(); }
    bool sendFrame(const QByteArray& frame) override;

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
    // linkLost (ScaleLink) comes when the connection made ended from the
    // scale's side (it closed, reset or broke), once per connection, after
    // the bytes that came before the end.

private:
    static ConnectFailure failureOf(QAbstractSocket::SocketError error);
    bool startConnect(const QString& address, int port, bool reports);
    void finishAttempt(bool connected, ConnectFailure failure);
    void reportAttempt(bool connected);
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
    // The connection attempt under way, if any: a number of its own, so a
    // report queued for an attempt given up meanwhile finds it gone.
    bool m_attempting = false;
    bool m_attemptReports = false; // begun by beginConnect: connectFinished tells its end
    bool m_starting = false;       // inside connectToHost
    QEventLoop* m_wait = nullptr;  // Connect's wait
    quint32 m_attemptId = 0;
    QTimer m_connectTimer;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_attemptTimeoutMs = kDefaultConnectTimeoutMs;
    ConnectFailure m_failure = ConnectFailure::None;
    QString m_failureError;
    // Where every read lands; made once, so a reply costs no allocation.
    std::unique_ptr<char[]> m_received;
};
