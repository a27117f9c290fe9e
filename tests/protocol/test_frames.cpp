// SPDX-License-Identifier: MIT
// Frames, reply parsing and record text, checked byte by byte.
#include "protocol/frames.h"

#include <QTest>

using namespace velmora;

// QTest keeps table cells in QVariant, so the ReplyKind column of parseReply_data() needs a
// metatype. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(velmora::ReplyKind)

namespace {

// The length is passed because QByteArray(text) alone would stop at the first zero byte, and
// record frames end in one. It must match the literal: "\x02SSGa,b\r\n\0" is 1 + 3 + 3 + 2 + 1 =
// 10.
QByteArray bytes(const char* text, int length) {
    return QByteArray(text, length);
}

} // namespace

// QTest pairs slots by name: x_data() fills a table, then x() runs once per row. QFETCH finds its
// column by the variable's name and type, so a renamed or retyped column must change in both.
class TestFrames : public QObject {
    Q_OBJECT
private slots:
    void fixedFrames_data();
    void fixedFrames();
    void writeFrame_data();
    void writeFrame();
    void writeFrameLimit();
    void deleteFrame_data();
    void deleteFrame();
    void parseReply_data();
    void parseReply();
    void splitting();
    void decodePayload_data();
    void decodePayload();
};

void TestFrames::fixedFrames_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    // The length is STX + 4 letters + CR LF = 7. The escape \x02 ends before R or S because they
    // are no hex digits; a letter from A to F there would be read into it.
    QTest::newRow("RSGH") << readFrame('G') << bytes("\x02RSGH\r\n", 7);
    QTest::newRow("RSVH") << readFrame('V') << bytes("\x02RSVH\r\n", 7);
    QTest::newRow("RSGF") << goodsFormatFrame() << bytes("\x02RSGF\r\n", 7);
    QTest::newRow("RSGC") << continueFrame('G') << bytes("\x02RSGC\r\n", 7);
    QTest::newRow("RSVC") << continueFrame('V') << bytes("\x02RSVC\r\n", 7);
    QTest::newRow("RSDC") << continueFrame('D') << bytes("\x02RSDC\r\n", 7);
    // Unlike a record frame, the end frame carries no zero byte after CR LF: 1 + 6 + 2 = 9.
    QTest::newRow("SSGEND") << endFrame(WriteMode::Goods) << bytes("\x02SSGEND\r\n", 9);
    QTest::newRow("SSVEND") << endFrame(WriteMode::Variables) << bytes("\x02SSVEND\r\n", 9);
    // Two dates of eight digits each: 1 + 4 + 16 + 2 = 23 bytes.
    QTest::newRow("dates") << salesDataFrame(2017, 3, 1, 2017, 3, 31)
                           << bytes("\x02RSDH2017030120170331\r\n", 23);
    // The start may lie after the end; the frame says what the fields say.
    QTest::newRow("dates reversed") << salesDataFrame(2018, 1, 5, 2018, 1, 4)
                                    << bytes("\x02RSDH2018010520180104\r\n", 23);
    // Years are padded to four digits, so 7 becomes 0007 and 99 becomes 0099. Without the padding
    // the fields behind them would shift.
    QTest::newRow("dates small year")
        << salesDataFrame(7, 12, 9, 99, 1, 1) << bytes("\x02RSDH0007120900990101\r\n", 23);
}

void TestFrames::fixedFrames() {
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame, expected);
}

void TestFrames::writeFrame_data() {
    // The mode travels as an int and is cast back in writeFrame(), which spares WriteMode a
    // metatype.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QByteArray>("expected");
    // A comma inside a cell grows to the four bytes \X2C, since a bare one would start a new cell:
    // 4 + 15 + 2 + 1 = 22.
    QTest::newRow("comma escaped") << int(WriteMode::Goods) << QStringList{"1", "Apple", "3,50"}
                                   << bytes("\x02SSG1,Apple,3\\X2C50\r\n\0", 22);
    // Empty cells still count: five of them leave four commas, 4 + 4 + 2 + 1 = 11.
    QTest::newRow("five empty") << int(WriteMode::Goods) << QStringList{"", "", "", "", ""}
                                << bytes("\x02SSG,,,,\r\n\0", 11);
    QTest::newRow("variables") << int(WriteMode::Variables) << QStringList{"a", "b"}
                               << bytes("\x02SSVa,b\r\n\0", 10);
    // Already escaped text goes out unchanged (and comes back as a comma).
    QTest::newRow("escape kept") << int(WriteMode::Goods) << QStringList{"x\\X2Cy"}
                                 << bytes("\x02SSGx\\X2Cy\r\n\0", 13);
    // The two characters take three bytes each, so 1 + 3 + 6 + 2 = 12, and the closing zero is
    // appended separately.
    QTest::newRow("utf-8") << int(WriteMode::Goods) << QStringList{QString::fromUtf8("苹果")}
                           << QByteArray("\x02SSG\xE8\x8B\xB9\xE6\x9E\x9C\r\n", 12).append('\0');
}

