// SPDX-License-Identifier: MIT
// Transfers driven by the controller without a window: first with replies
// fed in by the test (loop link), then against the simulated scale over
// TCP on 127.0.0.1.
#include "protocol/transfer_controller.h"
#include "tests/support/scale_sim_process.h"
#include "tests/support/transfer_test_window.h"
#include "tools/scale-sim/framelog.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using velmora::test::ScaleSim;
using velmora::test::TestWindow;

namespace {

QByteArray reply(const QByteArray& line) {
    return "\x02" + line + "\r\n";
}

void feed(TransferController& controller, const QByteArray& bytes) {
    controller.ReceiveBytes(bytes.constData(), static_cast<quint32>(bytes.size()));
}

using A = TransferAction;
// What every table gives back, and what only a goods or variables table adds.
const QSet<A> kAfterData{A::ImportFile, A::ReadGoods, A::ReadVariables,
                         A::ReadData,   A::DeleteRow, A::GoodsFormat};
const QSet<A> kAfterGoods = kAfterData + QSet<A>{A::WriteGoods, A::ScaleDelete};
const QSet<A> kAfterVariables = kAfterData + QSet<A>{A::WriteVariables};

// The goods of data/goods.csv as the grid shows them.
const QStringList kGoodsColumns{"PLU", "Name", "Price", "Unit"};
const QList<QStringList> kGoodsRows{
    {"1", "Apple", "3.50", "kg"}, {"2", "Pear, green", "4.20", "kg"}, {"3", "苹果", "5.00", ""},
    {"4", "Banana", "", "pcs"},   {"5", "Orange", "6.10", "kg"},      {"6", "香蕉", "2.80", "kg"},
    {"7", "Plum", "9.90", "kg"},  {"8", "Kiwi", "1.20", "pcs"},
};

QString goodsDataFile() {
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/goods.csv");
}

QList<QStringList> withBlankRow(QList<QStringList> rows, int columns) {
    rows << QStringList(columns);
    return rows;
}

struct Fixture {
    TestWindow window;
    TransferController controller{window};
    Fixture() { window.controller = &controller; }
};

} // namespace

class TestTransferController : public QObject {
    Q_OBJECT
private slots:
    void enableCommands_data();
    void enableCommands();
    void readGoodsFromReplies();
    void readShowsTheRecordsSoFar();
    void headerRebuildsTable();
    void readDataSendsDatesAndAddsNoBlankRow();
    void goodsFormatLeavesBlankRow();
    void noAnswerFailsWithoutContinue();
    void replyTimeCountsFromTheLastReply();
    void refusedRecordResumesWithThatRow();
    void tooLongRecordFailsAtOnce();
    void endFrameThatDoesNotGoOut_data();
    void endFrameThatDoesNotGoOut();
    void continueOverChangedTable_data();
    void continueOverChangedTable();
    void writeWithNothingToSend();
    void tableChangedBeforeContinue();
    void transferEndsOnce();
    void goodsReadHoldsEachKeyOnce();
    void continueAfterTheScaleStartedOver_data();
    void continueAfterTheScaleStartedOver();
    void transferSummaries();
    void strayRepliesAreIgnored();
    void deleteCommands();
    void scaleDeleteResults();

    void simRead_data();
    void simRead();
    void simWideHeaderGivesTwentyColumns();
    void simSilentScaleThenContinue();
    void simWriteTenRecords();
    void simRefusedFifthRowThenContinue();
    void simRoundTrip();
    void simGoodsFormatThenWriteOneRecord();
    void simScaleDelete();
    void simOverPseudoTerminal();
};

// --- without a scale ---

void TestTransferController::enableCommands_data() {
    QTest::addColumn<TableKind>("tableKind");
    QTest::addColumn<QSet<TransferAction>>("expected");
    QTest::newRow("goods") << TableGoods << kAfterGoods;
    QTest::newRow("variables") << TableVariables << kAfterVariables;
    QTest::newRow("sales data") << TableSalesData << kAfterData;
}

void TestTransferController::enableCommands() {
    QFETCH(TableKind, tableKind);
    QFETCH(QSet<TransferAction>, expected);
    Fixture f;
    f.controller.setTableKind(tableKind);
    f.controller.enableCommands(false);
    QVERIFY(f.window.enabledCommands().isEmpty());
    f.controller.enableCommands(true);
    QCOMPARE(f.window.enabledCommands(), expected);
    // A write command that is not given back keeps the state it had.
    f.window.enabled[A::WriteGoods] = true;
    f.controller.enableCommands(true);
    QVERIFY(f.window.enabled[A::WriteGoods]);
}

// While a read runs the status says so with the records that have arrived,
// at most every 100 ms however fast they come; the result replaces it, and
// a Continue goes on counting.
void TestTransferController::readShowsTheRecordsSoFar() {
    Fixture f;
    f.controller.readGoods();
    QCOMPARE(f.window.progress, QStringList{"Reading 0"});
    feed(f.controller, reply("RSGHA,B"));
    QByteArray many;
    for (int i = 1; i <= 1000; ++i)
        many += reply("RSGC" + QByteArray::number(i) + ",K" + QByteArray::number(i));
    feed(f.controller, many);
    QVERIFY2(f.window.progress.size() < 50, qPrintable(f.window.progress.join('|')));
    QTest::qWait(150);
    feed(f.controller, reply("RSGC1001,K1001"));
    QCOMPARE(f.window.progress.last(), QStringLiteral("Reading 1001"));
    QVERIFY(f.window.statuses.isEmpty()); // passing statuses are not results
    // The scale falls silent: the failure counts the records read.
    QTRY_COMPARE_WITH_TIMEOUT(f.window.statuses, QStringList{"Fail 1001"}, 10000);
    f.controller.continueTransfer();
    QCOMPARE(f.window.progress.last(), QStringLiteral("Reading 1001"));
    feed(f.controller, reply("RSGC1002,K1002") + reply("RSGE"));
    QTRY_COMPARE(f.window.statuses.last(), QStringLiteral("Success"));
    QCOMPARE(f.window.rowCount(), 1003); // and the blank row
}

