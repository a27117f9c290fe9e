// SPDX-License-Identifier: MIT
#include "tools/scale-sim/simlink.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace velmora::sim {

// Each close fault is armed only for a positive count. The test in receive() uses >=, so without
// these flags a count of 0, which means never, would already hang up on the first frame.
SimSession::SimSession(SimScale& scale, FrameLog* log, LinkFaults faults)
    : m_scale(scale), m_log(log), m_faults(faults), m_closeArmed(faults.closeAfter > 0),
      m_closeAfterAckArmed(faults.closeAfterAck > 0) {
    // Started once and not restarted by begin(), so due times queued in one connection stay
    // comparable in the next when answers are kept.
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SimSession::sendDue);
}

void SimSession::setChannel(std::function<void(const QByteArray&)> write, std::function<void()> hangUp) {
    m_write = std::move(write);
    m_hangUp = std::move(hangUp);
}

// The close faults are not armed again here: each fires once in the life of the session, not once
// per connection.
void SimSession::begin() {
    m_active = true;
    m_hangingUp = false;
    // A channel that keeps its answers leaves both queue and timer untouched, because pieces still
    // queued need the running timer to get out.
    if (!m_keepsAnswers) {
        m_queue.clear();
        m_timer.stop();
    }
    m_cutter.reset();
    if (m_log)
        m_log->connectionStarted();
    m_scale.linkOpened();
}

// Safe to call twice: the guard reports linkClosed() only for a session that has begun.
void SimSession::end() {
    if (!m_active)
        return;
    m_active = false;
    m_hangingUp = false;
    if (!m_keepsAnswers) {
        m_queue.clear();
        m_timer.stop();
    }
    m_cutter.reset();
    m_scale.linkClosed();
}

void SimSession::receive(const QByteArray& bytes) {
    // Bytes may arrive before the channel has announced a connection: PtyChannel::pollHangup()
    // passes on what a program wrote before closing again, and the session starts itself here.
    if (!m_active)
        begin();
    if (m_log)
        m_log->received(bytes);
    m_cutter.feed(bytes, [this](const QByteArray& frame) {
        if (m_hangingUp)
            return; // the line is going dead: nothing more is answered
        const int late = lateMsFor(frame);
        // Must be read before handleFrame(), since the comparison below detects an acknowledgement
        // by the rise of this count.
        const int acksBefore = m_scale.acknowledgements();
        const QList<QByteArray> pieces = m_scale.handleFrame(frame);
        for (const QByteArray& piece : pieces)
            enqueue(piece, late);
        // A record frame is answered by one piece, so a new acknowledgement
        // is the last piece.
        if (m_faults.ackAgainAfterMs >= 0 && m_scale.acknowledgements() > acksBefore && !pieces.isEmpty())
            enqueueAfterLast(pieces.last(), m_faults.ackAgainAfterMs);
        bool hangUp = false;
        // The count covers replies the scale has produced, not those written, so some may still be
        // queued. One frame can yield several pieces, hence >=: with closeAfter = 3, a jump from 2
        // to 4 still triggers.
        if (m_closeArmed && m_scale.repliesSent() >= m_faults.closeAfter) {
            m_closeArmed = false;
            hangUp = true;
        }
        if (m_closeAfterAckArmed && m_scale.acknowledgements() >= m_faults.closeAfterAck) {
            m_closeAfterAckArmed = false;
            hangUp = true;
        }
        if (hangUp) {
            // Set before the queue is looked at: with pieces still waiting, sendDue() hangs up
            // after the last one. With an empty queue everything has already been written and no
            // timer will fire, so it is done here.
            m_hangingUp = true;
            if (m_queue.empty() && m_hangUp)
                m_hangUp();
        }
    });
}

// The first matching entry wins, so the order of the list matters: a short prefix placed before a
// longer one that begins with it hides the longer one.
int SimSession::lateMsFor(const QByteArray& frame) const {
    for (const auto& [command, ms] : m_faults.late)
        if (frame.startsWith(command))
            return ms;
    return 0;
}

void SimSession::enqueue(const QByteArray& piece, int extraDelayMs) {
    // The direct write is allowed only while nothing is queued; otherwise an undelayed answer
    // would overtake a delayed one.
    if (m_faults.delayMs <= 0 && extraDelayMs <= 0 && m_faults.chunkBytes <= 0 && m_queue.empty()) {
        if (m_write)
            m_write(piece);
        return;
    }
    const qint64 now = m_clock.elapsed();
    // A piece is never due before the one queued last. With now = 1000, delayMs = 100 and a last
    // due time of 1500, it is due at 1500, not 1100. Ten bytes with chunkBytes = 4 and a pause of
    // 20 then leave as 4, 4 and 2 bytes at 1500, 1520 and 1540.
    qint64 due = std::max(now + m_faults.delayMs + extraDelayMs, m_queue.empty() ? now : m_queue.back().due);
    // An empty piece gives a step of 0 when replies are not cut, but the loop then has no pass, so
    // it cannot spin.
    const int step = m_faults.chunkBytes > 0 ? m_faults.chunkBytes : int(piece.size());
    for (int at = 0; at < piece.size(); at += step) {
        m_queue.push_back({piece.mid(at, step), due});
        due += m_faults.chunkPauseMs;
    }
    // A running timer is already set for the front of the queue, which appending does not change.
    // Only an idle one needs sendDue() to write what is due and arm it.
    if (!m_timer.isActive())
        sendDue();
}

