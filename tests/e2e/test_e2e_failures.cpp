// SPDX-License-Identifier: MIT
// Transfers that go wrong, through the real window: a scale that never
// answers, one that falls silent in the middle of a read, a refused record
// and a refused deletion, with Continue where it is offered; links that do not
// open, and what the settings store holds after each.

#include "protocol/transfer_log.h"
#include "tests/support/e2e_session.h"
#include "tests/support/loopback_peers.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::e2e;

class TestE2eFailures : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // A peer that takes the connection and never says a word.
    void scaleThatNeverAnswers() {
        test::freshStore();
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        Session s;
        s.openWindow();
        s.useNetwork(QStringLiteral("127.0.0.1"), mute.serverPort());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(s.run(Command::ReadGoods, 6000), QStringLiteral("Fail 0"));
        QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!s.continueShown()); // nothing came back, so nothing to go on with
        QVERIFY(s.enabled(Command::ReadGoods) && s.enabled(Command::ImportFile));
        QVERIFY(s.item<QRadioButton>(ids::Comm)->isEnabled());
        QVERIFY(mute.hasPendingConnections() || mute.waitForNewConnection(100));
    }

    void silentAfterFiveRecordsThenContinue_data() { addLinks(); }
    void silentAfterFiveRecordsThenContinue() {
        QFETCH(Link, link);
        Table whole;
        {
            Session plain;
            QVERIFY2(plain.start(Link::Tcp), qPrintable(plain.error));
            QCOMPARE(plain.run(Command::ReadGoods), QStringLiteral("Success"));
            whole = plain.rows();
        }
        Session s;
        QVERIFY2(s.start(link, {"--silent-after", "5"}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods, 6000), QStringLiteral("Fail 5"));
        QVERIFY(s.continueShown());
        QCOMPARE(s.rows(), whole.mid(0, 5)); // what came stays, without a blank row
        QVERIFY(s.enabled(Command::ReadGoods));

        const int frames = int(s.frames().size());
        const int from = int(s.statuses.size());
        s.pressContinue();
        // It reads "Stop" while the link opens; opening it hides it.
        QTRY_VERIFY(!s.continueShown());
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QCOMPARE(s.rows(), whole); // the sixth record on in the sixth row on
        QCOMPARE(s.frames().value(frames), Session::logged("\x02RSGC\r\n"));
        QVERIFY(s.enabled(Command::WriteGoods) && s.enabled(Command::ScaleDelete));
    }

    void refusedFifthRecordThenContinue_data() { addLinks(); }
    void refusedFifthRecordThenContinue() {
        QFETCH(Link, link);
        const Table goods = tenGoods();
        Session s;
        QVERIFY2(
            s.start(link, {"--refuse-write", "5", "--goods", goodsCsv(m_dir.filePath("ten.csv"), goods)}),
            qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));

        int from = int(s.statuses.size());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Fail 5"));
        QVERIFY2(clock.elapsed() < 2500, "a refusal ends the write at once");
        QCOMPARE(s.statusesFrom(from), QStringList({" 0%", " 0%", " 9%", "18%", "27%", "36%", "Fail 5"}));
        QVERIFY(s.continueShown());
        QVERIFY(s.enabled(Command::WriteGoods));
        // The transfer log says why, in the words velmora-cli's lines use.
        QTRY_VERIFY(!readTransferLog().isEmpty());
        QVERIFY2(readTransferLog().last().endsWith(QStringLiteral("\trefused at record 5005")),
                 qPrintable(readTransferLog().last()));

        from = int(s.statuses.size());
        s.pressContinue();
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QCOMPARE(s.statusesFrom(from),
                 QStringList({" 0%", "36%", "45%", "54%", "63%", "72%", "81%", "90%", "Success"}));
        const QList<QByteArray> records = recordFrames(s.frames());
        QCOMPARE(records.size(), 11);
        QCOMPARE(records[5], records[4]); // the refused fifth row went again
        QVERIFY(records[6].contains("5006"));
        QTRY_COMPARE(s.frames().last(), Session::logged("\x02SSGEND\r\n"));
        QTRY_VERIFY(s.sim.dump(QStringLiteral("goods.csv")).contains("5005,\"品 5, x\",5.50"));
    }

    void refusedDeletion() {
        Session s;
        QVERIFY2(s.start(Link::Tcp), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        s.grid()->setItemText(0, 1, QStringLiteral("no such key"));
        s.clickCell(0, 0);
        QCOMPARE(s.run(Command::ScaleDelete), QStringLiteral("Fail 0"));
        QVERIFY(!s.continueShown());
        QCOMPARE(s.rows().size(), 20); // the row is gone from the table all the same
    }

    // A scale that goes away in the middle of a read (its end of the TCP
    // connection or of the pseudo-terminal closes): the read fails as soon
    // as the link knows, not when the reply time runs out, with the status
    // and the Continue of a time-out.
    void hangUpDuringARead_data() { addLinks(); }
    void hangUpDuringARead() {
        QFETCH(Link, link);
        Session s;
        QVERIFY2(s.start(link, {"--silent-after", "3"}), qPrintable(s.error));
        const int from = int(s.statuses.size());
        s.press(Command::ReadGoods);
        QTRY_COMPARE(s.rows().size(), 3);
        QElapsedTimer clock;
        clock.start();
        s.sim.process.kill();
        QCOMPARE(s.waitForEnd(from, 6000), QStringLiteral("Fail 3"));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(s.continueShown());
        QCOMPARE(s.rows().size(), 3);
        QVERIFY(s.enabled(Command::ReadGoods));
        QVERIFY(s.item<QRadioButton>(ids::Comm)->isEnabled());
    }

    // The scale closes the connection after acknowledging the fourth record
    // of a write: the write fails at once, and continueTransfer (a new connection)
    // writes the rest.
    void hangUpDuringAWrite() {
        Session s;
        // The read takes 12 answers: header, ten records, end.
        QVERIFY2(s.start(Link::Tcp,
                         {"--close-after", "16", "--goods", goodsCsv(m_dir.filePath("ten.csv"), tenGoods())}),
                 qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        int from = int(s.statuses.size());
        QElapsedTimer clock;
        clock.start();
        const QString failed = s.run(Command::WriteGoods, 6000);
        QCOMPARE(failed, QStringLiteral("Fail 4")); // the records the scale took
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(s.continueShown());

        from = int(s.statuses.size());
        s.pressContinue();
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QTRY_COMPARE(s.frames().last(), Session::logged("\x02SSGEND\r\n"));
        QSet<QByteArray> keys;
        for (const QByteArray& record : recordFrames(s.frames()))
            keys.insert(record.split(',').value(1));
        QCOMPARE(keys.size(), 10);
    }

    // The scale acknowledges the last record and hangs up before the end
    // frame goes out. Over TCP the write fails with the records the scale
    // took, and Continue sends the end frame alone. A serial line cannot hang
    // up: the scale falls silent instead, the end frame goes out to the line
    // and the write is done as far as anyone on the line can tell.
    void hangUpAfterTheLastAcknowledgement_data() { addLinks(); }
    void hangUpAfterTheLastAcknowledgement() {
        QFETCH(Link, link);
        const Table goods = tenGoods();
        Session s;
        QVERIFY2(
            s.start(link, {"--close-after-ack", "10", "--goods", goodsCsv(m_dir.filePath("ten.csv"), goods)}),
            qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        const auto endFrames = [&] { return s.frames().count(Session::logged("\x02SSGEND\r\n")); };
        if (link == Link::Serial) {
            QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Success"));
            QTRY_COMPARE(endFrames(), 1);
            s.sim.stop(); // the dump on the way out
            QCOMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table{kColumns} + goods);
            return;
        }
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Fail 10"));
        QVERIFY(s.continueShown());
        QCOMPARE(recordFrames(s.frames()).size(), 10);
        QCOMPARE(endFrames(), 0);

        const int frames = int(s.frames().size());
        const int from = int(s.statuses.size());
        s.pressContinue();
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QTRY_COMPARE(s.frames().size(), frames + 1);
        QCOMPARE(s.frames().last(), Session::logged("\x02SSGEND\r\n"));
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table{kColumns} + goods);
    }

    // An address that names a network makes no attempt: a server listening
    // on that very address sees nobody. Settings keep their old values.
    void addressEndingInZeroIsNotTried() {
        test::freshStore();
        settings::connectIp.set(12345);
        settings::ipPort.set(4321);
        QTcpServer network;
        if (!network.listen(QHostAddress(QStringLiteral("127.0.0.0")), 0))
            QSKIP("127.0.0.0 cannot be bound here");
        Session s;
        s.openWindow();
        s.useNetwork(QStringLiteral("127.0.0.0"), network.serverPort());
        s.press(Command::ReadGoods);
        QCOMPARE(s.status(), QStringLiteral("Connect scaleFail"));
        QVERIFY(!network.waitForNewConnection(200));
        QCOMPARE(stored("CMODE"), QVariant(1));
        QCOMPARE(stored("ConnectIP"), QVariant(12345));
        QCOMPARE(stored("IPPort"), QVariant(4321));
        QVERIFY(s.enabled(Command::ReadGoods) && s.enabled(Command::WriteGoods));
        QVERIFY(!s.continueShown());
    }

    // A TCP port is 1 to 65535. Typing more is not taken; a number outside
    // the range set any other way tries no connection (its low 16 bits would
    // reach another port), and is not stored.
    void portOutsideTheRange() {
        test::freshStore();
        settings::ipPort.set(122447);
        QTcpServer scale;
        QVERIFY(scale.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        Session s;
        s.openWindow();
        QLineEdit* field = s.item<QLineEdit>(ids::PortField);
        QCOMPARE(field->text(), QStringLiteral("55555")); // the stored 122447 is not a port
        s.useNetwork(QStringLiteral("127.0.0.1"), 1);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("122447"));
        QCOMPARE(field->text(), QStringLiteral("12244"));
        for (const int port : {int(scale.serverPort()) + 65536, 0, -1}) {
            field->setText(QString::number(port));
            s.press(Command::ReadGoods);
            QCOMPARE(s.status(), QStringLiteral("Connect scaleFail"));
        }
        QVERIFY(!scale.waitForNewConnection(200));
        QCOMPARE(stored("IPPort"), QVariant(122447));
        QVERIFY(!stored("ConnectIP").isValid());
    }

    void refusedConnection() {
        test::freshStore();
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        Session s;
        s.openWindow();
        s.useNetwork(QStringLiteral("127.0.0.1"), port);
        // Leading blanks and a sign are read, the rest after the digits is not.
        s.item<QLineEdit>(ids::PortField)->setText(QStringLiteral("  +%1xyz").arg(port));
        s.press(Command::ReadVariables);
        QTRY_COMPARE(s.status(), QStringLiteral("Connect scaleFail: refused"));
        QCOMPARE(stored("CMODE"), QVariant(1));
        QVERIFY(!stored("ConnectIP").isValid() && !stored("IPPort").isValid());
        QVERIFY(s.item<QRadioButton>(ids::Comm)->isEnabled());
    }

    // No device carries the chosen port number.
    void serialPortThatCannotBeOpened() {
        test::freshStore();
        Session s;
        s.openWindow(2052);
        QTest::mouseClick(s.item<QRadioButton>(ids::Comm), Qt::LeftButton);
        s.item<QComboBox>(ids::BaudList)->setCurrentIndex(3);
        s.press(Command::ReadGoods);
        QCOMPARE(s.status(), QStringLiteral("打开串口失败"));
        QCOMPARE(stored("CMODE"), QVariant(0));
        QVERIFY(!stored("PORT").isValid() && !stored("BPS").isValid());
        QVERIFY(s.enabled(Command::ReadGoods));
        // The choice is remembered for the port list all the same.
        QTest::mouseClick(s.item<QPushButton>(ids::Refresh), Qt::LeftButton);
        QCOMPARE(s.item<QComboBox>(ids::BaudList)->currentIndex(), 3);
    }

    void scaleDeleteWithoutSerialPortStillRemovesTheRow() {
        Session s;
        QVERIFY2(s.start(Link::Tcp), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QTest::mouseClick(s.item<QRadioButton>(ids::Comm), Qt::LeftButton); // no serial devices here
        const int frames = int(s.frames().size());
        s.clickCell(2, 0);
        s.press(Command::ScaleDelete);
        QCOMPARE(s.status(), QStringLiteral("Open serial portFail"));
        QCOMPARE(s.rows().size(), 20);
        QCOMPARE(s.rows()[2][0], QStringLiteral("4"));
        QCOMPARE(s.frames().size(), frames);
    }
};

QTEST_MAIN(TestE2eFailures)
#include "test_e2e_failures.moc"