void TestTransferController::readGoodsFromReplies() {
    Fixture f;
    f.window.continueVisible = true;
    f.controller.readGoods();
    QVERIFY(!f.window.continueVisible);
    QVERIFY(f.window.enabledCommands().isEmpty());
    QCOMPARE(f.window.sent, QList<QByteArray>{"\x02RSGH\r\n"});
    QVERIFY(f.controller.isTimerActive(FailureTimer));

    QStringList names;
    for (int i = 1; i <= 25; ++i)
        names << QStringLiteral("N%1").arg(i);
    QByteArray wide;
    for (int i = 1; i <= 25; ++i)
        wide += (i > 1 ? "," : "") + QByteArray::number(i);
    feed(f.controller, reply("RSGH" + names.join(',').toUtf8()));
    feed(f.controller,
         reply("RSGC" + wide) + reply("RSGC7,Short") + reply("RSGCPLU1,Name\\X2CWith comma,12"));
    QCOMPARE(f.controller.continueKind(), ContinueKind::Goods);
    feed(f.controller, reply("RSGE"));

    QCOMPARE(f.window.titles, names.mid(0, 20));
    QCOMPARE(f.window.rowCount(), 4);
    QCOMPARE(f.window.rows[0], QString::fromLatin1(wide).split(',').mid(0, 20));
    QCOMPARE(f.window.rows[1].mid(0, 3), (QStringList{"7", "Short", ""}));
    QCOMPARE(f.window.rows[2].mid(0, 3), (QStringList{"PLU1", "Name,With comma", "12"}));
    // Every filled cell is registered for editing; the short record's empty
    // cells are not.
    QCOMPARE(f.window.editable[0].size(), 20);
    QCOMPARE(f.window.editable[1], (QSet<int>{0, 1}));
    // The blank row: every cell editable, marked as the blank row.
    QCOMPARE(f.window.rows[3], QStringList(20));
    QCOMPARE(f.window.editable[3].size(), 20);
    QCOMPARE(f.window.blankRows, QList<int>{3});
    // One request for each reply, the header's included.
    QCOMPARE(f.window.sent.size(), 5);
    QCOMPARE(f.window.sent.last(), QByteArray("\x02RSGC\r\n"));

    QTRY_COMPARE(f.window.statuses, QStringList{"Success"});
    QVERIFY(!f.window.open);
    QCOMPARE(f.window.enabledCommands(), kAfterGoods);
    QVERIFY(!f.controller.isTimerActive(FailureTimer));
    QVERIFY(!f.window.continueVisible);
}

void TestTransferController::headerRebuildsTable() {
    Fixture f;
    f.window.setTable({"A", "B", "C"}, {{"1", "2", "3"}});
    f.controller.readVariables();
    QCOMPARE(f.window.sent, QList<QByteArray>{"\x02RSVH\r\n"});
    feed(f.controller, reply("RSVHX,Y") + reply("RSVCa,b") + reply("RSVCc,d"));
    QCOMPARE(f.window.titles, (QStringList{"X", "Y"}));
    QVERIFY(f.window.sortClears >= 1);
    // A header in the middle of the read answers no request in flight (a
    // record was asked for): it is passed over, and the record after it is
    // the answer.
    feed(f.controller, reply("RSVH") + reply("RSVCz,kept"));
    QCOMPARE(f.window.titles, (QStringList{"X", "Y"}));
    QCOMPARE(f.window.rows, (QList<QStringList>{{"a", "b"}, {"c", "d"}, {"z", "kept"}}));
    feed(f.controller, reply("RSVE"));
    QCOMPARE(f.window.rowCount(), 4);
    QTRY_COMPARE(f.window.statuses, QStringList{"Success"});
    QCOMPARE(f.window.enabledCommands(), kAfterVariables);

    // A goods read without records leaves its columns and one blank row.
    f.window.statuses.clear();
    f.controller.readGoods();
    feed(f.controller, reply("RSGHP,N") + reply("RSGE"));
    QCOMPARE(f.window.rows, (QList<QStringList>{{"", ""}}));
    QTRY_COMPARE(f.window.statuses, QStringList{"Success"});
}

void TestTransferController::readDataSendsDatesAndAddsNoBlankRow() {
    Fixture f;
    f.window.start = QDate(2018, 1, 5);
    f.window.end = QDate(2018, 1, 4);
    f.controller.readData();
    QCOMPARE(f.window.sent, QList<QByteArray>{"\x02RSDH2018010520180104\r\n"});
    feed(f.controller, reply("RSDHDate,Sum") + reply("RSDC2018-01-05,3") + reply("RSDE"));
    QCOMPARE(f.window.sent.last(), QByteArray("\x02RSDC\r\n"));
    QCOMPARE(f.window.rows, (QList<QStringList>{{"2018-01-05", "3"}}));
    QTRY_COMPARE(f.window.statuses, QStringList{"Success"});
    QCOMPARE(f.controller.tableKind(), TableSalesData);
    QCOMPARE(f.window.enabledCommands(), kAfterData);
}

void TestTransferController::goodsFormatLeavesBlankRow() {
    Fixture f;
    f.window.setTable({"A"}, {{"x"}, {"y"}});
    f.controller.setTableKind(TableVariables);
    f.controller.fetchGoodsFormat();
    QCOMPARE(f.window.sent, QList<QByteArray>{"\x02RSGF\r\n"});
    feed(f.controller, reply("RSGFPLU,Name,Price"));
    // No record is asked for.
    QCOMPARE(f.window.sent.size(), 1);
    QCOMPARE(f.window.titles, (QStringList{"PLU", "Name", "Price"}));
    QCOMPARE(f.window.rows, (QList<QStringList>{{"", "", ""}}));
    QCOMPARE(f.window.blankRows, QList<int>{0});
    QTRY_COMPARE(f.window.statuses, QStringList{"Success"});
    QCOMPARE(f.window.enabledCommands(), kAfterGoods);
}

