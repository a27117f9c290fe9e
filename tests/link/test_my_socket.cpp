// SPDX-License-Identifier: MIT
// The TCP link against the simulated scale and loopback listeners of the
// test's own, and the input it drops while it waits for a connection.
#include "link/my_socket.h"
#include "received_pieces.h"
#include "tests/support/csv_table.h"
#include "tests/support/loopback_peers.h"
#include "tests/support/queued_input.h"
#include "tests/support/scale_sim_process.h"

#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A click by mouse and a second one by the space key, both through the
// window system's queue.
void clickTwice(QWidget* w) {
    velmora::test::queueClick(w);
    velmora::test::queueSpaceKey(w);
}

// One connection attempt to its end, by beginConnect or by Connect: whether
// it was made, and how long it took.
struct Attempt {
    bool connected = false;
    int reports = 0;
    qint64 ms = 0;
};

Attempt attempt(CMySocket& link, const QString& address, quint16 port, bool blocking) {
    Attempt a;
    QElapsedTimer clock;
    clock.start();
    if (blocking) {
        a.connected = link.Connect(address, port);
        a.reports = 1;
    } else {
        QMetaObject::Connection c = QObject::connect(&link, &CMySocket::connectFinished, &link, [&](bool ok) {
            a.connected = ok;
            ++a.reports;
        });
        if (link.beginConnect(address, port))
            (void)QTest::qWaitFor([&] { return a.reports > 0; }, 20000);
        QObject::disconnect(c);
    }
    a.ms = clock.elapsed();
    return a;
}

} // namespace

