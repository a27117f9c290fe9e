// SPDX-License-Identifier: MIT
#include "link/my_socket.h"

#include "link/input_blocker.h"
#include "link/link_logging.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <poll.h>

namespace {

// Without Qt's buffer a reply costs a read and the next request a write, and
// nothing else: a buffered socket also asks the system how much has arrived
// before each read and switches its notifiers on and off around every write.
constexpr QIODevice::OpenMode kOpenMode = QIODevice::ReadWrite | QIODevice::Unbuffered;

} // namespace

CMySocket::CMySocket(QObject* parent) : ScaleLink(parent), m_received(new char[kReadBytes]) {
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this,
            [this] { finishAttempt(false, ConnectFailure::TimedOut); });
}

CMySocket::~CMySocket() {
    Close();
}

bool CMySocket::isConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void CMySocket::setReceiveCallback(velmora::ReceiveCallback callback, void* context) {
    m_callback = callback;
    m_context = context;
    // Bytes that came before the callback was installed are waiting without a
    // new notification to come: hand them over from the event loop.
    if (m_callback && m_socket && m_socket->bytesAvailable() > 0)
        m_nextTurn.request(this, [this] { deliverPending(); });
}

bool CMySocket::Create() {
    Close();
    m_socket = new QTcpSocket(this);
    m_lostReported = false;
    watchConnection();
    return true;
}

void CMySocket::watchConnection() {
    connect(m_socket, &QTcpSocket::readyRead, this, &CMySocket::deliverPending);
    // Only a connection that was made ends this way; our own Close
    // disconnects first, so it is never reported.
    connect(m_socket, &QTcpSocket::disconnected, this, &CMySocket::reportLost);
}

void CMySocket::reportLost() {
    if (m_lostReported || !m_socket)
        return;
    m_lostReported = true;
    qCDebug(velmora::lcLink) << "connection to" << m_socket->peerName() << m_socket->peerPort()
                             << "ended by the peer:" << m_socket->errorString();
    emit linkLost();
}

ConnectFailure CMySocket::failureOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectFailure::Refused;
    case QAbstractSocket::SocketTimeoutError:
        return ConnectFailure::TimedOut;
    case QAbstractSocket::HostNotFoundError:
        return ConnectFailure::NameNotFound;
    case QAbstractSocket::NetworkError: // unreachable network or host
        return ConnectFailure::NoRoute;
    default:
        return ConnectFailure::Other;
    }
}

bool CMySocket::startConnect(const QString& address, int port, bool reports) {
    if (!m_socket || m_socket->state() != QAbstractSocket::UnconnectedState || m_attempting)
        return false;
    const quint16 tcpPort = quint16(port & 0xFFFF);
    m_failure = ConnectFailure::None;
    m_failureError.clear();
    m_attempting = true;
    m_attemptReports = reports;
    ++m_attemptId;
    m_attemptTimeoutMs = m_connectTimeoutMs;
    m_connectTimer.start(m_attemptTimeoutMs);

    QTcpSocket* socket = m_socket;
    connect(socket, &QTcpSocket::connected, this, [this] { finishAttempt(true, ConnectFailure::None); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { finishAttempt(false, failureOf(error)); });
    connect(socket, &QTcpSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState)
            finishAttempt(false, failureOf(socket->error()));
    });
    // A connection made (or refused) inside connectToHost is reported from
    // the event loop all the same, as every other end of an attempt is.
    m_starting = true;
    QHostAddress dotted;
    if (dotted.setAddress(address))
        socket->connectToHost(dotted, tcpPort, kOpenMode);
    else
        socket->connectToHost(address, tcpPort, kOpenMode, QAbstractSocket::IPv4Protocol);
    m_starting = false;
    return true;
}

void CMySocket::finishAttempt(bool connected, ConnectFailure failure) {
    if (!m_attempting || !m_socket)
        return;
    m_attempting = false;
    m_connectTimer.stop();
    QTcpSocket* socket = m_socket;
    socket->disconnect(this);
    watchConnection();
    if (connected) {
        qCDebug(velmora::lcLink) << "connection to" << socket->peerName() << socket->peerPort() << "made";
    } else {
        m_failure = failure == ConnectFailure::None ? ConnectFailure::Other : failure;
        m_failureError = m_failure == ConnectFailure::TimedOut ? QString() : socket->errorString();
        qCDebug(velmora::lcLink) << "connection to" << socket->peerName() << socket->peerPort()
                                 << "failed:" << lastConnectFailureText();
        // Gives the attempt up for good: no half-open connection stays.
        socket->abort();
    }
    if (m_wait)
        m_wait->quit();
    if (!m_attemptReports)
        return;
    if (m_starting) {
        const quint32 id = m_attemptId;
        QTimer::singleShot(0, this, [this, id, connected] {
            if (id == m_attemptId && m_socket)
                reportAttempt(connected);
        });
        return;
    }
    reportAttempt(connected);
}