void TestFrames::writeFrame() {
    QFETCH(int, mode);
    QFETCH(QStringList, cells);
    QFETCH(QByteArray, expected);
    // The qualifier is needed: inside the class, the slot of the same name hides the namespace
    // function. The same holds for deleteFrame and decodePayload.
    QCOMPARE(velmora::writeFrame(WriteMode(mode), cells), expected);
}

void TestFrames::writeFrameLimit() {
    // STX + SSG + text + CR LF + zero: 7 bytes around the text. 493 bytes of
    // text make exactly 500 and are sent; one more byte and nothing is.
    const QByteArray fits = velmora::writeFrame(WriteMode::Goods, {QString(493, QLatin1Char('a'))});
    QCOMPARE(fits.size(), 500);
    // The closing zero counts towards the 500 bytes.
    QCOMPARE(fits.back(), '\0');
    QVERIFY(velmora::writeFrame(WriteMode::Goods, {QString(494, QLatin1Char('a'))}).isEmpty());
    // 200 Chinese characters are 600 bytes of UTF-8: too long.
    QVERIFY(velmora::writeFrame(WriteMode::Goods, {"1", QString(200, QChar(0x4E2D))}).isEmpty());
}

// A delete frame differs from a record frame in three ways: the key is encoded in the given code
// page instead of UTF-8, its comma stays bare, and no zero follows CR LF.
void TestFrames::deleteFrame_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("comma unchanged") << "12,3" << 1252 << bytes("\x02SSMG12,3\r\n", 11);
    // The same character gives different bytes in code pages 936 and 950, so a mix-up of the two
    // shows here although both frames are 9 bytes long.
    QTest::newRow("936") << QString::fromUtf8("中") << 936 << bytes("\x02SSMG\xD6\xD0\r\n", 9);
    QTest::newRow("950") << QString::fromUtf8("中") << 950 << bytes("\x02SSMG\xA4\xA4\r\n", 9);
    QTest::newRow("1252 euro") << QString::fromUtf8("€ä") << 1252 << bytes("\x02SSMG\x80\xE4\r\n", 9);
    // Characters the code page lacks become '?', one each.
    QTest::newRow("1252 lacks") << QString::fromUtf8("中1") << 1252 << bytes("\x02SSMG?1\r\n", 9);
    QTest::newRow("936 lacks") << QString::fromUtf8("ก") << 936 << bytes("\x02SSMG?\r\n", 8);
    QTest::newRow("950 lacks") << QString::fromUtf8("กx") << 950 << bytes("\x02SSMG?x\r\n", 9);
}

void TestFrames::deleteFrame() {
    QFETCH(QString, key);
    QFETCH(int, codePage);
    QFETCH(QByteArray, expected);
    QCOMPARE(velmora::deleteFrame(key, codePage), expected);
}

void TestFrames::parseReply_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<ReplyKind>("kind");
    QTest::addColumn<QByteArray>("payload");
    // Ends, acceptances and refusals report an empty payload even when text follows the code, as
    // in "RSGEjunk".
    const QByteArray none;
    QTest::newRow("RSGH") << QByteArray("RSGHPLU,Name") << ReplyKind::GoodsHeader << QByteArray("PLU,Name");
    QTest::newRow("RSGC") << QByteArray("RSGC1,Apple") << ReplyKind::GoodsRecord << QByteArray("1,Apple");
    QTest::newRow("RSGF") << QByteArray("RSGFA") << ReplyKind::GoodsFormat << QByteArray("A");
    QTest::newRow("RSGE") << QByteArray("RSGEjunk") << ReplyKind::GoodsEnd << none;
    QTest::newRow("RSVH") << QByteArray("RSVH") << ReplyKind::VariablesHeader << none;
    QTest::newRow("RSVC") << QByteArray("RSVCx") << ReplyKind::VariablesRecord << QByteArray("x");
    QTest::newRow("RSVE") << QByteArray("RSVE") << ReplyKind::VariablesEnd << none;
    QTest::newRow("RSDH") << QByteArray("RSDHd") << ReplyKind::DataHeader << QByteArray("d");
    QTest::newRow("RSDC") << QByteArray("RSDCe") << ReplyKind::DataRecord << QByteArray("e");
    QTest::newRow("RSDE") << QByteArray("RSDE") << ReplyKind::DataEnd << none;
    QTest::newRow("SSGOK") << QByteArray("SSGOK") << ReplyKind::GoodsAccepted << none;
    // Only the two letters after SSG decide; what follows OK is not looked at.
    QTest::newRow("SSGOKAY") << QByteArray("SSGOKAY") << ReplyKind::GoodsAccepted << none;
    QTest::newRow("SSGNO") << QByteArray("SSGNO") << ReplyKind::GoodsRefused << none;
    // A bare or cut-off answer to a write counts as a refusal, not as an unknown line, so a write
    // is not taken as accepted without a full OK.
    QTest::newRow("SSG") << QByteArray("SSG") << ReplyKind::GoodsRefused << none;
    QTest::newRow("SSGO") << QByteArray("SSGO") << ReplyKind::GoodsRefused << none;
    QTest::newRow("SSVOK") << QByteArray("SSVOK") << ReplyKind::VariablesAccepted << none;
    QTest::newRow("SSVERR") << QByteArray("SSVERR") << ReplyKind::VariablesRefused << none;
    QTest::newRow("SSMGOK") << QByteArray("SSMGOK") << ReplyKind::Deleted << none;
    QTest::newRow("SSMGERR") << QByteArray("SSMGERR") << ReplyKind::DeleteRefused << none;
    QTest::newRow("SSMG") << QByteArray("SSMG") << ReplyKind::DeleteRefused << none;
    // Without the G after SSM this is neither a deletion result nor an answer to a write.
    QTest::newRow("SSMOK") << QByteArray("SSMOK") << ReplyKind::None << none;
    QTest::newRow("SSX") << QByteArray("SSXOK") << ReplyKind::None << none;
    QTest::newRow("RSGX") << QByteArray("RSGX") << ReplyKind::None << none;
    // The format reply exists for goods alone; F after RSD or RSV is unknown.
    QTest::newRow("RSDF") << QByteArray("RSDF") << ReplyKind::None << none;
    QTest::newRow("RSVF") << QByteArray("RSVF") << ReplyKind::None << none;
    QTest::newRow("RSX") << QByteArray("RSXH") << ReplyKind::None << none;
    QTest::newRow("RSG short") << QByteArray("RSG") << ReplyKind::None << none;
    QTest::newRow("lowercase") << QByteArray("rsgh") << ReplyKind::None << none;
    QTest::newRow("empty") << QByteArray() << ReplyKind::None << none;
    // Parsing keeps a zero byte in the payload. Cutting the text there is left to decodePayload().
    QTest::newRow("zero inside") << QByteArray("RSGC1\0x", 7) << ReplyKind::GoodsRecord
                                 << QByteArray("1\0x", 3);
}