// The piece leaves gapMs after the last one queued (or sent, when none is).
void SimSession::enqueueAfterLast(const QByteArray& piece, int gapMs) {
    const qint64 now = m_clock.elapsed();
    // The gap counts from the last chunk of the acknowledgement, and delayMs is not added again: a
    // last chunk due at 1540 with a gap of 50 puts the copy at 1590.
    const qint64 due = (m_queue.empty() ? now : m_queue.back().due) + gapMs;
    const int step = m_faults.chunkBytes > 0 ? m_faults.chunkBytes : int(piece.size());
    qint64 at = due;
    for (int from = 0; from < piece.size(); from += step) {
        m_queue.push_back({piece.mid(from, step), at});
        at += m_faults.chunkPauseMs;
    }
    if (!m_timer.isActive())
        sendDue();
}

void SimSession::sendDue() {
    while (!m_queue.empty() && m_queue.front().due <= m_clock.elapsed()) {
        // Copied and popped before the write, so the queue is consistent while the channel's
        // function runs, even if that ends the session and clears the queue.
        const QByteArray bytes = m_queue.front().bytes;
        m_queue.pop_front();
        if (m_write)
            m_write(bytes);
    }
    if (!m_queue.empty()) {
        // The clock may pass the due time between the loop's test and this line; the clamp keeps
        // the interval from going negative.
        m_timer.start(int(std::max<qint64>(0, m_queue.front().due - m_clock.elapsed())));
        return;
    }
    // Reached only with the queue drained, so a hang-up decided in receive() cuts off no answer
    // still queued.
    if (m_hangingUp && m_hangUp)
        m_hangUp();
}

// ---------------------------------------------------------------------------

TcpChannel::TcpChannel(SimSession& session, bool verbose)
    : m_session(session), m_verbose(verbose), m_server(new QTcpServer(this)) {
    // While a client is being served, a new one stays pending in the server until dropCurrent()
    // calls takeNext().
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        if (!m_current)
            takeNext();
    });
}

bool TcpChannel::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (!m_server->listen(address, port)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 TcpChannel::port() const {
    return m_server->serverPort();
}

void TcpChannel::takeNext() {
    // Clients that left while waiting are skipped. m_current is tested again on each pass because
    // serving a socket's first bytes may already have dropped it.
    while (!m_current && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        m_current = socket;
        // Pieces of a cut reply must leave as separate segments.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_verbose)
            fprintf(stderr, "connection from %s:%u\n", qPrintable(socket->peerAddress().toString()),
                    socket->peerPort());
        // Both functions hold the bare socket pointer, so dropCurrent() must replace them before
        // the socket is deleted.
        m_session.setChannel([socket](const QByteArray& bytes) { socket->write(bytes); },
                             [socket] { socket->disconnectFromHost(); });
        m_session.begin();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket == m_current)
                m_session.receive(socket->readAll());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == m_current)
                dropCurrent();
        });
        // Data that arrived before readyRead was connected would raise no signal of its own, and
        // the request would lie there until more bytes came.
        if (socket->bytesAvailable() > 0)
            m_session.receive(socket->readAll());
    }
}

// Runs inside the socket's own disconnected signal, hence deleteLater(). The session is ended and
// its channel removed first, and m_current must be null before takeNext(), whose loop otherwise
// does nothing.
void TcpChannel::dropCurrent() {
    if (m_verbose)
        fprintf(stderr, "connection closed\n");
    m_session.end();
    m_session.setChannel(nullptr, nullptr);
    m_current->deleteLater();
    m_current = nullptr;
    takeNext();
}

// ---------------------------------------------------------------------------

PtyChannel::PtyChannel(SimSession& session, bool verbose) : m_session(session), m_verbose(verbose) {
    // A scale on a serial line listens all the time; the pseudo-terminal's
    // master side cannot wait for the program to open the device, so it
    // looks every millisecond (the program's first request waits for it).
    m_hangupPoll.setInterval(1);
    connect(&m_hangupPoll, &QTimer::timeout, this, &PtyChannel::pollHangup);
}

PtyChannel::~PtyChannel() {
    if (m_master >= 0)
        ::close(m_master);
}

