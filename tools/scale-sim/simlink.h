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
    void setKeepsAnswersAcrossClose(bool keeps) { keepsAnswers_ = keeps; }
    void begin();
    void receive(const QByteArray& bytes);
    void end();

private:
    void enqueue(const QByteArray& piece, int extraDelayMs);
    int lateMsFor(const QByteArray& frame) const;
    void sendDue();

    SimScale& scale_;
    FrameLog* log_;
    LinkFaults faults_;
    std::function<void(const QByteArray&)> write_;
    std::function<void()> hangUp_;
    FrameCutter cutter_;

    struct Pending {
        QByteArray bytes;
        qint64 due; // on clock_
    };
    std::deque<Pending> queue_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool active_ = false;
    bool closeArmed_ = false;
    bool hangingUp_ = false;
    bool keepsAnswers_ = false;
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

    SimSession& session_;
    bool verbose_;
    QTcpServer* server_;
    QPointer<QTcpSocket> current_;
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

    SimSession& session_;
    bool verbose_;
    int master_ = -1;
    bool slaveOpen_ = false;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer hangupPoll_;
    // Answers not yet taken by the device, also those written while it is
    // closed: they wait for its next opening, as they would on the line.
    QByteArray out_;
    qsizetype outAt_ = 0; // the part of out_ before this has gone out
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
    SimSession& session_;
    QSerialPort* port_;
};

} // namespace velmora::sim
