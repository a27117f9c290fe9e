// SPDX-License-Identifier: MIT
// Reading from the simulated scale through the real window, over TCP and
// over a pseudo-terminal: goods, variables and sales data with the commands
// they give back, the link settings a successful open stores, the 20-column
// limit, and replies that arrive cut up, with LF alone, after garbage or two
// to a piece.

#include "tests/support/e2e_session.h"

#include <QDateEdit>
#include <QRegularExpression>

using namespace velmora;
using namespace velmora::e2e;

namespace {

const QStringList kGoodsColumns{"PLU", "Item Code", "Name", "Unit Price", "Unit", "Shelf Life", "Barcode"};

} // namespace

class TestE2eReads : public QObject {
    Q_OBJECT
private slots:
    void readsGoodsVariablesAndSalesData_data() { addLinks(); }
    void readsGoodsVariablesAndSalesData() {
        QFETCH(Link, link);
        Session s;
        QVERIFY2(s.start(link), qPrintable(s.error));

        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.columns(), kGoodsColumns);
        const Table goods = s.rows();
        QCOMPARE(goods.size(), 21); // 20 records and the blank row
        QCOMPARE(goods[0], QStringList({"1", "1001", "红富士苹果", "8.80", "kg", "15", "21"}));
        QCOMPARE(goods[3][2], QStringLiteral("Tomatoes, cherry")); // sent as \X2C
        QCOMPARE(goods[20], QStringList(7));
        QCOMPARE(s.grid()->OnGetCellBkColor(20, 0), colorFromRef(kBlankRowColour));
        QCOMPARE(s.grid()->columnWidth(0), kReadColumnWidth); // each column the header brought
        for (Command c : {Command::WriteGoods, Command::ScaleDelete, Command::ReadGoods, Command::ImportFile,
                          Command::DeleteRow})
            QVERIFY2(s.enabled(c), qPrintable(QString::number(int(c))));
        QVERIFY(!s.enabled(Command::WriteVariables));
        QVERIFY(!s.continueShown());
        QVERIFY(s.item<QRadioButton>(ids::Comm)->isEnabled()); // the link is closed again
        // The grid paints on a beat while rows arrive, and is never left still.
        QTRY_VERIFY(s.grid()->updatesEnabled());

        QCOMPARE(s.run(Command::ReadVariables), QStringLiteral("Success"));
        QCOMPARE(s.columns(), QStringList({"ID", "Name", "Value"}));
        QCOMPARE(s.rows().size(), 6);
        QCOMPARE(s.rows()[2], QStringList({"3", "Label Footer", "谢谢惠顾, welcome back"}));
        // Every read takes the nine commands away and gives back only the
        // write of its own table.
        QVERIFY(s.enabled(Command::WriteVariables));
        QVERIFY(!s.enabled(Command::WriteGoods) && !s.enabled(Command::ScaleDelete));