void TestFrames::parseReply() {
    QFETCH(QByteArray, line);
    QFETCH(ReplyKind, kind);
    QFETCH(QByteArray, payload);
    const ParsedReply reply = parseReplyLine(line);
    QCOMPARE(reply.kind, kind);
    // The payload is turned into a QByteArray to match the column's type; line lives until the end
    // of the function, so the bytes it came from are still there.
    QCOMPARE(reply.payload.toByteArray(), payload);
}

void TestFrames::splitting() {
    const QString text = QStringLiteral("PLU,Name,Price\\X2CUnit");
    // Header text is split without undoing the escape, while record text, on the next line, turns
    // \X2C back into a comma.
    QCOMPARE(splitHeaderText(text), (QStringList{"PLU", "Name", "Price\\X2CUnit"}));
    QCOMPARE(splitRecordText(text), (QStringList{"PLU", "Name", "Price,Unit"}));
    QCOMPARE(splitRecordText("PLU1,Name\\X2CWith comma,12"), (QStringList{"PLU1", "Name,With comma", "12"}));
    QCOMPARE(splitRecordText("one"), QStringList{"one"});
    // The number of cells is the number of commas plus one, so empty text is one empty cell and
    // not an empty list.
    QCOMPARE(splitRecordText(""), QStringList{""});
    QCOMPARE(splitRecordText("a,,b"), (QStringList{"a", "", "b"}));
    QCOMPARE(splitRecordText("a,b,"), (QStringList{"a", "b", ""}));
    // Lower-case hex is not the escape, nor is a cut-off one.
    QCOMPARE(splitRecordText("a\\x2cb"), QStringList{"a\\x2cb"});
    // The text has to be split before the escapes are undone, or the restored commas would split
    // cells again. In the second cell the first backslash is plain text and the second one starts
    // the escape.
    QCOMPARE(splitRecordText("\\X2C\\X2C,\\\\X2C,a\\X2"), (QStringList{",,", "\\,", "a\\X2"}));
    // Writing and reading back restores every cell with a comma in it.
    const QStringList cells{"1", "a,b", ",", "", "x,,y"};
    // A cell that already holds \X2C is left out of this list, because it would come back as a
    // comma.
    QCOMPARE(splitRecordText(joinRecordText(cells)), cells);
}

void TestFrames::decodePayload_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("text");
    QTest::newRow("utf-8") << QByteArray("\xE8\x8B\xB9,1") << QString::fromUtf8("苹,1");
    QTest::newRow("zero ends it") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    QTest::newRow("leading zero") << QByteArray("\0cd", 3) << QString();
    // The literal is in two parts because b is a hex digit and "\xFFb" would be read as one
    // escape.
    QTest::newRow("bad byte") << QByteArray("a\xFF"
                                            "b")
                              << QStringLiteral("a\uFFFDb");
    // Two bytes of a three-byte sequence give two replacement characters, one per byte.
    QTest::newRow("cut sequence") << QByteArray("a\xE8\x8B") << QStringLiteral("a\uFFFD\uFFFD");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestFrames::decodePayload() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, text);
    QCOMPARE(velmora::decodePayload(payload), text);
}

QTEST_GUILESS_MAIN(TestFrames)
#include "test_frames.moc"
