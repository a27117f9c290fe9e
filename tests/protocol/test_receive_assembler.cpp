// SPDX-License-Identifier: MIT
// The receive assembler against a recorder host: line cutting, what each
// reply does, oversized lines, and the same actions however the stream is cut.
#include "protocol/receive_assembler.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

using namespace velmora;

namespace {

// Records every action as one line of text; answers the reads of the
// assembler from a small table state.
class Recorder : public ReceiveHost {
public:
    // Tests compare the whole list, so the order of the actions is checked along with their
    // content.
    QStringList log;
    int index = 0;
    int rows = 0;
    // Finish the write pause from inside startWritePause instead of later.
    bool finishAtOnce = false;
    // Must be set before finishAtOnce is used, since startWritePause() then calls through it.
    // run() sets it; tests that finish the pause themselves leave it null.
    ReceiveAssembler* assembler = nullptr;
    // Which replies answer the request in flight: all of them, unless a test
    // says otherwise.
    std::function<bool(ReplyKind)> takes = [](ReplyKind) { return true; };

    // The payload is logged as hex so that CR, zero and non-ASCII bytes show up in a comparison.
    // An empty payload leaves the entry with a trailing space.
    void OnReply(ReplyCode code, QByteArrayView payload) override {
        log << QStringLiteral("reply %1 %2")
                   .arg(int(code))
                   .arg(QString::fromLatin1(payload.toByteArray().toHex()));
    }
    // Offers are not logged, so a refused reply leaves no trace here; tests that care count them
    // in their own takes function.
    bool takeReply(ReplyKind kind) override { return takes(kind); }
    void armTimer(TransferTimer timer, int ms) override {
        log << QStringLiteral("arm %1 %2").arg(int(timer)).arg(ms);
    }
    void cancelTimer(TransferTimer timer) override { log << QStringLiteral("cancel %1").arg(int(timer)); }
    // The brackets make the padding visible, as in "[ 9%]".
    void setStatusText(const QString& text) override { log << QStringLiteral("status [%1]").arg(text); }
    void setContinueKind(ContinueKind kind) override { log << QStringLiteral("continue %1").arg(int(kind)); }
    int writeIndex() const override { return index; }
    // Stores the value as well as logging it, because the assembler reads it back through
    // writeIndex() at the next acknowledgement.
    void setWriteIndex(int next) override {
        index = next;
        log << QStringLiteral("index %1").arg(next);
    }
    int rowCount() const override { return rows; }
    void appendBlankRow() override { log << QStringLiteral("blank"); }
    // Reports that the record went out, so the path for a record that cannot be sent is not taken
    // in these tests.
    bool sendRecord(WriteMode mode) override {
        log << QStringLiteral("record %1").arg(mode == WriteMode::Goods ? 'G' : 'V');
        return true;
    }
    bool SendText(const QByteArray& frame) override {
        log << QStringLiteral("send %1").arg(QString::fromLatin1(frame.toHex()));
        return true;
    }
    // With finishAtOnce the step is finished before this call returns, so the assembler must
    // already count as pausing when it calls the host.
    void startWritePause(int ms) override {
        log << QStringLiteral("pause %1").arg(ms);
        if (finishAtOnce)
            assembler->finishWriteStep(*this);
    }
};

// Stops at the first zero byte; rows with a zero in the payload build their hex from a QByteArray
// with a length.
QString hex(const char* text) {
    return QString::fromLatin1(QByteArray(text).toHex());
}

// Feeds the pieces and finishes each write pause once its piece is in.
QStringList run(const QList<QByteArray>& pieces, int rows = 0, int writeIndex = 0,
                bool finishAtOnce = false) {
    ReceiveAssembler assembler;
    Recorder host;
    host.rows = rows;
    host.index = writeIndex;
    host.finishAtOnce = finishAtOnce;
    host.assembler = &assembler;
    for (const QByteArray& piece : pieces) {
        assembler.ReceiveBytes(host, piece.constData(), static_cast<quint32>(piece.size()));
        // No piece is delivered while a pause is open. With finishAtOnce the pause is already over
        // here and the loop has nothing to do.
        while (assembler.isPausing())
            assembler.finishWriteStep(host);
    }
    return host.log;
}

// Ends and failures are not carried out on the spot but through a timer armed for 1 ms. Timer 1
// serves twice: 3000 ms is the wait for the next reply, 1 ms makes that wait run out at once.
const QString kEndNow = QStringLiteral("arm 0 1");
const QString kFailNow = QStringLiteral("arm 1 1");
const QString kRearm = QStringLiteral("arm 1 3000");
const QString kCancelFail = QStringLiteral("cancel 1");

} // namespace

