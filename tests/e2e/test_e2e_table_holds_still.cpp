// SPDX-License-Identifier: MIT
// The table holds still while a transfer runs: whatever the operator does in
// the middle of a write or a read (a click on a column title, typing into a
// cell, a paste, Delete, Import file, a language), the rows and their order
// stay as they were, and the scale receives every record of the table once,
// in order, then the end frame.

#include "tests/support/e2e_session.h"

#include <QClipboard>
#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::e2e;

namespace {

enum class Action { SortByTitle, TypeIntoCell, Paste, DeleteRow, ImportFile, Language };

// What the operator does while the transfer runs, by every path it has.
void act(Session& s, Action action) {
    switch (action) {
    case Action::SortByTitle:
        s.clickTitle(0);
        s.clickTitle(0); // descending
        s.grid()->sortByColumnClick(1);
        break;
    case Action::TypeIntoCell:
        s.clickCell(1, 2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("changed"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(s.grid(), Qt::Key_F2);
        QTest::keyClick(s.grid(), Qt::Key_Z, Qt::ControlModifier);
        break;
    case Action::Paste:
        QGuiApplication::clipboard()->setText(QStringLiteral("x\ty\r\nz\tw"));
        s.clickCell(0, 1);
        QTest::keyClick(s.grid(), Qt::Key_V, Qt::ControlModifier);
        s.grid()->pasteRange();
        break;
    case Action::DeleteRow:
        s.clickCell(2, 0);
        s.press(Command::DeleteRow);
        s.dlg->onCommand(Command::DeleteRow);
        s.dlg->onCommand(Command::ScaleDelete);
        break;
    case Action::ImportFile:
        QVERIFY(!s.enabled(Command::ImportFile));
        s.press(Command::ImportFile);
        s.dlg->onCommand(Command::ImportFile);
        break;
    case Action::Language:
        QVERIFY(!s.enabled(Command::Language)); // its popup does not open
        // Any other way in asks whether to stop the transfer; No goes on.
        s.system.answer = false;
        s.dlg->onCommand(Command::SimplifiedChinese);
        QCOMPARE(s.system.questions, QStringList{s.text(502)});
        break;
    }
}

void addActions() {
    QTest::addColumn<Action>("action");
    QTest::newRow("sort by a column title") << Action::SortByTitle;
    QTest::newRow("type into a cell") << Action::TypeIntoCell;
    QTest::newRow("paste") << Action::Paste;
    QTest::newRow("Delete and Scale Del.") << Action::DeleteRow;
    QTest::newRow("Import file") << Action::ImportFile;
    QTest::newRow("a language") << Action::Language;
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestE2eTableHoldsStill : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString goodsFile(const Table& rows) { return goodsCsv(m_dir.filePath("goods.csv"), rows); }

    // Nothing the action tried got through.
    static void verifyNothingChanged(Session& s, const Table& before) {
        QCOMPARE(s.rows(), before);
        QCOMPARE(s.importAsks, 0);
        QVERIFY(s.system.started.isEmpty()); // no restart in another language
        QVERIFY(!s.dlg->restartRequested());
        QVERIFY(s.dlg->isVisible());
        QVERIFY(s.messages.isEmpty());
    }

private slots:
    void duringAWrite_data() { addActions(); }
    void duringAWrite() {
        QFETCH(Action, action);
        // The table on screen is in the opposite order of the scale's, so a
        // sort would be seen in what the scale receives.
        Table goods = tenGoods(12);
        std::reverse(goods.begin(), goods.end());
        Session s;
        s.importPath = goodsFile(tenGoods(3));
        QVERIFY2(s.start(Link::Tcp, {"--delay", "80", "--goods", goodsFile(goods)}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        const Table before = s.rows();
        const int frames = int(s.frames().size());
        const int from = int(s.statuses.size());
        s.press(Command::WriteGoods);
        QTRY_VERIFY(recordFrames(s.frames().mid(frames)).size() >= 3);
        QVERIFY(s.grid()->isTableLocked());
        act(s, action);
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        verifyNothingChanged(s, before);
        QVERIFY(!s.grid()->isTableLocked());
        QVERIFY(s.enabled(Command::Language) && s.enabled(Command::ImportFile));

        QList<QByteArray> expected;
        for (const QStringList& row : before.mid(0, 12))
            expected << Session::logged(writeFrame(WriteMode::Goods, row));
        expected << Session::logged("\x02SSGEND\r\n");
        QTRY_COMPARE(s.frames().mid(frames), expected);
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table{kColumns} + goods);
    }

    void duringARead_data() { addActions(); }
    void duringARead() {
        QFETCH(Action, action);
        Table goods = tenGoods(12);
        std::reverse(goods.begin(), goods.end());
        Session s;
        s.importPath = goodsFile(tenGoods(3));
        QVERIFY2(s.start(Link::Serial, {"--delay", "60", "--goods", goodsFile(goods)}), qPrintable(s.error));
        const int from = int(s.statuses.size());
        s.press(Command::ReadGoods);
        QTRY_VERIFY(s.dlg->transfers().rowCounter() >= 3);
        act(s, action);
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        verifyNothingChanged(s, goods + Table{QStringList(4)});
    }
};

QTEST_MAIN(TestE2eTableHoldsStill)
#include "test_e2e_table_holds_still.moc"
