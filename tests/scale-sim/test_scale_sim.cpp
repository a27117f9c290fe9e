// SPDX-License-Identifier: MIT
// The simulated scale, driven by a small client of its own over a real TCP
// connection and a real pseudo-terminal. Replies are compared byte for byte
// with frames written out here by hand, so the simulator's own frame code is
// never used to check itself.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray reply(const char* command, const QByteArray& payload = QByteArray()) {
    return QByteArray("\x02") + command + payload + "\r\n";
}

QByteArray frame(const char* command, const QByteArray& payload = QByteArray()) {
    return reply(command, payload);
}

QByteArray recordFrame(const char* prefix, const QByteArray& text) {
    return reply(prefix, text) + QByteArray(1, '\0');
}

// A running simulator; terminated (so it dumps) when the object goes.
class Simulator {
public:
    bool start(const QStringList& args) {
        m_process.setProgram(QStringLiteral(VELMORA_SCALE_SIM));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < 5000)
            m_process.waitForReadyRead(100);
        m_firstLine = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return !m_firstLine.isEmpty();
    }
    QString firstLine() const { return m_firstLine; }
    quint16 port() const { return quint16(m_firstLine.section(QLatin1Char(':'), -1).toUInt()); }
    int stop() {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        m_process.waitForFinished(5000);
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    ~Simulator() { stop(); }

private:
    QProcess m_process;
    QString m_firstLine;
};

// One byte channel to the simulator, as the program's links see it.
class Line {
public:
    virtual ~Line() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual void send(const QByteArray& bytes) = 0;
    // Whatever arrives within ms, as the pieces it arrived in.
    virtual QList<QByteArray> pieces(int ms, int wantBytes) = 0;

    // Exactly `expected` must arrive (an empty one: nothing within 150 ms).
    QByteArray receive(int wantBytes, int ms = 2000) {
        QByteArray all;
        for (const QByteArray& p : pieces(wantBytes ? ms : 150, wantBytes ? wantBytes : 1))
            all += p;
        return all;
    }
    // One reply line, up to its LF.
    QByteArray receiveLine(int ms = 2000) {
        QByteArray all;
        QElapsedTimer clock;
        clock.start();
        while (!all.endsWith('\n') && clock.elapsed() < ms)
            for (const QByteArray& p : pieces(int(ms - clock.elapsed()), 1))
                all += p;
        return all;
    }
    QByteArray ask(const QByteArray& frame, const QByteArray& expected) {
        send(frame);
        return receive(int(expected.size()));
    }
    virtual bool isClosedByPeer(int /*ms*/) { return false; }
};

class TcpLine : public Line {
public:
    explicit TcpLine(quint16 port, const char* address = "127.0.0.1") : m_port(port), m_address(address) {}
    bool open() override {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(QString::fromLatin1(m_address), m_port);
        return m_socket->waitForConnected(3000);
    }
    void close() override {
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(1000);
        m_socket.reset();
    }
    void send(const QByteArray& bytes) override {
        m_socket->write(bytes);
        m_socket->waitForBytesWritten(1000);
    }
    QList<QByteArray> pieces(int ms, int wantBytes) override {
        QList<QByteArray> out;
        int got = 0;
        QElapsedTimer clock;
        clock.start();
        while (got < wantBytes && clock.elapsed() < ms) {
            if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(int(ms - clock.elapsed())))
                break;
            const QByteArray p = m_socket->readAll();
            got += int(p.size());
            if (!p.isEmpty())
                out << p;
        }
        return out;
    }
    bool isClosedByPeer(int ms) override {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            return true;
        m_socket->waitForDisconnected(ms);
        return m_socket->state() == QAbstractSocket::UnconnectedState;
    }

private:
    quint16 m_port;
    const char* m_address;
    std::unique_ptr<QTcpSocket> m_socket;
};

