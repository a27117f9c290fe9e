// SPDX-License-Identifier: MIT
// The goods-file commands of the main window, pressed on its toolbar: the
// import of workbooks and CSV files made by other programs into the goods
// table, what a file that cannot be read leaves on screen, and the export
// with its questions, read back by independent readers.

#include "app/dialog_transfer_window.h"
#include "app/goods_file_dialogs.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screen_reader.h"
#include "tests/support/window_test_support.h"
#include "widgets/toolbar_ex.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

using velmora::test::readAll;
using velmora::test::writeFile;

namespace {

// The directory is joined to the literal at compile time, so the tests run from any working
// directory but need the source tree in place. The files are the ones the tests in
// tests/files-read use, so changing one there also changes what is expected here.
QString fixture(const QString& name) {
    return QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-read/data/") + name;
}

// Stand-ins for the dialogs, the message boxes and the desktop: they answer
// as the test says and remember what the window asked.
struct FakeDesktop {
    QString openAnswer; // the file the open dialog returns
    QStringList openFilters;
    QString saveAnswer;       // the name the save dialog returns
    QStringList saveRequests; // "proposed name|filter"
    QList<bool> answers;      // for the Yes/No questions, in order
    QStringList questions;
    QStringList messages;
    QStringList opened;

    // Sets five services and leaves the other members of s as they were. The lambdas capture this,
    // so the FakeDesktop must stay at its address and outlive whatever holds the services.
    void install(WindowServices& s) {
        s.openFileName = [this](const QString& filter) {
            openFilters << filter;
            return openAnswer;
        };
        s.saveFileName = [this](const QString& proposed, const QString& filter) {
            // Both arguments go into one string, so a single comparison checks them together, as
            // in "Data|Excel Files (*.xls *.xlsx)".
            saveRequests << proposed + u'|' + filter;
            return saveAnswer;
        };
        s.askYesNo = [this](const QString&, const QString& text) {
            questions << text;
            // Each question uses up one answer, and once the list is empty the reply is No. A test
            // must therefore queue the answers in the order the questions come; a question it did
            // not expect takes the answer meant for the next one.
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        s.messageBox = [this](const QString&, const QString& text) { messages << text; };
        s.openFile = [this](const QString& path) { opened << path; };
    }
};

struct Window {
    test::FakeSystem system;
    FakeDesktop desktop;
    std::unique_ptr<CVelmoraDlg> dlg;
    QStringList statuses; // every status text set, in order
    // Commands as they were while the import showed "...".
    bool importEnabledDuringImport = true, readEnabledDuringImport = true;

    explicit Window(int language = 1033, int dpi = 96) {
        system.dpi = {dpi, dpi};
        WindowServices s = system.services();
        desktop.install(s);
        dlg = std::make_unique<CVelmoraDlg>(test::languageOf(language), s);
        dlg->OnInitDialog();
        QObject::connect(&dlg->transferWindow(), &DialogTransferWindow::statusTextSet,
                         [this](const QString& t) {
                             statuses << t;
                             if (t.endsWith(QLatin1String("..."))) {
                                 importEnabledDuringImport = bar()->isButtonEnabled(int(Command::ImportFile));
                                 readEnabledDuringImport = bar()->isButtonEnabled(int(Command::ReadGoods));
                             }
                         });
        dlg->show();
    }
    CToolBarEx* bar() const { return dlg->toolBar(); }
    GoodsGrid* grid() const { return dlg->grid(); }
    // The status as set (the control may show it shortened).
    QString status() const { return dlg->statusText(); }
    QLabel* statusControl() const { return qobject_cast<QLabel*>(dlg->GetDlgItem(ids::Status)); }
    bool enabled(Command command) const { return bar()->isButtonEnabled(int(command)); }

