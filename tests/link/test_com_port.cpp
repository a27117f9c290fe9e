// SPDX-License-Identifier: MIT
// The serial link on real pseudo-terminals: the test holds the master side
// (the scale's end of the cable) and the link opens the slave device through
// a port number, as the window does.
#include "link/com_port.h"
#include "link/serial_ports.h"
#include "received_pieces.h"
#include "tests/support/csv_table.h"
#include "tests/support/scale_sim_process.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

using LsComm::CComPort;
using velmora::SerialDevice;
using velmora::SerialPortDirectory;

namespace {

// The far end of a pseudo-terminal.
struct PtyPair {
    int master = -1;
    QString slave;
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~PtyPair() { closeMaster(); }
    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void send(const QByteArray& bytes) const {
        QCOMPARE(::write(master, bytes.data(), bytes.size()), bytes.size());
    }
    // What the link wrote, waiting up to timeoutMs for count bytes.
    QByteArray receive(int count, int timeoutMs = 2000) const {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < count && clock.elapsed() < timeoutMs) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, int(n));
            }
        }
        return got;
    }
};

// Gives the devices numbers 1, 2, ... in the order given, as the port list would show them.
void presentDevices(const QStringList& paths) {
    auto& dir = SerialPortDirectory::instance();
    dir.forgetNumbers();
    dir.setLister([paths] {
        QList<SerialDevice> devices;
        for (const QString& p : paths)
            devices.append({p, QStringLiteral("pseudo-terminal")});
        return devices;
    });
    QStringList names;
    QList<int> numbers;
    velmora::enumeratePorts(names, numbers);
}

} // namespace