class PtyLine : public Line {
public:
    explicit PtyLine(QString path) : m_path(std::move(path)) {}
    ~PtyLine() override { close(); }
    bool open() override {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios tio{};
        tcgetattr(m_fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
        return true;
    }
    void close() override {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    void send(const QByteArray& bytes) override {
        QCOMPARE_GE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    QList<QByteArray> pieces(int ms, int wantBytes) override {
        QList<QByteArray> out;
        int got = 0;
        QElapsedTimer clock;
        clock.start();
        while (got < wantBytes && clock.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(ms - clock.elapsed())) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got += int(n);
            out << QByteArray(buf, int(n));
        }
        return out;
    }

private:
    QString m_path;
    int m_fd = -1;
};

std::unique_ptr<Line> lineTo(const Simulator& sim, bool pty) {
    if (pty)
        return std::make_unique<PtyLine>(sim.firstLine());
    return std::make_unique<TcpLine>(sim.port());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString data(const char* name) {
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/") + QLatin1String(name);
}

// A scripted exchange: a frame, and the bytes that must come back for it
// (empty: no answer). The frame "reconnect" closes the line and opens it again.
struct Step {
    QByteArray send;
    QByteArray expect;
};
using Script = QList<Step>;

} // namespace

Q_DECLARE_METATYPE(Script)

class TestScaleSim : public QObject {
    Q_OBJECT

private slots:
    void conversation_data();
    void conversation();
    void builtInTables();
    void salesRange_data();
    void salesRange();
    void faults_data();
    void faults();
    void piecesAndDelay();
    void acknowledgementAgainApart();
    void closeAfterReplies();
    void connectionsOneAfterAnother();
    void silenceEndsWhenDeviceReopened();
    void lateAnswerCrossesAClose();
    void serialDevice();
    void dumpOnTerminate();
    void commandLine();
};

void TestScaleSim::conversation_data() {
    QTest::addColumn<bool>("pty");
    QTest::newRow("tcp") << false;
    QTest::newRow("pty") << true;
}

// A whole working day over one transport: read, resume a read after the link
// was closed, write, delete, read back; then the log must hold every byte sent.
void TestScaleSim::conversation() {
    QFETCH(bool, pty);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("frames.log"));
    Simulator sim;
    QStringList args{QStringLiteral("--goods"), data("goods.csv"), QStringLiteral("--log"), log};
    args << (pty ? QStringList{QStringLiteral("--pty")}
                 : QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")});
    QVERIFY(sim.start(args));
    if (pty)
        QVERIFY2(sim.firstLine().startsWith(QLatin1String("/dev/")), qPrintable(sim.firstLine()));
    else
        QVERIFY2(sim.firstLine().startsWith(QLatin1String("listening on 127.0.0.1:")) && sim.port() != 0,
                 qPrintable(sim.firstLine()));

    auto line = lineTo(sim, pty);
    QVERIFY(line->open());
    QCOMPARE(line->ask(frame("RSGH"), reply("RSGH", "PLU,Code,Name,Price")),
             reply("RSGH", "PLU,Code,Name,Price"));
    const QByteArray first = reply("RSGC", "1,A01,Apples\\X2C red,3.50");
    QCOMPARE(line->ask(frame("RSGC"), first), first);

    // The program gives up, closes the link and resumes: the scale goes on
    // with the next record, as Continue expects.
    line->close();
    QTest::qWait(50);
    QVERIFY(line->open());
    const QByteArray second = reply("RSGC", "2,A02,\xe9\xa6\x99\xe8\x95\x89,2.00");
    QCOMPARE(line->ask(frame("RSGC"), second), second);
    const QByteArray third = reply("RSGC", "3,A03,Say \"hi\",1.00");
    QCOMPARE(line->ask(frame("RSGC"), third), third);
    QCOMPARE(line->ask(frame("RSGC"), reply("RSGE")), reply("RSGE"));
    QCOMPARE(line->ask(frame("RSGC"), reply("RSGE")), reply("RSGE"));
    QCOMPARE(line->ask(frame("RSGF"), reply("RSGF", "PLU,Code,Name,Price")),
             reply("RSGF", "PLU,Code,Name,Price"));

    // Write: replace A02 in place, append A09 (a comma in its name), end.
    // The zero byte after each record frame must not disturb the next frame.
    QCOMPARE(line->ask(recordFrame("SSG", "2,A02,Pears,4.10"), reply("SSGOK")), reply("SSGOK"));
    QCOMPARE(line->ask(recordFrame("SSG", "9,A09,Nuts\\X2C mixed,9.99"), reply("SSGOK")), reply("SSGOK"));
    QCOMPARE(line->ask(frame("SSGEND"), QByteArray()), QByteArray());

    // Delete by key, as the program sends it in code page 936.
    const QByteArray gbkKey = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("香蕉"));
    QCOMPARE(line->ask(frame("SSMG", gbkKey), reply("SSMGERR")), reply("SSMGERR"));
    QCOMPARE(line->ask(frame("SSMG", "A01"), reply("SSMGOK")), reply("SSMGOK"));
    QCOMPARE(line->ask(frame("SSMG", "A01"), reply("SSMGERR")), reply("SSMGERR"));

    // Read back what the scale now holds.
    QByteArray expected = reply("RSGH", "PLU,Code,Name,Price");
    QCOMPARE(line->ask(frame("RSGH"), expected), expected);
    for (const QByteArray& rec : {QByteArray("2,A02,Pears,4.10"), QByteArray("3,A03,Say \"hi\",1.00"),
                                  QByteArray("9,A09,Nuts\\X2C mixed,9.99")})
        QCOMPARE(line->ask(frame("RSGC"), reply("RSGC", rec)), reply("RSGC", rec));
    QCOMPARE(line->ask(frame("RSGC"), reply("RSGE")), reply("RSGE"));
    line->close();

    const QByteArray wanted = "\\x02RSGH\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a\n"
                              "\\x02RSGF\\x0d\\x0a\n"
                              "\\x02SSG2,A02,Pears,4.10\\x0d\\x0a\\x00\n"
                              "\\x02SSG9,A09,Nuts\\\\X2C mixed,9.99\\x0d\\x0a\\x00\n"
                              "\\x02SSGEND\\x0d\\x0a\n"
                              "\\x02SSMG\\xcf\\xe3\\xbd\\xb6\\x0d\\x0a\n"
                              "\\x02SSMGA01\\x0d\\x0a\n"
                              "\\x02SSMGA01\\x0d\\x0a\n"
                              "\\x02RSGH\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a\n"
                              "\\x02RSGC\\x0d\\x0a";
    QCOMPARE(readFile(log), wanted);
}

// The built-in tables: 20 goods with Chinese and English names and one with a
// comma, 5 variables, 30 sales; every record as wide as its header.
void TestScaleSim::builtInTables() {
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")}));
    TcpLine line(sim.port());
    QVERIFY(line.open());

    struct Table {
        const char *head, *next, *end;
        int records;
        QByteArray range;
    };
    const Table tables[] = {{"RSGH", "RSGC", "RSGE", 20, {}},
                            {"RSVH", "RSVC", "RSVE", 5, {}},
                            {"RSDH", "RSDC", "RSDE", 30, "2000010120991231"}};
    for (const Table& t : tables) {
        line.send(frame(t.head, t.range));
        const QByteArray head = line.receiveLine();
        QVERIFY2(head.startsWith(QByteArray("\x02") + t.head) && head.endsWith("\r\n"), head.constData());
        const int columns = int(head.count(',')) + 1;
        bool chinese = false, comma = false;
        for (int i = 0; i < t.records; ++i) {
            line.send(frame(t.next));
            const QByteArray rec = line.receiveLine();
            QVERIFY2(rec.startsWith(QByteArray("\x02") + t.next) && rec.endsWith("\r\n"), rec.constData());
            QCOMPARE(rec.count(',') + 1, columns);
            QCOMPARE(rec.count('\n'), 1);
            chinese |=
                QString::fromUtf8(rec).contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
            comma |= rec.contains("\\X2C");
        }
        QVERIFY(chinese);
        if (qstrcmp(t.head, "RSGH") == 0)
            QVERIFY(comma);
        QCOMPARE(line.ask(frame(t.next), reply(t.end)), reply(t.end));
    }
}

void TestScaleSim::salesRange_data() {
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("March, both ends included") << QByteArray("2017030120170331") << QList<int>{2, 3, 4};
    QTest::newRow("one day") << QByteArray("2017031520170315") << QList<int>{3};
    QTest::newRow("across the year") << QByteArray("2016123120171231") << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("start after end") << QByteArray("2017033120170301") << QList<int>{};
    QTest::newRow("not a range") << QByteArray("2017") << QList<int>{};
}

void TestScaleSim::salesRange() {
    QFETCH(QByteArray, range);
    QFETCH(QList<int>, numbers);
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--sales"),
                       data("sales.csv")}));
    TcpLine line(sim.port());
    QVERIFY(line.open());
    QCOMPARE(line.ask(frame("RSDH", range), reply("RSDH", "No,Date,Amount")),
             reply("RSDH", "No,Date,Amount"));
    static const char* const dates[] = {"",           "2017-02-28", "2017-03-01",
                                        "2017-03-15", "2017-03-31", "2017-04-01"};
    for (int n : numbers) {
        const QByteArray rec =
            reply("RSDC", QByteArray::number(n) + ',' + dates[n] + ',' + QByteArray::number(n) + ".00");
        QCOMPARE(line.ask(frame("RSDC"), rec), rec);
    }
    QCOMPARE(line.ask(frame("RSDC"), reply("RSDE")), reply("RSDE"));
}

