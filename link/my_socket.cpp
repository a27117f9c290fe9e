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

namespace {

// A bound of our own above Qt's 30 s connect time-out, in case a platform
// plug-in never reports the end of a connection attempt.
constexpr int kConnectSafetyMs = 35000;

// Without Qt's buffer a reply costs a read and the next request a write, and
// nothing else: a buffered socket also asks the system how much has arrived
// before each read and switches its notifiers on and off around every write.
constexpr QIODevice::OpenMode kOpenMode = QIODevice::ReadWrite | QIODevice::Unbuffered;

} // namespace

CMySocket::CMySocket(QObject* parent) : QObject(parent), m_received(new char[kReadBytes]) {}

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

bool CMySocket::startConnect(const QString& address, int port) {
    if (!m_socket || m_socket->state() != QAbstractSocket::UnconnectedState)
        return false;
    const quint16 tcpPort = quint16(port & 0xFFFF);
    QHostAddress dotted;
    if (dotted.setAddress(address))
        m_socket->connectToHost(dotted, tcpPort, kOpenMode);
    else
        m_socket->connectToHost(address, tcpPort, kOpenMode, QAbstractSocket::IPv4Protocol);
    return true;
}

bool CMySocket::beginConnect(const QString& address, int port) {
    if (!startConnect(address, port))
        return false;
    const QPointer<QTcpSocket> socket = m_socket;
    // One report per attempt, from the event loop, also when the attempt
    // ended inside connectToHost already; none once the socket is closed.
    auto finished = std::make_shared<bool>(false);
    auto report = [this, socket, finished](bool connected) {
        if (*finished || !socket || socket != m_socket)
            return;
        *finished = true;
        socket->disconnect(this);
        watchConnection();
        if (connected)
            qCDebug(velmora::lcLink) << "connection to" << socket->peerName() << socket->peerPort() << "made";
        else
            qCDebug(velmora::lcLink) << "connection to" << socket->peerName() << socket->peerPort()
                                     << "failed:" << socket->errorString();
        if (!connected)
            socket->abort();
        // The report comes from inside one of the socket's own signals: a
        // receiver that closes the link (a failed attempt usually does) must
        // not delete the socket under it.
        m_reporting = true;
        emit connectFinished(connected);
        m_reporting = false;
    };
    const QAbstractSocket::SocketState state = socket->state();
    if (state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState) {
        QTimer::singleShot(0, this, [report, state] { report(state == QAbstractSocket::ConnectedState); });
        return true;
    }
    connect(socket, &QTcpSocket::connected, this, [report] { report(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [report] { report(false); });
    connect(socket, &QTcpSocket::stateChanged, this, [report](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState)
            report(false);
    });
    return true;
}

bool CMySocket::Connect(const QString& address, int port) {
    if (!startConnect(address, port))
        return false;

    if (m_socket->state() != QAbstractSocket::ConnectedState &&
        m_socket->state() != QAbstractSocket::UnconnectedState) {
        velmora::UserInputBlocker blocker;
        QEventLoop loop;
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(m_socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
        connect(m_socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        connect(m_socket, &QObject::destroyed, &loop, &QEventLoop::quit);
        connect(m_socket, &QTcpSocket::stateChanged, &loop, [&loop](QAbstractSocket::SocketState s) {
            if (s == QAbstractSocket::UnconnectedState)
                loop.quit();
        });
        QPointer<QTcpSocket> socket = m_socket;
        safety.start(kConnectSafetyMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The window system held back the clicks and keys of the wait; they
        // are dropped now instead of replaying into the window.
        blocker.dropDeferredInput();
        if (!socket || socket != m_socket)
            return false; // closed meanwhile
    }
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return true;
    qCDebug(velmora::lcLink) << "connection to" << address << port << "failed:" << m_socket->errorString();
    m_socket->abort();
    return false;
}

int CMySocket::Send(const char* bytes, int count) {
    if (!isConnected() || !bytes || count < 0)
        return -1;
    if (m_socket->write(bytes, count) != count)
        return -1;
    // Hand what the system takes now; Qt sends any rest from the event loop.
    m_socket->flush();
    return count;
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
