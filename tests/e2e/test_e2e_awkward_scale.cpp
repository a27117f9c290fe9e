// SPDX-License-Identifier: MIT
// A scale is not polite: answers glued to the next one, answers that come
// twice or in a flood, a late answer from the previous transfer on a serial
// line, and acknowledgements in answer to a read. Through the real window,
// every record ends up on the scale exactly once, the status says how the
// transfer ended, and the table ends with one blank row.

#include "tests/support/e2e_session.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::e2e;

namespace {

int countOf(const QList<QByteArray>& frames, const QByteArray& frame) {
    return int(std::count(frames.begin(), frames.end(), Session::logged(frame)));
}

} // namespace

class TestE2eAwkwardScale : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString goodsFile(const Table& rows) { return goodsCsv(m_dir.filePath("goods.csv"), rows); }

private slots:
    // Nine records, two to a piece: the last goes out glued to the end
    // reply, and the scale answers the request Velmora sent on that last
    // record with a second end reply.
    void lastRecordGluedToTheEndReply_data() { addLinks(); }
    void lastRecordGluedToTheEndReply() {
        QFETCH(Link, link);
        const Table goods = tenGoods(9);
        Session s;
        QVERIFY2(s.start(link, {"--pair", "--goods", goodsFile(goods)}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QTest::qWait(100); // time for the second end reply to arrive, if it could act
        QCOMPARE(s.rows(), goods + Table{QStringList(4)});
        // One request per record after the header, none after the end.
        const QList<QByteArray> frames = s.frames();
        QCOMPARE(countOf(frames, "\x02RSGC\r\n"), 10);
        QCOMPARE(frames.last(), Session::logged("\x02RSGC\r\n"));
        // The one blank row takes a new record and a new blank row follows.
        s.type(9, 1, QStringLiteral("7001"));
        s.type(9, 2, QStringLiteral("Kiwi"));
        QCOMPARE(s.rows().size(), 11);
        QCOMPARE(s.rows().last(), QStringList(4));
    }

    // A scale that sends every record answer twice: each record once in the
    // table, "Success", and on the wire the requests of a polite scale.
    void everyRecordAnsweredTwice_data() { addLinks(); }
    void everyRecordAnsweredTwice() {
        QFETCH(Link, link);
        const Table goods = tenGoods(20);
        Session s;
        QVERIFY2(s.start(link, {"--twice", "RSGC", "--goods", goodsFile(goods)}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QTest::qWait(100); // time for the second end reply to arrive, if it could act
        QCOMPARE(s.rows(), goods + Table{QStringList(4)});
        QCOMPARE(countOf(s.frames(), "\x02RSGC\r\n"), 21);
    }

    // The scale restarts after a read failed at its seventh record (it
    // forgets where the read was) and comes back at the same address or
    // device: Continue gets the first record again, sees its key held, and
    // reads the table again from the header, so it is there exactly once.
    void continueAgainstARestartedScale_data() { addLinks(); }
    void continueAgainstARestartedScale() {
        QFETCH(Link, link);
        const Table goods = tenGoods(20);
        const QString file = goodsFile(goods);
        Session s;
        QVERIFY2(s.start(link, {"--silent-after", "7", "--goods", file}), qPrintable(s.error));
        // The device by a link of its own, as /dev/serial/by-id names an
        // adapter whatever device it gets after a restart.
        const QString byId = m_dir.filePath(QStringLiteral("scale-by-id"));
        QFile::remove(byId);
        if (link == Link::Serial) {
            QVERIFY(QFile::link(s.sim.device, byId));
            s.useSerialPath(byId);
        }
        QCOMPARE(s.run(Command::ReadGoods, 6000), QStringLiteral("Fail 7"));
        QVERIFY(s.continueShown());
        QCOMPARE(s.rows(), goods.mid(0, 7));

        const quint16 port = s.sim.port;
        s.sim.stop();
        test::ScaleSim restarted;
        if (link == Link::Tcp) {
            QVERIFY2(
                restarted.startWith({"--goods", file, "--tcp", QStringLiteral("127.0.0.1:%1").arg(port)}),
                qPrintable(restarted.error));
            QCOMPARE(restarted.port, port);
        } else {
            QVERIFY2(restarted.start({"--goods", file}, true), qPrintable(restarted.error));
            QVERIFY(QFile::remove(byId) && QFile::link(restarted.device, byId));
        }
        const int from = int(s.statuses.size());
        s.pressContinue();
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QCOMPARE(s.rows(), goods + Table{QStringList(4)});
        if (link == Link::Serial)
            QCOMPARE(restarted.logLines().value(1), Session::logged("\x02RSGH\r\n"));
    }

    // Goods are keyed by their second field: a record equal to one the read
    // holds is a repeat, not added again (when nothing else answers its
    // request within the reply time, it was the answer and the read goes
    // on). Variables have no key: two equal
    // records in a row are two, the second held as a possible repeat only
    // until the reply time shows that nothing else answered its request,
    // then added; also when the scale says everything twice.
    void equalRecordsInARow_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("polite") << QStringList{};
        QTest::newRow("twice") << QStringList{"--twice", "RSGC", "--twice", "RSVC"};
    }
    void equalRecordsInARow() {
        QFETCH(QStringList, options);
        Table goods = tenGoods(4);
        goods.insert(2, goods[1]);
        const Table variables{
            {"1", "Header", "x"}, {"2", "Footer", "y"}, {"2", "Footer", "y"}, {"3", "Logo", "z"}};
        const QString variablesFile = m_dir.filePath(QStringLiteral("variables.csv"));
        QVERIFY(test::writeCsv(variablesFile, Table{{"ID", "Name", "Value"}} + variables));
        Session s;
        QVERIFY2(s.start(Link::Tcp,
                         options + QStringList{"--goods", goodsFile(goods), "--variables", variablesFile}),
                 qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods, 12000), QStringLiteral("Success"));
        QCOMPARE(s.rows(), tenGoods(4) + Table{QStringList(4)});
        QCOMPARE(s.run(Command::ReadVariables, 12000), QStringLiteral("Success"));
        QCOMPARE(s.rows(), variables + Table{QStringList(3)});
    }

    // The scale answers a deletion after the window has given up on it, on
    // a serial line that keeps the answer across the close: the answer
    // lands in the next transfer, which is not fooled by it.
    void lateDeletionAnswerInTheNextTransfer_data() {
        QTest::addColumn<Command>("next");
        QTest::newRow("Wr. Goods") << Command::WriteGoods;
        QTest::newRow("Rd. Goods") << Command::ReadGoods;
    }
    void lateDeletionAnswerInTheNextTransfer() {
        QFETCH(Command, next);
        const Table goods = tenGoods();
        Session s;
        QVERIFY2(s.start(Link::Serial, {"--late", "SSMG:4000", "--delay", "40", "--goods", goodsFile(goods)}),
                 qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        s.clickCell(0, 0);
        const int from = int(s.statuses.size());
        s.press(Command::ScaleDelete);
        // The commands are away until the answer or its time-out.
        QVERIFY(!s.enabled(Command::WriteGoods) && !s.enabled(Command::ReadGoods));
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Fail 0"));
        const int frames = int(s.frames().size());
        QCOMPARE(s.run(next), QStringLiteral("Success"));

        const Table left = goods.mid(1); // the scale did delete the record
        QCOMPARE(s.rows(), left + Table{QStringList(4)});
        if (next == Command::WriteGoods) {
            QTRY_COMPARE(s.frames().size(), frames + 10);
            QCOMPARE(recordFrames(s.frames().mid(frames)).size(), 9);
            QCOMPARE(s.frames().last(), Session::logged("\x02SSGEND\r\n"));
        }
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table{kColumns} + left);
    }

    // Every acknowledgement comes twice, and the last record is refused:
    // the second acknowledgements answer nothing, so the refusal is the
    // answer to the last record.
    void acknowledgedTwiceThenLastRefused_data() { addLinks(); }
    void acknowledgedTwiceThenLastRefused() {
        QFETCH(Link, link);
        const Table goods = tenGoods();
        Session s;
        QVERIFY2(s.start(link, {"--twice", "SSG", "--refuse-write", "10", "--goods", goodsFile(goods)}),
                 qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Fail 10"));
        QVERIFY(s.continueShown());
        QTest::qWait(100);
        QCOMPARE(recordFrames(s.frames()).size(), 10);
        QCOMPARE(countOf(s.frames(), "\x02SSGEND\r\n"), 0);

        const int from = int(s.statuses.size());
        s.pressContinue();
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table{kColumns} + goods);
        QCOMPARE(recordFrames(s.frames()).size(), 11);
        QCOMPARE(countOf(s.frames(), "\x02SSGEND\r\n"), 1);
    }

    // Every acknowledgement comes again as a write of its own a few ms
    // later, inside the pause before the next record, and the last record is
    // refused. The late copies answer nothing: were one taken for the next
    // record's answer, every answer after it would shift by one, the refusal
    // would land on the end frame or nowhere, and the write would end
    // "Success" with the last record missing.
    void acknowledgedAgainApartThenLastRefused_data() {
        QTest::addColumn<Link>("link");
        QTest::addColumn<int>("gapMs");
        // A copy that the simulator sends later than the 10 ms pause meets
        // the next record's request, and no client can tell it from that
        // record's answer; a 2 ms gap keeps the copy well inside the pause
        // even when a parallel test run delays the simulator a little.
        QTest::addRow("tcp, 2 ms") << Link::Tcp << 2;
        QTest::addRow("serial, 2 ms") << Link::Serial << 2;
    }
    void acknowledgedAgainApartThenLastRefused() {
        QFETCH(Link, link);
        QFETCH(int, gapMs);
        const Table goods = tenGoods();
        Session s;
        QVERIFY2(s.start(link, {"--twice-apart", QString::number(gapMs), "--refuse-write", "10", "--goods",
                                goodsFile(goods)}),
                 qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Fail 10"));
        QVERIFY(s.continueShown());
        // The nine late copies were dropped, and counted.
        QTRY_COMPARE(s.dlg->transfers().strayReplies(), 9);
        QCOMPARE(countOf(s.frames(), "\x02SSGEND\r\n"), 0);

        const int from = int(s.statuses.size());
        s.pressContinue();
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table{kColumns} + goods);
        // Each record went once and in order, the refused tenth twice.
        const QList<QByteArray> records = recordFrames(s.frames());
        QCOMPARE(records.size(), 11);
        for (int i = 0; i < 10; ++i)
            QVERIFY2(records[i].contains("," + QByteArray::number(5001 + i) + ","), records[i].constData());
        QCOMPARE(records[10], records[9]);
        QCOMPARE(countOf(s.frames(), "\x02SSGEND\r\n"), 1);
    }

    // Five million acknowledgements (about 50 MB) in answer to ten records:
    // one end frame, every record stored, and the window keeps turning.
    void floodOfAcknowledgements() {
        const Table goods = tenGoods();
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--twice", "SSG:650000", "--goods", goodsFile(goods)}),
                 qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QElapsedTimer clock;
        clock.start();
        LoopPauseMeter meter;
        QCOMPARE(s.run(Command::WriteGoods, 60000), QStringLiteral("Success"));
        const qint64 longest = meter.longestMs();
        qInfo("write under a flood of acknowledgements: %lld ms, longest pause of the event loop %lld ms",
              clock.elapsed(), longest);
        // Generous for a loaded machine with sanitizers; a cost that grows
        // with the square of the flood stalls for seconds.
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
        // The simulator stores the table once it has sent its whole flood,
        // which takes a loaded machine far longer than the write itself.
        QTRY_COMPARE_WITH_TIMEOUT(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table{kColumns} + goods,
                                  60000);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(s.frames(), "\x02SSGEND\r\n"), 1, 60000);
    }

    // A peer that answers every frame with an acknowledgement: a read is
    // not turned into a write, with an empty table or with goods in it; it
    // times out with the table as it was.
    void readAnsweredWithAcknowledgements_data() {
        QTest::addColumn<bool>("withGoods");
        QTest::newRow("empty table") << false;
        QTest::newRow("goods in the table") << true;
    }
    void readAnsweredWithAcknowledgements() {
        QFETCH(bool, withGoods);
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--goods", goodsFile(tenGoods())}), qPrintable(s.error));
        if (withGoods)
            QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        const Table before = s.rows();

        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QByteArray received;
        QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&] {
            QTcpSocket* socket = peer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray bytes = socket->readAll();
                received += bytes;
                for (qsizetype n = bytes.count('\n'); n > 0; --n)
                    socket->write("\x02SSGOK\r\n\x02SSVOK\r\n");
            });
        });
        s.useNetwork(QStringLiteral("127.0.0.1"), peer.serverPort());
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Fail 0"));
        QCOMPARE(received, QByteArray("\x02RSGH\r\n"));
        QCOMPARE(s.rows(), before);
        QVERIFY(!s.continueShown());
    }
};

QTEST_MAIN(TestE2eAwkwardScale)
#include "test_e2e_awkward_scale.moc"
