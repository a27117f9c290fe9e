// SPDX-License-Identifier: MIT
// The window beside velmora-cli: both write the same transfer log, which
// `velmora-cli log` shows; and the window starts with the link that
// `velmora --net` or `--serial` names, keeping it in the settings only once
// a transfer has opened it.
#include "app/start_link.h"
#include "protocol/transfer_log.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/address_cases.h"
#include "tests/support/e2e_session.h"

using namespace velmora;
using namespace velmora::clitest;
using velmora::e2e::Session;

// Checks that the window and velmora-cli meet in one log, and that the link options are read the
// same way wherever they enter. Session drives a window against a simulated scale, and runCli
// starts the command line program as a process of its own. The options go through readStartLink,
// first alone with tables of good and bad values, then by starting the real program with mistakes,
// and at last by handing the resulting StartLink to an open window. Each test function with a
// matching _data function runs once for each row of it.
class TestCliWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The names velmora-cli uses: the window's settings and data folder.
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
        QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    }

    void windowAndCliShareTheLog() {
        // The test's home lives on between runs; its log starts empty.
        QFile::remove(transferLogPath());
        // The rotated part has to go as well: the log is read back across both files, so a
        // leftover line in either would spoil the count of three below.
        QFile::remove(transferLogPath() + QStringLiteral(".1"));
        Session s;
        QVERIFY2(s.start(e2e::Link::Tcp), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        const QString address = QStringLiteral("127.0.0.1:%1").arg(s.sim.port);
        // The simulator picks its port at start, so the address is put together afterwards and
        // given to the second program. Both then talk to the same scale, one after the other.
        const Run cli =
            runCli({"write", "goods", QStringLiteral(VELMORA_SOURCE_DIR "/tests/cli/data/goods.csv"), "--net",
                    address});
        QVERIFY2(cli.exitCode == 0, qPrintable(describe(cli)));
        // This read shows that the goods of velmora-cli reached the scale: 20 records were there,
        // 10 were written, and the log line for this read says 30.
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));

        const Run log = runCli({"log"});
        QCOMPARE(log.exitCode, 0);
        // The output ends in a line break, which would give an empty fourth piece; skipping empty
        // pieces leaves one string for each log line.
        const QStringList lines = log.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The tabs on both sides pin whole fields, so a count of 120 could not pass for 20, nor a
        // longer address for this one.
        QVERIFY2(lines[0].contains(QStringLiteral("\t%1\tread goods\t20\tdone\t").arg(address)),
                 qPrintable(log.out));
        QVERIFY2(lines[1].contains(QStringLiteral("\t%1\twrite goods\t10\tdone\t").arg(address)),
                 qPrintable(log.out));
        QVERIFY2(lines[2].contains(QStringLiteral("\tread goods\t30\tdone\t")), qPrintable(log.out));
        // Tomorrow lies after the three lines just written, so the start date filters them all out
        // and nothing is printed.
        const Run since = runCli({"log", "--since", QDate::currentDate().addDays(1).toString(Qt::ISODate)});
        QCOMPARE(since.out, QString());
        const Run json = runCli({"log", "--json"});
        // Index 1 is the write by velmora-cli, as the array keeps the order of the log. A missing
        // or non-numeric field would turn into 0 here and fail against 10.
        QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).array().at(1).toObject().value("records").toInt(),
                 10);
    }

    // An empty net, serial or baud stands for an option not given. An empty error means the row
    // must be accepted; otherwise it is a piece of the reason expected.
    void startLinkOptions_data() {
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("error");
        QTest::newRow("net") << "127.0.0.1:4000"
                             << ""
                             << ""
                             << "";
        QTest::newRow("net default port") << "127.0.0.1"
                                          << ""
                                          << ""
                                          << "";
        // Nothing in the test creates this device, so the row must be accepted whether or not it
        // exists; opening it is left to a transfer.
        QTest::newRow("serial") << ""
                                << "/dev/pts/9"
                                << "19200"
                                << "";
        QTest::newRow("host name") << "scale.local"
                                   << ""
                                   << ""
                                   << "the window takes an IPv4 address";
        // Some address parsers take short forms and read 1.2.3 as 1.2.0.3. Here that must be
        // refused, not completed.
        QTest::newRow("three numbers") << "1.2.3"
                                       << ""
                                       << ""
                                       << "four numbers 0-255";
        QTest::newRow("octet over 255") << "127.0.0.256:4000"
                                        << ""
                                        << ""
                                        << "four numbers 0-255";
        QTest::newRow("one number") << "2130706433"
                                    << ""
                                    << ""
                                    << "four numbers 0-255";
        QTest::newRow("port") << "127.0.0.1:0"
                              << ""
                              << ""
                              << "1 to 65535";
        QTest::newRow("both") << "127.0.0.1"
                              << "/dev/pts/9"
                              << ""
                              << "not both";
        // Alone means without --serial: a network link is named, yet the baud rate is refused
        // because it has no serial line to apply to.
        QTest::newRow("baud alone") << "127.0.0.1"
                                    << ""
                                    << "9600"
                                    << "--baud goes with --serial";
        QTest::newRow("baud") << ""
                              << "/dev/pts/9"
                              << "1200"
                              << "--baud must be";
    }
    // The window's --net takes the addresses of the table that are four
    // numbers, and nothing else (no host name: its field holds numbers).
    void startLinkAddresses_data() {
        // The row carries an index into the shared table, and the test function looks the case up
        // again, so the case type need not be a test column.
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < test::addressCases().size(); ++i)
            QTest::newRow(test::addressCases()[i].tag) << int(i);
    }
    void startLinkAddresses() {
        QFETCH(int, index);
        const test::AddressCase& c = test::addressCases()[size_t(index)];
        StartLink link;
        QString why;
        const QString text = QString::fromUtf8(c.text);
        if (text.isEmpty())
            return; // no --net at all
        QCOMPARE(readStartLink(text, QString(), QString(), &link, &why), c.addressOnlyTakes);
        // The link is put back together as text with its port, so a case written without a port
        // also checks the one that was filled in.
        if (c.addressOnlyTakes)
            QCOMPARE(QStringLiteral("%1.%2.%3.%4:%5")
                         .arg(link.address[0])
                         .arg(link.address[1])
                         .arg(link.address[2])
                         .arg(link.address[3])
                         .arg(link.port),
                     QString::fromUtf8(c.asAddressOrName));
        else
            QVERIFY2(why.startsWith(QStringLiteral("--net ") + text + QStringLiteral(": ")), qPrintable(why));
    }
    void startLinkOptions() {
        QFETCH(QString, net);
        QFETCH(QString, serial);
        QFETCH(QString, baud);
        QFETCH(QString, error);
        StartLink link;
        QString why;
        QCOMPARE(readStartLink(net, serial, baud, &link, &why), error.isEmpty());
        // Every string contains the empty string, so for accepted rows this line asks nothing; the
        // check that counts for them is the return value above.
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    // Every mistake on the window's command line ends it with status 2 and a
    // reason on standard error, before any window opens.
    void windowCommandLineErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("serial without a device")
            << QStringList{"--serial"} << "Missing value after '--serial'";
        QTest::newRow("unknown option") << QStringList{"--fast"} << "Unknown option 'fast'";
        QTest::newRow("short address") << QStringList{"--net", "1.2.3"} << "four numbers 0-255";
        QTest::newRow("baud alone") << QStringList{"--baud", "9600"} << "--baud goes with --serial";
    }
    void windowCommandLineErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QProcess p;
        p.start(QStringLiteral(VELMORA_PROGRAM), args);
        // This also fails if the program cannot be started or is still running after 30 seconds,
        // as it would be with a window open.
        QVERIFY(p.waitForFinished(30000));
        // Checked before the exit code, which means something only after a normal exit and not
        // after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 2, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("velmora: ")) && err.contains(message), qPrintable(err));
    }

    // The window comes up with the named link chosen; the settings keep it
    // once a read has opened it.
    void windowStartsWithTheLink_data() { e2e::addLinks(); }
    void windowStartsWithTheLink() {
        QFETCH(e2e::Link, link);
        test::freshStore();
        Session s;
        // The simulator is started on its own, before the window, because its port or device name
        // goes into the link that the window is to start with.
        QVERIFY2(s.sim.start({}, link == e2e::Link::Serial), qPrintable(s.sim.error));
        StartLink start;
        QString error;
        // The option of the other kind stays empty, and the baud rate is passed with the serial
        // device only; together with a network address readStartLink would refuse it.
        QVERIFY(
            readStartLink(link == e2e::Link::Tcp ? QStringLiteral("127.0.0.1:%1").arg(s.sim.port) : QString(),
                          link == e2e::Link::Serial ? s.sim.device : QString(),
                          link == e2e::Link::Serial ? QStringLiteral("19200") : QString(), &start, &error));
        s.openWindow();
        s.dlg->chooseLink(start);
        if (link == e2e::Link::Tcp) {
            QVERIFY(s.item<QRadioButton>(ids::Net)->isChecked());
            QCOMPARE(s.item<QLineEdit>(ids::PortField)->text(), QString::number(s.sim.port));
            QCOMPARE(s.item<Ipv4AddressEdit>(ids::Address)->address(),
                     (std::array<uint8_t, 4>{127, 0, 0, 1}));
        } else {
            QVERIFY(s.item<QRadioButton>(ids::Comm)->isChecked());
            QCOMPARE(s.item<QComboBox>(ids::BaudList)->currentText(), QStringLiteral("19200"));
        }
        // Choosing the link has filled the fields but must not have stored anything yet. This has
        // to be checked before the read, which is what makes the window keep the link.
        QVERIFY(!e2e::stored(settings::linkMode.key()).isValid());
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        // The 20 records of the simulated scale and the blank row at the end of the table.
        QCOMPARE(s.rows().size(), 21);
        QCOMPARE(e2e::stored(settings::linkMode.key()).toInt(), link == e2e::Link::Tcp ? 1 : 0);
        if (link == e2e::Link::Tcp)
            QCOMPARE(e2e::stored(settings::ipPort.key()).toInt(), int(s.sim.port));
    }
};

// The macro creates the application object that widgets need before the tests run. The moc output
// is included after it because the class is defined in this source file, not in a header.
QTEST_MAIN(TestCliWindow)
#include "test_cli_window.moc"
