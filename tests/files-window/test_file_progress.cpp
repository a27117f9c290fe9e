// SPDX-License-Identifier: MIT
// Long imports and exports in the real window: past 300 ms a progress dialog
// shows how far the work is, the window goes on painting (its event loop
// turns), and Cancel leaves the table or the old file exactly as it was.

#include "app/dialog_transfer_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/loop_pauses.h"
#include "tests/support/window_test_support.h"
#include "widgets/toolbar_ex.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace velmora;
using velmora::test::readAll;
using velmora::test::writeFile;

namespace {

constexpr int kRows = 100'000;

// A goods CSV file of kRows rows.
QByteArray bigCsv() {
    QByteArray csv = "Code,Name,Price\n";
    csv.reserve(kRows * 24);
    for (int r = 1; r <= kRows; ++r)
        csv += QByteArray::number(100000 + r) + ",Goods " + QByteArray::number(r) + ",12.50\n";
    return csv;
}

// The same rows as an .xlsx workbook made by openpyxl; empty when it cannot
// be made here.
QString bigXlsx(const QString& path) {
    const QString script = QStringLiteral("import sys, openpyxl\n"
                                          "b = openpyxl.Workbook(write_only=True)\n"
                                          "s = b.create_sheet()\n"
                                          "s.append(['Code', 'Name', 'Price'])\n"
                                          "for r in range(1, %1 + 1):\n"
                                          "    s.append([str(100000 + r), 'Goods %d' % r, '12.50'])\n"
                                          "b.save(sys.argv[1])\n")
                               .arg(kRows);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    return p.waitForFinished(120000) && p.exitCode() == 0 ? path : QString();
}

// Watches the window for the progress dialog while the work runs, and, when
// told, presses its Cancel button as soon as it is shown. The event-loop
// measure ends with the dialog, at the end of the file work: what the window
// does with the table afterwards is not the work's.
class ProgressWatch : public QObject {
public:
    ProgressWatch(QWidget* window, bool cancel, test::LoopPauses* pauses = nullptr)
        : m_window(window), m_cancel(cancel), m_pauses(pauses) {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QProgressDialog* d : m_window->findChildren<QProgressDialog*>()) {
                if (!d->isVisible())
                    continue;
                if (!shown && m_pauses)
                    connect(d, &QObject::destroyed, this, [this] { m_pauses->freeze(); });
                shown = true;
                highest = std::max(highest, d->value());
                modal = d->windowModality() == Qt::WindowModal;
                if (m_cancel && !cancelled) {
                    auto* button = d->findChild<QPushButton*>();
                    if (button) {
                        cancelled = true;
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                }
            }
        });
        m_timer.start();
    }
    bool shown = false;
    bool modal = false;
    bool cancelled = false;
    int highest = -1;

private:
    QWidget* m_window;
    bool m_cancel;
    test::LoopPauses* m_pauses;
    QTimer m_timer;
};

struct Window {
    test::FakeSystem system;
    std::unique_ptr<CVelmoraDlg> dlg;
    QString openAnswer, saveAnswer;
    QList<bool> answers;
    QStringList questions;

