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

SimSession::SimSession(SimScale& scale, FrameLog* log, LinkFaults faults)
    : scale_(scale), log_(log), faults_(faults), closeArmed_(faults.closeAfter > 0) {
    clock_.start();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SimSession::sendDue);
}

void SimSession::setChannel(std::function<void(const QByteArray&)> write, std::function<void()> hangUp) {
    write_ = std::move(write);
    hangUp_ = std::move(hangUp);
}

void SimSession::begin() {
    active_ = true;
    hangingUp_ = false;
    if (!keepsAnswers_) {
        queue_.clear();
        timer_.stop();
    }
    cutter_.reset();
    if (log_)
        log_->connectionStarted();
    scale_.linkOpened();
}

void SimSession::end() {
    if (!active_)
        return;
    active_ = false;
    hangingUp_ = false;
    if (!keepsAnswers_) {
        queue_.clear();
        timer_.stop();
    }
    cutter_.reset();
    scale_.linkClosed();
}

void SimSession::receive(const QByteArray& bytes) {
    if (!active_)
        begin();
    if (log_)
        log_->received(bytes);
    cutter_.feed(bytes, [this](const QByteArray& frame) {
        if (hangingUp_)
            return; // the line is going dead: nothing more is answered
        const int late = lateMsFor(frame);
        for (const QByteArray& piece : scale_.handleFrame(frame))
            enqueue(piece, late);
        if (closeArmed_ && scale_.repliesSent() >= faults_.closeAfter) {
            closeArmed_ = false;
            hangingUp_ = true;
            if (queue_.empty() && hangUp_)
                hangUp_();
        }
    });
}

int SimSession::lateMsFor(const QByteArray& frame) const {
    for (const auto& [command, ms] : faults_.late)
        if (frame.startsWith(command))
            return ms;
    return 0;
}

void SimSession::enqueue(const QByteArray& piece, int extraDelayMs) {
    if (faults_.delayMs <= 0 && extraDelayMs <= 0 && faults_.chunkBytes <= 0 && queue_.empty()) {
        if (write_)
            write_(piece);
        return;
    }
    const qint64 now = clock_.elapsed();
    qint64 due = std::max(now + faults_.delayMs + extraDelayMs, queue_.empty() ? now : queue_.back().due);
    const int step = faults_.chunkBytes > 0 ? faults_.chunkBytes : int(piece.size());
    for (int at = 0; at < piece.size(); at += step) {
        queue_.push_back({piece.mid(at, step), due});
        due += faults_.chunkPauseMs;
    }
    if (!timer_.isActive())
        sendDue();
}

void SimSession::sendDue() {
    while (!queue_.empty() && queue_.front().due <= clock_.elapsed()) {
        const QByteArray bytes = queue_.front().bytes;
        queue_.pop_front();
        if (write_)
            write_(bytes);
    }
    if (!queue_.empty()) {
        timer_.start(int(std::max<qint64>(0, queue_.front().due - clock_.elapsed())));
        return;
    }
    if (hangingUp_ && hangUp_)
        hangUp_();
}

// ---------------------------------------------------------------------------

TcpChannel::TcpChannel(SimSession& session, bool verbose)
    : session_(session), verbose_(verbose), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] {
        if (!current_)
            takeNext();
    });
}

bool TcpChannel::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (!server_->listen(address, port)) {
        if (error)
            *error = server_->errorString();
        return false;
    }
    return true;
}

quint16 TcpChannel::port() const {
    return server_->serverPort();
}

void TcpChannel::takeNext() {
    while (!current_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        current_ = socket;
        // Pieces of a cut reply must leave as separate segments.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (verbose_)
            fprintf(stderr, "connection from %s:%u\n", qPrintable(socket->peerAddress().toString()),
                    socket->peerPort());
        session_.setChannel([socket](const QByteArray& bytes) { socket->write(bytes); },
                            [socket] { socket->disconnectFromHost(); });
        session_.begin();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket == current_)
                session_.receive(socket->readAll());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == current_)
                dropCurrent();
        });
        if (socket->bytesAvailable() > 0)
            session_.receive(socket->readAll());
    }
}