class TestReceiveAssembler : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void replies_data();
    void replies();
    void oversizedLines_data();
    void oversizedLines();
    void bytesDuringPauseWait();
    void repliesNotTakenDoNothing();
    void resetForgetsLine();
    void anyCutGivesSameActions();
};

void TestReceiveAssembler::lines_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("log");
    // The end of a goods read: blank row first, then the reply timer is stopped and the end timer
    // armed.
    const QStringList end{"blank", kCancelFail, kEndNow};
    QTest::newRow("split over two pieces") << QList<QByteArray>{"\x02RSG", "C1,Apple\r\n"}
                                           << QStringList{"reply 3 " + hex("1,Apple"), kRearm, "continue 71"};
    // 71 is the character code of 'G', as 86 is of 'V' and 68 of 'D' in the rows further down. No
    // "send" entry follows a record, so asking for the next one is up to the host.
    QTest::newRow("two in one piece") << QList<QByteArray>{"\x02RSGCa\r\n\x02RSGE\r\n"}
                                      << (QStringList{"reply 3 " + hex("a"), kRearm, "continue 71"} + end);
    QTest::newRow("garbage before STX") << QList<QByteArray>{"abc\x02RSGE\r\n"} << end;
    QTest::newRow("LF alone, CR inside kept") << QList<QByteArray>{"\x02RSGCa\rb\n"}
                                              << QStringList{"reply 3 " + hex("a\rb"), kRearm, "continue 71"};
    QTest::newRow("only the last CR goes") << QList<QByteArray>{"\x02RSGCa\r\r\n"}
                                           << QStringList{"reply 3 " + hex("a\r"), kRearm, "continue 71"};
    // A line with nothing in it, with or without CR or STX, causes no action.
    QTest::newRow("empty line") << QList<QByteArray>{"\x02\n", "\x02\r\n", "\n"} << QStringList{};
    // STX always starts a new line, so the record cut off by it is lost and only the end reply
    // acts.
    QTest::newRow("STX mid-line drops the start") << QList<QByteArray>{"\x02RSGCxx\x02RSGE\r\n"} << end;
    // After a LF the next line is collected at once, so both replies act although the second has
    // no STX.
    QTest::newRow("line after LF needs no STX") << QList<QByteArray>{"\x02RSDE\r\nRSDE\r\n"}
                                                << QStringList{kCancelFail, kEndNow, kCancelFail, kEndNow};
    // Only LF completes a line; the CR alone leaves it waiting.
    QTest::newRow("no LF yet") << QList<QByteArray>{"\x02RSGE\r"} << QStringList{};
    QTest::newRow("empty piece") << QList<QByteArray>{QByteArray()} << QStringList{};
    // The length of 10 is needed because the literal has a zero in the middle: 1 + 4 + 3 + 2.
    QTest::newRow("zero byte is kept in the line")
        << QList<QByteArray>{QByteArray("\x02RSGCa\0b\r\n", 10)}
        << QStringList{"reply 3 " + QString::fromLatin1(QByteArray("a\0b", 3).toHex()), kRearm,
                       "continue 71"};
    QTest::newRow("unknown lines") << QList<QByteArray>{"\x02RSGX\r\n\x02SSMOK\r\n\x02hello\r\n"}
                                   << QStringList{};
}

void TestReceiveAssembler::lines() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, log);
    QCOMPARE(run(pieces), log);
}

