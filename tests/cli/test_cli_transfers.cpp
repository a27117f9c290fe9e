// SPDX-License-Identifier: MIT
// velmora-cli against several simulated scales at once, over TCP on
// 127.0.0.1 and over pseudo-terminals opened by path: reads to each file
// type read back by Python's readers, writes from files made by openpyxl and
// by hand checked against the scales' dumps and frame logs, compare and
// --changes-only, format and delete.
#include "fleet/table_files.h"
#include "tests/cli/cli_test_support.h"

#include <cerrno>

using namespace velmora;
using namespace velmora::clitest;

namespace {

QString goodsFile() {
    return QStringLiteral(VELMORA_SOURCE_DIR "/tests/cli/data/goods.csv");
}

// The goods of a scale without its dump's title line, by key.
QMap<QString, QStringList> byKey(const Table& table) {
    QMap<QString, QStringList> rows;
    for (qsizetype r = 1; r < table.size(); ++r)
        rows.insert(table[r].value(1), table[r]);
    return rows;
}

} // namespace

class TestCliTransfers : public QObject {
    Q_OBJECT
private slots:
    // One read to many scales at once (two on TCP, one answering in pieces
    // with LF alone, one on a pseudo-terminal), to each file type, read back
    // by csv, xlrd and openpyxl; and to standard output.
    void readToEachFileType_data() {
        QTest::addColumn<QString>("extension");
        QTest::newRow("csv") << "csv";
        QTest::newRow("xls") << "xls";
        QTest::newRow("xlsx") << "xlsx";
    }
    void readToEachFileType() {
        QFETCH(QString, extension);
        Scales scales;
        const QStringList goods{"--goods", goodsFile()};
        QVERIFY(scales.add("till-1", false, goods));
        QVERIFY(scales.add("till 2", false,
                           goods + QStringList{"--chunk", "7", "--chunk-pause", "1", "--lf-only"}));
        QVERIFY(scales.add("deli", true, goods));
        const QString pattern = scales.dir.filePath(QStringLiteral("out/{name}.") + extension);
        QVERIFY(QDir().mkpath(scales.dir.filePath("out")));
        const Run run = runCli({"read", "goods", "--scales", scales.list(), "-o", pattern, "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        const QJsonObject summary = jsonOf(run);
        QCOMPARE(summary.value("command").toString(), QStringLiteral("read goods"));
        for (const QString& name : scales.names) {
            const QJsonObject entry = scaleEntry(summary, name);
            QCOMPARE(entry.value("result").toString(), QStringLiteral("done"));
            QCOMPARE(entry.value("records").toInt(), 10);
            QVERIFY(entry.value("error").isNull());
            const QString file = entry.value("file").toString();
            QCOMPARE(QFileInfo(file).fileName(), QString(name).replace(' ', '_') + '.' + extension);
            QCOMPARE(readBack(file), trimmed(readBack(goodsFile())));
        }
        if (extension == QLatin1String("csv")) {
            QFile csv(pattern.arg(QString()).replace("{name}", "deli"));
            QVERIFY(csv.open(QIODevice::ReadOnly));
            QVERIFY(csv.readAll().startsWith("\xEF\xBB\xBFPLU,Item Code,Name,Unit Price\r\n"));
        }

        // One scale, no -o: CSV on standard output, the result on standard error.
        const Run out = runCli({"read", "goods", "--serial", scales[2].device});
        QVERIFY2(out.exitCode == 0, qPrintable(describe(out)));
        QVERIFY(out.out.startsWith(QStringLiteral("PLU,Item Code,Name,Unit Price\n1,5001,品1,1.50\n")));
        QCOMPARE(out.out.count('\n'), 11);
        QVERIFY2(out.err.contains(QStringLiteral("read goods: 10 records")), qPrintable(out.err));
    }

    // A file that cannot be written is named with the reason in English, as
    // every other output of velmora-cli: the window's export speaks Chinese
    // in its message boxes, velmora-cli does not.
    void outputThatCannotBeWrittenSaysWhy_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("xls") << "folder.xls";
        QTest::newRow("xlsx") << "folder.xlsx";
    }
    void outputThatCannotBeWrittenSaysWhy() {
        QFETCH(QString, name);
        Scales scales;
        QVERIFY(scales.add("a", false));
        const QString folder = scales.dir.filePath(name);
        QVERIFY(QDir().mkpath(folder));
        const Run run = runCli({"read", "goods", "-o", folder, "--retries", "0", "--net",
                                QStringLiteral("127.0.0.1:%1").arg(scales[0].port)});
        QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
        QVERIFY2(
            run.out.contains(
                QStringLiteral("failed: %1: cannot be written (%2)").arg(folder, qt_error_string(EISDIR))),
            qPrintable(describe(run)));
        for (const QChar c : run.out + run.err)
            QVERIFY2(c.unicode() < 0x2E80, qPrintable(describe(run))); // no CJK
    }

    // Names a spreadsheet must quote, read to CSV by velmora-cli: the file
    // compares equal to the scale it came from, and written to another scale
    // (on a pseudo-terminal) gives it the same records.
    void csvFileRoundTrips() {
        Table goods = tenGoods();
        goods[1][2] = QStringLiteral("Apple, red");
        goods[2][2] = QStringLiteral("He said \"fresh\"");
        goods[3][2] = QStringLiteral("\"quoted\", twice");
        goods[4][2] = QStringLiteral(" spaced, ");
        Scales scales;
        const QString source = scales.dir.filePath("source.csv");
        QVERIFY(writeCsv(source, goods));
        QVERIFY(scales.add("from", false, {"--goods", source}));
        QVERIFY(scales.add("to", true));
        const QString from = QStringLiteral("127.0.0.1:%1").arg(scales[0].port);
        const QString csv = scales.dir.filePath("read.csv");
        const Run read = runCli({"read", "goods", "-o", csv, "--net", from});
        QVERIFY2(read.exitCode == 0, qPrintable(describe(read)));
        QCOMPARE(readBack(csv), goods);
        const Run compare = runCli({"compare", "goods", csv, "--net", from});
        QVERIFY2(compare.exitCode == 0 && compare.out.contains(QStringLiteral("equal, 10 records")),
                 qPrintable(describe(compare)));
        const Run write = runCli({"write", "goods", csv, "--serial", scales[1].device});
        QVERIFY2(write.exitCode == 0, qPrintable(describe(write)));
        const QMap<QString, QStringList> stored = byKey(scales.goods(1));
        for (qsizetype r = 1; r < goods.size(); ++r)
            QCOMPARE(stored.value(goods[r][1]), goods[r]);

        // Texts no scale record carries (line breaks of either kind) come
        // back the same from velmora-cli's CSV writer through the import.
        fleet::FleetTable table;
        table.titles = QStringList{"PLU", "Item Code", "Name", "Note"};
        table.rows = {{"1", "5001", "two\nlines", "crlf\r\nand \"quote\""},
                      {"2", "5002", "\"", "a,\r\r\nb"},
                      {"3", "5003", "", ","}};
        QString error;
        QVERIFY2(fleet::writeTableFile(table, csv, &error), qPrintable(error));
        fleet::FleetTable back;
        QVERIFY2(fleet::readTableFile(csv, 1252, &back, &error), qPrintable(error));
        QCOMPARE(back.titles, table.titles);
        QCOMPARE(back.dataRows(), 3);
        QCOMPARE(back.rows.mid(0, 3), table.rows);
    }

    void readSalesBetweenDays() {
        Scales scales;
        QVERIFY(scales.add("a", false));
        const Run run = runCli({"read", "sales", "--from=2024-03-01", "--to=2024-03-31", "--net",
                                QStringLiteral("127.0.0.1:%1").arg(scales[0].port)});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(run.out.count('\n'), 16); // titles and the 15 sales of March 2024
        QVERIFY(scales.frames(0).first().startsWith("\\x02RSDH2024030120240331"));
    }

    // A goods table written from an .xlsx made by openpyxl to three scales at
    // once, two of them refusing one record: each scale ends up with every
    // record of the file exactly once, and only the refused record went twice.
    void writeFromXlsx() {
        Scales scales;
        QVERIFY(scales.add("a", false));
        QVERIFY(scales.add("b", false, {"--refuse-write", "4"}));
        QVERIFY(scales.add("c", true, {"--refuse-write", "2"}));
        const Table file = tenGoods();
        const QString xlsx = scales.dir.filePath("goods.xlsx");
        QVERIFY(writeXlsx(xlsx, file));
        const Run run = runCli({"write", "goods", xlsx, "--scales", scales.list()});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        for (const QString& name : scales.names)
            QVERIFY2(run.out.contains(name + QStringLiteral(": write goods: 10 records")),
                     qPrintable(run.out));
        const QMap<QString, int> refused{{"b", 4}, {"c", 2}};
        for (int i = 0; i < 3; ++i) {
            const QMap<QString, QStringList> stored = byKey(scales.goods(i));
            for (qsizetype r = 1; r < file.size(); ++r)
                QCOMPARE(stored.value(file[r][1]), file[r]);
            QStringList expected;
            for (qsizetype r = 1; r < file.size(); ++r) {
                expected << file[r][1];
                if (refused.value(scales.names[i]) == r)
                    expected << file[r][1]; // refused, then sent again
            }
            QCOMPARE(scales.written(i), expected);
            QCOMPARE(scales.frames(i).last(), QByteArray("\\x02SSGEND\\x0d\\x0a"));
        }
    }

    // compare reports added, changed and missing records and sets the exit
    // status; --changes-only sends exactly those records; afterwards the
    // scales compare equal.
    void compareThenChangesOnly() {
        QTemporaryDir dir;
        Table onScale = tenGoods();
        onScale[3][2] = QStringLiteral("old name");           // key 5003
        onScale[5][3] = QStringLiteral("0.99");               // key 5005
        onScale.removeAt(7);                                  // key 5007 only in the file
        onScale << QStringList{"99", "5099", "gone", "1.00"}; // only on the scale
        const QString scaleGoods = dir.filePath("scale.csv");
        QVERIFY(writeCsv(scaleGoods, onScale));
        Scales scales;
        QVERIFY(scales.add("same", false, {"--goods", goodsFile()}));
        QVERIFY(scales.add("old", false, {"--goods", scaleGoods}));
        QVERIFY(scales.add("pty", true, {"--goods", scaleGoods}));
        const QString list = scales.list();

        const Run compare = runCli({"compare", "goods", goodsFile(), "--scales", list});
        QVERIFY2(compare.exitCode == 1, qPrintable(describe(compare)));
        QVERIFY2(compare.out.contains(QStringLiteral("same: equal, 10 records")), qPrintable(compare.out));
        const QString report =
            QStringLiteral("old: differs: 1 record in the file only, 2 records differ, 1 record "
                           "on the scale only (10 records on the scale");
        QVERIFY2(compare.out.contains(report), qPrintable(compare.out));
        QVERIFY(compare.out.contains(QStringLiteral("  record 5007: in the file only\n")));
        QVERIFY(compare.out.contains(
            QStringLiteral("  record 5003: differs: Name \"old name\" on the scale, \"品3\" in the file\n")));
        QVERIFY(compare.out.contains(QStringLiteral(
            "  record 5005: differs: Unit Price \"0.99\" on the scale, \"5.50\" in the file\n")));
        QVERIFY(compare.out.contains(QStringLiteral("  record 5099: on the scale only\n")));
        QVERIFY2(compare.out.endsWith(QStringLiteral("total: 3 scales, 1 equal, 2 differ, 0 failed\n")),
                 qPrintable(compare.out));

        const Run json = runCli({"compare", "goods", goodsFile(), "--scales", list, "--json"});
        QCOMPARE(json.exitCode, 1);
        const QJsonObject pty = scaleEntry(jsonOf(json), "pty");
        QCOMPARE(pty.value("result").toString(), QStringLiteral("differs"));
        QCOMPARE(pty.value("added").toArray(), QJsonArray{"5007"});
        QCOMPARE(pty.value("missing").toArray(), QJsonArray{"5099"});
        const QJsonObject changed = pty.value("changed").toArray().first().toObject();
        QCOMPARE(changed.value("key").toString(), QStringLiteral("5003"));
        QCOMPARE(changed.value("fields").toArray().first().toObject().value("scale").toString(),
                 QStringLiteral("old name"));
        QCOMPARE(scaleEntry(jsonOf(json), "same").value("result").toString(), QStringLiteral("done"));

        const Run write = runCli({"write", "goods", goodsFile(), "--changes-only", "--scales", list});
        QVERIFY2(write.exitCode == 0, qPrintable(describe(write)));
        QVERIFY2(write.out.contains(QStringLiteral("same: write goods: nothing to write")),
                 qPrintable(write.out));
        QVERIFY(write.out.contains(QStringLiteral("old: write goods: 3 records added or changed")));
        QCOMPARE(scales.written(scales.index("same")), QStringList{});
        QVERIFY(!scales.frames(scales.index("same")).last().startsWith("\\x02SSGEND"));
        for (const QString& name : {QStringLiteral("old"), QStringLiteral("pty")}) {
            const int i = scales.index(name);
            QCOMPARE(scales.written(i), (QStringList{"5003", "5005", "5007"}));
            QVERIFY(byKey(scales.goods(i)).contains("5099")); // missing records stay
        }
        const Run again = runCli({"compare", "goods", goodsFile(), "--scales", list, "--json"});
        QCOMPARE(again.exitCode, 1); // 5099 is still only on the scales
        QCOMPARE(scaleEntry(jsonOf(again), "old").value("changed").toArray().size(), 0);
        QCOMPARE(scaleEntry(jsonOf(again), "old").value("added").toArray().size(), 0);
    }

    // The titles come first: a column the scale lacks, one the file lacks
    // and two swapped are differences (status 1) even where every record's
    // fields agree; fields are compared column by title, so the swapped
    // ones are not taken for each other. --changes-only sends the records
    // with a field the scale has no column for, and refuses a file whose
    // columns are in another order (it would write names into prices); a
    // sync refuses a file whose columns differ at all.
    void compareColumns() {
        QTemporaryDir dir;
        const Table scaleGoods = tenGoods(); // PLU, Item Code, Name, Unit Price
        const QString scaleFile = dir.filePath("scale.csv");
        QVERIFY(writeCsv(scaleFile, scaleGoods));
        auto withColumns = [&](const std::function<void(QStringList&)>& change) {
            Table t = scaleGoods;
            for (QStringList& row : t)
                change(row);
            return t;
        };
        // An extra column "Tare", filled for 5002 only.
        Table extra = withColumns([](QStringList& row) { row << QString(); });
        extra[0][4] = QStringLiteral("Tare");
        extra[2][4] = QStringLiteral("0.05");
        const Table missing = withColumns([](QStringList& row) { row.removeLast(); });
        const Table swapped = withColumns([](QStringList& row) { row.swapItemsAt(2, 3); });
        Scales scales;
        QVERIFY(scales.add("a", false, {"--goods", scaleFile}));
        const QString net = QStringLiteral("--net=127.0.0.1:%1").arg(scales[0].port);
        struct Case {
            const char* file;
            Table table;
            QStringList lines;
        };
        const QList<Case> cases{
            {"extra.csv",
             extra,
             {"column Tare: in the file only",
              "record 5002: differs: Tare not on the scale, \"0.05\" in the file"}},
            {"missing.csv", missing, {"column Unit Price: on the scale only"}},
            {"swapped.csv",
             swapped,
             {"column Unit Price: in another place (column 4 on the scale, 3 in the file)",
              "column Name: in another place (column 3 on the scale, 4 in the file)"}},
        };
        for (const Case& c : cases) {
            const QString path = dir.filePath(QLatin1String(c.file));
            QVERIFY(writeCsv(path, c.table));
            const Run run = runCli({"compare", "goods", path, net});
            QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
            QStringList report;
            for (const QString& line : run.out.split(u'\n'))
                if (line.startsWith(QLatin1String("  ")))
                    report << line.mid(2);
            QCOMPARE(report, c.lines);
        }
        // --json names the columns as well.
        const Run json = runCli({"compare", "goods", dir.filePath("swapped.csv"), net, "--json"});
        const QJsonObject columns =
            jsonOf(json).value("scales").toArray().at(0).toObject().value("columns").toObject();
        QCOMPARE(columns.value("moved").toArray().size(), 2);
        QCOMPARE(columns.value("moved").toArray().at(0).toObject().value("column").toString(),
                 QStringLiteral("Unit Price"));

        const Run sendExtra = runCli({"write", "goods", dir.filePath("extra.csv"), "--changes-only", net});
        QVERIFY2(sendExtra.exitCode == 0, qPrintable(describe(sendExtra)));
        QCOMPARE(scales.written(0), QStringList{"5002"});
        const Run sendSwapped =
            runCli({"write", "goods", dir.filePath("swapped.csv"), "--changes-only", net});
        QVERIFY2(sendSwapped.exitCode == 3, qPrintable(describe(sendSwapped)));
        QVERIFY2(sendSwapped.out.contains(
                     QStringLiteral("the file's columns are in another order than the scale's "
                                    "(Unit Price is column 4 on the scale, 3 in the file)")),
                 qPrintable(describe(sendSwapped)));
        QCOMPARE(scales.written(0), QStringList{"5002"}); // nothing more went

        // Nor can a sync make the scale hold a file with a column it lacks:
        // it is refused once the scale is read, before anything is sent.
        const Run syncExtra = runCli({"sync", "goods", dir.filePath("extra.csv"), net});
        QVERIFY2(syncExtra.exitCode == 3, qPrintable(describe(syncExtra)));
        QVERIFY2(
            syncExtra.out.contains(QStringLiteral("the file's columns are not the scale's (Tare is in the "
                                                  "file only): a sync cannot make the scale hold the file")),
            qPrintable(describe(syncExtra)));
        QCOMPARE(scales.written(0), QStringList{"5002"});
    }

    // sync brings scales with an extra, a missing and a changed record
    // exactly in line with the file (their dumps hold the file), and the
    // dry run before it reads and prints the plan but sends nothing else.
    void syncWithDryRun() {
        QTemporaryDir dir;
        Table onScale = tenGoods();
        onScale[3][2] = QStringLiteral("old name");           // 5003 differs
        onScale.removeAt(7);                                  // 5007 in the file only
        onScale << QStringList{"99", "5099", "gone", "1.00"}; // 5099 on the scale only
        const QString scaleGoods = dir.filePath("scale.csv");
        QVERIFY(writeCsv(scaleGoods, onScale));
        const QString file = dir.filePath("goods.csv");
        QVERIFY(writeCsv(file, tenGoods()));
        Scales scales;
        QVERIFY(scales.add("same", false, {"--goods", file}));
        QVERIFY(scales.add("tcp", false, {"--goods", scaleGoods}));
        QVERIFY(scales.add("pty", true, {"--goods", scaleGoods}));
        const QString list = scales.list();

        const Run dry = runCli({"sync", "goods", file, "--dry-run", "--scales", list});
        QVERIFY2(dry.exitCode == 1, qPrintable(describe(dry)));
        QVERIFY2(dry.out.contains(QStringLiteral("same: plan: write 0, delete 0 (10 records")),
                 qPrintable(dry.out));
        for (const char* name : {"tcp", "pty"})
            QVERIFY2(dry.out.contains(QStringLiteral("%1: plan: write 2, delete 1 (10 records").arg(name)),
                     qPrintable(dry.out));
        QVERIFY2(dry.out.endsWith(QStringLiteral("total: 3 scales, 1 equal, 2 differ, 0 failed\n")),
                 qPrintable(dry.out));
        for (int i = 0; i < 3; ++i)
            for (const QByteArray& frame : scales.frames(i))
                QVERIFY2(!frame.startsWith("\\x02SSG") && !frame.startsWith("\\x02SSMG"), frame.constData());

        const Run sync = runCli({"sync", "goods", file, "--scales", list, "--json"});
        QVERIFY2(sync.exitCode == 0, qPrintable(describe(sync)));
        for (int i = 0; i < 3; ++i) {
            const QString& name = scales.names[i];
            const QJsonObject entry = scaleEntry(jsonOf(sync), name);
            QCOMPARE(entry.value("result").toString(), QStringLiteral("done"));
            if (i == 0) { // nothing to do: nothing sent, no dump
                QCOMPARE(scales.written(i), QStringList{});
                continue;
            }
            // The scale holds the file's records, nothing else (a new one
            // goes last on the scale).
            QCOMPARE(byKey(trimmed(scales.goods(i))), byKey(tenGoods()));
            QCOMPARE(entry.value("plan").toObject().value("write").toArray(), (QJsonArray{"5007", "5003"}));
            QCOMPARE(entry.value("plan").toObject().value("delete").toArray(), QJsonArray{"5099"});
            QCOMPARE(entry.value("written").toInt(), 2);
            QCOMPARE(entry.value("deleted").toInt(), 1);
            QCOMPARE(scales.written(i), (QStringList{"5003", "5007"})); // in file order
        }
        QVERIFY2(runCli({"sync", "goods", file, "--scales", list})
                     .out.contains("tcp: sync goods: wrote 0, deleted 0, "
                                   "now equal"),
                 "a second sync finds nothing to do");
    }

    // delete --all and --range FROM-TO read the scale first and delete by key.
    void deleteAllAndRange() {
        Scales scales;
        QVERIFY(scales.add("a", false));
        const QString net = QStringLiteral("--net=127.0.0.1:%1").arg(scales[0].port);
        const Run range = runCli({"delete", "--range", "1003-1005", net});
        QVERIFY2(range.exitCode == 0, qPrintable(describe(range)));
        QVERIFY2(range.out.contains(QStringLiteral(": deleted 3 of 3")), qPrintable(range.out));
        QStringList expected = sampleKeys();
        expected.removeAll("1003");
        expected.removeAll("1004");
        expected.removeAll("1005");
        QCOMPARE(keys(scales.goods(0)), expected);
        const Run all = runCli({"delete", "--all", net});
        QVERIFY2(all.exitCode == 0, qPrintable(describe(all)));
        QCOMPARE(trimmed(scales.goods(0)).size(), 1); // the titles only
        for (const QStringList& bad :
             {QStringList{"delete", "--range", "9-1", net}, QStringList{"delete", "--range", "a-b", net},
              QStringList{"delete", "--all", "5001", net}}) {
            const Run run = runCli(bad);
            QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
        }
    }

    // Groups in the list: --per-group gives each scale its group's file,
    // --only picks scales by group or name; a group without its file, or a
    // name the list lacks, stops the run before any scale is touched.
    void groupsAndSelection() {
        Scales scales;
        QVERIFY(scales.add("a", false));
        QVERIFY(scales.add("b", true));
        QVERIFY(scales.add("c", false));
        const QString list = scales.dir.filePath("grouped.csv");
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The columns in an order of the shop's own, named by the titles.
            file.write(QStringLiteral("group,name,link,address,port\nfresh,%1\nfresh,%2\nbakery,%3\n")
                           .arg(scales.line(0), scales.line(1), scales.line(2))
                           .toUtf8());
        }
        QTemporaryDir dir;
        Table fresh = tenGoods();
        Table bakery{{"PLU", "Item Code", "Name", "Unit Price"}, {"1", "8001", "bread", "2.00"}};
        QVERIFY(writeCsv(dir.filePath("fresh.csv"), fresh));
        QVERIFY(writeXlsx(dir.filePath("bakery.xlsx"), bakery));

        const Run onlyBakery =
            runCli({"write", "goods", "--per-group", dir.path(), "--scales", list, "--only", "bakery"});
        QVERIFY2(onlyBakery.exitCode == 0, qPrintable(describe(onlyBakery)));
        QCOMPARE(scales.written(2), QStringList{"8001"});
        QVERIFY(scales.frames(0).isEmpty() && scales.frames(1).isEmpty());

        const Run all = runCli({"write", "goods", "--per-group", dir.path(), "--scales", list});
        QVERIFY2(all.exitCode == 0, qPrintable(describe(all)));
        QCOMPARE(scales.written(0), keys(fresh));
        QCOMPARE(scales.written(1), keys(fresh));
        QCOMPARE(scales.written(2), (QStringList{"8001", "8001"}));

        const Run byName =
            runCli({"compare", "goods", dir.filePath("fresh.csv"), "--scales", list, "--only", "b,c"});
        QVERIFY2(byName.out.contains("b: differs") && byName.out.contains("c: differs") &&
                     !byName.out.contains("a: "),
                 qPrintable(describe(byName)));

        QVERIFY(QFile::remove(dir.filePath("bakery.xlsx")));
        const QList<QPair<QStringList, QString>> mistakes{
            {{"write", "goods", "--per-group", dir.path(), "--scales", list}, "no "},
            {{"write", "goods", dir.filePath("fresh.csv"), "--scales", list, "--only", "deli"},
             "--only deli: no scale or group \"deli\""},
            {{"write", "goods", dir.filePath("fresh.csv"), "--net", "127.0.0.1:9", "--only", "a"},
             "--only goes with --scales"},
        };
        const qsizetype before = scales.frames(0).size();
        for (const auto& [args, message] : mistakes) {
            const Run run = runCli(args);
            QVERIFY2(run.exitCode == 2 && run.err.contains(message), qPrintable(describe(run)));
        }
        QCOMPARE(scales.frames(0).size(), before);
    }

