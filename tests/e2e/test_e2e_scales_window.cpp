// SPDX-License-Identifier: MIT
// The Scales window against five simulated scales (three on TCP, two on
// pseudo-terminals): writes to the checked ones, compares, syncs (also with
// a scale that changes before the answer), a scale that is down, Stop,
// closing the window or the program while it sends, the main table held
// still meanwhile, the results read back by xlrd and openpyxl, the scales a
// Search found, the list editor's address rule and the history's filters.
// The models run under QAbstractItemModelTester throughout, with
// accessibility active.

#include "app/scales_window.h"
#include "fleet/scale_list.h"
#include "protocol/transfer_log.h"
#include "tests/support/e2e_session.h"
#include "tests/support/screen_reader.h"
#include "widgets/tab_separated_text.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>

using namespace velmora;
using namespace velmora::e2e;

namespace {

struct Fleet {
    Session session;
    std::vector<std::unique_ptr<test::ScaleSim>> sims;
    QStringList names;
    QTemporaryDir dir;
    ScalesWindow* window = nullptr;
    std::unique_ptr<QAbstractItemModelTester> listTester, historyTester;

    // Five scales, s1-s3 on TCP and s4, s5 on pseudo-terminals, each holding
    // `onScale(i)` as its goods; the main window holds `table`.
    bool start(const Table& table, const std::function<Table(int)>& onScale,
               const std::function<QStringList(int)>& options = {}) {
        test::freshStore();
        QFile::remove(transferLogPath());
        for (int i = 0; i < 5; ++i) {
            auto sim = std::make_unique<test::ScaleSim>();
            const QString goods =
                goodsCsv(dir.filePath(QStringLiteral("scale%1.csv").arg(i + 1)), onScale(i));
            QStringList args{QStringLiteral("--goods"), goods};
            if (options)
                args << options(i);
            if (!sim->start(args, i >= 3)) {
                qWarning("simulator %d: %s", i + 1, qPrintable(sim->error));
                return false;
            }
            sims.push_back(std::move(sim));
            names << QStringLiteral("s%1").arg(i + 1);
        }
        session.importPath = goodsCsv(dir.filePath(QStringLiteral("table.csv")), table);
        session.openWindow();
        if (!session.dlg->ImportFile())
            return false;
        session.dlg->onCommand(Command::Scales);
        window = session.dlg->scalesWindow();
        if (!window || !window->isVisible())
            return false;
        listTester = std::make_unique<QAbstractItemModelTester>(
            window->listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        historyTester = std::make_unique<QAbstractItemModelTester>(
            window->historyModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        return window->openList(writeList());
    }

    // The same with five empty scales, each answering every frame after
    // `delayMs`.
    bool startEmpty(const Table& table, int delayMs) {
        return start(
            table, [](int) { return Table(); },
            [delayMs](int) {
                return QStringList{QStringLiteral("--delay"), QString::number(delayMs)};
            });
    }

    // Write goods to s1 and s4, until each has taken ten records.
    bool writeToTwoAndWait() {
        checkOnly({0, 3});
        QTest::mouseClick(window->actionButton(ScalesWindow::Action::WriteGoods), Qt::LeftButton);
        return QTest::qWaitFor([&] { return list().runState(0).done >= 10 && list().runState(3).done >= 10; },
                               30000);
    }

    QString writeList() {
        QString text = QStringLiteral("name,link,address,port,group\n");
        for (int i = 0; i < 5; ++i) {
            const test::ScaleSim& sim = *sims[size_t(i)];
            text += i < 3
                        ? QStringLiteral("%1,net,127.0.0.1,%2,%3\n").arg(names[i]).arg(sim.port).arg(group(i))
                        : QStringLiteral("%1,serial,%2,9600,%3\n").arg(names[i], sim.device, group(i));
        }
        const QString path = dir.filePath(QStringLiteral("scales.csv"));
        return writeFile(path, text.toUtf8()) ? path : QString();
    }
    static QString group(int i) { return i % 2 ? QStringLiteral("meat") : QStringLiteral("deli"); }

    ScaleListModel& list() { return *window->listModel(); }
    void checkOnly(const QList<int>& rows) {
        for (int r = 0; r < list().scaleCount(); ++r)
            list().setData(list().index(r, ScaleListModel::CheckColumn),
                           rows.contains(r) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    bool run(ScalesWindow::Action action, int timeoutMs = 60000) {
        QSignalSpy done(window, &ScalesWindow::actionFinished);
        QTest::mouseClick(window->actionButton(action), Qt::LeftButton);
        if (!window->isRunning())
            return false;
        return done.wait(timeoutMs) || done.count() == 1;
    }
    QString result(int row) { return list().index(row, ScaleListModel::ResultColumn).data().toString(); }
    QString reason(int row) { return list().index(row, ScaleListModel::ReasonColumn).data().toString(); }
    Table dump(int i) { return parseCsv(sims[size_t(i)]->dump(QStringLiteral("goods.csv"))); }
    QList<QByteArray> frames(int i) { return sims[size_t(i)]->logLines(); }

    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
};

// Goods without a comma in any field, so the simulators' own CSV files and
// the table's stay alike whatever the quoting.
Table goods(int n) {
    Table rows = tenGoods(n);
    for (QStringList& row : rows)
        row[2].remove(QLatin1Char(','));
    return rows;
}

Table withTitles(const Table& rows) {
    return Table{kColumns} + rows;
}

// A workbook's first sheet as an independent reader (xlrd for .xls,
// openpyxl for .xlsx) reads it: texts as they are, numbers marked "n:".
Table readBack(const QString& reader, const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-write/read_back.py"), reader, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(reader), p.readAllStandardError().constData());
        return {};
    }
    Table rows;
    const QJsonArray sheet =
        QJsonDocument::fromJson(p.readAllStandardOutput())["sheets"][0].toObject()["rows"].toArray();
    for (const QJsonValue& row : sheet) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << (cell.toString().startsWith(QLatin1String("s:")) ? cell.toString().mid(2)
                                                                      : cell.toString());
        rows << cells;
    }
    return rows;
}

// A table as a reader gives it back: trailing empty cells dropped.
Table trimmed(Table rows) {
    for (QStringList& row : rows)
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    return rows;
}

} // namespace

class TestScalesWindow : public QObject {
    Q_OBJECT
    // Accessibility active, every event answered as a screen reader would.
    test::ScreenReader m_screenReader;

private slots:
    void initTestCase() { REQUIRE_SIM(); }