void CMySocket::reportAttempt(bool connected) {
    // The report comes from inside one of the socket's own signals: a
    // receiver that closes the link (a failed attempt usually does) must not
    // delete the socket under it.
    m_reporting = true;
    emit connectFinished(connected);
    m_reporting = false;
}

bool CMySocket::beginConnect(const QString& address, int port) {
    return startConnect(address, port, true);
}

bool CMySocket::Connect(const QString& address, int port) {
    if (!startConnect(address, port, false))
        return false;
    const quint32 id = m_attemptId;
    if (m_attempting) {
        velmora::UserInputBlocker blocker;
        QEventLoop loop;
        // Ended by the end of the attempt (its time-out included) or by a
        // Close from some handler meanwhile.
        m_wait = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_wait = nullptr;
        // The window system held back the clicks and keys of the wait; they
        // are dropped now instead of replaying into the window.
        blocker.dropDeferredInput();
    }
    return id == m_attemptId && isConnected();
}

void CMySocket::setConnectTimeout(int ms) {
    m_connectTimeoutMs = std::max(1, ms);
}

QString CMySocket::lastConnectFailureText() const {
    return connectFailureText(m_failure, m_attemptTimeoutMs, m_failureError);
}

QString connectFailureText(ConnectFailure failure, int timeoutMs, const QString& systemError) {
    switch (failure) {
    case ConnectFailure::None:
        return QString();
    case ConnectFailure::Refused:
        return QStringLiteral("refused");
    case ConnectFailure::TimedOut:
        return QStringLiteral("no answer within %1 s").arg(velmora::connectSeconds(timeoutMs));
    case ConnectFailure::NoRoute:
        return QStringLiteral("no route to host");
    case ConnectFailure::NameNotFound:
        return QStringLiteral("name not found");
    case ConnectFailure::Other:
        break;
    }
    return systemError.isEmpty() ? QStringLiteral("failed") : systemError;
}

int CMySocket::Send(const char* bytes, int count) {
    if (!isConnected() || !bytes || count < 0)
        return -1;
#ifdef POLLRDHUP
    // A scale that has hung up takes no more frames, also when its end waits
    // unread behind its last reply: the frame would reach nobody (an end
    // frame lost that way would leave a write unfinished on the scale).
    pollfd end{int(m_socket->socketDescriptor()), POLLRDHUP, 0};
    if (::poll(&end, 1, 0) > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        qCDebug(velmora::lcLink) << "the scale has hung up: no frame sent";
        return -1;
    }
#endif
    if (m_socket->write(bytes, count) != count)
        return -1;
    // Hand what the system takes now; Qt sends any rest from the event loop.
    m_socket->flush();
    return count;
}

bool CMySocket::sendFrame(const QByteArray& frame) {
    const int count = int(frame.size());
    return Send(frame.constData(), count) == count;
}

void CMySocket::deliverPending() {
    if (m_delivering || !m_callback)
        return; // without a callback the bytes wait for one
    m_delivering = true;
    QPointer<QTcpSocket> socket = m_socket;
    qint64 handed = 0;
    auto live = [&] { return socket && socket == m_socket && m_callback; };
    while (live()) {
        if (handed >= kTurnBytes) {
            // The window gets its turn; the rest follows on the next one.
            m_nextTurn.request(this, [this] { deliverPending(); });
            break;
        }
        // Unbuffered: one read takes straight from the system whatever has
        // arrived, with no count asked for first.
        const qint64 n = socket->read(m_received.get(), kReadBytes);
        if (n < 0 && live() && socket->state() != QAbstractSocket::ConnectedState) {
            // The read found the end of the stream (or a reset): everything
            // the scale sent before it has been handed over.
            reportLost();
            break;
        }
        if (n <= 0)
            break;
        handed += n;
        for (qint64 at = 0; at < n && live(); at += kReceiveSize)
            m_callback(m_context, m_received.get() + at, int(std::min<qint64>(kReceiveSize, n - at)));
        if (n < kReadBytes)
            break; // that was all there was
    }
    m_delivering = false;
}

void CMySocket::Close() {
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    // An attempt under way is given up without a report; one queued for an
    // attempt that ended already finds it gone.
    m_attempting = false;
    ++m_attemptId;
    m_connectTimer.stop();
    if (m_wait)
        m_wait->quit();
    socket->disconnect(this);
    // Frames already written still reach the scale before the connection ends.
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->flush();
    socket->abort();
    if (m_delivering || m_reporting)
        socket->deleteLater(); // closed from inside one of its own signals
    else
        delete socket;
}

namespace velmora {
QString connectSeconds(int timeoutMs) {
    if (timeoutMs % 1000 == 0)
        return QString::number(timeoutMs / 1000);
    return QString::number(timeoutMs / 1000.0, 'g', 3);
}
} // namespace velmora