    // search --scales-csv prints a list that --scales takes as it is.
    void searchListFeedsScales() {
        Scales scales;
        QVERIFY(scales.add("a", false));
        const Run search = runCli(
            {"search", "--local", "127.0.0.2", "--port", QString::number(scales[0].port), "--scales-csv"});
        QVERIFY2(search.exitCode == 0, qPrintable(describe(search)));
        QCOMPARE(search.out,
                 QStringLiteral("name,link,address,port,group\n,net,127.0.0.1,%1,\n").arg(scales[0].port));
        const QString list = scales.dir.filePath("found.csv");
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(search.out.toUtf8());
        file.close();
        const Run format = runCli({"format", "--scales", list});
        QVERIFY2(format.exitCode == 0, qPrintable(describe(format)));
        QVERIFY2(format.out.startsWith(QStringLiteral("127.0.0.1:%1: PLU,").arg(scales[0].port)),
                 qPrintable(format.out));
    }

    // One simulator serving three scales on three addresses (as the
    // 1,000-scale benchmark runs them): each is a scale of its own.
    void oneSimulatorManyAddresses() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(QStringLiteral("127.1.9.0")), 0));
        const quint16 port = probe.serverPort();
        probe.close();
        test::ScaleSim sim;
        QVERIFY2(sim.startWith({"--tcp", QStringLiteral("127.1.9.0:%1").arg(port), "--addresses", "3"}),
                 qPrintable(sim.error));
        QTemporaryDir dir;
        const QString list = dir.filePath("scales.csv");
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3; ++i)
            file.write(QStringLiteral("s%1,net,127.1.9.%1,%2\n").arg(i).arg(port).toUtf8());
        file.close();
        const QString csv = dir.filePath("goods.csv");
        QVERIFY(writeCsv(csv, tenGoods()));
        const Run write = runCli({"write", "goods", csv, "--scales", list, "--only", "s1"});
        QVERIFY2(write.exitCode == 0, qPrintable(describe(write)));
        const Run read =
            runCli({"read", "goods", "--scales", list, "-o", dir.filePath("{name}.csv"), "--json"});
        QVERIFY2(read.exitCode == 0, qPrintable(describe(read)));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(scaleEntry(jsonOf(read), QStringLiteral("s%1").arg(i)).value("records").toInt(),
                     i == 1 ? 30 : 20);
    }

    // format prints the titles; delete removes keys (one in GBK) on a TCP
    // and a pty scale; a key a scale does not hold fails that scale.
    void formatAndDelete() {
        QTemporaryDir dir;
        Table goods = tenGoods();
        goods << QStringList{"11", "鸡蛋", "Eggs", "3.00"};
        const QString file = dir.filePath("goods.csv");
        QVERIFY(writeCsv(file, goods));
        Scales scales;
        QVERIFY(scales.add("tcp", false, {"--goods", file, "--codepage", "936"}));
        QVERIFY(scales.add("pty", true, {"--goods", file, "--codepage", "936"}));
        const QString list = scales.list();

        const Run format = runCli({"format", "--net", QStringLiteral("127.0.0.1:%1").arg(scales[0].port)});
        QVERIFY2(format.exitCode == 0, qPrintable(describe(format)));
        QCOMPARE(format.out, QStringLiteral("PLU,Item Code,Name,Unit Price\n"));
        const Run formats = runCli({"format", "--scales", list});
        QCOMPARE(formats.out,
                 QStringLiteral("tcp: PLU,Item Code,Name,Unit Price\npty: PLU,Item Code,Name,Unit Price\n"));

        const Run del = runCli({"delete", "5001", "鸡蛋", "--codepage", "936", "--scales", list});
        QVERIFY2(del.exitCode == 0, qPrintable(describe(del)));
        QVERIFY(del.out.contains(QStringLiteral("tcp: deleted 2 of 2")));
        for (int i = 0; i < 2; ++i) {
            const QMap<QString, QStringList> left = byKey(scales.goods(i));
            QCOMPARE(left.size(), 9);
            QVERIFY(!left.contains("5001") && !left.contains(QStringLiteral("鸡蛋")));
        }
        // Keys the scale refuses do not stop the others: every key is tried,
        // the refused ones are named, and the exit status says it failed.
        const Run some =
            runCli({"delete", "7777", "5002", "8888", "5003", "--retries", "0", "--scales", list, "--json"});
        QVERIFY2(some.exitCode == 3, qPrintable(describe(some)));
        for (const char* name : {"tcp", "pty"}) {
            const QJsonObject entry = scaleEntry(jsonOf(some), name);
            QCOMPARE(entry.value("result").toString(), QStringLiteral("failed"));
            QCOMPARE(entry.value("records").toInt(), 2);
            QCOMPARE(entry.value("refused").toArray(), QJsonArray({"7777", "8888"}));
            QCOMPARE(entry.value("error").toString(),
                     QStringLiteral("the scale refused to delete 7777, 8888 (it may not hold them)"));
        }
        QVERIFY2(
            some.err.contains(QStringLiteral("pty: failed: the scale refused to delete 7777, 8888 (it may "
                                             "not hold them) (2 of 4 deleted)")),
            qPrintable(some.err));
        for (int i = 0; i < 2; ++i) {
            const QMap<QString, QStringList> left = byKey(scales.goods(i));
            QCOMPARE(left.size(), 7);
            QVERIFY(!left.contains("5002") && !left.contains("5003"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliTransfers)
#include "test_cli_transfers.moc"