        // Sales data between the two date fields, both days included.
        s.item<QDateEdit>(ids::StartDate)->setDate(QDate(2024, 3, 1));
        s.item<QDateEdit>(ids::EndDate)->setDate(QDate(2024, 3, 31));
        QCOMPARE(s.run(Command::ReadData), QStringLiteral("Success"));
        QCOMPARE(s.columns().size(), 8);
        const Table sales = s.rows();
        QCOMPARE(sales.size(), 15); // no blank row after sales data
        QCOMPARE(sales.first()[1], QStringLiteral("2024-03-01"));
        QCOMPARE(sales.last()[1], QStringLiteral("2024-03-31"));
        for (Command c : {Command::WriteGoods, Command::WriteVariables, Command::ScaleDelete})
            QVERIFY2(!s.enabled(c), qPrintable(QString::number(int(c))));
        for (Command c : {Command::ReadGoods, Command::ReadVariables, Command::ReadData, Command::GoodsFormat,
                          Command::ImportFile, Command::DeleteRow})
            QVERIFY2(s.enabled(c), qPrintable(QString::number(int(c))));
        QVERIFY(s.frames().contains(s.logged("\x02RSDH2024030120240331\r\n")));
    }

    // What the settings store holds after a transfer opened each kind of link.
    void successfulOpenStoresTheLink_data() { addLinks(); }
    void successfulOpenStoresTheLink() {
        QFETCH(Link, link);
        Session s;
        QVERIFY2(s.start(link), qPrintable(s.error));
        s.item<QComboBox>(ids::BaudList)->setCurrentIndex(6); // 115200
        QCOMPARE(s.run(Command::ReadVariables), QStringLiteral("Success"));
        if (link == Link::Serial) {
            // The device was typed in by its path, which goes beside "PORT".
            QCOMPARE(stored("CMODE"), QVariant(0));
            QCOMPARE(stored("PORTPATH"), QVariant(s.sim.device));
            QVERIFY(!stored("PORT").isValid());
            QCOMPARE(stored("BPS"), QVariant(6));
            QVERIFY(!stored("ConnectIP").isValid() && !stored("IPPort").isValid());
        } else {
            QCOMPARE(stored("CMODE"), QVariant(1));
            QCOMPARE(stored("ConnectIP"), QVariant(packAddress({127, 0, 0, 1})));
            QCOMPARE(stored("IPPort"), QVariant(int(s.sim.port)));
            QVERIFY(!stored("PORT").isValid() && !stored("BPS").isValid() && !stored("PORTPATH").isValid());
        }
    }

    void headerOfTwentyFiveNamesGivesTwentyColumns() {
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--wide-header"}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.columns().size(), 20);
        QCOMPARE(s.columns()[7], QStringLiteral("Extra8"));
        QCOMPARE(s.columns()[19], QStringLiteral("Extra20"));
        QCOMPARE(s.rows().size(), 21);
        // Fields 21 to 25 of each record ("x21" ... "x25") go nowhere.
        QCOMPARE(s.rows()[0].mid(0, 8),
                 QStringList({"1", "1001", "红富士苹果", "8.80", "kg", "15", "21", "x8"}));
        QCOMPARE(s.rows()[0][19], QStringLiteral("x20"));
    }

    // Rows of a running read reach the grid on a beat; a click into the grid
    // brings every row read so far at once.
    void clickDuringReadShowsEveryRowSoFar() {
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--delay", "15"}), qPrintable(s.error));
        const int from = int(s.statuses.size());
        s.press(Command::ReadGoods);
        QTRY_VERIFY(s.dlg->transfers().rowCounter() >= 3);
        QVERIFY(!s.item<QRadioButton>(ids::Comm)->isEnabled()); // while the link is open
        QVERIFY(!s.enabled(Command::ReadGoods) && !s.enabled(Command::ImportFile));
        s.clickCell(0, 1);
        QCOMPARE(s.grid()->itemCount(), s.dlg->transfers().rowCounter());
        QCOMPARE(s.waitForEnd(from), QStringLiteral("Success"));
        QCOMPARE(s.rows().size(), 21);
    }

    // While a read runs the status says so, with the records so far, in the
    // window's language; the result replaces it.
    void statusDuringARead_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("reading");
        QTest::newRow("English") << 1033 << QStringLiteral("Reading... (\\d+) records");
        QTest::newRow("simplified Chinese") << 2052 << QStringLiteral("正在读取…… (\\d+) 条记录");
    }
    void statusDuringARead() {
        QFETCH(int, language);
        QFETCH(QString, reading);
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--delay", "30"}, language), qPrintable(s.error));
        const int from = int(s.statuses.size());
        s.press(Command::ReadGoods);
        const QRegularExpression shown(QStringLiteral("^%1$").arg(reading));
        QTRY_VERIFY(shown.match(s.status()).hasMatch() && shown.match(s.status()).captured(1).toInt() >= 3);
        QVERIFY(s.dlg->transfers().isRunning());
        QCOMPARE(s.waitForEnd(from), s.dlg->transferWindow().text(StringSuccess));
        QVERIFY(!shown.match(s.status()).hasMatch());
    }

    // However the replies arrive, the table is the one a plain read gives.
    void replyShapesGiveTheSameTable_data() {
        QTest::addColumn<Link>("link");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("cut into 3-byte pieces")
            << Link::Tcp << QStringList{"--chunk", "3", "--chunk-pause", "1"};
        QTest::newRow("cut, serial") << Link::Serial << QStringList{"--chunk", "7", "--chunk-pause", "1"};
        QTest::newRow("LF alone") << Link::Tcp << QStringList{"--lf-only"};
        QTest::newRow("garbage before STX") << Link::Tcp << QStringList{"--garbage", "zz\r\n\x01"};
        QTest::newRow("two in one piece") << Link::Tcp << QStringList{"--pair"};
        QTest::newRow("two in one piece, serial") << Link::Serial << QStringList{"--pair"};
    }
    void replyShapesGiveTheSameTable() {
        QFETCH(Link, link);
        QFETCH(QStringList, options);
        Table expected;
        {
            Session plain;
            QVERIFY2(plain.start(Link::Tcp), qPrintable(plain.error));
            QCOMPARE(plain.run(Command::ReadGoods), QStringLiteral("Success"));
            expected = plain.rows();
        }
        Session s;
        QVERIFY2(s.start(link, options), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods, 20000), QStringLiteral("Success"));
        QCOMPARE(s.columns(), kGoodsColumns);
        QCOMPARE(s.rows(), expected);
    }
};

QTEST_MAIN(TestE2eReads)
#include "test_e2e_reads.moc"