void TestReceiveAssembler::replies_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("writeIndex");
    QTest::addColumn<QStringList>("log");
    // The space at the end belongs to the entry: a reply without payload is logged as "reply 4 "
    // and must match exactly.
    const QString reply = QStringLiteral("reply %1 ");
    QTest::newRow("RSGH") << QByteArray("RSGHa") << 0 << 0
                          << QStringList{reply.arg(2) + hex("a"), kRearm, "continue 71"};
    QTest::newRow("RSVH") << QByteArray("RSVH") << 0 << 0 << QStringList{reply.arg(4), kRearm, "continue 86"};
    QTest::newRow("RSVC") << QByteArray("RSVCv") << 0 << 0
                          << QStringList{reply.arg(5) + hex("v"), kRearm, "continue 86"};
    QTest::newRow("RSDH") << QByteArray("RSDHd") << 0 << 0
                          << QStringList{reply.arg(6) + hex("d"), kRearm, "continue 68"};
    QTest::newRow("RSDC") << QByteArray("RSDCd") << 0 << 0
                          << QStringList{reply.arg(7) + hex("d"), kRearm, "continue 68"};
    // The format reply is a whole transfer in one line, so it ends at once and sets no continue
    // kind.
    QTest::newRow("RSGF") << QByteArray("RSGFa,b") << 0 << 0
                          << QStringList{reply.arg(8) + hex("a,b"), "blank", kCancelFail, kEndNow};
    QTest::newRow("RSVE") << QByteArray("RSVE") << 0 << 0 << QStringList{"blank", kCancelFail, kEndNow};
    // Sales data gets no blank row, unlike goods and variables.
    QTest::newRow("RSDE no blank row") << QByteArray("RSDE") << 0 << 0 << QStringList{kCancelFail, kEndNow};
    QTest::newRow("SSMGOK") << QByteArray("SSMGOK") << 0 << 0 << QStringList{kCancelFail, kEndNow};
    QTest::newRow("SSMG refused") << QByteArray("SSMGERR") << 0 << 0 << QStringList{kFailNow, "continue -1"};
    // A refusal leaves the write index alone: no "index" entry appears, so the refused row remains
    // the current one.
    QTest::newRow("SSG refused") << QByteArray("SSGNO") << 11 << 5 << QStringList{kFailNow, "continue 0"};
    QTest::newRow("SSV refused") << QByteArray("SSV") << 11 << 5 << QStringList{kFailNow, "continue 0"};
    // 1 * 100 / 11 = 9, right-aligned in two places.
    QTest::newRow("SSGOK progress") << QByteArray("SSGOK") << 11 << 1
                                    << QStringList{kRearm,     "continue 0", "status [ 9%]",
                                                   "pause 10", "record G",   "index 2"};
    // 10 * 100 / 11 is 90 in whole numbers. The index then becomes 11, equal to the row count, so
    // the next acknowledgement leads to the end frame.
    QTest::newRow("SSGOK 90%") << QByteArray("SSGOK") << 11 << 10
                               << QStringList{kRearm,     "continue 0", "status [90%]",
                                              "pause 10", "record G",   "index 11"};
    QTest::newRow("SSVOK sends variables")
        << QByteArray("SSVOK") << 3 << 0
        << QStringList{kRearm, "continue 0", "status [ 0%]", "pause 10", "record V", "index 1"};
    // Index 3 of 3 rows means nothing is left: the end frame goes out and the transfer ends
    // without waiting for an answer to it.
    QTest::newRow("SSGOK past the last row")
        << QByteArray("SSGOK") << 3 << 3
        << QStringList{kRearm, "continue 0", "send " + hex("\x02SSGEND\r\n"), kCancelFail, kEndNow};
    // With no rows the end has to be recognised before the progress is worked out, since that
    // divides by the row count.
    QTest::newRow("SSVOK past the last row")
        << QByteArray("SSVOK") << 0 << 0
        << QStringList{kRearm, "continue 0", "send " + hex("\x02SSVEND\r\n"), kCancelFail, kEndNow};
}

void TestReceiveAssembler::replies() {
    QFETCH(QByteArray, line);
    QFETCH(int, rows);
    QFETCH(int, writeIndex);
    QFETCH(QStringList, log);
    QCOMPARE(run({"\x02" + line + "\r\n"}, rows, writeIndex), log);
}

