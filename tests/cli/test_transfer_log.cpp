// SPDX-License-Identifier: MIT
// The transfer log on its own: the line format, reading back with a start
// date, damaged lines, rotation by size, and appends from several processes
// at once that never mix their lines, and a lock held too long.
#include "protocol/transfer_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;

namespace {

// Fills the fields that the tests vary and leaves interrupted, reason and version at their
// defaults. The fixed 1.5 seconds come out as 1.50 in a formatted line.
TransferLogEntry entry(const QDateTime& time, const QString& scale, int records, bool success) {
    TransferLogEntry e;
    e.time = time;
    e.scale = scale;
    e.command = QStringLiteral("write goods");
    e.records = records;
    e.success = success;
    e.seconds = 1.5;
    return e;
}

} // namespace

// Exercises the log functions against real files in a test folder that is emptied before each
// test. Some tests write raw bytes past appendTransferLog to set up old formats, damage or a
// nearly full file, then append and read back through the real functions. For the concurrent case
// the program starts itself again as several child processes, which main sends to appendChild
// instead of the tests.
class TestTransferLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Test mode moves the standard folders away from the user's own. It has to be on before
        // the first test, since init deletes the whole folder of the log.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
        QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    }
    // Runs before each test function and takes the rotated part along with the log. The folder
    // itself is gone afterwards, so a test that opens the file directly must create the folder
    // first or append a line first.
    void init() { QDir(QFileInfo(transferLogPath()).path()).removeRecursively(); }

    void lineFormat() {
        // A fixed offset of 3600 seconds gives +01:00 on any machine, so the expected text does
        // not depend on the local time zone.
        const QDateTime time(QDate(2024, 3, 1), QTime(2, 0, 3, 120), Qt::OffsetFromUTC, 3600);
        // The tab inside the scale name must come out as a space; kept as it is, it would split
        // the name and shift the fields after it.
        TransferLogEntry e = entry(time, QStringLiteral("shop\t1 127.0.0.1:55555"), 1000, true);
        e.seconds = 12.4;
        const QString line = formatTransferLogLine(e);
        // Eight fields: time, scale, command, records, outcome, seconds with two decimals, format
        // version and reason. The reason is empty here, so the line ends in a tab.
        QCOMPARE(line, QStringLiteral("2024-03-01T02:00:03.120+01:00\tshop 1 127.0.0.1:55555\twrite "
                                      "goods\t1000\tdone\t12.40\t2\t"));
        TransferLogEntry back;
        QVERIFY(parseTransferLogLine(line, &back));
        QCOMPARE(back.time, time);
        QCOMPARE(back.records, 1000);
        QVERIFY(back.success);
        QCOMPARE(back.version, 2);
        // A failure and an interruption carry their reason, its tabs and
        // line breaks made spaces.
        e.success = false;
        // Both breaks become one space each, so the final line break turns into the trailing space
        // expected below.
        e.reason = QStringLiteral("no connection to 127.0.0.1:55555:\trefused\n");
        QVERIFY(parseTransferLogLine(formatTransferLogLine(e), &back));
        QVERIFY(!back.success && !back.interrupted);
        QCOMPARE(back.reason, QStringLiteral("no connection to 127.0.0.1:55555: refused "));
        e.interrupted = true;
        e.reason = QStringLiteral("interrupted");
        QVERIFY(formatTransferLogLine(e).contains(QStringLiteral("\tinterrupted\t12.40\t2\tinterrupted")));
        QVERIFY(parseTransferLogLine(formatTransferLogLine(e), &back));
        QVERIFY(!back.success && back.interrupted);
        // Among these are a count, an outcome and a time that cannot be read, a version above 2, a
        // version 2 line that lacks its reason field, and a six-field line with the outcome
        // interrupted, which the first format does not have.
        for (const char* bad :
             {"", "x\ty", "2024-03-01T02:00:03\ts\tc\tmany\tdone\t1.0",
              "2024-03-01T02:00:03\ts\tc\t1\tmaybe\t1.0", "never\ts\tc\t1\tdone\t1.0",
              "2024-03-01T02:00:03\ts\tc\t1\tdone\t1.0\t3\tfuture format",
              "2024-03-01T02:00:03\ts\tc\t1\tdone\t1.0\t2", "2024-03-01T02:00:03\ts\tc\t1\tinterrupted\t1.0"})
            QVERIFY2(!parseTransferLogLine(QString::fromLatin1(bad), &back), bad);
    }

    // A log written before the version field (six fields a line) reads on,
    // its lines mixed with new ones.
    void firstFormatStillReads() {
        QDir().mkpath(QFileInfo(transferLogPath()).path());
        {
            QFile file(transferLogPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The second line ends in a carriage return and a line feed, so reading must cope with
            // both line endings. The block closes the file, and so flushes it, before the append
            // below.
            file.write(
                "2024-03-01T02:00:03.120+01:00\tshop1 127.0.0.1:55555\twrite goods\t1000\tdone\t12.40\n"
                "2024-03-01T02:00:05.000+01:00\tshop2 127.0.0.2:55555\twrite goods\t0\tfailed\t10.00\r\n");
        }
        TransferLogEntry later =
            entry(QDateTime(QDate(2024, 3, 2), QTime(2, 0)), QStringLiteral("shop2"), 0, false);
        later.reason = QStringLiteral("no connection to 127.0.0.2:55555: refused");
        QVERIFY(appendTransferLog(later));
        const QStringList lines = readTransferLog();
        QCOMPARE(lines.size(), 3);
        TransferLogEntry e;
        QVERIFY(parseTransferLogLine(lines[0], &e));
        // Six fields make a line version 1, and its reason stays empty even where the outcome is
        // failed.
        QCOMPARE(e.version, 1);
        QVERIFY(e.success && e.reason.isEmpty());
        QCOMPARE(e.records, 1000);
        QVERIFY(parseTransferLogLine(lines[1], &e));
        QVERIFY(!e.success && e.version == 1 && e.reason.isEmpty());
        QVERIFY(parseTransferLogLine(lines[2], &e));
        QCOMPARE(e.version, 2);
        QCOMPARE(e.reason, later.reason);
    }

    void appendAndReadSince() {
        // Four hours apart but on either side of midnight, so a start at 00:00 on 2 March parts
        // the two entries.
        const QDateTime day1(QDate(2024, 3, 1), QTime(22, 0));
        const QDateTime day2(QDate(2024, 3, 2), QTime(2, 0));
        QVERIFY(appendTransferLog(entry(day1, QStringLiteral("a"), 5, true)));
        // Damage in the file (a torn line, junk) is skipped, not fatal.
        {
            QFile file(transferLogPath());
            QVERIFY(file.open(QIODevice::Append));
            // Two broken lines between two good ones: the file holds four lines, and reading gives
            // back two.
            file.write("junk\n\x01\x02\n");
        }
        QVERIFY(appendTransferLog(entry(day2, QStringLiteral("b"), 7, false)));
        QStringList all = readTransferLog();
        QCOMPARE(all.size(), 2);
        QVERIFY(all[0].contains(QStringLiteral("\ta\t")));
        QVERIFY(all[1].endsWith(QStringLiteral("\t7\tfailed\t1.50\t2\t")));
        const QStringList since = readTransferLog(QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
        QCOMPARE(since, QStringList{all[1]});
    }

    void rotatesBySize() {
        const QDateTime t(QDate(2024, 3, 1), QTime(1, 0));
        QVERIFY(appendTransferLog(entry(t, QStringLiteral("old"), 1, true)));
        {
            QFile file(transferLogPath());
            QVERIFY(file.open(QIODevice::Append));
            const QByteArray line =
                formatTransferLogLine(entry(t, QStringLiteral("filler"), 1, true)).toUtf8() + '\n';
            // Writing directly keeps the log from rotating while it grows. The loop stops at the
            // limit or less than one line past it, so the next append is the one that rotates.
            while (file.size() < kTransferLogRotateBytes)
                file.write(line);
        }
        QVERIFY(appendTransferLog(entry(t.addSecs(60), QStringLiteral("new"), 2, true)));
        QVERIFY(QFile::exists(transferLogPath() + QStringLiteral(".1")));
        // The full file has moved to the .1 part, and the fresh log holds the new line alone,
        // about 60 bytes.
        QVERIFY(QFileInfo(transferLogPath()).size() < 200);
        const QStringList lines = readTransferLog();
        // Reading puts the rotated part before the current log, so the oldest line comes first and
        // the newest last.
        QVERIFY(lines.first().contains(QStringLiteral("\told\t")));
        QVERIFY(lines.last().contains(QStringLiteral("\tnew\t")));
        // A second rotation replaces the older part: the log stays bounded.
        {
            QFile file(transferLogPath());
            QVERIFY(file.open(QIODevice::Append));
            // One long run without a line break is enough to reach the limit again; it is no valid
            // entry, so reading passes over it.
            file.write(QByteArray(kTransferLogRotateBytes, 'x'));
        }
        QVERIFY(appendTransferLog(entry(t.addSecs(120), QStringLiteral("newest"), 3, true)));
        QVERIFY(QFileInfo(transferLogPath() + QStringLiteral(".1")).size() <= 2 * kTransferLogRotateBytes);
        // The old line went with the part that was replaced. The first readable line is now the
        // one for the scale called new, which moved to the .1 part in this rotation.
        QVERIFY(!readTransferLog().first().contains(QStringLiteral("\told\t")));
    }

    // Several processes append at the same moment, across a rotation: every
    // line arrives whole.
    void concurrentProcesses() {
        // The log is close to its size limit, so one of the appends rotates.
        int filler = 0;
        {
            QDir().mkpath(QFileInfo(transferLogPath()).path());
            QFile file(transferLogPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray line =
                formatTransferLogLine(entry(QDateTime::currentDateTime(), QStringLiteral("filler"), 1, true))
                    .toUtf8() +
                '\n';
            // Stops about 8 KiB short of the limit. The children add 800 lines of more than 50
            // bytes, over 40000 bytes, so the limit is crossed while they write.
            while (file.size() < kTransferLogRotateBytes - 8 * 1024) {
                file.write(line);
                ++filler;
            }
        }
        const int children = 4, each = 200;
        QList<QProcess*> procs;
        for (int i = 0; i < children; ++i) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            // Starts this same program with two arguments, which main recognises. Starting does
            // not wait, so the children run side by side; waiting inside this loop would run them
            // one after another.
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("appendChild"), QString::number(i)});
            procs << p;
        }
        for (QProcess* p : procs) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        QVERIFY(QFile::exists(transferLogPath() + QStringLiteral(".1")));
        const QStringList lines = readTransferLog();
        // Two lines mixed into each other would fail to parse or merge, and lower the count. The
        // total also needs the log to rotate just once, since a second rotation would drop the
        // filler lines.
        QCOMPARE(lines.size(), filler + children * each);
        for (int i = 0; i < children; ++i)
            QCOMPARE(lines.filter(QStringLiteral("\tchild%1\t").arg(i)).size(), each);
    }

    // A writer that keeps the log locked (stopped while it held the lock)
    // delays a line by a bounded time and does not lose it.
    void heldLockDelaysButKeepsTheLine() {
        QVERIFY(appendTransferLog(entry(QDateTime::currentDateTime(), QStringLiteral("first"), 1, true)));
        // The append above has created the file, so it can be opened without creating it; read
        // access is enough for flock.
        const int holder = ::open(QFile::encodeName(transferLogPath()).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        // flock ties the lock to this one opening of the file, so another opening in the same
        // process is held off just as a different process would be.
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        QElapsedTimer clock;
        clock.start();
        // The lock is not released until after this call, so the append has to give up waiting and
        // still write its line.
        QVERIFY(appendTransferLog(entry(QDateTime::currentDateTime(), QStringLiteral("second"), 2, true)));
        const qint64 waited = clock.elapsed();
        ::close(holder);
        QVERIFY2(waited < 30000, qPrintable(QString::number(waited)));
        QCOMPARE(readTransferLog().size(), 2);
    }
};

// A child of concurrentProcesses: appends 200 lines to the log of the
// parent's test folder, then exits.
static int appendChild() {
    // A child is a new process and shares none of the parent's setup. Without the same test mode
    // and names it would resolve a different path, and the parent would miss its lines.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    const QString name = QStringLiteral("child%1").arg(QCoreApplication::arguments().value(2));
    // The loop index goes in as the record count. The first append that fails ends the child with
    // status 1, which the parent sees as a failed comparison.
    for (int i = 0; i < 200; ++i)
        if (!appendTransferLog(entry(QDateTime::currentDateTime(), name, i, true)))
            return 1;
    return 0;
}

// Written out instead of using a test macro, because the child call must be caught before
// QTest::qExec, which would take appendChild for the name of a test function. The application
// object comes first since both paths use its arguments or file path.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "appendChild")
        return appendChild();
    TestTransferLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_transfer_log.moc"
