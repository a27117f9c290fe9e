// SPDX-License-Identifier: MIT
// velmora-cli when scales misbehave: a scale that is down among five, scales
// that fall silent or hang up in the middle of a read or a write (resumed as
// Continue resumes, every record exactly once), a scale that keeps refusing.
#include "tests/cli/cli_test_support.h"

#include "tests/support/loopback_peers.h"
#include <csignal>

using namespace velmora;
using namespace velmora::clitest;

// The reason of each scale, by name, in the summary, in its result line
// (on standard error with --json) and in its last line of the transfer log.
void checkReasons(const Run& run, const QMap<QString, QString>& reasons, const QString& command) {
    const QJsonObject summary = jsonOf(run);
    const Run log = runCli({"log", "--json"});
    const QJsonArray lines = QJsonDocument::fromJson(log.out.toUtf8()).array();
    for (auto it = reasons.begin(); it != reasons.end(); ++it) {
        const QJsonObject entry = scaleEntry(summary, it.key());
        QCOMPARE(entry.value("result").toString(), QStringLiteral("failed"));
        QCOMPARE(entry.value("error").toString(), it.value());
        QVERIFY2(run.err.contains(it.key() + QStringLiteral(": failed: ") + it.value()), qPrintable(run.err));
        QJsonObject last;
        for (const QJsonValue& v : lines)
            if (v.toObject().value("scale").toString().startsWith(it.key() + u' ') &&
                v.toObject().value("command").toString() == command)
                last = v.toObject();
        QCOMPARE(last.value("result").toString(), QStringLiteral("failed"));
        QCOMPARE(last.value("reason").toString(), it.value());
        QCOMPARE(last.value("format").toInt(), 2);
    }
}

// 400 goods records: a write long enough to be stopped half way.
Table fourHundredGoods() {
    Table goods{{"PLU", "Item Code", "Name", "Unit Price"}};
    for (int i = 1; i <= 400; ++i)
        goods << QStringList{QString::number(i), QString::number(6000 + i), QStringLiteral("n%1").arg(i),
                             "1.00"};
    return goods;
}

class TestCliFaults : public QObject {
    Q_OBJECT
private slots:
    // Four scales answer and one is down: the four complete, the exit
    // status is 3 and the summary names the one that failed and why.
    void oneDownAmongFive() {
        Scales scales;
        for (const char* name : {"a", "b", "c"})
            QVERIFY(scales.add(name, false));
        QVERIFY(scales.add("d", true));
        const quint16 closed = closedPort();
        QVERIFY(closed != 0);
        const QString list = scales.list({QStringLiteral("down,net,127.0.0.1,%1").arg(closed)});
        const QString xlsx = scales.dir.filePath("goods.xlsx");
        QVERIFY(writeXlsx(xlsx, tenGoods()));
        const Run run = runCli({"write", "goods", xlsx, "--scales", list, "--retries", "1", "--json"});
        QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
        const QJsonObject summary = jsonOf(run);
        QCOMPARE(summary.value("exit").toInt(), 3);
        QCOMPARE(summary.value("scales").toArray().size(), 5);
        for (const QString& name : scales.names) {
            const QJsonObject entry = scaleEntry(summary, name);
            QCOMPARE(entry.value("result").toString(), QStringLiteral("done"));
            QCOMPARE(entry.value("records").toInt(), 10);
            QCOMPARE(scales.written(scales.index(name)).size(), 10);
        }
        const QJsonObject down = scaleEntry(summary, "down");
        QCOMPARE(down.value("result").toString(), QStringLiteral("failed"));
        QCOMPARE(down.value("retries").toInt(), 1);
        QCOMPARE(down.value("records").toInt(), 0);
        // Both attempts' reason, said once.
        QCOMPARE(down.value("error").toString(),
                 QStringLiteral("no connection to 127.0.0.1:%1: refused (all 2 attempts)").arg(closed));
        // The progress and the result lines are on standard error with --json.
        QVERIFY2(run.err.contains(QStringLiteral("down: failed: no connection")), qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("a: write goods 100%")));

