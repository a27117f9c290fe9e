// SPDX-License-Identifier: MIT
// Continue over a changed table: a write refused at its fifth record, then
// the operator sorts, edits, pastes, adds or deletes a row, or imports
// another file, and presses Continue. The write ends with "Success" only
// with every record of the table on the scale, each sent once more at most;
// and a record too long for its frame stops the write at once, with its row
// in view, until it is shortened.

#include "tests/support/e2e_session.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::e2e;

namespace {

enum class Change { None, Sort, EditWritten, PasteWritten, AddRow, DeleteRows, Import };

Table withoutBlankRows(const Table& rows) {
    Table kept;
    for (const QStringList& row : rows)
        if (!row.join(QString()).isEmpty())
            kept << row;
    return kept;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestE2eContinue : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString file(const QString& name, const Table& rows) { return goodsCsv(m_dir.filePath(name), rows); }

    // A window with `rows` imported from a file, on a scale with no goods.
    bool start(Session& s, const Table& rows, const QStringList& options, Link link = Link::Tcp) {
        s.importPath = file(QStringLiteral("table.csv"), rows);
        if (!s.start(link, options + QStringList{"--goods", file(QStringLiteral("empty.csv"), {})}))
            return false;
        s.press(Command::ImportFile);
        return s.rows().size() == rows.size() + 1; // and the blank row
    }

    // What the scale holds at the end of the write, without its title row.
    // The simulator's goods once it has stored at least `rows` records. The
    // dump follows the end frame, which gets no answer, so it is waited for
    // (a loaded machine can take far longer than the window's own turn).
    static Table stored(Session& s, qsizetype rows) {
        Table table;
        QDeadlineTimer deadline(10000);
        do {
            table = parseCsv(s.sim.dump(QStringLiteral("goods.csv"))).mid(1);
            if (table.size() >= rows)
                break;
            QTest::qWait(20);
        } while (!deadline.hasExpired());
        return table;
    }

private slots:
    void afterAChange_data() {
        QTest::addColumn<Change>("change");
        QTest::newRow("none") << Change::None;
        QTest::newRow("sorted descending") << Change::Sort;
        QTest::newRow("a written row edited") << Change::EditWritten;
        QTest::newRow("pasted over written rows") << Change::PasteWritten;
        QTest::newRow("a row added") << Change::AddRow;
        QTest::newRow("rows deleted") << Change::DeleteRows;
        QTest::newRow("another file imported") << Change::Import;
    }
    void afterAChange() {
        QFETCH(Change, change);
        Session s;
        QVERIFY2(start(s, tenGoods(), {"--refuse-write", "5"}), qPrintable(s.error));
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Fail 5"));
        QVERIFY(s.continueShown());

        switch (change) {
        case Change::None:
            break;
        case Change::Sort:
            s.clickTitle(0);
            s.clickTitle(0);
            QCOMPARE(s.rows().first()[0], QStringLiteral("10"));
            break;
        case Change::EditWritten:
            s.type(1, 2, QStringLiteral("edited"));
            break;
        case Change::PasteWritten:
            QGuiApplication::clipboard()->setText(QStringLiteral("pasted 1\t1.11\r\npasted 2\t2.22"));
            s.clickCell(0, 2);
            QTest::keyClick(s.grid(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(s.rows()[1][3], QStringLiteral("2.22"));
            break;
        case Change::AddRow:
            s.type(10, 1, QStringLiteral("9001"));
            s.type(10, 2, QStringLiteral("typed"));
            QCOMPARE(s.rows().size(), 12);
            break;
        case Change::DeleteRows:
            for (int row : {8, 6, 0}) {
                s.clickCell(row, 0);
                s.press(Command::DeleteRow);
            }
            QCOMPARE(s.rows().size(), 8);
            break;
        case Change::Import:
            s.importPath = file(QStringLiteral("other.csv"), tenGoods(13).mid(10));
            s.press(Command::ImportFile);
            QCOMPARE(s.rows().size(), 4);
            break;
        }
        const Table table = withoutBlankRows(s.rows());
        const int frames = int(s.frames().size());
        const int from = int(s.statuses.size());
        QVERIFY(s.continueShown());
        s.pressContinue();
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));

        // Every record of the table is on the scale; none went twice in the
        // resumed write, and the end frame came last.
        const Table onScale = stored(s, table.size());
        for (const QStringList& row : table)
            QVERIFY2(onScale.contains(row), qPrintable(row.join(',')));
        const QList<QByteArray> resumed = recordFrames(s.frames().mid(frames));
        QCOMPARE(QSet<QByteArray>(resumed.begin(), resumed.end()).size(), resumed.size());
        QVERIFY(resumed.size() <= table.size());
        QCOMPARE(s.frames().last(), Session::logged("\x02SSGEND\r\n"));
        if (change == Change::None || change == Change::Sort)
            QCOMPARE(resumed.size(), 6); // the refused fifth and the five after it
    }

    // A record longer than its frame allows: "Fail 3" at once, its row
    // chosen and in view; shortened, Continue goes on from it.
    void recordTooLongForItsFrame_data() { addLinks(); }
    void recordTooLongForItsFrame() {
        QFETCH(Link, link);
        Table goods = tenGoods(40);
        goods[29][2] = QString(200, QChar(0x4E2D)); // 600 bytes of UTF-8
        Session s;
        QVERIFY2(start(s, goods, {}, link), qPrintable(s.error));
        QCOMPARE(s.run(Command::WriteGoods, 2500), QStringLiteral("Fail 30"));
        QCOMPARE(s.grid()->selectionMark(), 29);
        QVERIFY(s.grid()->viewport()->rect().contains(s.cellCenter(29, 2)));
        QCOMPARE(recordFrames(s.frames()).size(), 29);

        const int from = int(s.statuses.size());
        s.type(29, 2, QStringLiteral("short again"));
        s.pressContinue();
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QCOMPARE(s.rows()[29][2], QStringLiteral("short again"));
        QCOMPARE(stored(s, 40), withoutBlankRows(s.rows()));
        QCOMPARE(recordFrames(s.frames()).size(), 40);
    }
};

QTEST_MAIN(TestE2eContinue)
#include "test_e2e_continue.moc"