    // The table goes to the three checked scales of five, and only there;
    // meanwhile the main table holds still as during a transfer of the
    // window, and everything is back when the last scale has ended.
    void writesTheCheckedScalesOnly() {
        Fleet fleet;
        const Table table = goods(40);
        QVERIFY(fleet.startEmpty(table, 2));
        Session& s = fleet.session;
        fleet.checkOnly({0, 2, 3});
        const Table before = s.rows();
        QSignalSpy done(fleet.window, &ScalesWindow::actionFinished);
        QTest::mouseClick(fleet.window->actionButton(ScalesWindow::Action::WriteGoods), Qt::LeftButton);
        QVERIFY(fleet.window->isRunning());
        QVERIFY(s.dlg->tableHeldForScales());
        // A sort click and an edit are refused; the window's own transfer
        // commands and the import are off.
        s.clickTitle(2);
        s.clickTitle(2);
        s.clickCell(1, 2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("changed"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s.rows(), before);
        for (Command c : {Command::WriteGoods, Command::ReadGoods, Command::ImportFile, Command::Language,
                          Command::DeleteRow})
            QVERIFY(!s.enabled(c));
        QVERIFY(!s.dlg->ImportFile());
        QVERIFY(!fleet.window->actionButton(ScalesWindow::Action::CompareGoods)->isEnabled());

        QVERIFY(done.wait(60000));
        QVERIFY(test::ScreenReader::events() > 0); // the rows' progress was announced and read
        QVERIFY(!s.dlg->tableHeldForScales());
        QVERIFY(!s.grid()->isTableLocked());
        QVERIFY(s.enabled(Command::WriteGoods) && s.enabled(Command::ImportFile) &&
                s.enabled(Command::Language));
        for (int i : {0, 2, 3}) {
            QCOMPARE(fleet.result(i), QStringLiteral("Success"));
            QCOMPARE(fleet.list().index(i, ScaleListModel::RecordsColumn).data().toInt(), 40);
            // The scale keeps the table once it has read the end frame.
            QTRY_COMPARE(fleet.dump(i), withTitles(table));
        }
        for (int i : {1, 4}) {
            QVERIFY(fleet.result(i).isEmpty());
            QVERIFY2(fleet.frames(i).isEmpty(), fleet.frames(i).value(0).constData());
        }

        // The results as tab-separated text, one row per scale.
        fleet.window->copyResults();
        const QList<QStringList> copied = parseTabSeparated(QGuiApplication::clipboard()->text());
        QCOMPARE(copied.size(), 6);
        QCOMPARE(copied[1].value(0), QStringLiteral("s1"));
        QCOMPARE(copied[1].value(5), QStringLiteral("Success"));
        QCOMPARE(copied[1].value(6), QStringLiteral("40"));
        // Exported like the grid, the same rows as other programs read them.
        for (const char* name : {"results.xls", "results.xlsx"}) {
            const QString path = fleet.dir.filePath(QString::fromLatin1(name));
            QVERIFY(fleet.window->exportResults(path));
            const QString reader =
                path.endsWith(QLatin1String(".xls")) ? QStringLiteral("xlrd") : QStringLiteral("openpyxl");
            QCOMPARE(trimmed(readBack(reader, path)), trimmed(copied));
        }

        // The history shows each scale's write, newest first.
        fleet.window->tabs()->setCurrentIndex(1);
        TransferHistoryModel& history = *fleet.window->historyModel();
        QCOMPARE(history.rowCount(), 3);
        for (int r = 0; r < history.rowCount(); ++r) {
            QCOMPARE(history.entry(r).command, QStringLiteral("write goods"));
            QVERIFY(history.entry(r).success);
            if (r > 0)
                QVERIFY(history.entry(r - 1).time >= history.entry(r).time);
        }
    }

    // Compare: one scale equal, one with a changed, a missing and an extra
    // record; the differences window names each; Read goods brings a scale's
    // table into the main window.
    void comparesAndShowsTheDifferences() {
        Fleet fleet;
        const Table table = goods(10);
        Table other = table;
        other[2][2] = QStringLiteral("changed name");        // 5003 differs
        other.removeAt(4);                                   // 5005 only in the table
        other << QStringList{"99", "5099", "extra", "9.90"}; // 5099 only on the scale
        QVERIFY(fleet.start(table, [&](int i) { return i == 1 ? other : table; }));
        fleet.checkOnly({0, 1});
        QVERIFY(fleet.run(ScalesWindow::Action::CompareGoods));
        QCOMPARE(fleet.result(0), QStringLiteral("equal"));
        QCOMPARE(fleet.result(1), QStringLiteral("3 differ"));

        QDialog* box = fleet.window->showDifferences(1);
        QVERIFY(box);
        auto* differences = box->findChild<QTableWidget*>();
        QVERIFY(differences);
        QMap<QString, QString> kinds, fields;
        for (int r = 0; r < differences->rowCount(); ++r) {
            kinds[differences->item(r, 0)->text()] = differences->item(r, 1)->text();
            fields[differences->item(r, 0)->text()] = differences->item(r, 2)->text();
        }
        QCOMPARE(kinds.value("5099"), QStringLiteral("on the scale only"));
        QCOMPARE(kinds.value("5005"), QStringLiteral("in the table only"));
        QCOMPARE(kinds.value("5003"), QStringLiteral("differs"));
        QVERIFY2(fields.value("5003").contains(QStringLiteral("\"changed name\" -> \"品 3 x\"")),
                 qPrintable(fields.value("5003")));
        box->close();
        QVERIFY(!fleet.window->showDifferences(2)); // not compared

        // Read goods: the current row's scale into the main grid.
        fleet.window->listView()->setCurrentIndex(fleet.list().index(1, ScaleListModel::NameColumn));
        QVERIFY(fleet.run(ScalesWindow::Action::ReadGoods));
        Table read = fleet.session.rows();
        QVERIFY(read.last().join(QString()).isEmpty()); // the blank row
        read.removeLast();
        QCOMPARE(withTitles(read), withTitles(other));
        QVERIFY(!fleet.session.dlg->hasUnwrittenChanges());
    }

    // Sync asks first, saying how many records go on which scales; No
    // touches nothing. Yes brings every scale in line, while a scale that is
    // down fails alone with its reason.
    void syncsAfterTheConfirmationWithOneScaleDown() {
        Fleet fleet;
        const Table table = goods(8);
        const auto onScale = [&](int i) {
            Table t = table;
            if (i == 0 || i == 3) {
                t << QStringList{"97", "5097", "old", "1.00"} << QStringList{"98", "5098", "old", "1.00"};
                t[0][3] = QStringLiteral("0.10");
            }
            return t;
        };
        QVERIFY(fleet.start(table, onScale));
        fleet.sims[2]->stop(); // s3 is down
        fleet.checkOnly({0, 1, 2, 3});
        fleet.session.system.answer = false;
        QVERIFY(fleet.run(ScalesWindow::Action::SyncGoods));
        QCOMPARE(fleet.session.system.questions.size(), 1);
        const QString question = fleet.session.system.questions.first();
        QVERIFY2(question.contains(QStringLiteral("4 records")) &&
                     question.contains(QStringLiteral("s1 2")) && question.contains(QStringLiteral("s4 2")),
                 qPrintable(question));
        for (int i : {0, 3}) {
            QCOMPARE(fleet.result(i), QStringLiteral("3 differ"));
            for (const QByteArray& frame : fleet.frames(i))
                QVERIFY2(!frame.startsWith("\\x02SSMG") && !frame.startsWith("\\x02SSG"), frame.constData());
        }

        fleet.session.system.answer = true;
        QVERIFY(fleet.run(ScalesWindow::Action::SyncGoods));
        for (int i : {0, 3}) {
            QCOMPARE(fleet.result(i), QStringLiteral("Success"));
            QCOMPARE(fleet.list().index(i, ScaleListModel::RecordsColumn).data().toInt(),
                     3); // 1 written, 2 deleted
            QCOMPARE(fleet.dump(i), withTitles(table));
        }
        QCOMPARE(fleet.result(1), QStringLiteral("equal"));
        QVERIFY2(fleet.result(2).startsWith(QStringLiteral("Fail")), qPrintable(fleet.result(2)));
        QVERIFY(!fleet.reason(2).isEmpty());
    }

    // A scale whose records change between the question and the answer is
    // not synced to a plan nobody was asked about: it keeps every record and
    // fails with the reason, while the scale that did not change is synced.
    void syncLeavesAScaleThatChangedAfterTheQuestion() {
        Fleet fleet;
        const Table table = goods(6);
        const auto onScale = [&](int i) {
            Table t = table;
            if (i < 2)
                t << QStringList{"97", "5097", "old", "1.00"} << QStringList{"98", "5098", "old", "1.00"};
            return t;
        };
        QStringList questions;
        fleet.session.adjustServices = [&](WindowServices& services) {
            services.askYesNo = [&](const QString&, const QString& question) {
                questions << question;
                if (questions.size() > 1)
                    return true;
                // Meanwhile someone else writes one more record to s1.
                fleet::ScaleTarget s1;
                s1.name = QStringLiteral("other");
                s1.host = QStringLiteral("127.0.0.1");
                s1.port = fleet.sims[0]->port;
                fleet::FleetPlan plan;
                plan.operation = fleet::Operation::Write;
                plan.step = fleet::ScaleJob::Step::WriteGoods;
                plan.table.titles = kColumns;
                plan.table.rows << QStringList{"99", "5099", "new", "2.00"};
                fleet::FleetRun other({s1}, fleet::JobOptions(), plan);
                other.exec(1);
                if (!other.runs().front().job->succeeded())
                    qWarning("the other write failed: %s", qPrintable(other.runs().front().job->error()));
                return true;
            };
        };
        QVERIFY(fleet.start(table, onScale));
        fleet.checkOnly({0, 1});
        QVERIFY(fleet.run(ScalesWindow::Action::SyncGoods));
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QStringLiteral("4 records")), qPrintable(questions[0]));
        QCOMPARE(fleet.dump(0), withTitles(onScale(0) + Table{{"99", "5099", "new", "2.00"}}));
        QVERIFY2(fleet.result(0).startsWith(QStringLiteral("Fail")), qPrintable(fleet.result(0)));
        QVERIFY2(fleet.reason(0).contains(QStringLiteral("changed")) &&
                     fleet.reason(0).contains(QStringLiteral("5099")),
                 qPrintable(fleet.reason(0)));
        for (const QByteArray& frame : fleet.frames(0))
            QVERIFY2(!frame.startsWith("\\x02SSMG"), frame.constData());
        QCOMPARE(fleet.result(1), QStringLiteral("Success"));
        QCOMPARE(fleet.dump(1), withTitles(table));