void TestReceiveAssembler::oversizedLines_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("log");
    const QStringList dataEnd{kCancelFail, kEndNow};
    // 2995 bytes; with STX and the RSDE that follows in the third piece the line reaches 3000
    // bytes before its CR LF.
    const QByteArray junk(3000 - 5, 'x');
    // The tail of an oversized line would read as an acceptance or an end;
    // the whole line must be dropped instead.
    QTest::newRow("3000 bytes ending like SSGOK")
        << QList<QByteArray>{"\x02" + QByteArray(2048, 'x') + "SSGOK\r\n", "\x02RSDE\r\n"} << dataEnd;
    // 4096 is twice 2048, so a write position that wrapped in a buffer of 2048 would be back at
    // the start and RSGE would look like a line of its own.
    QTest::newRow("4096 bytes wrapping onto RSGE")
        << QList<QByteArray>{"\x02" + QByteArray(4096, 'y') + "RSGE\r\n"} << QStringList{};
    // The first RSDE is the tail of the long line and is dropped with it. The one after the LF is
    // a line of its own and gives the single end.
    QTest::newRow("oversized in many pieces")
        << QList<QByteArray>{"\x02" + junk.left(1000), junk.mid(1000), "RSDE", "\r\n", "RSDE\r\n"} << dataEnd;
    QTest::newRow("oversized without STX, LF restarts")
        << QList<QByteArray>{QByteArray(2500, 'z') + "RSDE\nRSDE\n"} << dataEnd;
    // STX leaves the dropping state without waiting for the LF.
    QTest::newRow("STX inside an oversized line restarts")
        << QList<QByteArray>{QByteArray(5000, 'z') + "\x02RSDE\r\n"} << dataEnd;
    // 2047 bytes fit (the zero that ends the line takes the last place).
    const QByteArray fits = "RSGC" + QByteArray(2043, 'p');
    // 4 + 2043 = 2047 bytes, the longest line that still acts.
    QTest::newRow("2047 bytes are a line")
        << QList<QByteArray>{"\x02" + fits + "\n"}
        << QStringList{"reply 3 " + QString::fromLatin1(QByteArray(2043, 'p').toHex()), kRearm,
                       "continue 71"};
    // The CR takes up room before it is removed: 2046 + 1 = 2047 just fits, and the payload is
    // 2046 - 4 = 2042 bytes.
    QTest::newRow("2047 bytes with CR")
        << QList<QByteArray>{"\x02" + fits.left(2046) + "\r\n"}
        << QStringList{"reply 3 " + QString::fromLatin1(QByteArray(2042, 'p').toHex()), kRearm,
                       "continue 71"};
    QTest::newRow("2048 bytes are not") << QList<QByteArray>{"\x02" + fits + "q\n"} << QStringList{};
    // The same text passes when LF alone ends it; the CR makes it 2048 and the line is dropped.
    QTest::newRow("2048 bytes counting the CR") << QList<QByteArray>{"\x02" + fits + "\r\n"} << QStringList{};
}

void TestReceiveAssembler::oversizedLines() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, log);
    QCOMPARE(run(pieces), log);
}

void TestReceiveAssembler::bytesDuringPauseWait() {
    // While the host takes the write pause no request is in flight: a second
    // acknowledgement that arrives meanwhile is offered, not taken, and
    // sends nothing. After the pause only the one record goes out.
    ReceiveAssembler assembler;
    Recorder host;
    host.rows = 5;
    QStringList offered;
    // Stands in for a host whose request is answered once the pause begins: the first SSGOK is
    // offered before the pause and taken, the second during it and refused.
    host.takes = [&](ReplyKind kind) {
        offered << QString::number(int(kind));
        return !assembler.isPausing();
    };
    // The second acknowledgement is split over two deliveries, so line collecting must go on
    // during the pause.
    const QByteArray stream = "\x02SSGOK\r\n\x02SSG";
    assembler.ReceiveBytes(host, stream.constData(), quint32(stream.size()));
    assembler.ReceiveBytes(host, "OK\r\n", 4);
    QVERIFY(assembler.isPausing());
    const QStringList firstStep{kRearm, "continue 0", "status [ 0%]", "pause 10"};
    // The log stops at the pause: the record and the new index have to wait for finishWriteStep().
    QCOMPARE(host.log, firstStep);
    QCOMPARE(offered.size(), 2);
    assembler.finishWriteStep(host);
    QVERIFY(!assembler.isPausing());
    // Index 1 and a single record show that the refused acknowledgement was not saved up for
    // later.
    QCOMPARE(host.log, firstStep + QStringList({"record G", "index 1"}));
}