        // The log a nightly job checks names the scale that was down too.
        const Run log = runCli({"log", "--json"});
        QStringList logged;
        for (const QJsonValue& v : QJsonDocument::fromJson(log.out.toUtf8()).array())
            if (v.toObject().value("command").toString() == QLatin1String("write goods"))
                logged << v.toObject().value("scale").toString() + u' ' +
                              v.toObject().value("result").toString();
        // (The port is new in every run, so an older run's line cannot count.)
        QCOMPARE(logged.count(QStringLiteral("down 127.0.0.1:%1 failed").arg(closed)), 1);
    }

    // --only failed after a night with one scale down: the next run goes to
    // that scale alone, once it is back; then nothing is left to do.
    void onlyFailedRetriesTheScaleThatWasDown() {
        Scales scales;
        QVERIFY(scales.add("a", false));
        QVERIFY(scales.add("b", true));
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        const QString list = scales.list({QStringLiteral("late,net,127.0.0.1,%1").arg(port)});
        const QString csv = scales.dir.filePath("goods.csv");
        QVERIFY(writeCsv(csv, tenGoods()));
        const Run night = runCli({"write", "goods", csv, "--scales", list, "--retries", "0"});
        QVERIFY2(night.exitCode == 3, qPrintable(describe(night)));
        test::ScaleSim back;
        QVERIFY2(back.startWith({"--tcp", QStringLiteral("127.0.0.1:%1").arg(port), "--log", back.logPath()}),
                 qPrintable(back.error));
        const qsizetype framesA = scales.frames(0).size(), framesB = scales.frames(1).size();
        const Run retry = runCli({"write", "goods", csv, "--scales", list, "--only", "failed", "--json"});
        QVERIFY2(retry.exitCode == 0, qPrintable(describe(retry)));
        const QJsonArray done = jsonOf(retry).value("scales").toArray();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).toObject().value("name").toString(), QStringLiteral("late"));
        QCOMPARE(done.at(0).toObject().value("records").toInt(), 10);
        QCOMPARE(scales.frames(0).size(), framesA);
        QCOMPARE(scales.frames(1).size(), framesB);
        const Run again = runCli({"write", "goods", csv, "--scales", list, "--only", "failed"});
        QVERIFY2(again.exitCode == 0 && again.out.contains("nothing to do"), qPrintable(describe(again)));
    }

    // Each kind of fault (a serial device that is not there among them)
    // gives its own reason, the same in the result line, the JSON summary
    // and the transfer log.
    void reasonsPerFault() {
        Scales scales;
        QVERIFY(scales.add("late", false, {"--late", "SSG:3000"}));
        QVERIFY(scales.add("hangup", false, {"--close-after", "3"}));
        QVERIFY(scales.add("refuse", true, {"--refuse-write", "3"}));
        const quint16 closed = closedPort();
        QVERIFY(closed != 0);
        const QString missing = scales.dir.filePath("no-such-device");
        const QString list = scales.list({QStringLiteral("down,net,127.0.0.1,%1").arg(closed),
                                          QStringLiteral("nodevice,serial,%1,9600").arg(missing)});
        const QString csv = scales.dir.filePath("goods.csv");
        QVERIFY(writeCsv(csv, tenGoods()));
        const Run run = runCli(
            {"write", "goods", csv, "--scales", list, "--retries", "0", "--reply-timeout", "0.5", "--json"});
        QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
        const QMap<QString, QString> reasons{
            {"late", "no answer from the scale within 0.5 s before the first record"},
            {"hangup", "the scale hung up after record 3"},
            {"refuse", "the scale refused record 5003 (row 3 of the table)"},
            {"down", QStringLiteral("no connection to 127.0.0.1:%1: refused").arg(closed)},
            {"nodevice", QStringLiteral("serial device %1 does not open").arg(missing)},
        };
        checkReasons(run, reasons, "write goods");
    }

    // Where the system knows no route, or no name server answers: in a
    // network namespace of the test's own, whose loopback is down, so no
    // packet leaves it.
    void reasonsWithoutANetwork() {
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")}) !=
            0)
            QSKIP("no network namespace of our own here (unshare -rn)");
        QTemporaryDir dir;
        const QString list = dir.filePath("scales.csv");
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("noroute,net,127.0.0.1,9\nnoname,net,scale.invalid,9\n");
        file.close();
        QProcess p;
        p.start(QStringLiteral("unshare"),
                {"-rn", QStringLiteral(VELMORA_CLI), "format", "--scales", list, "--retries", "0", "--json"});
        QVERIFY(p.waitForFinished(60000));
        Run run;
        run.exitCode = p.exitCode();
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
        checkReasons(run,
                     {{"noroute", "no connection to 127.0.0.1:9: no route to host"},
                      {"noname", "no connection to scale.invalid:9: name not found"}},
                     "format");
    }

    // SIGTERM in the middle of a write to three scales: each stops at once
    // with the end frame last, its log line says "interrupted" with the
    // records the scale acknowledged, the summary is printed, status 143.
    // SIGINT ends so with 130.
    void signalStopsEveryScale_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
    }
    void signalStopsEveryScale() {
        QFETCH(int, signal);
        QFETCH(int, status);
        Scales scales;
        for (const char* name : {"a", "b"})
            QVERIFY(scales.add(name, false, {"--delay", "20"}));
        QVERIFY(scales.add("c", true, {"--delay", "20"}));
        const QString csv = scales.dir.filePath("goods.csv");
        QVERIFY(writeCsv(csv, fourHundredGoods()));
        QProcess p;
        p.start(QStringLiteral(VELMORA_CLI), {"write", "goods", csv, "--scales", scales.list()});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(scales.written(0).size() >= 5 && scales.written(1).size() >= 5 &&
                                     scales.written(2).size() >= 5,
                                 60000);
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == status, qPrintable(out + err));
        QVERIFY2(out.endsWith(QStringLiteral("total: 3 scales, 0 done, 0 failed, 3 interrupted\n")),
                 qPrintable(out));
        const Run log = runCli({"log", "--json"});
        const QJsonArray lines = QJsonDocument::fromJson(log.out.toUtf8()).array();
        for (int i = 0; i < 3; ++i) {
            const QString& name = scales.names[i];
            // The records acknowledged, in the result line and the log; the
            // scale holds them, and at most the one whose answer was on its
            // way when the signal came.
            const QRegularExpression line(
                name + QStringLiteral(": interrupted \\((\\d+) records written before\\)"));
            const QRegularExpressionMatch m = line.match(out);
            QVERIFY2(m.hasMatch(), qPrintable(out));
            const int acknowledged = m.captured(1).toInt();
            QVERIFY2(acknowledged >= 4 && acknowledged < 400,
                     qPrintable(out)); // 5 sent, one may be in flight
            QJsonObject last;
            for (const QJsonValue& v : lines)
                if (v.toObject().value("scale").toString().startsWith(name + u' '))
                    last = v.toObject();
            QCOMPARE(last.value("result").toString(), QStringLiteral("interrupted"));
            QCOMPARE(last.value("records").toInt(), acknowledged);
            QTRY_COMPARE_WITH_TIMEOUT(scales.frames(i).last(), QByteArray("\\x02SSGEND\\x0d\\x0a"), 5000);
            const QStringList sent = scales.written(i);
            QVERIFY2(sent.size() == acknowledged || sent.size() == acknowledged + 1,
                     qPrintable(sent.join(u' ')));
            QTRY_VERIFY_WITH_TIMEOUT(keys(scales.goods(i)).mid(20) == sent, 5000);
        }
    }

    // The same with a list long enough to run on several threads: three
    // logged scales (one on each of the first three threads) among 127 of
    // one simulator. Every scale stops and has its own whole log line, the
    // writing ones end with the end frame, the summary counts them all.
    void signalStopsScalesOnEveryThread() {
        Scales scales;
        for (const char* name : {"a", "b", "c"})
            QVERIFY(scales.add(name, false, {"--delay", "20"}));
        constexpr int kBulk = 127;
        const quint32 bulkBase = 0x7F030000; // 127.3.0.0
        const quint16 port = closedPort(bulkBase);
        QVERIFY(port != 0);
        test::ScaleSim bulk;
        bulk.keepRecords = false;
        QVERIFY(bulk.startWith({"--tcp", QStringLiteral("127.3.0.0:%1").arg(port), "--addresses",
                                QString::number(kBulk), "--delay", "20"}));
        QStringList extra;
        for (int i = 0; i < kBulk; ++i)
            extra << QStringLiteral("bulk%1,net,%2,%3")
                         .arg(i)
                         .arg(QHostAddress(bulkBase + quint32(i)).toString())
                         .arg(port);
        const QString csv = scales.dir.filePath("goods.csv");
        QVERIFY(writeCsv(csv, fourHundredGoods()));
        QProcess p;
        p.start(QStringLiteral(VELMORA_CLI), {"write", "goods", csv, "--scales", scales.list(extra)});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(scales.written(0).size() >= 5 && scales.written(1).size() >= 5 &&
                                     scales.written(2).size() >= 5,
                                 60000);
        // 130 scales at once: three threads of scales besides the main one.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(p.processId());
        QVERIFY2(QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() >= 4, qPrintable(tasks));
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 143, qPrintable(out + err));
        QVERIFY2(out.endsWith(QStringLiteral("total: 130 scales, 0 done, 0 failed, 130 interrupted\n")),
                 qPrintable(out));
        QStringList names = scales.names;
        for (int i = 0; i < kBulk; ++i)
            names << QStringLiteral("bulk%1").arg(i);
        const Run log = runCli({"log", "--json"});
        const QJsonArray lines = QJsonDocument::fromJson(log.out.toUtf8()).array();
        QHash<QString, QJsonObject> last;
        for (const QJsonValue& v : lines)
            last[v.toObject().value("scale").toString().section(u' ', 0, 0)] = v.toObject();
        for (const QString& name : names) {
            const QRegularExpression line(
                QStringLiteral("(^|\n)") + name +
                QStringLiteral(": interrupted \\((\\d+) records written before\\)\n"));
            const QRegularExpressionMatch m = line.match(out);
            QVERIFY2(m.hasMatch(), qPrintable(name + u'\n' + out));
            QCOMPARE(last.value(name).value("result").toString(), QStringLiteral("interrupted"));
            QCOMPARE(last.value(name).value("records").toInt(), m.captured(2).toInt());
        }
        for (int i = 0; i < 3; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(scales.frames(i).last(), QByteArray("\\x02SSGEND\\x0d\\x0a"), 5000);
    }

    // Reads that break off (silence, a hang-up) go on where they stopped:
    // the files hold every record once, in order.
    void readsResumeAfterSilenceAndHangUp() {
        Scales scales;
        QVERIFY(scales.add("silent", false, {"--silent-after", "5"}));
        QVERIFY(scales.add("hangup", false, {"--close-after", "4"}));
        QVERIFY(scales.add("pty", true, {"--silent-after", "3"}));
        QVERIFY(scales.add("header", false, {"--silent-after", "0"}));
        const QString pattern = scales.dir.filePath("{name}.csv");
        const Run run = runCli({"read", "goods", "--scales", scales.list(), "-o", pattern, "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        for (const QString& name : scales.names) {
            const QJsonObject entry = scaleEntry(jsonOf(run), name);
            QCOMPARE(entry.value("records").toInt(), 20);
            QCOMPARE(entry.value("retries").toInt(), 1);
            QCOMPARE(keys(readBack(QString(pattern).replace("{name}", name))), sampleKeys());
        }
        // The resumed read asked for the next record, not for the header.
        const QList<QByteArray> frames = scales.frames(scales.index("silent"));
        QCOMPARE(frames.count("\\x02RSGH\\x0d\\x0a"), 1);
    }

    // Without retries a hang-up fails the scale as soon as the connection
    // ends, not after the reply time, and says so.
    void hangUpFailsAtOnce() {
        Scales scales;
        QVERIFY(scales.add("hangup", false, {"--close-after", "4"}));
        const Run run = runCli({"read", "goods", "--net", QStringLiteral("127.0.0.1:%1").arg(scales[0].port),
                                "--retries", "0", "-o", scales.dir.filePath("goods.csv"), "--json"});
        QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
        const QJsonObject entry = jsonOf(run).value("scales").toArray().at(0).toObject();
        QCOMPARE(entry.value("error").toString(), QStringLiteral("the scale hung up after record 3"));
        QVERIFY2(entry.value("seconds").toDouble() < 2.0, qPrintable(describe(run)));
    }

    // A write whose scale hangs up, and one whose scale refuses a record,
    // are resumed with the record in flight: every record reaches the scale,
    // and a record the scale acknowledged is never sent again.
    void writesResumeAfterHangUpAndRefusal() {
        Scales scales;
        QVERIFY(scales.add("hangup", false, {"--close-after", "6"}));
        QVERIFY(scales.add("refuse", true, {"--refuse-write", "7"}));
        const QString csv = scales.dir.filePath("goods.csv");
        QVERIFY(writeCsv(csv, tenGoods(), true));
        const Run run = runCli({"write", "goods", csv, "--scales", scales.list(), "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(keys(scales.goods(i)).mid(20), keys(tenGoods()));
            QCOMPARE(scaleEntry(jsonOf(run), scales.names[i]).value("records").toInt(), 10);
        }
        // The hang-up came after the sixth answer: the six acknowledged
        // records went once; the seventh may have gone into the closed
        // connection before it was sent again.
        const QStringList hangup = scales.written(0);
        QCOMPARE(QSet<QString>(hangup.begin(), hangup.end()).size(), 10);
        for (int k = 5001; k <= 5006; ++k)
            QCOMPARE(hangup.count(QString::number(k)), 1);
        QCOMPARE(scales.written(1), (QStringList{"5001", "5002", "5003", "5004", "5005", "5006", "5007",
                                                 "5007", "5008", "5009", "5010"}));
    }

    // A scale that refuses every try fails after the retries; with no retry
    // it fails at once. The reason says which record.
    void refusalsRunOut() {
        Scales scales;
        QVERIFY(scales.add("refuse", false, {"--refuse-write", "3"}));
        const QString csv = scales.dir.filePath("goods.csv");
        QVERIFY(writeCsv(csv, tenGoods()));
        const Run run = runCli({"write", "goods", csv, "--net",
                                QStringLiteral("127.0.0.1:%1").arg(scales[0].port), "--retries", "0"});
        QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
        QVERIFY2(run.out.contains(QStringLiteral("failed: the scale refused record 5003 (row 3 of the table) "
                                                 "(2 records written before)")),
                 qPrintable(run.out));
    }

    // A record too long for a frame fails the write at once, by its key,
    // and is not tried again: no retry makes it shorter.
    void recordTooLongToSend() {
        Scales scales;
        QVERIFY(scales.add("a", false));
        Table goods = tenGoods();
        goods[3][2] = QString(600, u'x');
        const QString csv = scales.dir.filePath("goods.csv");
        QVERIFY(writeCsv(csv, goods));
        const Run run = runCli(
            {"write", "goods", csv, "--net", QStringLiteral("127.0.0.1:%1").arg(scales[0].port), "--json"});
        QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
        const QJsonObject entry = scaleEntry(jsonOf(run), QStringLiteral("127.0.0.1:%1").arg(scales[0].port));
        QCOMPARE(entry.value("retries").toInt(), 0);
        QCOMPARE(entry.value("records").toInt(), 2);
        QVERIFY2(entry.value("error").toString().contains(
                     QStringLiteral("record %1 (row 3 of the table) is too long to send").arg(goods[3][1])),
                 qPrintable(describe(run)));
        QCOMPARE(scales.written(0).size(), 2);
    }

    // The table read to standard output, or a summary, that a full disk
    // swallowed is a failure with the reason, not "done" with status 0.
    void outputLostToFullDisk_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("read to stdout") << QStringList{"read", "goods"};
        QTest::newRow("json summary") << QStringList{"format", "--json"};
    }
    void outputLostToFullDisk() {
        QFETCH(QStringList, args);
        Scales scales;
        QVERIFY(scales.add("a", false));
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(VELMORA_CLI),
                args + QStringList{"--net", QStringLiteral("127.0.0.1:%1").arg(scales[0].port)});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 3, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("velmora-cli: standard output: No space left on device")),
                 qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestCliFaults)
#include "test_cli_faults.moc"