        // Asked again, the question names what s1 needs now, and the sync
        // goes through.
        fleet.checkOnly({0});
        QVERIFY(fleet.run(ScalesWindow::Action::SyncGoods));
        QCOMPARE(questions.size(), 2);
        QVERIFY2(questions[1].contains(QStringLiteral("s1 3")), qPrintable(questions[1]));
        QCOMPARE(fleet.result(0), QStringLiteral("Success"));
        QCOMPARE(fleet.dump(0), withTitles(table));
    }

    // Stop ends every scale cleanly: each shows "interrupted" with the
    // records its scale took, and the main table is free again. Closing the
    // window while it sends asks first.
    void stopEndsAWriteMidway() {
        Fleet fleet;
        const Table table = goods(300);
        QVERIFY(fleet.startEmpty(table, 5));
        QSignalSpy done(fleet.window, &ScalesWindow::actionFinished);
        QVERIFY(fleet.writeToTwoAndWait());
        // Closing asks; No keeps it sending.
        fleet.session.system.answer = false;
        fleet.window->close();
        QVERIFY(fleet.window->isVisible() && fleet.window->isRunning());
        QCOMPARE(fleet.session.system.questions.size(), 1);
        QTest::mouseClick(fleet.window->stopButton(), Qt::LeftButton);
        QVERIFY(done.wait(30000));
        for (int i : {0, 3}) {
            QCOMPARE(fleet.result(i), QStringLiteral("interrupted"));
            const int records = fleet.list().index(i, ScaleListModel::RecordsColumn).data().toInt();
            QVERIFY2(records >= 10 && records < 300, qPrintable(QString::number(records)));
        }
        QVERIFY(!fleet.session.dlg->tableHeldForScales());
        QVERIFY(fleet.session.enabled(Command::WriteGoods));
    }

