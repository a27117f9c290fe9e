// SPDX-License-Identifier: MIT
// Connecting to the scale through the real window: while the connection is
// made the window paints and answers, says where it connects and lets no
// other command start; it gives up by itself after the connect time-out, or
// at once at the operator's Escape or Stop, leaving nothing half-open; and a
// failed connection says why, in the window's language.

#include "tests/support/e2e_session.h"
#include "tests/support/loop_pauses.h"
#include "tests/support/loopback_peers.h"
#include "tests/support/queued_input.h"

#include <QElapsedTimer>
#include <QTcpServer>

using namespace velmora;
using namespace velmora::e2e;

namespace {

// Paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QString connectingTo(quint16 port) {
    return QStringLiteral("Connecting to 127.0.0.1:%1...").arg(port);
}

} // namespace

class TestE2eConnect : public QObject {
    Q_OBJECT

    // The commands and the link choice as a transfer leaves them; the
    // Continue button as it is when no transfer failed.
    static void windowIsGivenBack(Session& s) {
        for (Command c : {Command::ReadGoods, Command::ReadVariables, Command::ImportFile,
                          Command::WriteGoods, Command::ScaleDelete, Command::Language})
            QVERIFY2(s.enabled(c), qPrintable(QString::number(int(c))));
        QVERIFY(s.item<QRadioButton>(ids::Comm)->isEnabled());
        QVERIFY(!s.continueShown());
        QCOMPARE(s.item<QPushButton>(ids::Continue)->text(), QStringLiteral("Continue"));
        QVERIFY(!s.dlg->transfers().isRunning());
    }

private slots:
    // A scale that is there but never answers the connection (its listen
    // queue is full, so the system's SYNs go unanswered).
    void silentScaleKeepsTheWindowAnswering() {
        test::freshStore();
        settings::connectTimeout.set(1000);
        FullListener silent;
        QVERIFY(silent.ok);
        Session s;
        s.openWindow();
        s.useNetwork(QStringLiteral("127.0.0.1"), silent.port);
        PaintCounter statusPaints(s.item<QLabel>(ids::Status));

        test::LoopPauses pauses;
        QElapsedTimer clock;
        clock.start();
        s.press(Command::ReadGoods);
        // At once: where it connects, the commands off, Continue reads Stop.
        QCOMPARE(s.status(), connectingTo(silent.port));
        for (Command c : {Command::ReadGoods, Command::ReadVariables, Command::ImportFile,
                          Command::WriteGoods, Command::ScaleDelete, Command::DeleteRow, Command::Language})
            QVERIFY(!s.enabled(c));
        QVERIFY(!s.item<QRadioButton>(ids::Comm)->isEnabled());
        QVERIFY(s.continueShown());
        QCOMPARE(s.item<QPushButton>(ids::Continue)->text(), QStringLiteral("Stop"));
        QVERIFY(s.dlg->transfers().isRunning());
        // No other command starts meanwhile, whichever way it comes: a click
        // on a button (through the window system's queue) or a call.
        test::queueClick(s.button(Command::ReadVariables));
        s.dlg->transfers().readVariables();
        s.dlg->transfers().continueTransfer();

        QTRY_VERIFY_WITH_TIMEOUT(s.status() != connectingTo(silent.port), 4000);
        const qint64 took = clock.elapsed();
        QCOMPARE(s.status(), QStringLiteral("Connect scaleFail: no answer within 1 s"));
        // The socket gives up at its 1 s time-out; the poll above and a
        // loaded machine (a parallel test run under sanitizers) add to what
        // the test sees, so only "about the time-out, not Qt's 30 s" is held.
        QVERIFY2(took >= 900 && took < 2500, qPrintable(QString::number(took)));
        QVERIFY2(pauses.longestMs() < 100, qPrintable(QString::number(pauses.longestMs())));
        QVERIFY(statusPaints.paints > 0);
        QCOMPARE(halfOpenTo(silent.port), 0);
        windowIsGivenBack(s);
        QVERIFY(!stored("ConnectIP").isValid() && !stored("IPPort").isValid());
        QTest::qWait(100);
        // The click made while connecting found the command off: only the
        // failure was a transfer's status.
        QCOMPARE(s.statuses, QStringList{"Connect scaleFail: no answer within 1 s"});
    }