void TestScaleSim::faults_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Script>("script");
    const QByteArray head = reply("RSGH", "PLU,Code,Name,Price");
    const QByteArray rec1 = reply("RSGC", "1,A01,Apples\\X2C red,3.50");
    const QByteArray rec2 = reply("RSGC", "2,A02,\xe9\xa6\x99\xe8\x95\x89,2.00");
    const QByteArray rec3 = reply("RSGC", "3,A03,Say \"hi\",1.00");

    QTest::newRow("lf-only and garbage")
        << QStringList{QStringLiteral("--lf-only"), QStringLiteral("--garbage"), QStringLiteral("zz\r")}
        << Script{{frame("RSGH"), "zz\r\x02RSGHPLU,Code,Name,Price\n"},
                  {frame("SSG", "1,A01"), "zz\r\x02SSGOK\n"}};
    QTest::newRow("refuse the second record written")
        << QStringList{QStringLiteral("--refuse-write"), QStringLiteral("2")}
        << Script{{recordFrame("SSG", "7,B07,x"), reply("SSGOK")},
                  {recordFrame("SSV", "1,V1,y"), reply("SSVERR")},
                  {recordFrame("SSV", "1,V1,y"), reply("SSVOK")},
                  {recordFrame("SSG", "8,B08,z"), reply("SSGOK")}};
    // Two records read, then silence until the link is reopened; the cursor
    // has not moved, so the resumed read gets the third record.
    QTest::newRow("silent after two records")
        << QStringList{QStringLiteral("--silent-after"), QStringLiteral("2")}
        << Script{{frame("RSGH"), head},         {frame("RSGC"), rec1},         {frame("RSGC"), rec2},
                  {frame("RSGC"), QByteArray()}, {frame("RSGH"), QByteArray()}, {"reconnect", QByteArray()},
                  {frame("RSGC"), rec3},         {frame("RSGC"), reply("RSGE")}};
    // Each answer to a record request carries the next one; the request for
    // the second of a pair is not answered again, so nothing is doubled. An
    // end reply sent ahead does not hold back the next answer: the request
    // that follows gets the end reply once more, as from a scale that reads
    // ahead.
    QTest::newRow("pair") << QStringList{QStringLiteral("--pair")}
                          << Script{{frame("RSGH"), head},          {frame("RSGC"), rec1 + rec2},
                                    {frame("RSGC"), QByteArray()},  {frame("RSGC"), rec3 + reply("RSGE")},
                                    {frame("RSGC"), reply("RSGE")}, {frame("RSGC"), reply("RSGE")}};
    // Answers to record frames go out twice in one piece; refusals too.
    QTest::newRow("twice") << QStringList{QStringLiteral("--twice"), QStringLiteral("SSG"),
                                          QStringLiteral("--refuse-write"), QStringLiteral("2")}
                           << Script{{recordFrame("SSG", "7,B07,x"), reply("SSGOK") + reply("SSGOK")},
                                     {recordFrame("SSG", "8,B08,y"), reply("SSGERR") + reply("SSGERR")},
                                     {frame("RSGH"), head},
                                     {recordFrame("SSV", "1,V1,y"), reply("SSVOK")}};
    QTest::newRow("three times") << QStringList{QStringLiteral("--twice"), QStringLiteral("RSGH:3")}
                                 << Script{{frame("RSGH"), head + head + head}};
    QByteArray wideHead = "PLU,Code,Name,Price";
    QByteArray wideRec = "1,A01,Apples\\X2C red,3.50";
    for (int n = 5; n <= 25; ++n) {
        wideHead += ",Extra" + QByteArray::number(n);
        wideRec += ",x" + QByteArray::number(n);
    }
    QTest::newRow("header of 25 names")
        << QStringList{QStringLiteral("--wide-header")}
        << Script{{frame("RSGH"), reply("RSGH", wideHead)}, {frame("RSGC"), reply("RSGC", wideRec)}};
    // Frames the scale does not know, or without their STX, get no answer;
    // an STX in the middle of a frame starts it over.
    QTest::newRow("unknown and broken frames") << QStringList{}
                                               << Script{{frame("RSGX"), QByteArray()},
                                                         {"RSGH\r\n", QByteArray()},
                                                         {"\x02RS\x02RSGH\r\n", head},
                                                         {"\x02RSGC\n", rec1}};
    const QByteArray big5Key = QTextCodec::codecForName("Big5")->fromUnicode(QStringLiteral("香蕉"));
    QTest::newRow("delete key in code page 950")
        << QStringList{QStringLiteral("--codepage"), QStringLiteral("950"), QStringLiteral("--goods"),
                       data("goods.csv")}
        << Script{{recordFrame("SSG", "4,香蕉,x"), reply("SSGOK")},
                  {frame("SSMG", big5Key), reply("SSMGOK")},
                  {frame("SSMG", big5Key), reply("SSMGERR")}};
}

