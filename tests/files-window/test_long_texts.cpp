// SPDX-License-Identifier: MIT
// A long text in many cells costs what the grid shows, not what it holds: a
// small .xlsx whose one shared string of 1,000,000 characters (with line
// breaks, which the import takes out of cells) fills 2,000 cells and a title
// is imported, painted, hovered, sorted, undone and edited in the real
// window. Each step used to touch the whole text once per cell (or per
// comparison), and the title made the header tens of thousands of lines tall.

#include "app/velmora_dlg.h"
#include "tests/support/window_test_support.h"
#include "widgets/goods_table_model.h"
#include "widgets/list_ctrl_ex.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using namespace velmora;

namespace {

constexpr int kRows = 2000;
constexpr int kTextLength = 1000000;

// The words of the long text, a line break among them; the text repeats
// them to 1,000,000 characters.
const char* const kWords = "Apple, red \\u82f9\\u679c fresh line\\n";

// Writes the workbook with Python's zipfile (not Velmora's writer): a title
// row, then kRows rows of a code and the shared string.
bool writeLongTextBook(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-window/long_text_book.py"), path,
             QString::number(kRows), QString::number(kTextLength), QString::fromLatin1(kWords)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return false;
    }
    return true;
}

// The text each cell should show: the shared string without its line breaks.
QString expectedCellText() {
    QString words = QString::fromUtf8("Apple, red 苹果 fresh line\n");
    QString text = words.repeated(kTextLength / words.size() + 1).left(kTextLength);
    text.remove(u'\n');
    return text;
}

} // namespace

class TestLongTexts : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void longSharedTextCostsWhatIsShown() {
        const QString path = m_dir.filePath(QStringLiteral("long_text.xlsx"));
        QVERIFY(writeLongTextBook(path));
        QVERIFY2(QFileInfo(path).size() < 64 * 1024, qPrintable(QString::number(QFileInfo(path).size())));

        test::FakeSystem system;
        WindowServices services = system.services();
        services.openFileName = [&](const QString&) { return path; };
        CVelmoraDlg dlg(test::languageOf(1033), services);
        dlg.OnInitDialog();
        dlg.resize(1024, 700);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        CMFCListCtrlEx* grid = dlg.grid();
        // The name column wide, so a page of long cells is painted.
        QElapsedTimer all;
        all.start();
        QElapsedTimer step;
        QStringList steps;
        auto lap = [&](const char* what) {
            steps << QStringLiteral("%1 %2 ms").arg(QLatin1String(what)).arg(step.restart());
        };
        step.start();
        dlg.onCommand(Command::ImportFile);
        lap("import");
        QCOMPARE(grid->itemCount(), kRows + 1);
        const QString expected = expectedCellText();
        QCOMPARE(grid->itemText(0, 1), expected);
        QCOMPARE(grid->itemText(kRows - 1, 1), expected);
        // The third title is the text itself, line breaks and all; the
        // header shows its first lines and grows no taller than four.
        QCOMPARE(grid->columnTitle(2).size(), kTextLength);
        QVERIFY2(grid->horizontalHeader()->height() < 6 * grid->fontMetrics().lineSpacing(),
                 qPrintable(QString::number(grid->horizontalHeader()->height())));
        // Every cell shares the one text: 2,000 copies would be 4 GB.
        QCOMPARE(grid->table()->cellText(0, 1).data(), grid->table()->cellText(kRows - 1, 1).data());

        grid->setColumnWidth(1, 700);
        grid->viewport()->repaint();
        lap("paint");
        // The page shows the long cells' text (dark pixels in a name cell).
        const QImage page = grid->viewport()->grab().toImage();
        const QRect name = grid->visualRect(grid->model()->index(2, 1)) & page.rect();
        int dark = 0;
        for (int y = name.top(); y <= name.bottom(); ++y)
            for (int x = name.left(); x <= name.right(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
        step.restart();
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        grid->viewport()->repaint();
        lap("paint scrolled");

        const QRect cell = grid->visualRect(grid->model()->index(3, 1));
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &help);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), expected.left(GoodsTableModel::kTipChars));
        QToolTip::hideText();
        lap("tool tip");

        grid->sortByColumnClick(1);
        grid->sortByColumnClick(1);
        grid->viewport()->repaint();
        lap("two sorts");
        grid->undo();
        grid->undo();
        grid->redo();
        lap("undo and redo");
        QVERIFY(grid->deleteItemUndoably(5));
        grid->undo();
        QCOMPARE(grid->itemCount(), kRows + 1);
        QCOMPARE(grid->itemText(5, 1), expected);
        lap("delete and undo");
        grid->viewport()->repaint();
        lap("paint");

        qInfo().noquote() << steps.join(QStringLiteral(", "));
        // The bound is generous for the sanitizers on a loaded machine; each
        // step took seconds to minutes when it touched the whole text per
        // cell (bench/files-window times the same at its 1 s target).
        QVERIFY2(all.elapsed() < 10000, qPrintable(steps.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestLongTexts)
#include "test_long_texts.moc"