void TestTransferController::noAnswerFailsWithoutContinue() {
    Fixture f;
    f.controller.readGoods();
    QTest::qWait(2500);
    QVERIFY(f.window.statuses.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(f.window.statuses, QStringList{"Fail 0"}, 2000);
    QVERIFY(!f.window.open);
    QCOMPARE(f.window.closes, 1);
    QCOMPARE(f.window.enabledCommands(), kAfterGoods);
    QVERIFY(!f.window.continueVisible);
    // Continue with nothing to continue does nothing.
    f.controller.continueTransfer();
    QCOMPARE(f.window.opens, 1);
}

void TestTransferController::replyTimeCountsFromTheLastReply() {
    // The 3 s run from the latest answer, not from the first request.
    Fixture f;
    f.controller.readGoods();
    QTest::qWait(2000);
    feed(f.controller, reply("RSGHPLU,Name"));
    QTest::qWait(1500);
    QVERIFY(f.window.statuses.isEmpty());
    QVERIFY(f.controller.isTimerActive(FailureTimer));
    QTRY_COMPARE_WITH_TIMEOUT(f.window.statuses, QStringList{"Fail 0"}, 4000);
}

void TestTransferController::refusedRecordResumesWithThatRow() {
    Fixture f;
    f.window.setTable({"PLU", "Name"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"", ""}});
    f.controller.writeGoods();
    QCOMPARE(f.window.statuses, (QStringList{" 0%", " 0%"}));
    QCOMPARE(f.window.sent, QList<QByteArray>{QByteArray("\x02SSG1,a\r\n", 9).append('\0')});
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 2);
    QCOMPARE(f.window.lastStatus(), QStringLiteral("25%"));
    feed(f.controller, reply("SSGERR"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Fail 2"));
    QVERIFY(f.window.continueVisible);
    QCOMPARE(f.window.enabledCommands(), kAfterGoods);

    f.window.sent.clear();
    f.window.statuses.clear();
    f.controller.continueTransfer();
    QVERIFY(!f.window.continueVisible);
    QCOMPARE(f.window.statuses, (QStringList{" 0%", "25%"}));
    QCOMPARE(f.window.sent, QList<QByteArray>{QByteArray("\x02SSG2,b\r\n", 9).append('\0')});
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 2);
    feed(f.controller, reply("SSGOK"));
    // The end frame goes out and the write succeeds without an answer to it.
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
    QCOMPARE(f.window.sent.last(), QByteArray("\x02SSGEND\r\n"));
}

// The scale acknowledges the last record and its link ends before the end
// frame is with the system: the write is not done, whatever the link does
// meanwhile, and Continue sends only the end frame.
void TestTransferController::endFrameThatDoesNotGoOut_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the link takes no frame") << "refused";
    QTest::newRow("the link ends while the frame is written") << "lost while writing";
    QTest::newRow("the link ends during the pause") << "lost in the pause";
}
void TestTransferController::endFrameThatDoesNotGoOut() {
    QFETCH(QString, how);
    const QByteArray end("\x02SSGEND\r\n");
    Fixture f;
    f.window.setTable({"PLU", "Name"}, {{"1", "a"}, {"2", "b"}, {"", ""}});
    f.window.duringSend = [&](const QByteArray& bytes) {
        if (bytes != end)
            return;
        if (how == QLatin1String("refused"))
            f.window.takesFrames = false;
        else if (how == QLatin1String("lost while writing"))
            f.controller.linkLost();
    };
    f.controller.writeGoods();
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 2);
    feed(f.controller, reply("SSGOK"));
    if (how == QLatin1String("lost in the pause"))
        f.controller.linkLost();
    QTRY_VERIFY(f.window.summaries.size() == 1);
    QCOMPARE(f.window.lastStatus(), QStringLiteral("Fail 2"));
    QVERIFY(f.window.continueVisible);
    QCOMPARE(f.window.summaries.last().failure, TransferFailure::HungUp);
    QCOMPARE(f.window.summaries.last().records, 2);
    QVERIFY(!f.window.open);

    // Continue on a link that takes frames: the end frame alone.
    f.window.duringSend = nullptr;
    f.window.takesFrames = true;
    const qsizetype before = f.window.sent.size();
    f.controller.continueTransfer();
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
    QCOMPARE(f.window.sent.mid(before), QList<QByteArray>{end});
    QVERIFY(f.window.summaries.last().success);
}

void TestTransferController::tooLongRecordFailsAtOnce() {
    // 200 Chinese characters do not fit into a record frame: nothing goes
    // out for that row, the write fails at once with its number and the row
    // shown, and Continue goes on from it once it has been shortened.
    Fixture f;
    const QString tooLong(200, QChar(0x4E2D));
    f.window.setTable({"PLU", "Name"}, {{"1", "a"}, {"2", tooLong}, {"3", "c"}, {"", ""}});
    f.controller.writeGoods();
    QVERIFY(f.window.running);
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Fail 2"));
    QCOMPARE(f.window.sent.size(), 1);
    QCOMPARE(f.window.shownRow, 1);
    QVERIFY(f.window.continueVisible);
    QVERIFY(!f.window.running);

    // Unchanged, it fails again at once.
    f.window.statuses.clear();
    f.window.shownRow = -1;
    f.controller.continueTransfer();
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Fail 2"));
    QCOMPARE(f.window.sent.size(), 1);
    QCOMPARE(f.window.shownRow, 1);

    f.window.rows[1][1] = tooLong.left(100);
    f.window.sent.clear();
    f.controller.continueTransfer();
    QCOMPARE(f.window.sent, QList<QByteArray>{writeFrame(WriteMode::Goods, {"2", tooLong.left(100)})});
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 2);
    QVERIFY(f.window.sent[1].startsWith("\x02SSG3,c"));
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
}