void TestScaleSim::faults() {
    QFETCH(QStringList, args);
    QFETCH(Script, script);
    Simulator sim;
    if (!args.contains(QStringLiteral("--goods")))
        args << QStringLiteral("--goods") << data("goods.csv");
    QVERIFY(sim.start(args << QStringLiteral("--tcp") << QStringLiteral("127.0.0.1:0")));
    TcpLine line(sim.port());
    QVERIFY(line.open());
    int i = 0;
    for (const Step& step : script) {
        if (step.send == "reconnect") {
            line.close();
            QVERIFY(line.open());
            continue;
        }
        QVERIFY2(line.ask(step.send, step.expect) == step.expect,
                 qPrintable(QStringLiteral("step %1").arg(i)));
        ++i;
    }
}

// Cut replies arrive as separate pieces of at most K bytes, in order; a
// delayed reply does not come early. Over both transports, since the serial
// link's reader sees pieces differently from the socket.
void TestScaleSim::piecesAndDelay() {
    for (bool pty : {false, true}) {
        Simulator sim;
        QVERIFY(sim.start({pty ? QStringLiteral("--pty") : QStringLiteral("--tcp=127.0.0.1:0"),
                           QStringLiteral("--chunk"), QStringLiteral("4"), QStringLiteral("--chunk-pause"),
                           QStringLiteral("30"), QStringLiteral("--goods"), data("goods.csv")}));
        auto line = lineTo(sim, pty);
        QVERIFY(line->open());
        const QByteArray head = reply("RSGH", "PLU,Code,Name,Price");
        line->send(frame("RSGH"));
        const QList<QByteArray> pieces = line->pieces(3000, int(head.size()));
        QCOMPARE(pieces.join(), head);
        QVERIFY2(pieces.size() >= 4, qPrintable(QString::number(pieces.size())));
        for (const QByteArray& p : pieces)
            QVERIFY(p.size() <= 4);
    }

    Simulator sim;
    QVERIFY(
        sim.start({QStringLiteral("--tcp=127.0.0.1:0"), QStringLiteral("--delay"), QStringLiteral("300")}));
    TcpLine line(sim.port());
    QVERIFY(line.open());
    QElapsedTimer clock;
    clock.start();
    line.send(frame("RSVH"));
    QCOMPARE(line.receive(1 << 20, 100), QByteArray());
    QVERIFY(line.receive(1, 2000).startsWith("\x02RSVH"));
    QVERIFY(clock.elapsed() >= 290);
}

