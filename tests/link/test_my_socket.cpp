// The TCP link against the simulated scale and loopback listeners of the
// test's own, and the input it drops while it waits for a connection.
#include "link/my_socket.h"
#include "received_pieces.h"
#include "tests/support/csv_table.h"
#include "tests/support/loopback_peers.h"
#include "tests/support/queued_input.h"
#include "tests/support/scale_sim_process.h"

#include <QPointer>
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