    // Closing the Scales window or the whole program while it sends asks
    // first; No keeps it sending, Yes stops every scale cleanly: its end
    // frame and nothing after it, the scale holding the records it
    // acknowledged, and "interrupted" in the rows and the history, never
    // "Success".
    void closingWhileItSendsAsksThenStopsCleanly_data() {
        QTest::addColumn<bool>("program");
        QTest::newRow("the Scales window") << false;
        QTest::newRow("the program") << true;
    }
    void closingWhileItSendsAsksThenStopsCleanly() {
        QFETCH(bool, program);
        Fleet fleet;
        const Table table = goods(300);
        QVERIFY(fleet.startEmpty(table, 5));
        Session& s = fleet.session;
        ScalesWindow* window = fleet.window;
        QVERIFY(fleet.writeToTwoAndWait());
        const auto closeIt = [&] { return program ? s.dlg->close() : window->close(); };
        s.system.answer = false;
        QVERIFY(!closeIt());
        QCOMPARE(s.system.questions.size(), 1);
        QVERIFY(window->isRunning() && window->isVisible() && s.dlg->isVisible());

        s.system.answer = true;
        QVERIFY(closeIt());
        QVERIFY(!(program ? s.dlg->isVisible() : window->isVisible()));
        QVERIFY(s.system.questions.size() >= 2);
        QCOMPARE(s.system.questions[1], s.text(program ? 752 : 751));
        int records[2];
        for (int k = 0; k < 2; ++k) {
            const int row = k == 0 ? 0 : 3;
            QCOMPARE(fleet.result(row), QStringLiteral("interrupted"));
            records[k] = fleet.list().index(row, ScaleListModel::RecordsColumn).data().toInt();
            QVERIFY2(records[k] >= 10 && records[k] < 300, qPrintable(QString::number(records[k])));
        }
        if (program) {
            s.dlg.reset(); // the program ends: its windows go at once
        } else {
            QTRY_VERIFY(!s.dlg->tableHeldForScales());
            QVERIFY(s.enabled(Command::WriteGoods));
        }

        for (int k = 0; k < 2; ++k) {
            const int i = k == 0 ? 0 : 3;
            // The scale got the end of the write and closed it.
            QTRY_VERIFY(!fleet.frames(i).isEmpty() && fleet.frames(i).last().startsWith("\\x02SSGEND"));
            QTRY_VERIFY(!fleet.dump(i).isEmpty());
            const int held = int(fleet.dump(i).size()) - 1;
            // What it acknowledged, or one more whose answer was on its way.
            QVERIFY2(held == records[k] || held == records[k] + 1,
                     qPrintable(QStringLiteral("%1 held, %2 shown").arg(held).arg(records[k])));
        }
        const QList<QByteArray> s1 = fleet.frames(0), s4 = fleet.frames(3);
        QTest::qWait(500);
        QCOMPARE(fleet.frames(0), s1);
        QCOMPARE(fleet.frames(3), s4);
        for (const QString& line : readTransferLog()) {
            TransferLogEntry entry;
            QVERIFY(parseTransferLogLine(line, &entry));
            QVERIFY2(!entry.success && entry.interrupted, qPrintable(line));
        }
    }

