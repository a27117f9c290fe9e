// SPDX-License-Identifier: MIT
// velmora-cli's command line: every usage mistake ends with status 2 and a
// message that names it, before any scale is contacted; the help of each
// command answers; the list of scales is read as shops keep it.
#include "fleet/scale_list.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/address_cases.h"

using namespace velmora;
using namespace velmora::clitest;

// Runs velmora-cli with good and bad arguments and judges each run by its exit status and by what
// it prints; parsing of scale lists is also checked in-process through fleet::parseScaleList. Qt
// Test calls the private slots one by one, and a slot with a partner ending in _data runs once per
// row of the table that partner builds, fetching the columns by name. The class has no fields, so
// the tests share no state and need no order among themselves. Adding a case mostly means adding a
// row.
class TestCliUsage : public QObject {
    Q_OBJECT
private slots:
    // Each message is a fragment that must occur somewhere in the error, not the whole text.
    // usageErrors() runs every row twice, the second time with --json appended, so a row has to
    // fail in the same way with and without that option.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString net = QStringLiteral("--net=127.0.0.1:9");
        const QString goods = QStringLiteral(VELMORA_SOURCE_DIR "/tests/cli/data/goods.csv");
        QTest::newRow("no command") << QStringList{} << "no command given";
        QTest::newRow("unknown command") << QStringList{"frobnicate", net} << "no command \"frobnicate\"";
        QTest::newRow("no scale") << QStringList{"read", "goods"} << "one of --net, --serial and --scales";
        QTest::newRow("two links") << QStringList{"format", net, "--serial=/dev/null"} << "one of --net";
        QTest::newRow("read what") << QStringList{"read", "prices", net} << "read goods, read variables";
        QTest::newRow("sales without dates") << QStringList{"read", "sales", net} << "--from and --to";
        // 2024-02-30 has the right form but is no calendar day, so checking the pattern of digits
        // alone would let it through. The other date is valid, which leaves --from as the only
        // mistake.
        QTest::newRow("sales bad date")
            << QStringList{"read", "sales", "--from=2024-02-30", "--to=2024-03-31", net} << "--from and --to";
        QTest::newRow("sales days reversed")
            << QStringList{"read", "sales", "--from=2024-03-31", "--to=2024-03-01", net}
            << "--from 2024-03-31 is after --to 2024-03-01";
        QTest::newRow("dates with goods")
            << QStringList{"read", "goods", "--from=2024-03-01", net} << "--from and --to go with read sales";
        QTest::newRow("output extension")
            << QStringList{"read", "goods", "-o", "goods.txt", net} << "must end in .csv, .xls or .xlsx";
        // This row carries --json itself, which is why usageErrors() lets such a row have
        // something on standard output. Its second run then has the option twice.
        QTest::newRow("json to stdout") << QStringList{"read", "goods", "--json", net} << "with --json";
        // A mistake of the command line is named before any file is read.
        QTest::newRow("usage before the list")
            << QStringList{"read", "goods", "--scales=/nonexistent/scales.csv"}
            << "with --scales, read needs -o";
        // 65536 is one more than the largest port, 65535, so this tests the edge of the range.
        QTest::newRow("port range") << QStringList{"format", "--net=127.0.0.1:65536"} << "1 to 65535";
        QTest::newRow("bad host") << QStringList{"format", "--net=a b"} << "not an IPv4 address or host name";
        // 9601 lies right beside the common rate 9600, so a mere check of lowest and highest would
        // not catch it.
        QTest::newRow("baud") << QStringList{"format", "--serial=/dev/null", "--baud=9601"}
                              << "--baud must be";
        QTest::newRow("baud with net")
            << QStringList{"format", net, "--baud=9600"} << "--baud goes with --serial";
        QTest::newRow("retries") << QStringList{"format", net, "--retries=-1"} << "--retries needs";
        QTest::newRow("jobs without list")
            << QStringList{"format", net, "--jobs=4"} << "--jobs goes with --scales";
        QTest::newRow("codepage") << QStringList{"format", net, "--codepage=437"} << "936, 950 or 1252";
        QTest::newRow("missing file")
            << QStringList{"write", "goods", "/nonexistent/goods.csv", net} << "no such file";
        // The README exists, so this gets past the "no such file" of the row before and fails on
        // its content.
        QTest::newRow("unreadable file")
            << QStringList{"compare", "goods", VELMORA_SOURCE_DIR "/README.md", net} << "cannot be read";
        // A NUL byte inside the text; the reason is said once.
        QTest::newRow("not a text file")
            << QStringList{"write", "goods", VELMORA_SOURCE_DIR "/tests/cli/data/nul_inside.csv", net}
            << "nul_inside.csv: not a text file\n";
        QTest::newRow("compare variables")
            << QStringList{"compare", "variables", goods, net} << "compare goods FILE";
        QTest::newRow("changes-only variables")
            << QStringList{"write", "variables", goods, "--changes-only", net}
            << "--changes-only goes with write goods";
        QTest::newRow("option of another command")
            << QStringList{"format", net, "--since=2024-01-01"} << "--since does not go with format";
        QTest::newRow("delete nothing") << QStringList{"delete", net} << "at least one KEY";
        QTest::newRow("unknown option") << QStringList{"format", net, "--fast"} << "Unknown option 'fast'";
        QTest::newRow("log since") << QStringList{"log", "--since=yesterday"} << "--since needs a date";
        QTest::newRow("search local") << QStringList{"search"} << "search needs --local";
        // No row creates x.csv, so the range of --jobs has to be checked before the list is
        // opened. With --scales present, the complaint that --jobs goes with --scales cannot come
        // first.
        QTest::newRow("jobs over 10000")
            << QStringList{"format", "--scales=x.csv", "--jobs=10001"} << "1 to 10000";
        // A search only ever probes networks this computer is on.
        QTest::newRow("search elsewhere")
            << QStringList{"search", "--local=192.0.2.10"} << "not an address of this computer";
        QTest::newRow("help of nothing") << QStringList{"help", "frobnicate"} << "no command \"frobnicate\"";
    }
    // Runs the row's arguments as they are, then again with --json, and expects status 2 and the
    // same reason both times. The describe() text is passed along so that a failing row shows more
    // than a bare false.
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = runCli(args);
        QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(message), qPrintable(describe(run)));
        QVERIFY2(run.err.startsWith(QStringLiteral("velmora-cli: ")), qPrintable(run.err));
        // Standard output stays empty on an error, so that a script reading it does not take a
        // message for data. Rows that ask for --json are exempt.
        QVERIFY(run.out.isEmpty() || args.contains(QStringLiteral("--json")));
        // With --json the same error is on standard output as well.
        const Run json = runCli(QStringList(args) << QStringLiteral("--json"));
        QCOMPARE(json.exitCode, 2);
        const QJsonObject doc = jsonOf(json);
        // The document's version is pinned here: raising it in the program means changing this
        // number too.
        QCOMPARE(doc.value("version").toInt(), 2);
        QCOMPARE(doc.value("exit").toInt(), 2);
        // The message is trimmed because one row ends its fragment with a line break to prove that
        // nothing follows the reason on standard error. The JSON string is not required to hold
        // that line break.
        QVERIFY2(doc.value("error").toString().contains(message.trimmed()), qPrintable(describe(json)));
    }

    // The bash completion, run by bash itself: commands, what they take,
    // options and their values; and it offers only options --help knows.
    void bashCompletion() {
        const QString script = QStringLiteral(VELMORA_SOURCE_DIR "/cli/completion/velmora-cli");
        // Each pair is a typed line and the candidates expected for its last word, joined by
        // spaces, so their order counts. A trailing '' stands for the cursor after a space, where
        // a new word has not been begun.
        const QList<QPair<QString, QString>> cases{
            {"velmora-cli wr", "write"},
            {"velmora-cli write ''", "goods variables"},
            {"velmora-cli sync goods --d", "--dry-run"},
            {"velmora-cli format --baud 1", "19200 115200"},
            {"velmora-cli delete --a", "--all"},
            {"velmora-cli compare --only f", "failed"},
            {"velmora-cli search --s", "--scales-csv"},
            {"velmora-cli read ''", "goods variables sales"},
        };
        for (const auto& [line, expected] : cases) {
            QProcess bash;
            // Does by hand what bash does on Tab: fills COMP_WORDS, points COMP_CWORD at the last
            // word, calls the function and prints COMPREPLY. The line is pasted into an array
            // assignment, so bash splits and unquotes it: "velmora-cli write ''" becomes three
            // words, the last one empty, and COMP_CWORD is 2.
            bash.start(
                QStringLiteral("bash"),
                {"-c", QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); "
                                      "_velmora_cli; echo \"${COMPREPLY[*]}\"")
                           .arg(script, line)});
            // This is also false when bash could not be started, so the test fails on a computer
            // without bash.
            QVERIFY(bash.waitForFinished(10000));
            QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), expected);
        }
        QFile file(script);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Gathers the general help and that of the commands listed. If the completion offers an
        // option that only another command's help names, that command has to be added to this
        // loop.
        QString help = runCli({"--help"}).out;
        for (const char* command : {"read", "write", "compare", "sync", "delete", "search", "log"})
            help += runCli({command, "--help"}).out;
        // Takes option names out of the script's text, its comments included. The lookbehind
        // refuses a match that starts inside a longer word or a run of hyphens, and hyphens within
        // the name are kept, so --dry-run is captured whole.
        static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]+"));
        for (auto it = option.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured();
            QVERIFY2(help.contains(name), qPrintable(name));
        }
    }

    // Lists of scales with mistakes are refused with the line that holds it.
    void scaleListErrors_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        QTest::newRow("link") << "a,usb,127.0.0.1,1\n"
                              << "line 1: the link is \"usb\"";
        QTest::newRow("twice") << "name,link,address,port\na,net,127.0.0.1,1\na,net,127.0.0.2,1\n"
                               << "line 3: a second scale named \"a\"";
        QTest::newRow("port") << "a,net,127.0.0.1,70000\n"
                              << "line 1: \"127.0.0.1:70000\"";
        QTest::newRow("no address") << "a,net,,55555\n"
                                    << "line 1: no address";
        // For a serial scale the fourth field is the baud rate, not a port.
        QTest::newRow("baud") << "a,serial,/dev/ttyS0,1234\n"
                              << "line 1: the baud rate \"1234\"";
        QTest::newRow("fields") << "a,net,127.0.0.1,1,group,extra\n"
                                << "more than five fields";
        QTest::newRow("empty") << "name,link,address,port\n\n# none yet\n"
                               << "no scale in the list";
        // The names differ, but a space and a slash both turn into an underscore in a file name,
        // so both scales would write a_b.csv under the {name}.csv pattern that scaleListErrors()
        // passes.
        QTest::newRow("same file name") << "a b,net,127.0.0.1,1\na/b,net,127.0.0.1,2\n"
                                        << "two scales would write";
    }
    // Writes the row's list to a temporary directory and reads goods with it. The -o is needed
    // because read with --scales is refused without it, and that error would come before any
    // mistake in the list.
    void scaleListErrors() {
        QFETCH(QString, list);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("scales.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list.toUtf8());
        // Closing flushes the buffered text, so the program started next sees the whole list.
        file.close();
        const Run run = runCli({"read", "goods", "--scales", path, "-o", dir.filePath("{name}.csv")});
        QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(message), qPrintable(describe(run)));
    }

    // Lists saved by spreadsheets: a mark, CR LF, quotes, ';' between the
    // fields, defaults for an empty port or baud rate.
    // Every address of the table, on --net and as a line of a list: what is
    // refused ends the run with status 2 and the reason (the list naming the
    // line) before any connection; what is taken is the address written.
    void addresses_data() {
        QTest::addColumn<int>("index");
        // A row carries only the index of its case, and addresses() looks it up in the same table.
        // The tag serves as the row's name.
        for (size_t i = 0; i < test::addressCases().size(); ++i)
            QTest::newRow(test::addressCases()[i].tag) << int(i);
    }
    void addresses() {
        QFETCH(int, index);
        const test::AddressCase& c = test::addressCases()[size_t(index)];
        const QString text = QString::fromUtf8(c.text);
        // A null asAddressOrName marks an address that must be refused. Only those are tried on
        // --net, since an accepted one would lead to a connection.
        if (!c.asAddressOrName) { // nothing is ever connected to here
            const Run run = runCli({"format", "--retries=0", QStringLiteral("--net=") + text});
            QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
            QVERIFY2(run.err.contains(QString::fromUtf8(c.error)), qPrintable(describe(run)));
        }
        // The list has the port in a field of its own, fields trimmed; an
        // empty port field is the usual port.
        const QString tag = QString::fromUtf8(c.tag);
        // These two come out differently in a list, where an empty port means the default and
        // outer spaces are dropped. Their --net half has been dealt with by now, so the row ends
        // here.
        if (tag == QLatin1String("port empty") || tag == QLatin1String("space before"))
            return;
        const qsizetype colon = text.lastIndexOf(u':');
        const QString line =
            QStringLiteral("name,link,address,port\nok,net,127.0.0.1,9\nx,net,%1,%2\n")
                .arg(colon < 0 ? text : text.left(colon), colon < 0 ? QString() : text.mid(colon + 1));
        QList<fleet::ScaleTarget> targets;
        QString error;
        const bool took = fleet::parseScaleList(line.toUtf8(), QStringLiteral("list.csv"), &targets, &error);
        QCOMPARE(took, c.asAddressOrName != nullptr);
        if (took) {
            // value(1) gives a default target if the list came out too short, so the comparison
            // fails instead of reading past the end.
            QCOMPARE(targets.value(1).address(), QString::fromUtf8(c.asAddressOrName));
            return;
        }
        QVERIFY2(error.startsWith(QStringLiteral("list.csv line 3: ")), qPrintable(error));
        QVERIFY2(error.contains(QString::fromUtf8(c.error)), qPrintable(error));
    }

    // A list with one bad line touches none of its scales, not even those
    // before the line.
    void badListTouchesNoScale() {
        REQUIRE_SIM();
        Scales scales;
        // The good scale stands before the bad line. A program that worked through the list while
        // reading it would have reached this scale already.
        QVERIFY(scales.add(QStringLiteral("good"), false));
        const QString list = scales.list({QStringLiteral("typo,net,192.168.21,55555")});
        const Run run = runCli({"format", "--scales", list});
        QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(QStringLiteral("scales.csv line 3: \"192.168.21\" is not an IPv4 address")),
                 qPrintable(describe(run)));
        // Gives a frame sent late the time to arrive before its absence is checked. qWait keeps
        // the event loop running meanwhile, which a plain sleep would not.
        QTest::qWait(200);
        QVERIFY(scales.frames(0).isEmpty());
    }

    // Calls the parser directly with the forms it must accept, then checks the names, addresses
    // and file names that come out, and that a written list can be read again.
    void scaleListForms() {
        QList<fleet::ScaleTarget> targets;
        QString error;
        // The first three bytes are the UTF-8 byte order mark. A hex escape in C++ swallows every
        // hex digit after it, and this works because the N of Name is not one; a header starting
        // with A to F would need the literal split. The first scale has a separator inside its
        // quotes and no port, the second no name.
        QVERIFY2(
            fleet::parseScaleList("\xEF\xBB\xBFName;Link;Address;Port\r\n\"Deli; back\";NET;shop-7.local;\r\n"
                                  "# spare\r\n;serial;/dev/ttyUSB0;19200\r\n",
                                  QStringLiteral("list.csv"), &targets, &error),
            qPrintable(error));
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets[0].name, QStringLiteral("Deli; back"));
        // The empty port field became 55555, and the link was accepted in capitals.
        QCOMPARE(targets[0].address(), QStringLiteral("shop-7.local:55555"));
        // The semicolon and the space are each replaced by one underscore, hence two in a row.
        QCOMPARE(targets[0].fileNamePart(), QStringLiteral("Deli__back"));
        // A scale without a name goes by its address.
        QCOMPARE(targets[1].name, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(targets[1].baud, 19200);
        QCOMPARE(targets[1].fileNamePart(), QStringLiteral("_dev_ttyUSB0"));
        // A list written back reads as the same scales, groups and all.
        targets[1].group = QStringLiteral("deli, back");
        // The group just set holds a comma, so the writer has to keep it from being read as a
        // field separator.
        QList<fleet::ScaleTarget> again;
        QVERIFY2(fleet::parseScaleList(fleet::scaleListText(targets).toUtf8(), QStringLiteral("again.csv"),
                                       &again, &error),
                 qPrintable(error));
        QCOMPARE(again.size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(QStringList({again[i].name, again[i].address(), again[i].group}),
                     QStringList({targets[i].name, targets[i].address(), targets[i].group}));
        // Used as a file name, ".." would mean the parent directory, so a fixed word takes its
        // place.
        fleet::ScaleTarget dots;
        dots.name = QStringLiteral("..");
        QCOMPARE(dots.fileNamePart(), QStringLiteral("scale"));
        // Lines copied out of a spreadsheet have tabs between the fields; a
        // comma inside a field is then part of it.
        QVERIFY2(fleet::parseScaleList(
                     "name\tlink\taddress\tport\tgroup\na, front\tnet\t127.0.0.1\t9\tfresh, deli\n",
                     QStringLiteral("tabs.csv"), &targets, &error),
                 qPrintable(error));
        // targets still held two scales from the first list. A size of 1 shows that parsing
        // replaces the contents and does not append.
        QCOMPARE(targets.size(), 1);
        QCOMPARE(QStringList({targets[0].name, targets[0].address(), targets[0].group}),
                 QStringList({"a, front", "127.0.0.1:9", "fresh, deli"}));
    }

    // Each command is asked for help in both ways, as "read --help" and as "help read", and both
    // must show its usage line.
    void help_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("general") << QStringList{"--help"} << "compare goods FILE";
        for (const char* c : {"read", "write", "compare", "format", "delete", "search", "log"}) {
            QTest::newRow(c) << QStringList{c, "--help"}
                             << QStringLiteral("velmora-cli %1").arg(QLatin1String(c));
            QTest::newRow(qPrintable(QStringLiteral("help %1").arg(QLatin1String(c))))
                << QStringList{"help", c} << QStringLiteral("velmora-cli %1").arg(QLatin1String(c));
        }
    }
    // Asking for help is no mistake, so the status is 0 and the text goes to standard output. Each
    // help text must also mention --json.
    void help() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const Run run = runCli(args);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(expected), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("--json")));
    }
};

// The guiless main makes a QCoreApplication, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCliUsage)
#include "test_cli_usage.moc"