    Window() {
        WindowServices s = system.services();
        s.openFileName = [this](const QString&) { return openAnswer; };
        s.saveFileName = [this](const QString&, const QString&) { return saveAnswer; };
        s.askYesNo = [this](const QString&, const QString& text) {
            questions << text;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        s.messageBox = [](const QString&, const QString&) {};
        s.openFile = [](const QString&) {};
        dlg = std::make_unique<CVelmoraDlg>(test::languageOf(1033), s);
        dlg->OnInitDialog();
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void press(Command command) {
        QToolButton* button = dlg->toolBar()->buttonForCommand(int(command));
        QVERIFY(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
    }
    void importFile(const QString& path) {
        openAnswer = path;
        press(Command::ImportFile);
    }
    bool enabled(Command command) const { return dlg->toolBar()->isButtonEnabled(int(command)); }
    GoodsGrid* grid() const { return dlg->grid(); }
};

} // namespace

class TestFileProgress : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_csv;

private slots:
    void initTestCase() {
        m_csv = m_dir.filePath(QStringLiteral("big.csv"));
        QVERIFY(writeFile(m_csv, bigCsv()));
    }
    void init() { test::freshStore(); }

    // 100,000 rows from a CSV file and from a workbook of another program
    // (whose whole load is one step beside the event loop).
    void largeImportShowsProgressAndPaints_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("csv") << "csv";
        QTest::newRow("xlsx") << "xlsx";
    }
    void largeImportShowsProgressAndPaints() {
        QFETCH(QString, kind);
        QString path = m_csv;
        if (kind == QLatin1String("xlsx")) {
            path = bigXlsx(m_dir.filePath(QStringLiteral("big.xlsx")));
            if (path.isEmpty())
                QSKIP("openpyxl could not write the workbook");
        }
        Window w;
        test::LoopPauses pauses;
        ProgressWatch watch(w.dlg.get(), false, &pauses);
        w.importFile(path);
        QCOMPARE(w.dlg->statusText(), QStringLiteral("Import fileSuccess"));
        QCOMPARE(w.grid()->itemCount(), kRows + 1);
        QCOMPARE(w.grid()->itemText(kRows - 1, 1), QStringLiteral("Goods %1").arg(kRows));
        QVERIFY(watch.shown);
        QVERIFY(watch.modal);
        QVERIFY(pauses.turns() > 10);
        QVERIFY2(pauses.longestMs() < 150, qPrintable(QString::number(pauses.longestMs())));
        // The dialog is gone with the work, and the window takes input again.
        QTRY_VERIFY(w.dlg->findChildren<QProgressDialog*>().isEmpty());
        QVERIFY(w.enabled(Command::ImportFile) && w.enabled(Command::ReadGoods));
    }

    // Cancel during the import keeps the table on screen, the very one, and
    // its kind.
    void cancelledImportKeepsTheTable() {
        Window w;
        const QString small = m_dir.filePath(QStringLiteral("two.csv"));
        QVERIFY(writeFile(small, "Code,Name\n1,a\n2,b\n"));
        w.importFile(small);
        QCOMPARE(w.dlg->statusText(), QStringLiteral("Import fileSuccess"));
        const GoodsTableModel* table = w.grid()->table();
        const TableKind kind = w.dlg->transfers().tableKind();

        ProgressWatch watch(w.dlg.get(), true);
        w.importFile(m_csv);
        QVERIFY(watch.cancelled);
        QCOMPARE(w.dlg->statusText(), QStringLiteral("Import file: stopped"));
        QCOMPARE(w.grid()->table(), table);
        QCOMPARE(w.grid()->itemCount(), 3);
        QCOMPARE(w.grid()->itemText(1, 1), QStringLiteral("b"));
        QCOMPARE(w.dlg->transfers().tableKind(), kind);
        QVERIFY(w.enabled(Command::ImportFile) && w.enabled(Command::WriteVariables));
        QVERIFY(w.grid()->viewport()->updatesEnabled());
    }

    // Cancel during the export of the large table over an existing file:
    // the old file stays byte for byte, nothing else is left in its folder,
    // and nothing is offered to open.
    void cancelledExportKeepsTheOldFile() {
        const QString name = QStringLiteral("old.xlsx"); // 100,000 rows are too many for .xls
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QByteArray old = "the old report, kept as it was";
        QVERIFY(writeFile(path, old));
        Window w;
        w.importFile(m_csv);
        QCOMPARE(w.grid()->itemCount(), kRows + 1);

        w.saveAnswer = path;
        w.answers = {true, true}; // replace it; open it
        test::LoopPauses pauses;
        ProgressWatch watch(w.dlg.get(), true, &pauses);
        w.press(Command::Export);
        QVERIFY(watch.cancelled);
        QCOMPARE(w.questions.size(), 1); // the replace question only
        QCOMPARE(w.dlg->statusText(), QStringLiteral("Export: stopped"));
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QVERIFY2(pauses.longestMs() < 150, qPrintable(QString::number(pauses.longestMs())));

        // Without Cancel the same export writes the file.
        w.answers = {true, false};
        ProgressWatch plain(w.dlg.get(), false);
        w.press(Command::Export);
        QCOMPARE(w.dlg->statusText(), QStringLiteral("ExportSuccess"));
        QVERIFY(readAll(path) != old);
        QVERIFY(plain.shown);
    }
};

QTEST_MAIN(TestFileProgress)
#include "test_file_progress.moc"