// The second acknowledgement is a write of its own, the gap after the first;
// a refusal goes out once. On both transports.
void TestScaleSim::acknowledgementAgainApart() {
    for (bool pty : {false, true}) {
        Simulator sim;
        QVERIFY(sim.start({pty ? QStringLiteral("--pty") : QStringLiteral("--tcp=127.0.0.1:0"),
                           QStringLiteral("--twice-apart"), QStringLiteral("300"),
                           QStringLiteral("--refuse-write"), QStringLiteral("2"), QStringLiteral("--goods"),
                           data("goods.csv")}));
        auto line = lineTo(sim, pty);
        QVERIFY(line->open());
        const QByteArray ok = reply("SSGOK");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line->ask(recordFrame("SSG", "7,B07,x"), ok), ok);
        QCOMPARE(line->receive(1 << 20, 100), QByteArray());
        QCOMPARE(line->receive(int(ok.size())), ok);
        QVERIFY(clock.elapsed() >= 290);
        QCOMPARE(line->ask(recordFrame("SSG", "8,B08,y"), reply("SSGERR")), reply("SSGERR"));
        QCOMPARE(line->receive(1 << 20, 500), QByteArray());
    }
}

// The connection is closed after the third reply, once; a new connection is
// served and the read goes on where it stopped.
void TestScaleSim::closeAfterReplies() {
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--tcp=127.0.0.1:0"), QStringLiteral("--close-after"),
                       QStringLiteral("3"), QStringLiteral("--goods"), data("goods.csv")}));
    TcpLine line(sim.port());
    QVERIFY(line.open());
    line.ask(frame("RSGH"), reply("RSGH", "PLU,Code,Name,Price"));
    line.ask(frame("RSGC"), reply("RSGC", "1,A01,Apples\\X2C red,3.50"));
    QVERIFY(!line.isClosedByPeer(100));
    line.send(frame("RSGC"));
    QVERIFY(line.receive(1).startsWith("\x02RSGC2,A02"));
    QVERIFY(line.isClosedByPeer(2000));
    line.close();
    QVERIFY(line.open());
    const QByteArray third = reply("RSGC", "3,A03,Say \"hi\",1.00");
    QCOMPARE(line.ask(frame("RSGC"), third), third);
    QCOMPARE(line.ask(frame("RSGC"), reply("RSGE")), reply("RSGE"));
    QVERIFY(!line.isClosedByPeer(100));
}