void TcpChannel::dropCurrent() {
    if (verbose_)
        fprintf(stderr, "connection closed\n");
    session_.end();
    session_.setChannel(nullptr, nullptr);
    current_->deleteLater();
    current_ = nullptr;
    takeNext();
}

// ---------------------------------------------------------------------------

PtyChannel::PtyChannel(SimSession& session, bool verbose) : session_(session), verbose_(verbose) {
    hangupPoll_.setInterval(5);
    connect(&hangupPoll_, &QTimer::timeout, this, &PtyChannel::pollHangup);
}

PtyChannel::~PtyChannel() {
    if (master_ >= 0)
        ::close(master_);
}

bool PtyChannel::open(QString* devicePath, QString* error) {
    const auto fail = [&](const char* what) {
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
        return false;
    };
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        return fail("grantpt/unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0)
        return fail("ptsname");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // Raw mode is a property of the slave side: open it once to set it. Its
    // close leaves the master in the "hung up" state until the program opens
    // the device, which pollHangup() watches for.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0)
        return fail("open slave");
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slave, TCSANOW, &tio);
    }
    ::close(slave);

    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    readNotifier_->setEnabled(false);
    connect(readNotifier_, &QSocketNotifier::activated, this, &PtyChannel::readMaster);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &PtyChannel::flushOut);

    session_.setChannel([this](const QByteArray& bytes) { write(bytes); },
                        [] {
                            // A pseudo-terminal cannot be hung up from this side without losing
                            // its name; the session stays deaf until the program closes it.
                        });
    session_.setKeepsAnswersAcrossClose(true);
    hangupPoll_.start();
    *devicePath = QString::fromLocal8Bit(name);
    return true;
}

void PtyChannel::setOpen(bool open) {
    if (open == slaveOpen_)
        return;
    slaveOpen_ = open;
    if (verbose_)
        fprintf(stderr, open ? "device opened\n" : "device closed\n");
    if (open) {
        session_.begin();
        hangupPoll_.stop();
        readNotifier_->setEnabled(true);
        flushOut(); // answers that came due while the device was closed
    } else {
        readNotifier_->setEnabled(false);
        writeNotifier_->setEnabled(false);
        session_.end();
        hangupPoll_.start();
    }
}

void PtyChannel::pollHangup() {
    pollfd p{master_, POLLIN, 0};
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
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            session_.receive(QByteArray(buf, int(n)));
            session_.end();
        }
    }
}

void PtyChannel::readMaster() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            session_.receive(QByteArray(buf, int(n)));
            if (!slaveOpen_)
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
    out_ += bytes;
    if (slaveOpen_)
        flushOut();
}

void PtyChannel::flushOut() {
    // Written from an offset, so a flood of answers costs its size once.
    while (slaveOpen_ && outAt_ < out_.size()) {
        const ssize_t n = ::write(master_, out_.constData() + outAt_, size_t(out_.size() - outAt_));
        if (n > 0) {
            outAt_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        break; // the device went away (readMaster() notices); the rest waits for its reopening
    }
    if (outAt_ >= out_.size()) {
        out_.clear();
        outAt_ = 0;
    }
    writeNotifier_->setEnabled(false);
}

// ---------------------------------------------------------------------------

SerialChannel::SerialChannel(SimSession& session) : session_(session), port_(new QSerialPort(this)) {}

bool SerialChannel::open(const QString& device, int baud, QString* error) {
    port_->setPortName(device);
    if (!port_->open(QIODevice::ReadWrite) || !port_->setBaudRate(baud) ||
        !port_->setDataBits(QSerialPort::Data8) || !port_->setParity(QSerialPort::NoParity) ||
        !port_->setStopBits(QSerialPort::OneStop) || !port_->setFlowControl(QSerialPort::NoFlowControl)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(device, port_->errorString());
        return false;
    }
    connect(port_, &QSerialPort::readyRead, this, [this] { session_.receive(port_->readAll()); });
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
            emit failed(port_->errorString());
    });
    session_.setChannel([this](const QByteArray& bytes) { port_->write(bytes); },
                        [] {
                            // A serial line has no connection to close: the session stays deaf.
                        });
    session_.setKeepsAnswersAcrossClose(true);
    session_.begin();
    return true;
}

} // namespace velmora::sim