class TestMySocket : public QObject {
    Q_OBJECT
private slots:
    // A goods header of about 3000 bytes from the simulator reaches the
    // callback whole and in order, in pieces of at most 1024 bytes; a second
    // transfer makes a fresh connection with the callback still in place.
    void simulatorBurstAndSecondTransfer() {
        REQUIRE_SIM();
        QTemporaryDir dir;
        QStringList names;
        for (int i = 0; i < 10; ++i)
            names << QStringLiteral("Name%1_").arg(i) + QString(293, QLatin1Char(char('a' + i)));
        const QString goods = dir.filePath(QStringLiteral("goods.csv"));
        QVERIFY(velmora::test::writeCsv(goods, {names, QStringLiteral("1,2,3,4,5,6,7,8,9,10").split(u',')}));
        velmora::test::ScaleSim sim;
        QVERIFY(sim.startWith(
            {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--goods"), goods}));

        CMySocket link;
        ReceivedPieces got;
        QVERIFY(link.Create());
        QVERIFY(link.Connect(QStringLiteral("127.0.0.1"), sim.port));
        link.setReceiveCallback(&ReceivedPieces::receive, &got);
        QCOMPARE(link.Send("\x02RSGH\r\n", 7), 7);
        const QByteArray header = "\x02RSGH" + names.join(QLatin1Char(',')).toUtf8() + "\r\n";
        QVERIFY(header.size() >= 3000);
        QTRY_COMPARE(got.all(), header);
        QVERIFY(got.list.size() >= 3);
        for (const QByteArray& piece : got.list)
            QVERIFY(piece.size() >= 1 && piece.size() <= CMySocket::kReceiveSize);
        link.Close();
        link.Close(); // a closed socket is left alone
        QCOMPARE(link.Send("x", 1), -1);

        got.list.clear();
        QVERIFY(link.Create());
        QVERIFY(link.Connect(QStringLiteral("127.0.0.1"), sim.port));
        QCOMPARE(link.Send("\x02RSGF\r\n", 7), 7);
        QTRY_VERIFY(got.all().endsWith("\r\n"));
        QVERIFY(got.all().startsWith("\x02RSGF"));
        link.Close();
    }

    void connectFailures() {
        CMySocket link;
        QVERIFY(!link.Connect(QStringLiteral("127.0.0.1"), 55555)); // no Create
        QVERIFY(link.Create());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!link.Connect(QStringLiteral("127.0.0.1"), closedPort()));
        QVERIFY2(clock.elapsed() < 1000, "a refused connect fails at once");
        QVERIFY(!link.isConnected());
        link.Close();
        QVERIFY(!link.IsOpen());
    }

    // Why an attempt failed, by either way of connecting: a port where
    // nothing listens is refused at once; a scale that is there but silent
    // is given up after the connect time-out, with nothing half-open left;
    // a name Qt rejects before any lookup (so nothing leaves the machine) is
    // a name not found.
    void connectFailureReasons_data() {
        QTest::addColumn<int>("peer"); // 0 closed port, 1 silent listener, 2 no address
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, int peer, bool blocking, ConnectFailure f, const char* text) {
            QTest::newRow(name) << peer << blocking << int(f) << QString::fromLatin1(text);
        };
        for (const bool blocking : {false, true}) {
            const QByteArray way = blocking ? "Connect: " : "beginConnect: ";
            row(way + "refused", 0, blocking, ConnectFailure::Refused, "refused");
            row(way + "silent", 1, blocking, ConnectFailure::TimedOut, "no answer within 0.4 s");
            row(way + "bad name", 2, blocking, ConnectFailure::NameNotFound, "name not found");
        }
    }
    void connectFailureReasons() {
        QFETCH(int, peer);
        QFETCH(bool, blocking);
        QFETCH(int, failure);
        QFETCH(QString, text);
        FullListener silent;
        QVERIFY(silent.ok);
        const quint16 port = peer == 0 ? closedPort() : silent.port;
        const QString address = peer == 2 ? QStringLiteral("no such host") : QStringLiteral("127.0.0.1");

        CMySocket link;
        QCOMPARE(link.connectTimeout(), CMySocket::kDefaultConnectTimeoutMs);
        link.setConnectTimeout(400);
        QVERIFY(link.Create());
        const Attempt a = attempt(link, address, port, blocking);
        QVERIFY(!a.connected);
        QCOMPARE(a.reports, 1);
        QCOMPARE(int(link.lastConnectFailure()), failure);
        QCOMPARE(link.lastConnectFailureText(), text);
        QVERIFY(!link.isConnected());
        if (peer == 1) {
            QVERIFY2(a.ms >= 350 && a.ms < 900, QByteArray::number(a.ms));
            QCOMPARE(halfOpenTo(port), 0);
        } else {
            QVERIFY2(a.ms < 1000, QByteArray::number(a.ms));
        }
        QTest::qWait(50);
        QCOMPARE(a.reports, 1);

        // The same socket connects afterwards, and the reason is cleared.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QVERIFY(attempt(link, QStringLiteral("127.0.0.1"), server.serverPort(), blocking).connected);
        QCOMPARE(link.lastConnectFailure(), ConnectFailure::None);
    }

    // A silent attempt closed while under way (the operator gives up) reports
    // nothing, even after its time-out would have come, and leaves no
    // half-open connection.
    void closeDuringAttempt() {
        FullListener silent;
        QVERIFY(silent.ok);
        CMySocket link;
        link.setConnectTimeout(200);
        int reports = 0;
        QObject::connect(&link, &CMySocket::connectFinished, &link, [&reports] { ++reports; });
        QVERIFY(link.Create());
        QVERIFY(link.beginConnect(QStringLiteral("127.0.0.1"), silent.port));
        QTRY_COMPARE(halfOpenTo(silent.port), 1);
        link.Close();
        QCOMPARE(halfOpenTo(silent.port), 0);
        QTest::qWait(400);
        QCOMPARE(reports, 0);
        QCOMPARE(link.lastConnectFailure(), ConnectFailure::None);
    }

    // The reasons the system gives without a way to the address, in a network
    // of the test's own with its loopback down (nothing can leave it): no
    // route to 127.0.0.1, and a name whose lookup cannot reach a server.
    void reasonsInAnEmptyNetwork() {
        if (qEnvironmentVariableIsSet("VELMORA_TEST_EMPTY_NETWORK")) {
            CMySocket link;
            QVERIFY(link.Create());
            QVERIFY(!attempt(link, QStringLiteral("127.0.0.1"), 55555, false).connected);
            QCOMPARE(link.lastConnectFailure(), ConnectFailure::NoRoute);
            QCOMPARE(link.lastConnectFailureText(), QStringLiteral("no route to host"));
            QVERIFY(!attempt(link, QStringLiteral("no-such-host.invalid"), 55555, false).connected);
            QCOMPARE(link.lastConnectFailure(), ConnectFailure::NameNotFound);
            return;
        }
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")}) !=
            0)
            QSKIP("no network namespace of our own here (unshare -rn)");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_TEST_EMPTY_NETWORK"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rn"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("reasonsInAnEmptyNetwork")});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll());
    }

    // Connections begun without waiting: several side by side on one event
    // loop, each reported once; a refused one reports failure; a socket
    // closed while its attempt is under way reports nothing.
    void beginConnectSideBySide() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        CMySocket links[3];
        QList<bool> reports[3];
        for (int i = 0; i < 3; ++i) {
            QObject::connect(&links[i], &CMySocket::connectFinished, &links[i],
                             [&reports, i](bool ok) { reports[i] << ok; });
            QVERIFY(!links[i].beginConnect(QStringLiteral("127.0.0.1"), server.serverPort())); // no Create
            QVERIFY(links[i].Create());
        }
        QVERIFY(links[0].beginConnect(QStringLiteral("127.0.0.1"), server.serverPort()));
        QVERIFY(links[1].beginConnect(QStringLiteral("127.0.0.1"), closedPort()));
        QVERIFY(!links[0].beginConnect(QStringLiteral("127.0.0.1"), server.serverPort())); // under way
        FullListener silent;
        QVERIFY(silent.ok);
        QVERIFY(links[2].beginConnect(QStringLiteral("127.0.0.1"), silent.port));
        QTRY_COMPARE(reports[0], QList<bool>{true});
        QTRY_COMPARE(reports[1], QList<bool>{false});
        QVERIFY(links[0].isConnected());
        QVERIFY(!links[1].isConnected());
        links[2].Close();
        QTest::qWait(100);
        QVERIFY(reports[2].isEmpty());

        // Received bytes reach the callback as after Connect.
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* far = server.nextPendingConnection();
        ReceivedPieces got;
        links[0].setReceiveCallback(&ReceivedPieces::receive, &got);
        far->write("\x02RSGE\r\n");
        QTRY_COMPARE(got.all(), QByteArray("\x02RSGE\r\n"));
        QCOMPARE(reports[0].size(), 1);
    }

    // A receiver that closes the link on the report of a refused attempt, as
    // velmora-cli does before it tries again, and begins the next one: the
    // report comes from inside a signal of the socket, so the socket must
    // outlive that signal (deleting it there crashed velmora-cli whenever a
    // scale was down).
    void closeOnFailedReport() {
        CMySocket link;
        int reports = 0;
        bool outlived = true;
        QObject::connect(&link, &CMySocket::connectFinished, &link, [&](bool ok) {
            QVERIFY(!ok);
            ++reports;
            const QPointer<QTcpSocket> socket = link.findChild<QTcpSocket*>();
            link.Close();
            outlived = outlived && socket;
            if (reports < 3) {
                QVERIFY(link.Create());
                QVERIFY(link.beginConnect(QStringLiteral("127.0.0.1"), closedPort()));
            }
        });
        QVERIFY(link.Create());
        QVERIFY(link.beginConnect(QStringLiteral("127.0.0.1"), closedPort()));
        QTRY_COMPARE(reports, 3);
        QVERIFY(outlived);
        QTest::qWait(50);
        QCOMPARE(reports, 3);
        QVERIFY(!link.IsOpen());
        QTRY_VERIFY(link.findChildren<QTcpSocket*>().isEmpty()); // deleted later all the same
    }

    // The port's low 16 bits are used, as the scale search does.
    void portIsTakenModulo65536() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        CMySocket link;
        QVERIFY(link.Create());
        QVERIFY(link.Connect(QStringLiteral("127.0.0.1"), server.serverPort() + 65536));
    }

    // Bytes the scale sends before the callback is installed wait for it;
    // the scale hanging up delivers nothing and breaks nothing.
    void earlyBytesAndHangUp() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        CMySocket link;
        QVERIFY(link.Create());
        QVERIFY(link.Connect(QStringLiteral("127.0.0.1"), server.serverPort()));
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* far = server.nextPendingConnection();
        far->write("\x02RSGE\r\n");
        far->flush();
        QTest::qWait(50);
        ReceivedPieces got;
        link.setReceiveCallback(&ReceivedPieces::receive, &got);
        QTRY_COMPARE(got.all(), QByteArray("\x02RSGE\r\n"));

        // Frames arrive whole at the far end.
        QCOMPARE(link.Send("\x02RSGC\r\n", 7), 7);
        QByteArray atScale;
        QTRY_COMPARE((atScale += far->readAll()), QByteArray("\x02RSGC\r\n"));

        far->disconnectFromHost();
        QTest::qWait(100);
        QCOMPARE(got.list.size(), 1);
        link.Send("\x02RSGC\r\n", 7); // no reply will come; nothing breaks
        link.Close();
    }

    // Clicks and keys made while the window waits for a connection are not
    // replayed once the connection is made; without a wait they do act.
    void inputDuringConnectIsDropped() {
        QWidget window;
        QPushButton button(QStringLiteral("Rd. Goods"), &window);
        button.setGeometry(10, 10, 120, 30);
        window.resize(200, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button.setFocus();
        int clicks = 0;
        connect(&button, &QPushButton::clicked, &button, [&clicks] { ++clicks; });

        clickTwice(&button);
        QTRY_COMPARE(clicks, 2); // the fixture clicks for real: once by mouse, once by the space key

        FullListener slow;
        CMySocket link;
        QVERIFY(link.Create());
        QTimer::singleShot(100, &button, [&] {
            clickTwice(&button);
            QTimer::singleShot(100, &button, [&] { slow.makeRoom(); });
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(link.Connect(QStringLiteral("127.0.0.1"), slow.port));
        QVERIFY2(clock.elapsed() >= 150, "the connect must have waited while the clicks came");
        QTest::qWait(100);
        QCOMPARE(clicks, 2);

        // Input after the wait acts as usual.
        clickTwice(&button);
        QTRY_COMPARE(clicks, 4);
    }
};

QTEST_MAIN(TestMySocket)
#include "test_my_socket.moc"