// A second client waits in the queue until the first has gone, then is served.
void TestScaleSim::connectionsOneAfterAnother() {
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--tcp=127.0.0.1:0")}));
    TcpLine first(sim.port()), second(sim.port());
    QVERIFY(first.open());
    QVERIFY(second.open());
    second.send(frame("RSVH"));
    QCOMPARE(second.receive(0), QByteArray());
    QVERIFY(first.ask(frame("RSVH"), reply("RSVH", "ID,Name,Value")) == reply("RSVH", "ID,Name,Value"));
    first.close();
    QCOMPARE(second.receive(int(reply("RSVH", "ID,Name,Value").size())), reply("RSVH", "ID,Name,Value"));
}

// On a pseudo-terminal the "connection" is the program holding the device
// open: the simulator must notice the close, or a resumed read stays silent.
void TestScaleSim::silenceEndsWhenDeviceReopened() {
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--pty"), QStringLiteral("--silent-after"), QStringLiteral("1"),
                       QStringLiteral("--goods"), data("goods.csv")}));
    PtyLine line(sim.firstLine());
    QVERIFY(line.open());
    line.ask(frame("RSGH"), reply("RSGH", "PLU,Code,Name,Price"));
    line.ask(frame("RSGC"), reply("RSGC", "1,A01,Apples\\X2C red,3.50"));
    line.send(frame("RSGC"));
    QCOMPARE(line.receive(0), QByteArray());
    line.close();
    QTest::qWait(100);
    QVERIFY(line.open());
    const QByteArray second = reply("RSGC", "2,A02,\xe9\xa6\x99\xe8\x95\x89,2.00");
    QCOMPARE(line.ask(frame("RSGC"), second), second);
}