class TestComPort : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        SerialPortDirectory::instance().setLister({});
        SerialPortDirectory::instance().forgetNumbers();
    }

    void burstArrivesInOrderInPiecesOfAtMost50() {
        PtyPair pty;
        QVERIFY(!pty.slave.isEmpty());
        presentDevices({pty.slave});
        CComPort link;
        ReceivedPieces got;
        QVERIFY(link.Open(1, 9600));
        link.setReceiveCallback(&ReceivedPieces::receive, &got);

        QByteArray burst;
        for (int i = 0; i < 120; ++i)
            burst.append(char('!' + i % 90));
        pty.send(burst);
        QTRY_COMPARE(got.all().size(), burst.size());
        QCOMPARE(got.all(), burst);
        QVERIFY(got.list.size() >= 3);
        for (const QByteArray& piece : got.list)
            QVERIFY(piece.size() >= 1 && piece.size() <= CComPort::kReadSize);

        // Frames go out byte for byte.
        const QByteArray frame("\x02RSGH\r\n");
        QCOMPARE(link.Write(frame.constData(), int(frame.size())), frame.size());
        QCOMPARE(pty.receive(int(frame.size())), frame);
        link.Close();
    }

    void openFailures() {
        PtyPair pty;
        presentDevices({pty.slave, QStringLiteral("/dev/velmora-no-such-device")});
        CComPort link, other;
        QVERIFY(!link.Open(0, 9600)); // no selection in the port list
        QVERIFY(!link.Open(7, 9600)); // no device carries 7
        QVERIFY(!link.Open(2, 9600)); // the device is gone
        QVERIFY(!link.IsOpen());

        // The device is held: a second link cannot have it until the first lets go.
        QVERIFY(link.Open(1, 9600));
        QVERIFY(!other.Open(1, 9600));
        QVERIFY(!other.IsOpen());
        link.Close();
        QVERIFY(other.Open(1, 115200));
        // Opening an open link closes it first, so reopening the same device
        // works; a baud rate the device cannot take leaves it as it was.
        QVERIFY(other.Open(1, 56000));
        QVERIFY(other.IsOpen());
    }

    void closedLinkIsInert() {
        CComPort link;
        link.Close();
        QCOMPARE(link.Write("\x02RSGH\r\n", 7), 0);
        QVERIFY(!link.IsOpen());
    }

    void bytesWithoutCallbackAreDropped() {
        PtyPair pty;
        presentDevices({pty.slave});
        CComPort link;
        QVERIFY(link.Open(1, 9600));
        pty.send("stale");
        QTest::qWait(100);
        ReceivedPieces got;
        link.setReceiveCallback(&ReceivedPieces::receive, &got);
        pty.send("fresh");
        QTRY_COMPARE(got.all(), QByteArray("fresh"));
    }

    // The receive assembler answers from inside the callback, and a finished
    // transfer may close the link there too.
    void callbackMayWriteAndClose() {
        PtyPair pty;
        presentDevices({pty.slave});
        CComPort link;
        QVERIFY(link.Open(1, 9600));
        struct Ctx {
            CComPort* link;
            int calls = 0;
        } ctx{&link};
        link.setReceiveCallback(
            [](void* c, const char*, int) {
                auto* ctx = static_cast<Ctx*>(c);
                ++ctx->calls;
                ctx->link->Write("\x02RSGC\r\n", 7);
                ctx->link->Close();
            },
            &ctx);
        pty.send(QByteArray(120, 'x'));
        QTRY_COMPARE(ctx.calls, 1);
        QCOMPARE(pty.receive(7), QByteArray("\x02RSGC\r\n"));
        QVERIFY(!link.IsOpen());
        QTest::qWait(50); // the closed port is disposed of from the event loop
        QCOMPARE(ctx.calls, 1);
        QVERIFY(link.Open(1, 9600));
    }

    // A USB adapter pulled out: the far end goes away while the link is open.
    void deviceDisappearsWhileOpen() {
        auto pty = std::make_unique<PtyPair>();
        presentDevices({pty->slave});
        CComPort link;
        ReceivedPieces got;
        QVERIFY(link.Open(1, 9600));
        link.setReceiveCallback(&ReceivedPieces::receive, &got);
        pty->send("abc");
        QTRY_COMPARE(got.all(), QByteArray("abc"));

        pty->closeMaster();
        QTRY_VERIFY(link.hasEnded());
        QTest::qWait(50);
        QCOMPARE(got.all(), QByteArray("abc"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link.Write("\x02RSGC\r\n", 7), 0);
        QVERIFY(clock.elapsed() < 1000);
        link.Close();
        QVERIFY(!link.IsOpen());
        QVERIFY(!link.hasEnded());
    }

    // The simulated scale on its own pseudo-terminal: a header of more than
    // 120 bytes goes out in one burst and arrives whole, in order, in pieces.
    void simulatorOverPseudoTerminal() {
        REQUIRE_SIM();
        QTemporaryDir dir;
        QStringList names;
        for (int i = 0; i < 8; ++i)
            names << QStringLiteral("Column%1-%2").arg(i).arg(QString(8, QLatin1Char(char('a' + i))));
        const QString goods = dir.filePath(QStringLiteral("goods.csv"));
        QVERIFY(velmora::test::writeCsv(goods, {names, QStringLiteral("1,2,3,4,5,6,7,8").split(u',')}));

        velmora::test::ScaleSim sim;
        QVERIFY(sim.startWith({QStringLiteral("--pty"), QStringLiteral("--goods"), goods}));
        presentDevices({sim.firstLine()});
        CComPort link;
        ReceivedPieces got;
        QVERIFY(link.Open(1, 9600));
        link.setReceiveCallback(&ReceivedPieces::receive, &got);
        QCOMPARE(link.Write("\x02RSGH\r\n", 7), 7);
        const QByteArray header = "\x02RSGH" + names.join(QLatin1Char(',')).toUtf8() + "\r\n";
        QVERIFY(header.size() >= 120);
        QTRY_COMPARE(got.all(), header);
        QVERIFY(got.list.size() >= 3);
        for (const QByteArray& piece : got.list)
            QVERIFY(piece.size() <= CComPort::kReadSize);

        got.list.clear();
        QCOMPARE(link.Write("\x02RSGC\r\n", 7), 7);
        QTRY_COMPARE(got.all(), QByteArray("\x02RSGC1,2,3,4,5,6,7,8\r\n"));
        link.Close();
    }

    // Another program holds the device: the simulator serving on it as on a
    // real serial line.
    void deviceHeldByAnotherProgram() {
        REQUIRE_SIM();
        PtyPair pty;
        velmora::test::ScaleSim sim;
        QVERIFY(sim.startWith(
            {QStringLiteral("--serial"), pty.slave, QStringLiteral("--baud"), QStringLiteral("9600")}));
        presentDevices({pty.slave});
        CComPort link;
        QVERIFY(!link.Open(1, 9600));
        sim.stop();
        QTRY_VERIFY(link.Open(1, 9600));
    }

    // The simulator ending takes the far end of its pseudo-terminal away.
    void simulatorEndingEndsTheLink() {
        REQUIRE_SIM();
        velmora::test::ScaleSim sim;
        QVERIFY(sim.startWith({QStringLiteral("--pty")}));
        presentDevices({sim.firstLine()});
        CComPort link;
        ReceivedPieces got;
        QVERIFY(link.Open(1, 9600));
        link.setReceiveCallback(&ReceivedPieces::receive, &got);
        sim.stop();
        QTRY_VERIFY(link.hasEnded());
        QCOMPARE(link.Write("\x02RSGH\r\n", 7), 0);
        QVERIFY(got.list.isEmpty());
        link.Close();
    }
};

QTEST_GUILESS_MAIN(TestComPort)
#include "test_com_port.moc"