void TestTransferController::continueOverChangedTable_data() {
    QTest::addColumn<QList<QStringList>>("changed");
    QTest::addColumn<QList<QByteArray>>("resent");
    // A write of rows 1..5 refused at row 3; then the table changes.
    const auto record = [](const QString& plu, const QString& name) {
        return writeFrame(WriteMode::Goods, {plu, name});
    };
    QTest::newRow("unchanged") << QList<QStringList>{{"1", "a"}, {"2", "b"}, {"3", "c"},
                                                     {"4", "d"}, {"5", "e"}, {"", ""}}
                               << QList<QByteArray>{record("3", "c"), record("4", "d"), record("5", "e")};
    QTest::newRow("sorted descending")
        << QList<QStringList>{{"5", "e"}, {"4", "d"}, {"3", "c"}, {"2", "b"}, {"1", "a"}, {"", ""}}
        << QList<QByteArray>{record("5", "e"), record("4", "d"), record("3", "c")};
    QTest::newRow("a written row edited")
        << QList<QStringList>{{"1", "A"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"", ""}}
        << QList<QByteArray>{record("1", "A"), record("3", "c"), record("4", "d"), record("5", "e")};
    QTest::newRow("a row added at the top")
        << QList<QStringList>{{"0", "z"}, {"1", "a"}, {"2", "b"}, {"3", "c"},
                              {"4", "d"}, {"5", "e"}, {"", ""}}
        << QList<QByteArray>{record("0", "z"), record("3", "c"), record("4", "d"), record("5", "e")};
    QTest::newRow("rows deleted, the table shortened")
        << QList<QStringList>{{"1", "a"}, {"4", "d"}, {"", ""}} << QList<QByteArray>{record("4", "d")};
    QTest::newRow("another table imported") << QList<QStringList>{{"7", "x"}, {"8", "y"}}
                                            << QList<QByteArray>{record("7", "x"), record("8", "y")};
}

void TestTransferController::continueOverChangedTable() {
    // Continue sends exactly the rows of the table as it is now that the
    // scale has not taken, and only then the end frame.
    QFETCH(QList<QStringList>, changed);
    QFETCH(QList<QByteArray>, resent);
    Fixture f;
    f.window.setTable({"PLU", "Name"},
                      {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"", ""}});
    f.controller.writeGoods();
    for (int n = 2; n <= 3; ++n) {
        feed(f.controller, reply("SSGOK"));
        QTRY_COMPARE(f.window.sent.size(), n);
    }
    feed(f.controller, reply("SSGERR"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Fail 3"));

    f.window.setTable({"PLU", "Name"}, changed);
    f.window.sent.clear();
    f.controller.continueTransfer();
    for (int n = 1; n < resent.size(); ++n) {
        QTRY_COMPARE(f.window.sent.size(), n);
        feed(f.controller, reply("SSGOK"));
    }
    QTRY_COMPARE(f.window.sent.size(), resent.size());
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
    QCOMPARE(f.window.sent, resent + QList<QByteArray>{"\x02SSGEND\r\n"});
}

void TestTransferController::writeWithNothingToSend() {
    // An empty table: the link is opened and closed again, " 0%" stays.
    Fixture f;
    f.controller.writeVariables();
    QCOMPARE(f.window.statuses, QStringList{" 0%"});
    QVERIFY(f.window.sent.isEmpty());
    QVERIFY(!f.window.open);
    QCOMPARE(f.window.enabledCommands(), kAfterGoods);
    QTest::qWait(20);
    QCOMPARE(f.window.statuses, QStringList{" 0%"});

    // Rows without a key: only the end frame, then "Success".
    f.window.setTable({"A", "B"}, {{"1", ""}, {"2", ""}});
    f.controller.writeVariables();
    QCOMPARE(f.window.sent, QList<QByteArray>{"\x02SSVEND\r\n"});
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
    QCOMPARE(f.controller.savedWriteMode(), WriteMode::Variables);

    // A write cannot open the link: nothing else happens.
    f.window.link = TestWindow::Link::Broken;
    f.window.sent.clear();
    f.window.statuses.clear();
    f.controller.writeGoods();
    QCOMPARE(f.window.statuses, QStringList{"Open serial portFail"});
    QVERIFY(f.window.sent.isEmpty());
}

void TestTransferController::tableChangedBeforeContinue() {
    // A write broken off after its third row; the operator deletes rows
    // below it and presses Continue: the write ends with the end frame
    // instead of running past the table.
    Fixture f;
    f.window.setTable({"PLU", "Name"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"", ""}});
    f.controller.writeGoods();
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 2);
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 3);
    f.controller.OnTimer(FailureTimer);
    QCOMPARE(f.window.lastStatus(), QStringLiteral("Fail 3"));
    f.window.setTable({"PLU", "Name"}, {{"1", "a"}});
    f.window.sent.clear();
    f.controller.continueTransfer();
    QCOMPARE(f.window.sent, QList<QByteArray>{"\x02SSGEND\r\n"});
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));

    // A read broken off after three records; an import replaces the table
    // with one row of one column before Continue: the next record goes
    // below that row and fills only the column there is.
    f.controller.readGoods();
    feed(f.controller, reply("RSGHA,B") + reply("RSGC1,x") + reply("RSGC2,y") + reply("RSGC3,z"));
    f.controller.OnTimer(FailureTimer);
    QVERIFY(f.window.continueVisible);
    f.window.setTable({"Only"}, {{"imported"}});
    f.controller.continueTransfer();
    feed(f.controller, reply("RSGC4,w") + reply("RSGE"));
    QCOMPARE(f.window.rows, (QList<QStringList>{{"imported"}, {"4"}, {""}}));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
}

void TestTransferController::goodsReadHoldsEachKeyOnce() {
    // A record repeated later than the next one is dropped and asks for
    // nothing; "\X2C" in a key is part of it.
    {
        Fixture f;
        f.controller.readGoods();
        feed(f.controller, reply("RSGHP,K,N") + reply("RSGC1,a\\X2Cb,x") + reply("RSGC2,c,y") +
                               reply("RSGC1,a\\X2Cb,x") + reply("RSGC3,d,z") + reply("RSGC2,c,y") +
                               reply("RSGE"));
        QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
        QCOMPARE(f.window.rows,
                 (QList<QStringList>{{"1", "a,b", "x"}, {"2", "c", "y"}, {"3", "d", "z"}, {"", "", ""}}));
        QCOMPARE(f.window.sent.count(QByteArray("\x02RSGC\r\n")), 4);
    }
    // Another record under a key held: the read fails at once, saying the
    // scale's table changed, with what came before kept; Continue reads
    // the table again from its header.
    {
        Fixture f;
        f.controller.readGoods();
        feed(f.controller, reply("RSGHP,K") + reply("RSGC1,a") + reply("RSGC2,b") + reply("RSGC9,a"));
        QTRY_COMPARE(f.window.summaries.size(), 1);
        QCOMPARE(f.window.lastStatus(), QStringLiteral("Fail 2: 902"));
        QCOMPARE(f.window.rows, (QList<QStringList>{{"1", "a"}, {"2", "b"}}));
        QCOMPARE(f.window.summaries.last().failure, TransferFailure::TableChanged);
        QCOMPARE(f.window.summaries.last().failedKey, QStringLiteral("a"));
        QCOMPARE(f.window.summaries.last().failedRow, 0);
        QVERIFY(f.window.continueVisible);
        f.window.sent.clear();
        f.controller.continueTransfer();
        QCOMPARE(f.window.sent, QList<QByteArray>{"\x02RSGH\r\n"});
        feed(f.controller, reply("RSGHP,K") + reply("RSGC9,a") + reply("RSGC2,b") + reply("RSGE"));
        QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
        QCOMPARE(f.window.rows, (QList<QStringList>{{"9", "a"}, {"2", "b"}, {"", ""}}));
    }
    // Variables have no key: equal values under one name are two records.
    {
        Fixture f;
        f.controller.readVariables();
        feed(f.controller, reply("RSVHID,Name") + reply("RSVC1,a") + reply("RSVC2,a") + reply("RSVE"));
        QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
        QCOMPARE(f.window.rows.size(), 3);
    }
}

