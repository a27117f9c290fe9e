// SPDX-License-Identifier: MIT
// Leaving safely: Escape never closes the window; closing it while a
// transfer runs asks first and, when the operator stops, ends a write with
// its end frame and closes the link; closing with changes the scale has not
// taken asks first, while a table as read, sorted or written back closes at
// once.

#include "tests/support/e2e_session.h"

#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::e2e;

class TestE2eLeaving : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString goodsFile(const Table& rows) { return goodsCsv(m_dir.filePath("goods.csv"), rows); }

private slots:
    void closeDuringAWrite_data() { addLinks(); }
    void closeDuringAWrite() {
        QFETCH(Link, link);
        const Table goods = tenGoods(12);
        Session s;
        QVERIFY2(s.start(link, {"--delay", "80", "--goods", goodsFile(goods)}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));

        // No: the write goes on to its end.
        int frames = int(s.frames().size());
        int from = int(s.statuses.size());
        s.press(Command::WriteGoods);
        QTRY_VERIFY(recordFrames(s.frames().mid(frames)).size() >= 3);
        s.system.answer = false;
        s.dlg->close();
        QVERIFY(s.dlg->isVisible());
        QCOMPARE(s.system.questions, QStringList{s.text(501)});
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QTRY_COMPARE(recordFrames(s.frames().mid(frames)).size(), 12);

        // Yes: the write stops with its end frame, the link is closed and
        // the window goes.
        frames = int(s.frames().size());
        from = int(s.statuses.size());
        s.press(Command::WriteGoods);
        QTRY_VERIFY(recordFrames(s.frames().mid(frames)).size() >= 3);
        s.system.answer = true;
        s.dlg->close();
        QVERIFY(!s.dlg->isVisible());
        QCOMPARE(s.system.questions.size(), 2);
        QVERIFY(!s.dlg->transfers().isRunning());
        QVERIFY(s.item<QRadioButton>(ids::Comm)->isEnabled()); // the link is closed
        QTRY_COMPARE(s.frames().last(), Session::logged("\x02SSGEND\r\n"));
        const int sent = int(recordFrames(s.frames().mid(frames)).size());
        QVERIFY2(sent < 12, qPrintable(QString::number(sent)));
        QTest::qWait(300); // nothing more goes out
        QCOMPARE(s.frames().last(), Session::logged("\x02SSGEND\r\n"));
        QCOMPARE(int(recordFrames(s.frames().mid(frames)).size()), sent);
        QVERIFY(s.statusesFrom(from).size() >= 2);
        QVERIFY(!Session::isEnd(s.statusesFrom(from).last()));
    }

    void closeWithUnwrittenChanges() {
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--goods", goodsFile(tenGoods())}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        // A sort, and an edit taken back, change nothing the scale holds.
        s.clickTitle(2);
        s.type(0, 2, QStringLiteral("changed"));
        QTest::keyClick(s.grid(), Qt::Key_Escape);
        QTest::keyClick(s.grid(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!s.dlg->hasUnwrittenChanges());
        // An edit kept: closing asks, and No keeps the window and the edit.
        s.type(1, 2, QStringLiteral("kept"));
        QTest::keyClick(s.grid(), Qt::Key_Escape);
        s.item<QLineEdit>(ids::PortField)->setFocus();
        QTest::keyClick(s.item<QLineEdit>(ids::PortField), Qt::Key_Escape);
        QVERIFY(s.dlg->isVisible()); // Escape ends nothing
        QVERIFY(s.system.questions.isEmpty());
        s.system.answer = false;
        s.dlg->close();
        QVERIFY(s.dlg->isVisible());
        QCOMPARE(s.system.questions, QStringList{s.text(503)});
        QCOMPARE(s.grid()->itemText(1, 2), QStringLiteral("kept"));
        // Written to the scale, the table closes without a question.
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Success"));
        s.dlg->close();
        QVERIFY(!s.dlg->isVisible());
        QCOMPARE(s.system.questions.size(), 1);
    }

    // Text typed into a cell whose editor is still open (no Enter yet) is an
    // unwritten change for closing and for a language as well.
    void closeWithAnEditorOpen_data() {
        QTest::addColumn<bool>("language");
        QTest::newRow("close") << false;
        QTest::newRow("a language") << true;
    }
    void closeWithAnEditorOpen() {
        QFETCH(bool, language);
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--goods", goodsFile(tenGoods())}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        s.clickCell(1, 2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != s.grid());
        QTest::keyClicks(editor, QStringLiteral("typed"));
        s.system.answer = false;
        if (language)
            s.dlg->onCommand(Command::SimplifiedChinese);
        else
            s.dlg->close();
        QTest::qWait(50); // a language closes the window from the event loop
        QVERIFY(s.dlg->isVisible());
        QVERIFY(s.system.started.isEmpty());
        QCOMPARE(s.system.questions, QStringList{s.text(503)});
        QCOMPARE(s.grid()->itemText(1, 2), QStringLiteral("typed"));
    }
};

QTEST_MAIN(TestE2eLeaving)
#include "test_e2e_leaving.moc"