    // "Add found scales" takes what the main window's Search found on its
    // port, passes over the scales the list holds, and the scales it adds
    // take the table.
    void addsTheScalesTheSearchFound() {
        test::freshStore();
        QFile::remove(transferLogPath());
        QTemporaryDir dir;
        test::ScaleSim first, second;
        const QString none = goodsCsv(dir.filePath(QStringLiteral("none.csv")), Table());
        const auto args = [&none](test::ScaleSim& sim, const QString& at) {
            return QStringList{QStringLiteral("--tcp"),   at,
                               QStringLiteral("--goods"), none,
                               QStringLiteral("--log"),   sim.logPath(),
                               QStringLiteral("--dump"),  sim.dir.path()};
        };
        QVERIFY(first.startWith(args(first, QStringLiteral("127.0.0.51:0"))));
        if (!first.firstLine().startsWith(QLatin1String("listening on 127.0.0.51:")))
            QSKIP("no 127.0.0.51 on this machine");
        QVERIFY(second.startWith(args(second, QStringLiteral("127.0.0.52:%1").arg(first.port))));
        QVERIFY2(second.firstLine().startsWith(QLatin1String("listening on 127.0.0.52:")),
                 qPrintable(second.firstLine()));

        Session s;
        s.system.local = {0x7F000014}; // the search goes over 127.0.0.1-254 from 127.0.0.20
        const Table table = goods(12);
        s.importPath = goodsCsv(dir.filePath(QStringLiteral("table.csv")), table);
        s.openWindow();
        QVERIFY(s.dlg->ImportFile());
        s.item<QLineEdit>(ids::PortField)->setText(QString::number(first.port));
        QTest::mouseClick(s.item<QPushButton>(ids::Search), Qt::LeftButton);
        QCOMPARE(s.dlg->foundScaleList().size(), 2);

        s.dlg->onCommand(Command::Scales);
        ScalesWindow* window = s.dlg->scalesWindow();
        const QString list = dir.filePath(QStringLiteral("scales.csv"));
        QVERIFY(Fleet::writeFile(
            list,
            QStringLiteral("name,link,address,port\ndeli,net,127.0.0.52,%1\n").arg(first.port).toUtf8()));
        QVERIFY(window->openList(list));
        QPushButton* addFound = nullptr;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == s.text(726))
                addFound = b;
        QVERIFY(addFound);
        QTest::mouseClick(addFound, Qt::LeftButton);
        ScaleListModel& scales = *window->listModel();
        QCOMPARE(scales.scaleCount(), 2);
        const fleet::ScaleTarget added = scales.target(1);
        QCOMPARE(added.name, QStringLiteral("127.0.0.51"));
        QCOMPARE(added.link, fleet::ScaleTarget::Link::Net);
        QCOMPARE(added.host, QStringLiteral("127.0.0.51"));
        QCOMPARE(added.port, int(first.port));
        QList<fleet::ScaleTarget> saved;
        QString error;
        QVERIFY2(fleet::readScaleList(list, &saved, &error), qPrintable(error));
        QCOMPARE(saved.size(), 2);
        // One step to undo.
        scales.undoStack()->undo();
        QCOMPARE(scales.scaleCount(), 1);
        scales.undoStack()->redo();
        QCOMPARE(scales.scaleCount(), 2);