// A late answer on a pseudo-terminal outlives the close of the device, as on
// a serial line, and reaches whoever opens it next; answers keep their order.
void TestScaleSim::lateAnswerCrossesAClose() {
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--pty"), QStringLiteral("--late"), QStringLiteral("SSMG:400"),
                       QStringLiteral("--goods"), data("goods.csv")}));
    PtyLine line(sim.firstLine());
    QVERIFY(line.open());
    QElapsedTimer clock;
    clock.start();
    line.send(frame("SSMG", "A01"));
    QCOMPARE(line.receive(0), QByteArray());
    line.close();
    QTest::qWait(50);
    QVERIFY(line.open());
    line.send(frame("RSGF"));
    const QByteArray both = reply("SSMGOK") + reply("RSGF", "PLU,Code,Name,Price");
    QCOMPARE(line.receive(int(both.size())), both);
    QVERIFY(clock.elapsed() >= 390);

    // Over TCP the next connection starts afresh: the late answer is gone
    // with the connection it belonged to.
    Simulator tcp;
    QVERIFY(tcp.start(
        {QStringLiteral("--tcp=127.0.0.1:0"), QStringLiteral("--late"), QStringLiteral("SSMG:200")}));
    TcpLine socket(tcp.port());
    QVERIFY(socket.open());
    socket.send(frame("SSMG", "1001"));
    socket.close();
    QVERIFY(socket.open());
    QCOMPARE(socket.ask(frame("RSVH"), reply("RSVH", "ID,Name,Value")), reply("RSVH", "ID,Name,Value"));
    QCOMPARE(socket.receive(0, 400), QByteArray());
}

// A real serial device: one end of a pseudo-terminal pair that socat links,
// the simulator on one end through QSerialPort, the client on the other.
void TestScaleSim::serialDevice() {
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        QSKIP("socat is not installed");
    QTemporaryDir dir;
    const QString simEnd = dir.filePath(QStringLiteral("scale")),
                  clientEnd = dir.filePath(QStringLiteral("pc"));
    QProcess pair;
    pair.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + simEnd,
                       QStringLiteral("pty,raw,echo=0,link=") + clientEnd});
    QVERIFY(pair.waitForStarted(5000));
    QTRY_VERIFY(QFile::exists(simEnd) && QFile::exists(clientEnd));

    {
        Simulator sim;
        QVERIFY(sim.start(
            {QStringLiteral("--serial"), simEnd, QStringLiteral("--baud"), QStringLiteral("19200")}));
        QCOMPARE(sim.firstLine(), simEnd);
        PtyLine line(clientEnd);
        QVERIFY(line.open());
        QCOMPARE(line.ask(frame("RSVH"), reply("RSVH", "ID,Name,Value")), reply("RSVH", "ID,Name,Value"));
        QCOMPARE(line.ask(recordFrame("SSV", "6,A,B"), reply("SSVOK")), reply("SSVOK"));
    }
    pair.terminate();
    pair.waitForFinished(3000);
}