// Continue after a failed goods read: the first record that comes decides.
// A key the table holds means the scale started over (restarted, its
// cursor lost), and the read starts again from the header; a new key is
// appended as before.
void TestTransferController::continueAfterTheScaleStartedOver_data() {
    QTest::addColumn<bool>("startedOver");
    QTest::newRow("the scale started over") << true;
    QTest::newRow("the scale went on") << false;
}
void TestTransferController::continueAfterTheScaleStartedOver() {
    QFETCH(bool, startedOver);
    Fixture f;
    f.controller.readGoods();
    feed(f.controller, reply("RSGHP,K") + reply("RSGC1,a") + reply("RSGC2,b"));
    f.controller.OnTimer(FailureTimer);
    QCOMPARE(f.window.lastStatus(), QStringLiteral("Fail 2"));
    f.window.sent.clear();
    f.controller.continueTransfer();
    QCOMPARE(f.window.sent, QList<QByteArray>{"\x02RSGC\r\n"});
    if (startedOver) {
        feed(f.controller, reply("RSGC1,a"));
        QCOMPARE(f.window.sent.last(), QByteArray("\x02RSGH\r\n"));
        feed(f.controller, reply("RSGHP,K") + reply("RSGC1,a") + reply("RSGC2,b"));
    }
    feed(f.controller, reply("RSGC3,c") + reply("RSGE"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
    QCOMPARE(f.window.rows, (QList<QStringList>{{"1", "a"}, {"2", "b"}, {"3", "c"}, {"", ""}}));
}

void TestTransferController::transferEndsOnce() {
    // After the end reply nothing is in flight: a second end reply and a
    // record behind it add no row, send nothing and arm no timer, so the
    // table ends with one blank row and no "Fail" follows.
    Fixture f;
    f.controller.readGoods();
    feed(f.controller, reply("RSGHA") + reply("RSGC1") + reply("RSGE") + reply("RSGE") + reply("RSGC2"));
    QCOMPARE(f.window.rows, (QList<QStringList>{{"1"}, {""}}));
    QCOMPARE(f.window.sent.size(), 3); // RSGH, and RSGC after the header and after the record
    QVERIFY(!f.controller.isTimerActive(FailureTimer));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
    QVERIFY(!f.controller.isTimerActive(SuccessTimer));
    QCOMPARE(f.window.rows.size(), 2);
}

void TestTransferController::strayRepliesAreIgnored() {
    const QList<QStringList> goods{{"1", "a"}, {"2", "b"}, {"3", "c"}, {"", ""}};

    // A read answered with acknowledgements: no record goes out, not even
    // with goods in the table; the header that follows is still taken.
    {
        Fixture f;
        f.window.setTable({"PLU", "Name"}, goods);
        f.controller.readGoods();
        feed(f.controller,
             reply("SSGOK") + reply("SSVOK") + reply("SSMGOK") + reply("RSGC9,z") + reply("RSGE"));
        QCOMPARE(f.window.sent, QList<QByteArray>{"\x02RSGH\r\n"});
        QCOMPARE(f.window.rows, goods);
        QVERIFY(!f.controller.isTimerActive(SuccessTimer));
        feed(f.controller, reply("RSGHP,N") + reply("RSGE"));
        QTRY_COMPARE(f.window.statuses, QStringList{"Success"});
        QCOMPARE(f.window.rows, (QList<QStringList>{{"", ""}}));
    }
    // A scale that acknowledges every record twice and refuses the last:
    // each second acknowledgement arrives while nothing is in flight, so the
    // refusal is the answer to the last record and the write fails.
    {
        Fixture f;
        f.window.setTable({"PLU", "Name"}, goods);
        f.controller.writeGoods();
        for (int n = 2; n <= 3; ++n) {
            feed(f.controller, reply("SSGOK") + reply("SSGOK"));
            QTRY_COMPARE(f.window.sent.size(), n);
        }
        feed(f.controller, reply("SSGERR"));
        QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Fail 3"));
        QCOMPARE(f.window.sent.size(), 3); // no end frame
        QVERIFY(f.window.continueVisible);
    }
    // Answers of another kind during a write: a late deletion result, an
    // acknowledgement of variables, records and end replies.
    {
        Fixture f;
        f.window.setTable({"PLU", "Name"}, goods);
        f.controller.writeGoods();
        feed(f.controller, reply("SSMGOK") + reply("SSMGERR") + reply("SSVOK") + reply("SSVERR") +
                               reply("RSGE") + reply("RSGCx"));
        QTest::qWait(30);
        QCOMPARE(f.window.sent.size(), 1);
        QVERIFY(f.window.statuses.size() == 2 && !f.controller.isTimerActive(SuccessTimer));
        // After the last record, acknowledgements beyond its own send no
        // second end frame.
        for (int n = 2; n <= 3; ++n) {
            feed(f.controller, reply("SSGOK"));
            QTRY_COMPARE(f.window.sent.size(), n);
        }
        feed(f.controller, reply("SSGOK") + reply("SSGOK") + reply("SSGOK"));
        QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
        QCOMPARE(f.window.sent.size(), 4);
        QCOMPARE(f.window.sent.last(), QByteArray("\x02SSGEND\r\n"));
    }
    // Outside a transfer nothing is taken.
    {
        Fixture f;
        f.window.setTable({"PLU", "Name"}, goods);
        feed(f.controller, reply("SSGOK") + reply("RSGHx") + reply("SSMGOK"));
        QVERIFY(f.window.sent.isEmpty());
        QCOMPARE(f.window.rows, goods);
        QCOMPARE(f.controller.strayReplies(), 3);
    }
}

void TestTransferController::transferSummaries() {
    // Each transfer, Continue included, ends with one summary of what it
    // moved on its own.
    Fixture f;
    auto last = [&] { return f.window.summaries.isEmpty() ? TransferSummary() : f.window.summaries.last(); };
    f.controller.readGoods();
    feed(f.controller, reply("RSGHPLU,Name") + reply("RSGC1,a") + reply("RSGC2,b") + reply("RSGE"));
    QTRY_COMPARE(f.window.summaries.size(), 1);
    QCOMPARE(last().kind, TransferKind::ReadGoods);
    QVERIFY(last().success && !last().resumed);
    QCOMPARE(last().records, 2);

    f.window.setTable({"PLU", "Name"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"", ""}});
    f.controller.writeGoods();
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 6);
    feed(f.controller, reply("SSGERR"));
    QTRY_COMPARE(f.window.summaries.size(), 2);
    QCOMPARE(last().kind, TransferKind::WriteGoods);
    QVERIFY(!last().success);
    QCOMPARE(last().records, 1);
    QCOMPARE(last().failure, TransferFailure::Refused);
    QCOMPARE(last().failedRow, 1);
    QCOMPARE(last().failedKey, QStringLiteral("b"));
    f.controller.continueTransfer();
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 8);
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.summaries.size(), 3);
    QVERIFY(last().success && last().resumed);
    QCOMPARE(last().records, 2);
    QCOMPARE(last().failure, TransferFailure::None);

    // An empty table ends at once, without a timer.
    f.window.setTable({"A", "B"}, {});
    f.controller.writeVariables();
    QCOMPARE(f.window.summaries.size(), 4);
    QCOMPARE(last().kind, TransferKind::WriteVariables);
    QVERIFY(last().success);
    QCOMPARE(last().records, 0);

    f.window.setTable({"PLU", "Code"}, {{"1", "5001"}, {"", ""}});
    f.window.selection = 0;
    f.controller.scaleDelete();
    feed(f.controller, reply("SSMGERR"));
    QTRY_COMPARE(f.window.summaries.size(), 5);
    QCOMPARE(last().kind, TransferKind::ScaleDelete);
    QVERIFY(!last().success);
    QCOMPARE(last().records, 0);
    QCOMPARE(last().failure, TransferFailure::Refused);
    QCOMPARE(last().failedKey, QStringLiteral("5001"));

    // No answer: the reply time ran out on the row in flight.
    f.window.setTable({"PLU", "Code"}, {{"1", "5001"}, {"2", "5002"}, {"", ""}});
    f.controller.writeGoods();
    feed(f.controller, reply("SSGOK"));
    QTRY_COMPARE(f.window.sent.size(), 12);
    f.controller.OnTimer(FailureTimer);
    QCOMPARE(f.window.summaries.size(), 6);
    QCOMPARE(last().failure, TransferFailure::TimedOut);
    QCOMPARE(last().failedRow, 1);
    QCOMPARE(last().failedKey, QStringLiteral("5002"));
    QCOMPARE(QByteArray(transferFailureName(TransferFailure::TableChanged)), QByteArray("table changed"));
    QCOMPARE(QByteArray(transferKindName(TransferKind::ReadData)), QByteArray("read sales"));
    QVERIFY(!f.window.openAtEnd);

    // A command whose link does not open is no transfer.
    f.window.link = TestWindow::Link::Broken;
    f.controller.readVariables();
    QTest::qWait(20);
    QCOMPARE(f.window.summaries.size(), 6);
}

