// SPDX-License-Identifier: MIT
#pragma once

#include "tools/scale-sim/framelog.h"
#include "tools/scale-sim/simscale.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

class QSerialPort;
class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace velmora::sim {

// Faults of the channel: when and how the answers go out.
struct LinkFaults {
    int delayMs = 0;       // every reply waits this long before its first byte
    int chunkBytes = 0;    // cut every reply into pieces of this many bytes; 0 = whole
    int chunkPauseMs = 20; // pause between two pieces
    int closeAfter = 0;    // close the connection once after this many replies; 0 = never
    int closeAfterAck = 0; // close it once right after the n-th acknowledgement of a record; 0 = never
    // Send every acknowledgement of a record (SSGOK, SSVOK) a second time, as
    // a write of its own this many milliseconds after the first; -1 = never.
    int ackAgainAfterMs = -1;
    // Answers to frames that begin with one of these commands wait this many
    // milliseconds more. Answers leave in order, so the ones behind wait too.
    QList<QPair<QByteArray, int>> late;
};

// One connection's worth of serving: cuts frames, logs, asks the scale and
// sends its answers through the channel, paced by the link faults. The channel
// gives it two functions: write bytes, and hang up.
class SimSession : public QObject {
    Q_OBJECT
public:
    SimSession(SimScale& scale, FrameLog* log, LinkFaults faults);

    void setChannel(std::function<void(const QByteArray&)> write, std::function<void()> hangUp);
    // A serial line has no connection: the scale cannot tell that the
    // program closed the device, so answers it has not sent yet still go out
    // (and reach whoever opens the device next).
    void setKeepsAnswersAcrossClose(bool keeps) { m_keepsAnswers = keeps; }
    void begin();
    void receive(const QByteArray& bytes);
    void end();

private:
    void enqueue(const QByteArray& piece, int extraDelayMs);
    void enqueueAfterLast(const QByteArray& piece, int gapMs);
    int lateMsFor(const QByteArray& frame) const;
    void sendDue();

    SimScale& m_scale;
    FrameLog* m_log;
    LinkFaults m_faults;
    std::function<void(const QByteArray&)> m_write;
    std::function<void()> m_hangUp;
    FrameCutter m_cutter;

    struct Pending {
        QByteArray bytes;
        qint64 due; // on m_clock
    };
    std::deque<Pending> m_queue;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_active = false;
    bool m_closeArmed = false;
    bool m_closeAfterAckArmed = false;
    bool m_hangingUp = false;
    bool m_keepsAnswers = false;
};

// Serves TCP connections on one address, one after another.
class TcpChannel : public QObject {
    Q_OBJECT
public:
    TcpChannel(SimSession& session, bool verbose);
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;

private:
    void takeNext();
    void dropCurrent();

    SimSession& m_session;
    bool m_verbose;
    QTcpServer* m_server;
    QPointer<QTcpSocket> m_current;
};

// A pseudo-terminal of its own. A "connection" lasts from the program opening
// the device to its last close; the simulator notices both and keeps serving
// across any number of them.
class PtyChannel : public QObject {
    Q_OBJECT
public:
    PtyChannel(SimSession& session, bool verbose);
    ~PtyChannel() override;
    bool open(QString* devicePath, QString* error);

private:
    void readMaster();
    void pollHangup();
    void write(const QByteArray& bytes);
    void flushOut();
    void setOpen(bool open);

    SimSession& m_session;
    bool m_verbose;
    int m_master = -1;
    bool m_slaveOpen = false;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_hangupPoll;
    // Answers not yet taken by the device, also those written while it is
    // closed: they wait for its next opening, as they would on the line.
    QByteArray m_out;
    qsizetype m_outAt = 0; // the part of m_out before this has gone out
};

// A real serial device. The whole run is one connection.
class SerialChannel : public QObject {
    Q_OBJECT
public:
    explicit SerialChannel(SimSession& session);
    bool open(const QString& device, int baud, QString* error);

signals:
    void failed(const QString& why);

private:
    SimSession& m_session;
    QSerialPort* m_port;
};

} // namespace velmora::sim
