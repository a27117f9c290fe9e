// SPDX-License-Identifier: MIT
#include "link/com_port.h"

#include "link/link_logging.h"
#include "link/serial_ports.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <memory>

namespace LsComm {

namespace {

// Devices held by a link of this program. The serial port's own lock covers
// other programs, but a second open from the same process must fail as well,
// whatever the lock folder allows.
QSet<QString>& heldDevices() {
    static QSet<QString> held;
    return held;
}

QString deviceKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// How long a write may wait for the device: the time the bytes take on the
// line at the baud rate, plus a margin for a device that is slow to drain.
int writeWaitMs(int count, quint32 baud) {
    const qint64 lineMs = baud > 0 ? qint64(count) * 10 * 1000 / baud : 0;
    return int(std::min<qint64>(2000 + lineMs, 30000));
}

} // namespace

CComPort::CComPort(QObject* parent) : ScaleLink(parent), m_received(new char[kTurnBytes]) {}

CComPort::~CComPort() {
    Close();
}

QString CComPort::devicePath() const {
    return m_port ? m_port->portName() : QString();
}

void CComPort::setReceiveCallback(velmora::ReceiveCallback callback, void* context) {
    m_callback = callback;
    m_context = context;
}

bool CComPort::Open(int portNumber, quint32 baudRate) {
    Close();
    return openPath(velmora::SerialPortDirectory::instance().pathForNumber(portNumber), baudRate);
}

bool CComPort::openPath(const QString& path, quint32 baudRate) {
    Close();
    if (path.isEmpty())
        return false;
    const QString key = deviceKey(path);
    if (heldDevices().contains(key))
        return false;

    auto port = std::make_unique<QSerialPort>(this);
    port->setPortName(path);
    if (!port->open(QIODevice::ReadWrite)) {
        qCDebug(velmora::lcLink) << "serial device" << path << "did not open:" << port->errorString();
        return false;
    }
    qCDebug(velmora::lcLink) << "serial device" << path << "open at" << baudRate << "baud";
    // Line settings the device refuses leave it as it was; the link is still
    // open, as with a device that accepts only some settings.
    port->setBaudRate(qint32(baudRate));
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->clear(QSerialPort::AllDirections);
    port->clearError();
    port->setReadBufferSize(kReadBufferBytes);

    m_port = port.release();
    m_baud = baudRate;
    m_ended = false;
    heldDevices().insert(key);
    m_port->setProperty("velmoraDeviceKey", key);
    connect(m_port, &QSerialPort::readyRead, this, &CComPort::deliverPending);
    connect(m_port, &QSerialPort::errorOccurred, this, &CComPort::onError);
    return true;
}

void CComPort::deliverPending() {
    // Write() may wait for the device while a callback runs, and that wait can
    // raise readyRead again: the outer loop picks those bytes up in order.
    if (m_delivering)
        return;
    m_delivering = true;
    qint64 handed = 0;
    QPointer<QSerialPort> port = m_port;
    auto live = [&] { return port && port == m_port && !m_ended; };
    while (live() && port->bytesAvailable() > 0) {
        if (handed >= kTurnBytes) {
            // The window gets its turn; the rest follows on the next one.
            m_nextTurn.request(this, [this] { deliverPending(); });
            break;
        }
        // All that has arrived at once into a buffer made once; the callback
        // gets it in pieces of at most 50 bytes, as a serial read gives them.
        const qint64 n = port->read(m_received.get(), kTurnBytes);
        if (n <= 0)
            break;
        handed += n;
        for (qint64 at = 0; at < n && live() && m_callback; at += kReadSize)
            m_callback(m_context, m_received.get() + at, int(std::min<qint64>(kReadSize, n - at)));
    }
    m_delivering = false;
}

void CComPort::onError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !m_port || m_ended)
        return;
    // The device is gone or broken. Stop delivering at once; release the
    // device on the next turn of the event loop, since QSerialPort is still
    // inside its own notification here. Close stays the owner's to call.
    m_ended = true;
    qCDebug(velmora::lcLink) << "serial link ended:" << m_port->errorString();
    QPointer<QSerialPort> port = m_port;
    QTimer::singleShot(0, this, [port]() {
        if (port)
            port->close();
    });
    emit linkLost();
}

int CComPort::Write(const char* bytes, int count) {
    if (!m_port || m_ended || !m_port->isOpen() || !bytes || count <= 0)
        return 0;
    QPointer<QSerialPort> port = m_port;
    int direct = 0;
#ifdef Q_OS_UNIX
    // Nothing queued: hand the frame to the device at once. QSerialPort's own
    // write would queue it, switch on a write notifier and wait in a poll of
    // its own before the same write.
    if (port->bytesToWrite() == 0) {
        const ssize_t n = ::write(int(port->handle()), bytes, size_t(count));
        if (n == count)
            return count;
        if (n > 0)
            direct = int(n); // the rest goes the queued way
        // A failure goes the queued way as well, which reports it.
    }
#endif
    bytes += direct;
    count -= direct;
    const qint64 queuedBefore = port->bytesToWrite();
    if (port->write(bytes, count) != count)
        return direct;
    // The wait is bounded, so a device that never drains (flow control held
    // off, a dead adapter) cannot freeze the window.
    const int limit = writeWaitMs(count, m_baud);
    QElapsedTimer clock;
    clock.start();
    while (port && port->isOpen() && port->bytesToWrite() > 0) {
        const qint64 left = limit - clock.elapsed();
        if (left <= 0 || !port->waitForBytesWritten(int(left)))
            break;
    }
    if (!port || !port->isOpen() || m_ended)
        return 0;
    const qint64 stillQueued = port->bytesToWrite() - queuedBefore;
    return direct + int(count - std::clamp<qint64>(stillQueued, 0, count));
}

bool CComPort::sendFrame(const QByteArray& frame) {
    const int count = int(frame.size());
    return Write(frame.constData(), count) == count;
}

void CComPort::releasePort() {
    QSerialPort* port = m_port;
    m_port = nullptr;
    heldDevices().remove(port->property("velmoraDeviceKey").toString());
    port->disconnect(this);
    port->close();
    // Close may be called from inside the receive callback, that is from
    // inside the port's own readyRead: the object goes once that has returned.
    if (m_delivering)
        port->deleteLater();
    else
        delete port;
}

void CComPort::Close() {
    if (m_port)
        releasePort();
    m_ended = false;
}

} // namespace LsComm