void TestTransferController::deleteCommands() {
    Fixture f;
    f.window.setTable({"PLU", "Name"}, {{"1", "12,3"}, {"2", "b"}, {"", ""}});
    for (int mark : {-1, 2}) {
        f.window.selection = mark;
        f.controller.deleteSelectedRow();
        f.controller.scaleDelete();
    }
    QCOMPARE(f.window.messages, QStringList(4, QStringLiteral("Unselected")));
    QCOMPARE(f.window.rowCount(), 3);
    QCOMPARE(f.window.opens, 0);

    f.window.selection = 1;
    f.controller.deleteSelectedRow();
    QCOMPARE(f.window.rows, (QList<QStringList>{{"1", "12,3"}, {"", ""}}));
    QCOMPARE(f.window.opens, 0);

    // The key goes out unescaped; the commands are off until the answer,
    // and neither delete command touches the table meanwhile.
    f.window.selection = 0;
    f.controller.scaleDelete();
    QCOMPARE(f.window.sent, QList<QByteArray>{"\x02SSMG12,3\r\n"});
    QCOMPARE(f.window.statuses, QStringList{""});
    QCOMPARE(f.window.rowCount(), 1);
    QVERIFY(f.window.enabledCommands().isEmpty());
    QVERIFY(f.controller.isRunning());
    f.controller.deleteSelectedRow();
    f.controller.scaleDelete();
    QCOMPARE(f.window.rowCount(), 1);
    QCOMPARE(f.window.sent.size(), 1);
    feed(f.controller, reply("SSMGOK"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));
    QCOMPARE(f.window.enabledCommands(), kAfterGoods);

    // The row goes also when the link does not open.
    f.window.setTable({"PLU", "Name"}, {{"1", "k"}, {"", ""}});
    f.window.link = TestWindow::Link::Broken;
    f.window.sent.clear();
    f.controller.scaleDelete();
    QVERIFY(f.window.sent.isEmpty());
    QCOMPARE(f.window.lastStatus(), QStringLiteral("Open serial portFail"));
    QCOMPARE(f.window.rowCount(), 1);
}

