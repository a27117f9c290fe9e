// SPDX-License-Identifier: MIT
// Writing to the simulated scale through the real window: record frames and
// the end frame as the scale receives them, the progress in the status text,
// skipped rows, a round trip of awkward cells, a record typed into the blank
// row after "Goods Format", and the two delete commands.

#include "tests/support/e2e_session.h"

#include <QTemporaryDir>
#include <QUndoStack>

using namespace velmora;
using namespace velmora::e2e;

namespace {

// A record frame as the scale must receive it: the fields joined by commas, a
// comma inside a field as \X2C, UTF-8, CR LF and the zero byte.
QByteArray recordFrame(const QStringList& fields) {
    QStringList escaped;
    for (const QString& f : fields)
        escaped << QString(f).replace(',', QStringLiteral("\\X2C"));
    return "\x02SSG" + escaped.join(',').toUtf8() + "\r\n" + QByteArray(1, '\0');
}

} // namespace

class TestE2eWrites : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString goodsFile(const QString& name, const Table& rows) { return goodsCsv(m_dir.filePath(name), rows); }

private slots:
    void writesTenRecordsAndTheEndFrame_data() {
        QTest::addColumn<Link>("link");
        QTest::newRow("tcp") << Link::Tcp;
        QTest::newRow("serial") << Link::Serial;
    }
    void writesTenRecordsAndTheEndFrame() {
        QFETCH(Link, link);
        Session s;
        QVERIFY2(s.start(link, {"--goods", goodsFile("ten.csv", tenGoods())}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.rows().size(), 11); // and the blank row, which is never written

        // The scale keeps the later of two records with the same key, so the
        // changed names show the write was stored.
        for (int r = 0; r < 10; ++r)
            s.grid()->setItemText(r, 2, QStringLiteral("改 %1, new").arg(r + 1));
        const Table table = s.rows();
        const int framesBefore = int(s.frames().size());
        const int from = int(s.statuses.size());
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Success"));

        QStringList progress{" 0%", " 0%"};
        for (int i = 1; i <= 10; ++i)
            progress << QStringLiteral("%1%").arg(i * 100 / 11, 2);
        progress << "Success";
        QCOMPARE(s.statusesFrom(from), progress); // " 9%", "18%" ... "90%"

        QList<QByteArray> expected;
        for (int r = 0; r < 10; ++r)
            expected << Session::logged(recordFrame(table[r]));
        expected << Session::logged("\x02SSGEND\r\n");
        // The end frame gets no answer: the scale may log it a moment later.
        QTRY_COMPARE(s.frames().mid(framesBefore), expected);

        // The scale writes its dump once it has the end frame, which the
        // window does not wait for.
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table{kColumns} + table.mid(0, 10));
        QVERIFY(s.enabled(Command::WriteGoods) && s.enabled(Command::ReadGoods));
        QVERIFY(!s.continueShown());
    }

    void writesVariablesBack() {
        Session s;
        QVERIFY2(s.start(Link::Serial), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadVariables), QStringLiteral("Success"));
        s.type(4, 2, QStringLiteral("Li Si"));
        const Table table = s.rows();
        const int framesBefore = int(s.frames().size());
        QCOMPARE(s.run(Command::WriteVariables), QStringLiteral("Success"));
        QList<QByteArray> expected;
        for (int r = 0; r < 5; ++r)
            expected << Session::logged(recordFrame(table[r]).replace(0, 4, "\x02SSV"));
        expected << Session::logged("\x02SSVEND\r\n");
        QTRY_COMPARE(s.frames().mid(framesBefore), expected);
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("variables.csv"))).value(5),
                     QStringList({"5", "Operator", "Li Si"}));
        QVERIFY(s.enabled(Command::WriteVariables) && !s.enabled(Command::WriteGoods));
    }

    void rowsWithoutKeyAreSkipped() {
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--goods", goodsFile("ten.csv", tenGoods())}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        s.grid()->setItemText(2, 1, QString());
        s.grid()->setItemText(3, 1, QString());
        const Table table = s.rows();
        const int framesBefore = int(s.frames().size());
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Success"));
        QList<QByteArray> expected;
        for (int r : {0, 1, 4, 5, 6, 7, 8, 9})
            expected << Session::logged(recordFrame(table[r]));
        expected << Session::logged("\x02SSGEND\r\n");
        QTRY_COMPARE(s.frames().mid(framesBefore), expected);
    }

    // Commas, Chinese names and empty cells go to a second scale that holds
    // no goods and come back from it unchanged.
    void roundTripThroughAnotherScale() {
        const Table awkward{
            {"1", "2001", "红富士苹果, 特级", "8.80"},
            {"2", "2002", "", "5.60"},
            {"3", "2003", "Tomatoes, cherry, \"red\"", ""},
            {"", "2004", "香梨", "7,20"},
        };
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--goods", goodsFile("awkward.csv", awkward)}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        Table expected = awkward;
        expected << QStringList(4);
        QCOMPARE(s.rows(), expected);

        test::ScaleSim empty;
        QVERIFY2(empty.start({"--goods", goodsFile("empty.csv", {})}), qPrintable(empty.error));
        s.useNetwork(QStringLiteral("127.0.0.1"), empty.port);
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Success"));
        QTRY_COMPARE(parseCsv(empty.dump(QStringLiteral("goods.csv"))), Table{kColumns} + awkward);

        s.grid()->deleteAllItems();
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.columns(), kColumns);
        QCOMPARE(s.rows(), expected);
    }

    void goodsFormatThenTypingOneRecord() {
        Session s;
        QVERIFY2(s.start(Link::Tcp), qPrintable(s.error));
        QCOMPARE(s.run(Command::GoodsFormat), QStringLiteral("Success"));
        QCOMPARE(s.columns().size(), 7);
        QCOMPARE(s.rows(), Table{QStringList(7)});
        QVERIFY(s.enabled(Command::WriteGoods) && s.enabled(Command::ScaleDelete));

        s.type(0, 0, QStringLiteral("77"));
        s.type(0, 1, QStringLiteral("7001"));
        s.type(0, 2, QStringLiteral("新品 Kiwi, gold"));
        // The filled row turned white and a new blank row came below it.
        QCOMPARE(s.rows().size(), 2);
        QCOMPARE(s.grid()->OnGetCellBkColor(0, 0), colorFromRef(0xFFFFFF));

        QVERIFY(s.grid()->undoStack()->canUndo());

        const int framesBefore = int(s.frames().size());
        QCOMPARE(s.run(Command::WriteGoods), QStringLiteral("Success"));
        // What went to the scale can no longer be undone in the grid.
        QVERIFY(!s.grid()->undoStack()->canUndo());
        const QStringList record{"77", "7001", "新品 Kiwi, gold", "", "", "", ""};
        QTRY_COMPARE(s.frames().mid(framesBefore), QList<QByteArray>({Session::logged(recordFrame(record)),
                                                                      Session::logged("\x02SSGEND\r\n")}));
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))).value(21), record);
    }

    // The key goes in the 8-bit code page of the window's language, which the
    // scale decodes to find the record.
    void scaleDeleteKeyInTheWindowsCodePage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("key");
        QTest::newRow("2052, GBK") << 2052 << "936" << QStringLiteral("香梨");
        QTest::newRow("3076, Big5") << 3076 << "950" << QStringLiteral("香梨");
        QTest::newRow("1033, windows-1252") << 1033 << "1252" << QStringLiteral("Café");
    }
    void scaleDeleteKeyInTheWindowsCodePage() {
        QFETCH(int, language);
        QFETCH(QString, codePage);
        QFETCH(QString, key);
        const Table goods{{"1", key, "Pears", "7.20"}, {"2", "555", "Plums", "9.90"}};
        Session s;
        QVERIFY2(
            s.start(Link::Tcp, {"--codepage", codePage, "--goods", goodsFile("key.csv", goods)}, language),
            qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), s.text(108));
        s.clickCell(0, 0);
        const int frames = int(s.frames().size());
        QCOMPARE(s.run(Command::ScaleDelete), s.text(108));
        QVERIFY(s.frames().value(frames) != Session::logged("\x02SSMG" + key.toUtf8() + "\r\n"));
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table({kColumns, goods[1]}));
    }

    void deleteOnTheScaleAndInTheTable() {
        const Table goods{
            {"1", "12,3", "Pears", "7.20"}, {"2", "555", "Plums", "9.90"}, {"3", "777", "Figs", "30"}};
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--goods", goodsFile("keys.csv", goods)}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        int frames = int(s.frames().size());

        // Nothing chosen yet, then the blank row: both commands only say so.
        for (Command command : {Command::DeleteRow, Command::ScaleDelete}) {
            s.press(command);
            s.clickCell(3, 1);
            s.press(command);
        }
        QCOMPARE(s.messages.size(), 4);
        for (const Message& m : s.messages) {
            QCOMPARE(m.text, QStringLiteral("Unselected"));
            QCOMPARE(m.caption, QCoreApplication::applicationName());
        }
        QCOMPARE(s.rows().size(), 4);

        // Scale Del. sends the key as it stands, comma and all.
        s.clickCell(0, 2);
        const int from = int(s.statuses.size());
        QCOMPARE(s.run(Command::ScaleDelete), QStringLiteral("Success"));
        QCOMPARE(s.statusesFrom(from), QStringList({QString(), "Success"}));
        QCOMPARE(s.frames().mid(frames), QList<QByteArray>{Session::logged("\x02SSMG12,3\r\n")});
        QCOMPARE(s.rows().first()[1], QStringLiteral("555"));
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table({kColumns}) + goods.mid(1));

        // Delete takes the row out of the table only.
        frames = int(s.frames().size());
        s.clickCell(1, 0);
        s.press(Command::DeleteRow);
        QCOMPARE(s.rows(), Table({goods[1], QStringList(4)}));
        QTest::qWait(50);
        QCOMPARE(s.frames().size(), frames);
        QCOMPARE(s.messages.size(), 4);
    }
};

QTEST_MAIN(TestE2eWrites)
#include "test_e2e_writes.moc"