        scales.setChecked(0, true);
        scales.setChecked(1, true);
        QSignalSpy done(window, &ScalesWindow::actionFinished);
        QTest::mouseClick(window->actionButton(ScalesWindow::Action::WriteGoods), Qt::LeftButton);
        QVERIFY(done.wait(60000));
        for (test::ScaleSim* sim : {&first, &second})
            QTRY_COMPARE(parseCsv(sim->dump(QStringLiteral("goods.csv"))), withTitles(table));
    }

    // Every edit goes through the list's parser: a bad cell is refused with
    // the reason and never stored; a good one is kept in the file at once
    // and can be undone.
    void listEditorTakesOnlyWhatTheParserTakes_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty address") << int(ScaleListModel::AddressColumn) << "";
        QTest::newRow("short form of an address") << int(ScaleListModel::AddressColumn) << "127.4.1";
        QTest::newRow("octet 256") << int(ScaleListModel::AddressColumn) << "256.1.1.1";
        QTest::newRow("leading zero") << int(ScaleListModel::AddressColumn) << "127.0.0.010";
        QTest::newRow("space in the name of a host") << int(ScaleListModel::AddressColumn) << "my scale";
        QTest::newRow("port 0") << int(ScaleListModel::NumberColumn) << "0";
        QTest::newRow("port 65536") << int(ScaleListModel::NumberColumn) << "65536";
        QTest::newRow("port not a number") << int(ScaleListModel::NumberColumn) << "55x";
        QTest::newRow("unknown link") << int(ScaleListModel::LinkColumn) << "wifi";
        QTest::newRow("a name taken") << int(ScaleListModel::NameColumn) << "s2";
    }
    void listEditorTakesOnlyWhatTheParserTakes() {
        QFETCH(int, column);
        QFETCH(QString, text);
        Fleet fleet;
        QVERIFY(fleet.start(goods(2), [](int) { return Table(); }));
        ScaleListModel& list = fleet.list();
        const QByteArray before = list.listText();
        QSignalSpy refused(&list, &ScaleListModel::editRefused);
        QVERIFY(!list.setData(list.index(0, column), text));
        QCOMPARE(refused.count(), 1);
        QVERIFY(!refused.at(0).at(0).toString().isEmpty());
        QVERIFY(fleet.window->statusLabel()->text().contains(refused.at(0).at(0).toString()));
        QCOMPARE(list.listText(), before);
        QVERIFY(!list.undoStack()->canUndo());
    }

    void listEditsAreKeptAndUndone() {
        Fleet fleet;
        QVERIFY(fleet.start(goods(2), [](int) { return Table(); }));
        ScaleListModel& list = fleet.list();
        const QString path = fleet.window->listPath();
        QVERIFY(list.setData(list.index(0, ScaleListModel::AddressColumn), QStringLiteral("127.0.0.9")));
        QVERIFY(list.setData(list.index(0, ScaleListModel::GroupColumn), QStringLiteral("bakery")));
        QList<fleet::ScaleTarget> saved;
        QString error;
        QVERIFY2(fleet::readScaleList(path, &saved, &error), qPrintable(error));
        QCOMPARE(saved[0].host, QStringLiteral("127.0.0.9"));
        QCOMPARE(saved[0].group, QStringLiteral("bakery"));
        // A serial link starts from the usual baud rate.
        QVERIFY(list.setData(list.index(1, ScaleListModel::LinkColumn), QStringLiteral("serial")));
        QCOMPARE(list.index(1, ScaleListModel::NumberColumn).data().toString(), QStringLiteral("9600"));
        // Names and groups with the list's separators and quotes come back whole.
        QVERIFY(
            list.addScale(QStringList{"till \"A\", front", "fruit; veg", "net", "127.0.0.77", ""}, &error));
        QCOMPARE(list.scaleCount(), 6);
        QVERIFY2(fleet::readScaleList(path, &saved, &error), qPrintable(error));
        QCOMPARE(saved.size(), 6);
        QCOMPARE(saved[5].name, QStringLiteral("till \"A\", front"));
        QCOMPARE(saved[5].group, QStringLiteral("fruit; veg"));
        QCOMPARE(saved[5].port, 55555);
        list.removeScales({2, 3});
        QCOMPARE(list.scaleCount(), 4);
        for (int i = 0; i < 5; ++i)
            list.undoStack()->undo();
        QVERIFY(!list.undoStack()->canUndo());
        QVERIFY2(fleet::readScaleList(path, &saved, &error), qPrintable(error));
        QCOMPARE(saved.size(), 5);
        QCOMPARE(saved[0].host, QStringLiteral("127.0.0.1"));
        QVERIFY(saved[0].group == QStringLiteral("deli"));
        QCOMPARE(saved[2].name, QStringLiteral("s3"));

        // The group filter checks exactly that group.
        const int meat = fleet.window->groupFilter()->findText(QStringLiteral("meat"));
        QVERIFY(meat >= 0);
        fleet.window->groupFilter()->setCurrentIndex(meat);
        emit fleet.window->groupFilter()->activated(meat);
        QCOMPARE(list.checkedRows(), (QList<int>{1, 3}));

        // A list with a bad line opens with the line named, and the list
        // shown stays.
        const QString bad = fleet.dir.filePath(QStringLiteral("bad.csv"));
        QVERIFY(
            Fleet::writeFile(bad, "name,link,address,port\na,net,127.0.0.1,55555\nb,net,127.0.0.2,70000\n"));
        QVERIFY(!fleet.window->openList(bad));
        QVERIFY2(fleet.session.messages.last().text.contains(QStringLiteral("line 3")),
                 qPrintable(fleet.session.messages.last().text));
        QCOMPARE(list.scaleCount(), 5);
        QCOMPARE(fleet.window->listPath(), path);
    }

    // The history: the log's lines, newest first, narrowed by scale,
    // command, result and day.
    void historyFilters() {
        test::freshStore();
        QFile::remove(transferLogPath());
        QFile::remove(transferLogPath() + QStringLiteral(".1"));
        const QDateTime now = QDateTime::currentDateTime();
        struct Line {
            int daysAgo;
            const char* scale;
            const char* command;
            bool success;
            bool interrupted;
            const char* reason;
        } lines[] = {{9, "deli 127.0.0.1:55555", "write goods", true, false, ""},
                     {8, "meat 127.0.0.2:55555", "write goods", false, false, "refused record 5003"},
                     {5, "deli 127.0.0.1:55555", "write goods", false, true, ""},
                     {2, "deli 127.0.0.1:55555", "read goods", true, false, ""},
                     {0, "meat 127.0.0.2:55555", "write goods", true, false, ""}};
        for (const Line& l : lines) {
            TransferLogEntry e;
            e.time = now.addDays(-l.daysAgo);
            e.scale = QString::fromLatin1(l.scale);
            e.command = QString::fromLatin1(l.command);
            e.records = 5;
            e.success = l.success;
            e.interrupted = l.interrupted;
            e.reason = QString::fromLatin1(l.reason);
            e.seconds = 1.5;
            QVERIFY(appendTransferLog(e));
        }
        Session s;
        s.openWindow();
        s.dlg->onCommand(Command::Scales);
        TransferHistoryModel& history = *s.dlg->scalesWindow()->historyModel();
        QAbstractItemModelTester tester(&history, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(history.rowCount(), 5);
        QCOMPARE(history.entry(0).time.date(), now.date()); // newest first
        QCOMPARE(history.scales().size(), 2);
        const auto shown = [&](TransferHistoryModel::Filter f) {
            history.setFilter(f);
            QList<int> days;
            for (int r = 0; r < history.rowCount(); ++r)
                days << int(history.entry(r).time.daysTo(now));
            return days;
        };
        TransferHistoryModel::Filter f;
        f.scale = QStringLiteral("meat 127.0.0.2:55555");
        QCOMPARE(shown(f), (QList<int>{0, 8}));
        f = {};
        f.command = QStringLiteral("read goods");
        QCOMPARE(shown(f), (QList<int>{2}));
        f = {};
        f.result = TransferHistoryModel::Result::Failed;
        QCOMPARE(shown(f), (QList<int>{8}));
        QCOMPARE(history.index(0, TransferHistoryModel::ResultColumn).data().toString(),
                 QStringLiteral("failed"));
        QCOMPARE(history.index(0, TransferHistoryModel::ReasonColumn).data().toString(),
                 QStringLiteral("refused record 5003"));
        f.result = TransferHistoryModel::Result::Interrupted;
        QCOMPARE(shown(f), (QList<int>{5}));
        QCOMPARE(history.index(0, TransferHistoryModel::ResultColumn).data().toString(),
                 QStringLiteral("interrupted"));
        f = {};
        f.from = now.date().addDays(-8);
        f.to = now.date().addDays(-1);
        QCOMPARE(shown(f), (QList<int>{2, 5, 8}));
    }

    // One window at a time; its size and column widths come back.
    void oneWindowThatRemembersItsSize() {
        test::freshStore();
        Session s;
        s.openWindow();
        s.dlg->onCommand(Command::Scales);
        ScalesWindow* first = s.dlg->scalesWindow();
        QVERIFY(first && first->isVisible() && !first->isModal());
        first->resize(1400, 450);
        first->listView()->setColumnWidth(ScaleListModel::NameColumn, 177);
        first->close();
        s.dlg->onCommand(Command::Scales);
        QCOMPARE(s.dlg->scalesWindow(), first);
        Session again;
        again.openWindow();
        again.dlg->onCommand(Command::Scales);
        QCOMPARE(again.dlg->scalesWindow()->size(), QSize(1400, 450));
        QCOMPARE(again.dlg->scalesWindow()->listView()->columnWidth(ScaleListModel::NameColumn), 177);
    }
};

QTEST_MAIN(TestScalesWindow)
#include "test_e2e_scales_window.moc"