    // A press on the main part of a toolbar button, as the mouse does it.
    void press(Command command) {
        QToolButton* button = bar()->buttonForCommand(int(command));
        // A disabled button would swallow the click without a trace, so its state is checked
        // first. A failed QVERIFY returns from this helper only; the failure is recorded, but the
        // calling test goes on.
        QVERIFY(button && button->isEnabled());
        // The point (8, 8) lies near the left edge, away from the drop-down part at the right edge
        // that chooseExportNumbers() aims for.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
    }
    void importFile(const QString& path) {
        // The answer must be in place before the press, because the window asks for the file name
        // while it handles the click.
        desktop.openAnswer = path;
        press(Command::ImportFile);
    }
    // "Export(Number)": the only item of the Export button's popup.
    void chooseExportNumbers() {
        QToolButton* button = bar()->buttonForCommand(int(Command::Export));
        bool chosen = false;
        // Queued before the press, because the lambda has to run while the popup is open, in an
        // event loop that turns before mousePress() returns. It works on local variables by
        // reference, and chosen is checked right after the press.
        QTimer::singleShot(0, [&] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                popup->setActiveAction(popup->actions().value(0));
                // chosen turns true only if a popup was open and holds exactly one action, so a
                // second menu item fails the test. With no popup it keeps its false.
                chosen = popup->actions().size() == 1;
                QTest::keyClick(popup, Qt::Key_Return);
            }
        });
        // Four pixels from the right edge, at half height, is the arrow part of the button. This
        // is a press without a release, as a menu opens on the press.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
        QVERIFY(chosen);
    }

    QStringList titles() const {
        QStringList out;
        for (int c = 0; c < grid()->columnCount(); ++c)
            out << grid()->columnTitle(c);
        return out;
    }
    // Empty cells at the end are kept, so an expected row needs as many entries as the table has
    // columns: the empty CSV line is {"", "", ""} and not an empty list.
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < grid()->columnCount(); ++c)
            out << grid()->itemText(r, c);
        return out;
    }
    // The goods table filled through the grid, as a read from the scale leaves it.
    void fill(const QStringList& titles, const QList<QStringList>& rows) {
        // Columns come first, because the cells filled in below refer to them by index. Meant for
        // a window whose table is still empty, as the indices count from 0.
        for (int c = 0; c < titles.size(); ++c)
            grid()->insertColumn(c, titles[c], Qt::AlignLeft, 80);
        // The first cell creates the row and the others are set in it, so a row needs at least its
        // first cell, even if that is an empty text. The casts to void give both branches of the
        // conditional the same type.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                c == 0 ? void(grid()->insertItem(r, rows[r][0]))
                       : void(grid()->setItemText(r, c, rows[r][c]));
        // Adds one row after the data, so itemCount() is one more than the rows passed in: three
        // rows give 4.
        dlg->appendBlankRow();
    }
};

bool isBlankRow(GoodsGrid* grid, int row) {
    SColoredRow colour;
    if (!grid->table()->rowColor(row, &colour) || colour.crBk != kBlankRowColour)
        return false;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (!grid->itemText(row, c).isEmpty() || !grid->findCellRecord(row, c))
            return false;
    return true;
}