// The fail helper reads errno, so it has to be called directly after the failing call. After a
// failure m_master may stay open; the destructor closes it.
bool PtyChannel::open(QString* devicePath, QString* error) {
    const auto fail = [&](const char* what) {
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return fail("grantpt/unlockpt");
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0)
        return fail("ptsname");
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    // Raw mode is a property of the slave side: open it once to set it. Its
    // close leaves the master in the "hung up" state until the program opens
    // the device, which pollHangup() watches for.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0)
        return fail("open slave");
    termios tio{};
    // Raw mode turns off echo, line buffering and newline translation, which would alter the
    // frames or send answers back as input. If the attributes cannot be read, open() carries on
    // without it.
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slave, TCSANOW, &tio);
    }
    ::close(slave);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    // Both notifiers stay off until the device is opened; while it is closed, pollHangup() does
    // the watching.
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyChannel::readMaster);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyChannel::flushOut);

    m_session.setChannel([this](const QByteArray& bytes) { write(bytes); },
                         [] {
                             // A pseudo-terminal cannot be hung up from this side without losing
                             // its name; the session stays deaf until the program closes it.
                         });
    m_session.setKeepsAnswersAcrossClose(true);
    m_hangupPoll.start();
    *devicePath = QString::fromLocal8Bit(name);
    return true;
}

// Switches between two ways of watching the master: the poll timer while the device is closed, the
// read notifier while it is open. The session begins before reading is enabled, so the first bytes
// fall into the new connection.
void PtyChannel::setOpen(bool open) {
    if (open == m_slaveOpen)
        return;
    m_slaveOpen = open;
    if (m_verbose)
        fprintf(stderr, open ? "device opened\n" : "device closed\n");
    if (open) {
        m_session.begin();
        m_hangupPoll.stop();
        m_readNotifier->setEnabled(true);
        flushOut(); // answers that came due while the device was closed
    } else {
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        m_session.end();
        m_hangupPoll.start();
    }
}

void PtyChannel::pollHangup() {
    // The zero timeout keeps this from blocking the event loop. POLLHUP is reported without being
    // asked for, and its absence means that the program holds the device open.
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return;
    if (!(p.revents & POLLHUP)) {
        setOpen(true);
        readMaster();
        return;
    }
    if (p.revents & POLLIN) {
        // The program opened, wrote and closed again between two polls:
        // still read what it sent, so the log and the tables see it.
        char buf[4096];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            // m_slaveOpen is still false here, so receive() begins the session and end() closes it
            // at once. The answers stay in the session's queue or in m_out until the device is
            // opened.
            m_session.receive(QByteArray(buf, int(n)));
            m_session.end();
        }
    }
}

// Reads until the master has nothing left, which relies on O_NONBLOCK: a blocking descriptor would
// stall the simulator in the last read. A read of 0 bytes counts as a close, like an error.
void PtyChannel::readMaster() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            m_session.receive(QByteArray(buf, int(n)));
            if (!m_slaveOpen)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        setOpen(false); // EIO: the program closed the device
        return;
    }
}

void PtyChannel::write(const QByteArray& bytes) {
    m_out += bytes;
    if (m_slaveOpen)
        flushOut();
}

void PtyChannel::flushOut() {
    // Written from an offset, so a flood of answers costs its size once.
    while (m_slaveOpen && m_outAt < m_out.size()) {
        const ssize_t n = ::write(m_master, m_out.constData() + m_outAt, size_t(m_out.size() - m_outAt));
        if (n > 0) {
            // A write may take only part: if 4000 of 5000 bytes go out, the next attempt starts at
            // offset 4000.
            m_outAt += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Enabled only while the device refuses more bytes; a writable descriptor would
            // otherwise wake the event loop constantly. The notifier calls this method again,
            // which goes on from m_outAt.
            m_writeNotifier->setEnabled(true);
            return;
        }
        break; // the device went away (readMaster() notices); the rest waits for its reopening
    }
    // The buffer is released only when all of it is out. After a break the offset stands, so the
    // next opening continues with the first unsent byte.
    if (m_outAt >= m_out.size()) {
        m_out.clear();
        m_outAt = 0;
    }
    m_writeNotifier->setEnabled(false);
}

// ---------------------------------------------------------------------------

SerialChannel::SerialChannel(SimSession& session) : m_session(session), m_port(new QSerialPort(this)) {}

// The conditions run in order and stop at the first failure, so errorString() describes that step.
// The line is set to 8 data bits, no parity, one stop bit and no flow control.
bool SerialChannel::open(const QString& device, int baud, QString* error) {
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite) || !m_port->setBaudRate(baud) ||
        !m_port->setDataBits(QSerialPort::Data8) || !m_port->setParity(QSerialPort::NoParity) ||
        !m_port->setStopBits(QSerialPort::OneStop) || !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(device, m_port->errorString());
        return false;
    }
    connect(m_port, &QSerialPort::readyRead, this, [this] { m_session.receive(m_port->readAll()); });
    // Connected only after the port is set up, so a failure to open is reported through the return
    // value and not also by failed(). Timeouts are not treated as a failure of the device.
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
            emit failed(m_port->errorString());
    });
    m_session.setChannel([this](const QByteArray& bytes) { m_port->write(bytes); },
                         [] {
                             // A serial line has no connection to close: the session stays deaf.
                         });
    m_session.setKeepsAnswersAcrossClose(true);
    m_session.begin();
    return true;
}

} // namespace velmora::sim