    // A port where nothing listens fails at once, with the reason in the
    // window's language after the failure text.
    void refusedFailsAtOnceWithItsReason_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("connecting");
        QTest::addColumn<QString>("failed");
        QTest::newRow("1033") << 1033 << "Connecting to 127.0.0.1:%1..."
                              << "Connect scaleFail: refused";
        QTest::newRow("2052") << 2052 << "正在连接 127.0.0.1:%1..."
                              << "连接电子秤失败：连接被拒绝";
        QTest::newRow("3076") << 3076 << "正在連接 127.0.0.1:%1..."
                              << "連接電子秤失敗：連接被拒絕";
    }
    void refusedFailsAtOnceWithItsReason() {
        QFETCH(int, language);
        QFETCH(QString, connecting);
        QFETCH(QString, failed);
        test::freshStore();
        const quint16 port = closedPort();
        Session s;
        s.openWindow(language);
        s.useNetwork(QStringLiteral("127.0.0.1"), port);
        QElapsedTimer clock;
        clock.start();
        s.press(Command::ReadGoods);
        QCOMPARE(s.status(), connecting.arg(port));
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), failed, 1000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(s.enabled(Command::ReadGoods) && s.enabled(Command::Language));
        QVERIFY(!s.continueShown());
        QCOMPARE(s.item<QPushButton>(ids::Continue)->text(), s.dlg->layout().find(ids::Continue)->text);
    }

    // Escape, or the Continue button that reads "Stop", gives a connection
    // up at once: nothing stays half-open, no late report comes (the scale
    // makes room in its queue afterwards), and the next transfer runs.
    void givingUp_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Stop") << false;
    }
    void givingUp() {
        QFETCH(bool, byEscape);
        Session s;
        QVERIFY2(s.start(Link::Tcp), qPrintable(s.error));
        FullListener silent;
        QVERIFY(silent.ok);
        s.useNetwork(QStringLiteral("127.0.0.1"), silent.port);
        s.clickCell(0, 0); // the focus in the grid, as an operator leaves it
        s.press(Command::ReadGoods);
        QTRY_COMPARE(halfOpenTo(silent.port), 1);
        if (byEscape)
            test::queueKey(s.grid(), Qt::Key_Escape);
        else
            test::queueClick(s.item<QPushButton>(ids::Continue));
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), QStringLiteral("Connect scaleFail: stopped"), 1000);
        QCOMPARE(halfOpenTo(silent.port), 0);
        windowIsGivenBack(s);
        silent.makeRoom();
        QTest::qWait(1500); // past the system's next SYN
        QCOMPARE(s.statuses, QStringList{"Connect scaleFail: stopped"});

        s.useNetwork(QStringLiteral("127.0.0.1"), s.sim.port);
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.rows().size(), 21);
    }

    // Scale Del. and Continue open the link the same way. Scale Del. takes
    // the row out before it connects, as it does when the link does not
    // open; a Continue given up keeps the table as it was.
    void scaleDeleteAndContinueConnectToo() {
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--silent-after", "5"}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods, 6000), QStringLiteral("Fail 5"));
        QVERIFY(s.continueShown());
        const Table read = s.rows();
        FullListener silent;
        QVERIFY(silent.ok);
        s.useNetwork(QStringLiteral("127.0.0.1"), silent.port);

        s.pressContinue();
        QCOMPARE(s.status(), connectingTo(silent.port));
        QCOMPARE(s.item<QPushButton>(ids::Continue)->text(), QStringLiteral("Stop"));
        s.pressContinue(); // Stop
        QCOMPARE(s.status(), QStringLiteral("Connect scaleFail: stopped"));
        QCOMPARE(s.rows(), read);
        QVERIFY(!s.continueShown());

        const int frames = int(s.frames().size());
        s.clickCell(1, 0);
        s.press(Command::ScaleDelete);
        QCOMPARE(s.status(), connectingTo(silent.port));
        QCOMPARE(s.rows().size(), read.size() - 1);
        s.press(Command::DeleteRow); // off while connecting
        QCOMPARE(s.rows().size(), read.size() - 1);
        test::queueKey(s.dlg.get(), Qt::Key_Escape);
        QTRY_COMPARE(s.status(), QStringLiteral("Connect scaleFail: stopped"));
        QCOMPARE(s.frames().size(), frames);
        QVERIFY(s.messages.isEmpty());
    }

    // The window closing, or a language chosen, while a connection is made:
    // the operator is asked as during a transfer, and the connection goes.
    void leavingDuringAConnect_data() {
        QTest::addColumn<bool>("byLanguage");
        QTest::newRow("close") << false;
        QTest::newRow("language") << true;
    }
    void leavingDuringAConnect() {
        QFETCH(bool, byLanguage);
        test::freshStore();
        FullListener silent;
        QVERIFY(silent.ok);
        Session s;
        s.openWindow();
        s.useNetwork(QStringLiteral("127.0.0.1"), silent.port);
        s.press(Command::ReadGoods);
        QTRY_COMPARE(halfOpenTo(silent.port), 1);
        s.system.answer = true;
        if (byLanguage)
            s.dlg->onCommand(Command::SimplifiedChinese);
        else
            s.dlg->close();
        QCOMPARE(s.system.questions.size(), 1);
        QVERIFY(s.system.questions[0].startsWith(QStringLiteral("A transfer with the scale is running.")));
        QCOMPARE(halfOpenTo(silent.port), 0);
        QTRY_VERIFY(!s.dlg->isVisible());
        QCOMPARE(s.dlg->restartRequested() || !s.system.started.isEmpty(), byLanguage);
    }
};

QTEST_MAIN(TestE2eConnect)
#include "test_e2e_connect.moc"