void TestReceiveAssembler::repliesNotTakenDoNothing() {
    // Every kind of reply, offered to a host with no request in flight.
    ReceiveAssembler assembler;
    Recorder host;
    host.rows = 5;
    int offered = 0;
    host.takes = [&](ReplyKind) {
        ++offered;
        return false;
    };
    const QByteArray stream =
        "\x02RSGHa\r\n\x02RSGCb\r\n\x02RSGE\r\n\x02RSGFc\r\n\x02RSVE\r\n\x02RSDE\r\n"
        "\x02SSGOK\r\n\x02SSVOK\r\n\x02SSGNO\r\n\x02SSMGOK\r\n\x02SSMGNO\r\n\x02junk\r\n";
    assembler.ReceiveBytes(host, stream.constData(), quint32(stream.size()));
    QCOMPARE(offered, 11); // the line that is no reply is not even offered
    // Not even the reply timer is armed again, so a stray reply cannot lengthen the wait for the
    // real one.
    QVERIFY(host.log.isEmpty());
    QVERIFY(!assembler.isPausing());
}

void TestReceiveAssembler::resetForgetsLine() {
    ReceiveAssembler assembler;
    Recorder host;
    host.rows = 5;
    assembler.ReceiveBytes(host, "\x02RSG", 4);
    assembler.reset();
    // Had the four bytes before the reset been kept, this would complete RSGE and log the end of a
    // read.
    assembler.ReceiveBytes(host, "E\r\n", 3);
    QVERIFY(host.log.isEmpty());
    // A pending write step and its held bytes go with a closed link.
    assembler.ReceiveBytes(host, "\x02SSGOK\r\n\x02RSDE\r\n", 16);
    QVERIFY(assembler.isPausing());
    assembler.reset();
    const qsizetype before = host.log.size();
    // A pause that runs out after the reset finds no step to finish, so neither a record nor an
    // index is added to the log.
    assembler.finishWriteStep(host);
    QCOMPARE(host.log.size(), before);
}

void TestReceiveAssembler::anyCutGivesSameActions() {
    // A whole write and read conversation with noise, including a line too
    // long to be a reply. The host finishes each write pause at once, so
    // what it is offered does not depend on when a piece arrives.
    const QByteArray stream = "noise\x02RSGHPLU,Name\r\n\x02RSGC1,\xE8\x8B\xB9\r\n\x02RSGC2,b\\X2Cc\n"
                              "\x02SSGOK\r\n\x02SSGOK\r\n\x02" +
                              QByteArray(2100, 'w') +
                              "SSGOK\r\n\x02SSVOK\r\n\x02SSGNO\r\n\x02RS\x02RSGE\r\n" +
                              QByteArray("\x02RSDC\0z\r\n\x02SSMGOK\r\n\x02RSDE\r\n", 23);
    const QStringList whole = run({stream}, 4, 0, true);
    // Guards the comparisons below: if the stream caused hardly any actions, equal logs would
    // prove little.
    QVERIFY(whole.size() > 20);

    // Every single cut.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        // The cuts at 0 and at the full size make one piece empty, which must change nothing
        // either.
        const QStringList log = run({stream.left(cut), stream.mid(cut)}, 4, 0, true);
        if (log != whole)
            QFAIL(qPrintable(QStringLiteral("cut at %1 differs").arg(cut)));
    }
    // Byte by byte.
    QList<QByteArray> bytes;
    for (char c : stream)
        bytes << QByteArray(1, c);
    // The hardest case for kept state: STX, code, payload, CR and LF each come in a call of their
    // own.
    QCOMPARE(run(bytes, 4, 0, true), whole);
    // Random cuts into pieces of 1 to 64 bytes (the serial link delivers up
    // to 50, the socket up to 1024).
    QRandomGenerator random(20240611);
    // The generator has a fixed seed, so the same cuts come in each run and a failing round can be
    // repeated.
    for (int round = 0; round < 200; ++round) {
        QList<QByteArray> pieces;
        for (int at = 0; at < stream.size();) {
            // The upper bound is excluded, hence 65 for pieces of up to 64 bytes. At the end mid()
            // returns just what is left.
            const int n = random.bounded(1, 65);
            pieces << stream.mid(at, n);
            at += n;
        }
        if (run(pieces, 4, 0, true) != whole)
            QFAIL(qPrintable(QStringLiteral("random round %1 differs").arg(round)));
    }
}

QTEST_GUILESS_MAIN(TestReceiveAssembler)
#include "test_receive_assembler.moc"