void TestTransferController::scaleDeleteResults() {
    Fixture f;
    f.window.setTable({"PLU", "Name"}, {{"1", "a"}, {"2", "b"}, {"", ""}});
    f.window.selection = 0;
    f.controller.scaleDelete();
    feed(f.controller, reply("SSMGOK"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Success"));

    // A refused deletion fails at once, without Continue, even right after
    // a failed write left Continue armed.
    f.window.setTable({"PLU", "Name"}, {{"1", "a"}, {"", ""}});
    f.controller.writeGoods();
    feed(f.controller, reply("SSGNO"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Fail 1"));
    QVERIFY(f.window.continueVisible);
    f.window.selection = 0;
    f.controller.scaleDelete();
    QVERIFY(!f.window.continueVisible);
    feed(f.controller, reply("SSMGERR"));
    QTRY_COMPARE(f.window.lastStatus(), QStringLiteral("Fail 1"));
    QVERIFY(!f.window.continueVisible);
    QVERIFY(!f.window.open);
}

// --- against the simulated scale ---

#define START_SIM(sim, ...)                                                                                  \
    ScaleSim sim;                                                                                            \
    if (!sim.start(__VA_ARGS__))                                                                             \
        QFAIL(qPrintable(QStringLiteral("velmora-scale-sim: ") + sim.error));

void TestTransferController::simRead_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("plain") << QStringList{};
    QTest::newRow("small pieces") << QStringList{"--chunk", "3", "--chunk-pause", "1"};
    QTest::newRow("LF alone") << QStringList{"--lf-only"};
    QTest::newRow("garbage before STX") << QStringList{"--garbage", "zz\r\n"};
    QTest::newRow("two in one piece") << QStringList{"--pair"};
    QTest::newRow("all at once") << QStringList{"--pair",  "--lf-only", "--garbage",     "x",
                                                "--chunk", "7",         "--chunk-pause", "0"};
}

void TestTransferController::simRead() {
    QFETCH(QStringList, faults);
    START_SIM(sim, QStringList{"--goods", goodsDataFile()} + faults);
    Fixture f;
    f.window.link = TestWindow::Link::Tcp;
    f.window.port = sim.port;
    f.controller.readGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.statuses, QStringList{"Success"}, 10000);
    QCOMPARE(f.window.titles, kGoodsColumns);
    QCOMPARE(f.window.rows, withBlankRow(kGoodsRows, 4));
    QCOMPARE(f.window.enabledCommands(), kAfterGoods);
}

void TestTransferController::simWideHeaderGivesTwentyColumns() {
    START_SIM(sim, QStringList{"--goods", goodsDataFile(), "--wide-header"});
    Fixture f;
    f.window.link = TestWindow::Link::Tcp;
    f.window.port = sim.port;
    f.controller.readGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.statuses, QStringList{"Success"}, 10000);
    QCOMPARE(f.window.columnCount(), 20);
    QCOMPARE(f.window.titles.mid(0, 5), (QStringList{"PLU", "Name", "Price", "Unit", "Extra5"}));
    QCOMPARE(f.window.rowCount(), kGoodsRows.size() + 1);
    QCOMPARE(f.window.rows[0].mid(0, 4), kGoodsRows[0]);
}

void TestTransferController::simSilentScaleThenContinue() {
    START_SIM(sim, QStringList{"--goods", goodsDataFile(), "--silent-after", "5"});
    Fixture f;
    f.window.link = TestWindow::Link::Tcp;
    f.window.port = sim.port;
    f.controller.readGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.statuses, QStringList{"Fail 5"}, 6000);
    QVERIFY(f.window.continueVisible);
    QCOMPARE(f.window.rows, kGoodsRows.mid(0, 5));

    f.controller.continueTransfer();
    QVERIFY(!f.window.continueVisible);
    QCOMPARE(f.window.sent.last(), QByteArray("\x02RSGC\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    QCOMPARE(f.window.rows, withBlankRow(kGoodsRows, 4));
}

void TestTransferController::simWriteTenRecords() {
    START_SIM(sim, QStringList{});
    Fixture f;
    f.window.link = TestWindow::Link::Tcp;
    f.window.port = sim.port;
    QList<QStringList> rows;
    for (int i = 1; i <= 10; ++i)
        rows << QStringList{QString::number(i), QStringLiteral("Goods %1").arg(i),
                            QStringLiteral("%1.00").arg(i)};
    rows << QStringList(3);
    f.window.setTable({"PLU", "Name", "Price"}, rows);
    f.controller.writeGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    QCOMPARE(f.window.statuses, (QStringList{" 0%", " 0%", " 9%", "18%", "27%", "36%", "45%", "54%", "63%",
                                             "72%", "81%", "90%", "Success"}));
    // What reached the scale: ten record frames, each with its zero byte,
    // and the end frame.
    QList<QByteArray> expected;
    for (int i = 1; i <= 10; ++i)
        expected << sim::escapeLogBytes("\x02SSG" + QByteArray::number(i) + ",Goods " +
                                        QByteArray::number(i) + "," + QByteArray::number(i) + ".00\r\n" +
                                        QByteArray(1, '\0'));
    expected << sim::escapeLogBytes("\x02SSGEND\r\n");
    QTRY_COMPARE(sim.logLines(), expected);
    QVERIFY(!f.window.open);
}

void TestTransferController::simRefusedFifthRowThenContinue() {
    START_SIM(sim, QStringList{"--refuse-write", "5"});
    Fixture f;
    f.window.link = TestWindow::Link::Tcp;
    f.window.port = sim.port;
    QList<QStringList> rows;
    for (int i = 1; i <= 8; ++i)
        rows << QStringList{QString::number(i), QStringLiteral("key%1").arg(i)};
    // Rows 3 and 4 (indexes 2, 3) have no key and are skipped.
    rows[2][1].clear();
    rows[3][1].clear();
    rows << QStringList(2);
    f.window.setTable({"PLU", "Name"}, rows);
    f.controller.writeGoods();
    // Sent: rows 1, 2, 5, 6, 7 - the fifth frame (row 7, index 6) is refused.
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Fail 7"), 10000);
    QVERIFY(f.window.continueVisible);

    f.window.statuses.clear();
    f.controller.continueTransfer();
    QCOMPARE(f.window.statuses.first(), QStringLiteral(" 0%"));
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    auto frame = [](int i) {
        return sim::escapeLogBytes("\x02SSG" + QByteArray::number(i) + ",key" + QByteArray::number(i) +
                                   "\r\n" + QByteArray(1, '\0'));
    };
    QTRY_COMPARE(sim.logLines(),
                 (QList<QByteArray>{frame(1), frame(2), frame(5), frame(6), frame(7), frame(7), frame(8),
                                    sim::escapeLogBytes("\x02SSGEND\r\n")}));
}

void TestTransferController::simRoundTrip() {
    QTemporaryDir dir;
    QFile header(dir.filePath("empty.csv"));
    QVERIFY(header.open(QIODevice::WriteOnly));
    header.write("PLU,Name,Price,Unit\n");
    header.close();
    START_SIM(sim, QStringList{"--goods", header.fileName()});
    Fixture f;
    f.window.link = TestWindow::Link::Tcp;
    f.window.port = sim.port;
    const QList<QStringList> rows{{"1", "a,b", ",", ""},
                                  {"", "苹果 \"红\"", "3,50", "kg"},
                                  {"3", "x\\X2Cy", "", ""},
                                  {"4", "Ünïcödé €", "1", "2"}};
    f.window.setTable(kGoodsColumns, withBlankRow(rows, 4));
    f.controller.writeGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    // The dump shows what the scale stored, quoted where a field holds a
    // comma or a quote.
    QTRY_VERIFY(sim.dump("goods.csv").contains("\"苹果 \"\"红\"\"\""));

    f.window.setTable({}, {});
    f.window.statuses.clear();
    f.controller.readGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    QCOMPARE(f.window.titles, kGoodsColumns);
    QList<QStringList> back = rows;
    back[2][1] = "x,y"; // an escape typed into a cell comes back as a comma
    QCOMPARE(f.window.rows, withBlankRow(back, 4));
}

void TestTransferController::simGoodsFormatThenWriteOneRecord() {
    START_SIM(sim, QStringList{"--goods", goodsDataFile()});
    Fixture f;
    f.window.link = TestWindow::Link::Tcp;
    f.window.port = sim.port;
    f.controller.fetchGoodsFormat();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    QCOMPARE(f.window.titles, kGoodsColumns);
    QCOMPARE(f.window.rowCount(), 1);
    // The operator types a record into the blank row (the window then adds
    // a new blank row).
    f.window.rows[0] = QStringList{"9", "Melon", "7.70", "pcs"};
    f.controller.appendBlankRow();
    f.window.statuses.clear();
    f.controller.writeGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    QTRY_COMPARE(sim.logLines(),
                 (QList<QByteArray>{sim::escapeLogBytes("\x02RSGF\r\n"),
                                    sim::escapeLogBytes(QByteArray("\x02SSG9,Melon,7.70,pcs\r\n") + '\0'),
                                    sim::escapeLogBytes("\x02SSGEND\r\n")}));
    QTRY_VERIFY(sim.dump("goods.csv").contains("9,Melon,7.70,pcs"));
}

void TestTransferController::simScaleDelete() {
    START_SIM(sim, QStringList{"--goods", goodsDataFile(), "--codepage", "936"});
    Fixture f;
    f.window.link = TestWindow::Link::Tcp;
    f.window.port = sim.port;
    f.window.ansiCodePage = 936;
    f.window.setTable(kGoodsColumns, withBlankRow({{"0", "12,3"}, {"3", "苹果", "5.00", ""}}, 4));
    f.window.selection = 0;
    f.controller.scaleDelete();
    // The scale holds no key '12,3' and refuses: failure without Continue.
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Fail 0"), 10000);
    QVERIFY(!f.window.continueVisible);
    f.window.statuses.clear();
    f.controller.scaleDelete();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    QCOMPARE(f.window.rowCount(), 1);
    QCOMPARE(sim.logLines(), (QList<QByteArray>{sim::escapeLogBytes("\x02SSMG12,3\r\n"),
                                                sim::escapeLogBytes("\x02SSMG\xC6\xBB\xB9\xFB\r\n")}));
    QTRY_VERIFY(!sim.dump("goods.csv").isEmpty());
    QVERIFY(!QString::fromUtf8(sim.dump("goods.csv")).contains(QStringLiteral("苹果")));
}

void TestTransferController::simOverPseudoTerminal() {
    START_SIM(sim, QStringList{"--goods", goodsDataFile(), "--refuse-write", "3"}, true);
    Fixture f;
    f.window.link = TestWindow::Link::Serial;
    f.window.device = sim.device;
    f.controller.readGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.statuses, QStringList{"Success"}, 10000);
    QCOMPARE(f.window.rows, withBlankRow(kGoodsRows, 4));

    // Write the table back over the same device, reopened; the third
    // record is refused, and Continue reopens the device and goes on.
    f.window.rows[0][1] = QStringLiteral("Apple, red");
    f.window.statuses.clear();
    f.controller.writeGoods();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Fail 3"), 10000);
    QVERIFY(f.window.continueVisible);
    f.controller.continueTransfer();
    QTRY_COMPARE_WITH_TIMEOUT(f.window.lastStatus(), QStringLiteral("Success"), 10000);
    QTRY_VERIFY(sim.dump("goods.csv").contains("1,\"Apple, red\",3.50,kg"));
    // Every goods row went out once, the refused one twice.
    const QList<QByteArray> log = sim.logLines();
    QCOMPARE(log.count(sim::escapeLogBytes(QByteArray("\x02SSG3,\xE8\x8B\xB9\xE6\x9E\x9C,5.00,\r\n") + '\0')),
             2);
    const auto frames = std::count_if(log.begin(), log.end(), [](const QByteArray& line) {
        return line.startsWith("\\x02SSG") && !line.startsWith("\\x02SSGEND");
    });
    QCOMPARE(frames, kGoodsRows.size() + 1);
    QVERIFY(log.last().startsWith("\\x02SSGEND"));
}

QTEST_GUILESS_MAIN(TestTransferController)
#include "test_transfer_controller.moc"