// What a write stored is in the dump after SIGTERM, as CSV another reader can
// take: quotes where a field holds a comma or a quote.
void TestScaleSim::dumpOnTerminate() {
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("out"));
    {
        Simulator sim;
        QVERIFY(sim.start({QStringLiteral("--tcp=127.0.0.1:0"), QStringLiteral("--goods"), data("goods.csv"),
                           QStringLiteral("--sales"), data("sales.csv"), QStringLiteral("--dump"), dump}));
        TcpLine line(sim.port());
        QVERIFY(line.open());
        QCOMPARE(line.ask(recordFrame("SSG", "1,A01,Apples\\X2C green,3.80"), reply("SSGOK")),
                 reply("SSGOK"));
        QCOMPARE(line.ask(recordFrame("SSV", "6,Slogan,Fresh \"daily\""), reply("SSVOK")), reply("SSVOK"));
        line.close();
        QCOMPARE(sim.stop(), 0);
    }
    QCOMPARE(readFile(dump + QStringLiteral("/goods.csv")), QByteArray("PLU,Code,Name,Price\n"
                                                                       "1,A01,\"Apples, green\",3.80\n"
                                                                       "2,A02,\xe9\xa6\x99\xe8\x95\x89,2.00\n"
                                                                       "3,A03,\"Say \"\"hi\"\"\",1.00\n"));
    QVERIFY(readFile(dump + QStringLiteral("/variables.csv")).endsWith("6,Slogan,\"Fresh \"\"daily\"\"\"\n"));
    QCOMPARE(readFile(dump + QStringLiteral("/sales.csv")), readFile(data("sales.csv")));
}

void TestScaleSim::commandLine() {
    // Bad options end with status 2 before anything listens.
    for (const QStringList& bad : {QStringList{QStringLiteral("--tcp"), QStringLiteral("localhost")},
                                   QStringList{QStringLiteral("--pty"), QStringLiteral("--tcp=127.0.0.1:0")},
                                   QStringList{QStringLiteral("--codepage"), QStringLiteral("437")},
                                   QStringList{QStringLiteral("--chunk"), QStringLiteral("0")},
                                   QStringList{QStringLiteral("--late"), QStringLiteral("SSMG")},
                                   QStringList{QStringLiteral("--late"), QStringLiteral("ssmg:300")},
                                   QStringList{QStringLiteral("--twice"), QStringLiteral("SSG:0")},
                                   QStringList{QStringLiteral("--no-such-option")}}) {
        QProcess p;
        p.start(QStringLiteral(VELMORA_SCALE_SIM), bad);
        QVERIFY(p.waitForFinished(5000));
        QVERIFY2(p.exitCode() == 2, qPrintable(bad.join(QLatin1Char(' '))));
    }
    QProcess missing;
    missing.start(QStringLiteral(VELMORA_SCALE_SIM),
                  {QStringLiteral("--goods"), QStringLiteral("/nonexistent.csv")});
    QVERIFY(missing.waitForFinished(5000));
    QCOMPARE(missing.exitCode(), 1);

    QProcess help;
    help.start(QStringLiteral(VELMORA_SCALE_SIM), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(5000));
    QCOMPARE(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option :
         {"--tcp", "--pty", "--serial", "--baud", "--goods", "--variables", "--sales", "--log", "--dump",
          "--codepage", "--refuse-write", "--silent-after", "--delay", "--chunk", "--lf-only", "--garbage",
          "--pair", "--close-after", "--wide-header"})
        QVERIFY2(text.contains(option), option);

    // It listens on the address it was given and nowhere else.
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--tcp=127.0.0.77:0")}));
    QVERIFY2(sim.firstLine().startsWith(QLatin1String("listening on 127.0.0.77:")),
             qPrintable(sim.firstLine()));
    TcpLine other(sim.port(), "127.0.0.78");
    QVERIFY(!other.open());
    TcpLine right(sim.port(), "127.0.0.77");
    QVERIFY(right.open());
}

QTEST_GUILESS_MAIN(TestScaleSim)
#include "test_scale_sim.moc"