// The cells of the first sheet as an independent reader sees them: "" for an
// empty cell, "s:<text>" or "n:<number>".
QList<QStringList> readBack(const QString& reader, const QString& path, QString* sheetName = nullptr) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-write/read_back.py"), reader, path});
    // Waiting also fails if Python cannot be started. The one-cell result then differs from any
    // table the tests expect, while an empty list could pass for an empty sheet; sheetName is left
    // untouched.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {{QStringLiteral("reader failed")}};
    }
    // Missing keys do not stop the chain: Qt gives an undefined value, which becomes an empty
    // object, and the result is a list without rows that fails the caller's comparison.
    const QJsonObject sheet = QJsonDocument::fromJson(p.readAllStandardOutput())["sheets"][0].toObject();
    if (sheetName)
        *sheetName = sheet["name"].toString();
    QList<QStringList> rows;
    for (const QJsonValue row : sheet["rows"].toArray()) {
        QStringList cells;
        // toString() gives an empty text for a JSON value that is not a string, so the script has
        // to send numbers as tagged text such as "n:12.5" for them to show up here.
        for (const QJsonValue cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

const QStringList kCsvTitles{"Code", "Name", "Price"};
const QStringList kBookTitles{"Code", "Name", "Price", "Date", "Note"};
// A quoted field keeps its comma; the empty line is a row of empty cells.
const QList<QStringList> kCsvRows{
    {"1001", u8"苹果", "12.50"}, {"", "", ""}, {"1002", "Salt, fine", "7"}, {"1003", "Pear", "-3.125"}};
// Sheet rows without a first cell are left out; numbers lose their trailing
// zeros, dates come as date text, a line break inside a text goes.
const QList<QStringList> kBookRows{{"1001", u8"苹果", "12.5", "2023-05-17", "line oneline two"},
                                   {"1003", "Pear", "7", "2023-05-17 08:30:00", "25"},
                                   {"1005", "Salt, fine", "-3.125", "08:15:00", "plain"}};

} // namespace

class TestFilesWindow : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    // QtTest calls init() before every test function and again for every data row, so settings
    // stored by one run do not reach the next.
    void init() { test::freshStore(); }

    void importFillsTheTable_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("dpi");
        // Holds every status text of the import in order, joined by a bar: the progress text, then
        // the result.
        QTest::addColumn<QString>("success");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("UTF-8 CSV with its mark")
            << "goods_utf8_bom.csv" << 1033 << 144 << "Import file...|Import fileSuccess" << kCsvTitles
            << kCsvRows;
        // An 8-bit file is read in the code page of the window's language.
        QTest::newRow("GBK CSV, simplified Chinese")
            << "goods_gbk.csv" << 2052 << 96 << u8"导入文件...|导入文件成功" << kCsvTitles << kCsvRows;
        QTest::newRow("UTF-16LE CSV, traditional Chinese")
            << "goods_utf16le.csv" << 3076 << 120 << u8"導入文件...|導入文件成功" << kCsvTitles << kCsvRows;
        QTest::newRow("xls by xlwt") << "goods_xlwt.xls" << 1033 << 96 << "Import file...|Import fileSuccess"
                                     << kBookTitles << kBookRows;
        QTest::newRow("xlsx by LibreOffice") << "goods_libreoffice.xlsx" << 2052 << 96
                                             << u8"导入文件...|导入文件成功" << kBookTitles << kBookRows;
    }
    void importFillsTheTable() {
        QFETCH(QString, file);
        QFETCH(int, language);
        QFETCH(int, dpi);
        QFETCH(QString, success);
        QFETCH(QStringList, titles);
        QFETCH(QList<QStringList>, rows);
        Window w(language, dpi);
        // A sorted table with other titles is on screen first, so the checks below show that the
        // import replaces the columns and rows and also drops the sort column, not just that it
        // fills an empty grid.
        w.fill({"Old", "Table"}, {{"1", "2"}});
        w.grid()->sortByColumnClick(0);

        w.importFile(fixture(file));

        QCOMPARE(w.desktop.openFilters, QStringList{"Excel (*.xls *.CSV *.xlsx)"});
        QCOMPARE(w.statuses.join(u'|'), success);
        // Section 1 to the end drops the progress text: "Import file...|Import fileSuccess" leaves
        // "Import fileSuccess", which must still stand on the label.
        QCOMPARE(w.status(), success.section(u'|', 1));
        QCOMPARE(w.titles(), titles);
        // The product is cut to a whole number, not rounded. The model and the grid each report a
        // width, and both must agree with it.
        const int width = int(80 * CVelmoraDlg::scaleFactorFromDpi(dpi, dpi));
        for (int c = 0; c < titles.size(); ++c) {
            QCOMPARE(w.grid()->table()->columnWidth(c), width);
            QCOMPARE(w.grid()->columnWidth(c), width);
        }
        // The data rows and the blank row: 5 for kCsvRows with its four rows, 4 for kBookRows with
        // its three.
        QCOMPARE(w.grid()->itemCount(), rows.size() + 1);
        for (int r = 0; r < rows.size(); ++r) {
            QCOMPARE(w.row(r), rows[r]);
            QVERIFY(w.grid()->findCellRecord(r, 0));
        }
        QVERIFY(isBlankRow(w.grid(), int(rows.size())));
        QCOMPARE(w.grid()->lastSortColumn(), -1);
        QVERIFY(w.desktop.messages.isEmpty());

        // The commands were away while the file was read and came back for a
        // goods table; the grid paints again.
        QVERIFY(!w.importEnabledDuringImport && !w.readEnabledDuringImport);
        QCOMPARE(w.dlg->transfers().tableKind(), TableGoods);
        QVERIFY(w.enabled(Command::WriteGoods) && w.enabled(Command::ScaleDelete));
        QVERIFY(!w.enabled(Command::WriteVariables));
        // These commands are checked apart from the three above, whose state depends on the kind
        // of the table.
        for (Command c : {Command::ImportFile, Command::ReadGoods, Command::ReadVariables, Command::ReadData,
                          Command::GoodsFormat, Command::DeleteRow, Command::Export})
            QVERIFY(w.enabled(c));
        QVERIFY(w.grid()->viewport()->updatesEnabled());

        // A picture of the window after the import, for review.
        const QString artifacts = qEnvironmentVariable("VELMORA_ARTIFACTS");
        if (!artifacts.isEmpty() && QDir().mkpath(artifacts)) {
            // The data tag becomes part of a file name, each run of other characters turning into
            // one hyphen: "GBK CSV, simplified Chinese" gives "gbk-csv-simplified-chinese".
            QString tag = QString::fromUtf8(QTest::currentDataTag()).toLower();
            tag.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
            QVERIFY(w.dlg->grab().save(artifacts + QStringLiteral("/files-window-import-") + tag + ".png"));
        }
    }

    void tableKindFollowsTheColumnCount_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // Columns on screen before the import. Starting with 6 and ending with a variables table
        // shows that the kind comes from the imported file, not from the table it replaces.
        QTest::addColumn<int>("columnsBefore");
        QTest::addColumn<TableKind>("kind");
        // A CSV file counts one more than its titles, a workbook its columns.
        QTest::newRow("CSV of 3 titles") << "t.csv" << QByteArray("A,B,C\n1,2,3\n") << 0 << TableGoods;
        QTest::newRow("CSV of 2 titles") << "t.csv" << QByteArray("A,B\n1,2\n") << 6 << TableVariables;
        // Together the rows pin the limit: three titles in a CSV count as 4 and make goods, while
        // two titles count as 3 and make variables, as do the three columns of this workbook. The
        // content is empty because the test builds the file with openpyxl.
        QTest::newRow("xlsx of 3 columns") << "t.xlsx" << QByteArray() << 6 << TableVariables;
    }
    void tableKindFollowsTheColumnCount() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, columnsBefore);
        QFETCH(TableKind, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name.endsWith(QLatin1String(".xlsx"))) {
            // With -c, Python sees the path as sys.argv[1]. execute() waits for the end and gives
            // a negative number if Python cannot be started or crashes, so 0 means that the
            // workbook was saved.
            const int rc = QProcess::execute(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "import openpyxl,sys\nb=openpyxl.Workbook()\nb.active.append(['Key','Value','Unit'])\n"
                     "b.active.append(['k1',5,'g'])\nb.save(sys.argv[1])"),
                 path});
            QCOMPARE(rc, 0);
        } else {
            QVERIFY(writeFile(path, content));
        }
        Window w;
        QStringList before;
        for (int c = 0; c < columnsBefore; ++c)
            before << QStringLiteral("c%1").arg(c);
        w.fill(before, {});

        w.importFile(path);

        QCOMPARE(w.status(), QStringLiteral("Import fileSuccess"));
        QCOMPARE(w.dlg->transfers().tableKind(), kind);
        QCOMPARE(w.enabled(Command::WriteVariables), kind == TableVariables);
        QCOMPARE(w.enabled(Command::WriteGoods), kind == TableGoods);
        QCOMPARE(w.enabled(Command::ScaleDelete), kind == TableGoods);
    }

    void fileThatCannotBeReadKeepsTheTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("why"); // the status's reason
        const QByteArray xls = readAll(fixture("goods_xlwt.xls"));
        const QByteArray xlsx = readAll(fixture("goods_libreoffice.xlsx"));
        const QString unreadable = QStringLiteral("The file cannot be read (");
        QTest::newRow("truncated xls")
            << "cut.xls" << xls.left(xls.size() / 2) << QStringList() << unreadable;
        QTest::newRow("truncated xlsx")
            << "cut.xlsx" << xlsx.left(xlsx.size() / 2) << QStringList() << unreadable;
        QTest::newRow("junk named xlsx")
            << "junk.XLSX" << QByteArray(3000, '\x7f') << QStringList() << unreadable;
        // Any other ending is taken for an XML workbook, which a text is not.
        QTest::newRow("text file") << "goods.txt" << QByteArray("Code,Name\n1,a\n") << QStringList()
                                   << unreadable;
        // An empty CSV file is not an empty table.
        QTest::newRow("empty CSV") << "empty.csv" << QByteArray("") << QStringList() << "The file is empty";
        QTest::newRow("binary CSV") << "bin.csv" << QByteArray("Code\n\x01\0\x02\n", 8) << QStringList()
                                    << "The file is not a text file (";
        // A CSV "file" that cannot be opened (a folder: root opens any file).
        QTest::newRow("CSV that cannot be opened")
            << "goods.Csv" << QByteArray() << QStringList{"Open file fail"} << unreadable;
    }
    void fileThatCannotBeReadKeepsTheTable() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, messages);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (content.isNull())
            QVERIFY(QDir(dir.path()).mkdir(name));
        else
            QVERIFY(writeFile(path, content));
        Window w;
        w.importFile(fixture("goods_utf8_bom.csv"));
        const GoodsTableModel* table = w.grid()->table();
        w.statuses.clear();

        w.importFile(path);

        QCOMPARE(w.desktop.messages, messages);
        QCOMPARE(w.statuses.size(), 2);
        QCOMPARE(w.statuses[0], QStringLiteral("Import file..."));
        QVERIFY2(w.statuses[1].startsWith("Import fileFail: " + why), qPrintable(w.statuses[1]));
        QCOMPARE(w.grid()->table(), table);
        QCOMPARE(w.titles(), kCsvTitles);
        QCOMPARE(w.grid()->itemCount(), kCsvRows.size() + 1);
        QCOMPARE(w.row(3), kCsvRows[3]);
        QVERIFY(isBlankRow(w.grid(), int(kCsvRows.size())));
        // The table on screen keeps its kind (a goods table of three columns
        // stays goods); everything comes back.
        QCOMPARE(w.dlg->transfers().tableKind(), TableGoods);
        QVERIFY(w.enabled(Command::ImportFile) && w.enabled(Command::WriteGoods));
        QVERIFY(w.grid()->viewport()->updatesEnabled());
    }

    void cancelOrNoFileChangesNothing() {
        QTemporaryDir dir;
        // An empty name is what a cancelled dialog returns; gone.xls is a name in a new folder
        // where no such file was made.
        for (const QString& path : {QString(), dir.filePath("gone.xls")}) {
            Window w;
            w.fill({"A", "B"}, {{"1", "2"}});
            // Switched off by hand, so that an import which refreshed the commands on its way out
            // would show by switching it on again.
            w.bar()->enableButton(int(Command::WriteGoods), false);
            w.importFile(path);
            QCOMPARE(w.desktop.openFilters.size(), 1);
            QVERIFY(w.statuses.isEmpty());
            // The label still has the text it had when the window opened, so not even the progress
            // text was shown.
            QCOMPARE(w.status(), QStringLiteral("Static"));
            QCOMPARE(w.row(0), (QStringList{"1", "2"}));
            QVERIFY(!w.enabled(Command::WriteGoods));
            QVERIFY(w.desktop.messages.isEmpty());
        }
    }

    void importDialogMatchesEndingsWithoutCase() {
        // The real dialog, in Qt's own kind, as the window opens it.
        QTemporaryDir dir;
        const QStringList offered{"a.xls", "B.XLS", "c.Csv", "d.csv", "e.XLSX", "f.xlsx"};
        // The last three endings are close to the offered ones or common for tables, but must be
        // hidden by the filter.
        for (const QString& name : offered + QStringList{"g.txt", "h.xlsm", "i.ods"})
            QVERIFY(writeFile(dir.filePath(name), "x"));
        QFileDialog dialog;
        configureImportDialog(dialog);
        QCOMPARE(dialog.nameFilters(), QStringList{"Excel (*.xls *.CSV *.xlsx)"});
        QVERIFY(dialog.defaultSuffix().isEmpty());
        dialog.setDirectory(dir.path());
        dialog.show();
        // This is the object name of the list in Qt's own file dialog. A native dialog has no such
        // child, so the check below would fail.
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(view);
        QStringList listed;
        // The dialog's file model reads the folder in the background, so the names are gathered
        // anew on each try until they match. Sorting without regard to case gives the order a to f
        // of the offered list, whatever order the view uses.
        QTRY_VERIFY((listed = [&] {
                        QStringList names;
                        const QModelIndex root = view->rootIndex();
                        for (int r = 0; r < view->model()->rowCount(root); ++r)
                            names << view->model()->index(r, 0, root).data().toString();
                        names.sort(Qt::CaseInsensitive);
                        return names;
                    }()) == offered);
        dialog.reject();
    }

    void exportWritesWhatTheTableShows_data() {
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("readers");
        QTest::addColumn<QList<QStringList>>("cells");
        // The blank row never reaches the file; a row without its first cell
        // leaves its sheet row empty.
        QTest::newRow("Export to xls") << false << "report"
                                       << "report.xls" << QStringList{"xlrd"}
                                       << QList<QStringList>{{"s:Code", "s:Name", "s:Price"},
                                                             {"s:007", u8"s:苹果", "s:12.5"},
                                                             {},
                                                             {"s:1003", "s:Pear", "s:12a"}};
        QTest::newRow("Export(Number) to xlsx") << true << "report.xlsx"
                                                << "report.xlsx" << QStringList{"xlrd", "openpyxl"}
                                                << QList<QStringList>{{"s:Code", "s:Name", "s:Price"},
                                                                      {"n:7.0", u8"s:苹果", "n:12.5"},
                                                                      {},
                                                                      {"n:1003.0", "s:Pear", "s:12a"}};
    }
    void exportWritesWhatTheTableShows() {
        QFETCH(bool, numbers);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QStringList, readers);
        QFETCH(QList<QStringList>, cells);
        QTemporaryDir dir;
        Window w(2052);
        w.fill(kCsvTitles, {{"007", u8"苹果", "12.5"}, {"", "keyless", "1"}, {"1003", "Pear", "12a"}});
        w.desktop.saveAnswer = dir.filePath(chosen);
        w.desktop.answers = {true}; // open it

        if (numbers)
            w.chooseExportNumbers();
        else
            w.press(Command::Export);

        const QString path = dir.filePath(written);
        QCOMPARE(w.desktop.saveRequests, QStringList{"Data|Excel Files (*.xls *.xlsx)"});
        QCOMPARE(w.desktop.questions, QStringList{u8"导出报表保存于" + path + u8"是否打开?"});
        QCOMPARE(w.desktop.opened, QStringList{path});
        QVERIFY(w.desktop.messages.isEmpty());
        for (const QString& reader : readers) {
            QString sheet;
            QCOMPARE(readBack(reader, path, &sheet), cells);
            QCOMPARE(sheet, QStringLiteral("Sheet1"));
        }
        // The export only reads the table.
        QCOMPARE(w.grid()->itemCount(), 4);
        QCOMPARE(w.statuses, QStringList{u8"导出成功"});
    }

    void replaceQuestionNamesTheFileAndNoKeepsIt() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Data.xls");
        QVERIFY(writeFile(path, "kept"));
        Window w;
        w.fill({"Code", "Name"}, {{"1", "a"}});
        // The name is given without its ending, but the file in the way is Data.xls. The question
        // must therefore come after the ending is added, or the old file would be overwritten
        // unasked.
        w.desktop.saveAnswer = dir.filePath("Data"); // the name the window proposed

        w.desktop.answers = {false};
        w.press(Command::Export);
        QCOMPARE(w.desktop.questions, QStringList{path + u8" 已经存在，要替换它吗？"});
        QCOMPARE(readAll(path), QByteArray("kept"));
        QVERIFY(w.desktop.opened.isEmpty() && w.desktop.messages.isEmpty());

        // Yes replaces it; No to the open question opens nothing.
        w.desktop.questions.clear();
        // The first answer is for the replace question, the second for the question whether to
        // open the file.
        w.desktop.answers = {true, false};
        w.press(Command::Export);
        QCOMPARE(w.desktop.questions.size(), 2);
        QCOMPARE(readBack("xlrd", path), (QList<QStringList>{{"s:Code", "s:Name"}, {"s:1", "s:a"}}));
        QVERIFY(w.desktop.opened.isEmpty());
        // The folder lists this one file, so replacing it leaves no visible helper file or second
        // copy behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Data.xls"});
    }

    // The reason of a failure is in the status itself: the control shows
    // what fits, the tooltip and the accessible description (where a screen
    // reader looks) the whole text. The next command's status replaces it
    // all: a successful export after a failed import says so.
    void statusCarriesTheReasonUntilTheNextCommand() {
        QTemporaryDir dir;
        const QString junk = dir.filePath("a goods workbook that is not one.xlsx");
        QVERIFY(writeFile(junk, QByteArray(3000, '\x7f')));
        Window w;
        w.importFile(fixture("goods_utf8_bom.csv"));
        w.importFile(junk);
        const QString whole = w.status();
        QVERIFY2(whole.startsWith(QStringLiteral("Import fileFail: The file cannot be read (")),
                 qPrintable(whole));
        QLabel* control = w.statusControl();
        QCOMPARE(control->toolTip(), whole);
        QCOMPARE(control->accessibleDescription(), whole);
        const QFontMetrics metrics = control->fontMetrics();
        QVERIFY(metrics.horizontalAdvance(whole) > control->contentsRect().width()); // too long to show
        QVERIFY(control->text().startsWith(QStringLiteral("Import fileFail")));
        QVERIFY(control->text().endsWith(QChar(0x2026)));
        QVERIFY(metrics.horizontalAdvance(control->text()) <= control->contentsRect().width());
        // A wider control shows more of it.
        const int shortened = int(control->text().size());
        control->resize(control->width() + 200, control->height());
        QVERIFY(control->text().size() > shortened);

        w.desktop.saveAnswer = dir.filePath("report.xls");
        w.desktop.answers = {false}; // do not open it
        w.press(Command::Export);
        QCOMPARE(w.status(), QStringLiteral("ExportSuccess"));
        QCOMPARE(control->text(), QStringLiteral("ExportSuccess"));
        QCOMPARE(control->toolTip(), QStringLiteral("ExportSuccess"));
        QCOMPARE(control->accessibleDescription(), QStringLiteral("ExportSuccess"));
    }

    void failedExportSaysSoAndOffersNothingToOpen() {
        QTemporaryDir dir;
        Window w;
        w.fill({"Code"}, {{"1"}});
        w.desktop.saveAnswer = dir.filePath("no such folder/report.xlsx");
        w.desktop.answers = {true, true};
        w.chooseExportNumbers();
        QCOMPARE(w.desktop.messages.size(), 1);
        QVERIFY(w.desktop.messages[0].contains(dir.filePath("no such folder/report.xlsx")));
        QVERIFY2(w.status().startsWith(QStringLiteral("ExportFail: The folder does not exist (")),
                 qPrintable(w.status()));
        QVERIFY(w.desktop.questions.isEmpty());
        QVERIFY(w.desktop.opened.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("no such folder")));

        // A cancelled save dialog shows nothing at all.
        w.desktop.messages.clear();
        w.desktop.saveAnswer.clear();
        w.press(Command::Export);
        QVERIFY(w.desktop.messages.isEmpty() && w.desktop.questions.isEmpty());
    }
};

// The variant with a QApplication, which widgets need. The class with Q_OBJECT is defined in this
// source file, so the moc output has to be included after it.
QTEST_MAIN(TestFilesWindow)
#include "test_files_window.moc"
