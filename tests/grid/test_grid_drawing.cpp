// SPDX-License-Identifier: MIT
// What the grid paints, checked on grabbed images: row colours, the range
// colour and frame, the selection colours, check boxes, text offsets and the
// header's arrow and titles. Also the demo window: run this test with --demo
// (on a real display) to use the grid by hand; every run saves a screenshot of
// it to $VELMORA_ARTIFACTS/grid-demo.png.
#include "grid_test_support.h"
#include "tests/support/screen_reader.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace gridtest;

namespace {

QImage grab(CMFCListCtrlEx& grid) {
    grid.viewport()->repaint();
    return grid.viewport()->grab().toImage();
}

QRect cellRect(const CMFCListCtrlEx& grid, int row, int col) {
    return grid.visualRect(grid.model()->index(row, col));
}

// A point of the cell far from its text (the right end).
QPoint blank(const CMFCListCtrlEx& grid, int row, int col) {
    const QRect r = cellRect(grid, row, col);
    return QPoint(r.right() - 3, r.center().y());
}

// The first column, from the cell's left edge, holding a pixel darker than
// `threshold`; -1 when there is none.
int firstInkColumn(const QImage& image, const QRect& cell, int threshold = 140) {
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < threshold)
                return x - cell.left();
    return -1;
}

// Top and bottom rows of dark pixels inside a rectangle of an image.
QPair<int, int> inkRows(const QImage& image, const QRect& area, int threshold = 110) {
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < threshold) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

// A goods table like the one read from a scale, with one of each cell kind.
std::unique_ptr<QWidget> makeDemo(CMFCListCtrlEx** gridOut) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("Velmora grid demo");
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(
        new QLabel("Click a cell to edit; right-drag to mark a range; right-click for the menu."));
    auto* grid = new CMFCListCtrlEx(window.get());
    layout->addWidget(grid);
    const QStringList titles = {"PLU", "Code", "Name", "Price", "Unit", "Packed", "Kind", "Sell by"};
    for (int c = 0; c < titles.size(); ++c)
        grid->insertColumn(c, titles[c], Qt::AlignLeft, c == 2 ? 160 : 80);
    const char* names[] = {"Apples", "Pears, Williams", "Bananas", "Tomatoes on the vine", "Cheddar, mature"};
    for (int r = 0; r < 40; ++r) {
        grid->insertItem(r, QString::number(r + 1));
        grid->setItemText(r, 1, QString::number(200100 + r));
        grid->setItemText(r, 2, names[r % 5]);
        grid->setItemText(r, 3, QString::number(1.29 + r * 0.5, 'f', 2));
        grid->setItemText(r, 4, r % 3 ? "kg" : "pcs");
        grid->setItemText(r, 6, r % 2 ? "1\tloose" : "2\tpacked");
        grid->setItemText(r, 7, QDate(2024, 3, 1).addDays(r).toString("yyyy-MM-dd"));
        for (int c : {0, 1, 2, 3})
            grid->setCellEditable(r, c);
        grid->setCellRecord(SEditCtrl{r, 4, 0, "kg$pcs$100g", 0, 0, SEditCtrl::DropDown, nullptr});
        grid->setCellRecord(SEditCtrl{r, 5, 0, {}, r % 2, r == 3, SEditCtrl::Check, nullptr});
        grid->setCellRecord(
            SEditCtrl{r, 6, 0, "1\tloose$2\tpacked", 0, 0, SEditCtrl::MultiColumnList, nullptr});
        grid->setCellRecord(SEditCtrl{r, 7, 0, {}, 0, 0, SEditCtrl::Date, nullptr});
        grid->setRowColor(r, 0xFFFFFF);
    }
    const int blank = grid->insertItem(grid->itemCount(), QString());
    for (int c = 0; c < titles.size(); ++c)
        grid->setCellEditable(blank, c);
    grid->setRowColor(blank, 0x6464F0);
    window->resize(900, 520);
    *gridOut = grid;
    return window;
}

} // namespace

class TestGridDrawing : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    void rowColourRangeColourAndSelectionColours() {
        auto grid = makeGrid(6, 3, false);
        grid->setCellEditable(5, 2);
        grid->setRowColor(1, 0x6464F0); // RGB(240,100,100)
        grid->selectCell(3, 0, CMFCListCtrlEx::Anchor);
        grid->selectCell(4, 1, CMFCListCtrlEx::Extend);
        QImage image = grab(*grid);
        QCOMPARE(QColor(image.pixel(blank(*grid, 1, 0))), QColor(240, 100, 100));
        QCOMPARE(QColor(image.pixel(blank(*grid, 1, 2))), QColor(240, 100, 100));
        QCOMPARE(QColor(image.pixel(blank(*grid, 4, 0))), QColor(198, 214, 239));
        QCOMPARE(QColor(image.pixel(blank(*grid, 3, 1))), QColor(198, 214, 239));
        QCOMPARE(QColor(image.pixel(blank(*grid, 3, 2))), grid->palette().color(QPalette::Base));

        // A selected row with the focus on the grid: the highlight colours.
        click(*grid, 1, 1);
        QVERIFY(grid->hasFocus());
        image = grab(*grid);
        const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
        QCOMPARE(QColor(image.pixel(blank(*grid, 1, 0))), highlight);
        QCOMPARE(QColor(image.pixel(blank(*grid, 1, 2))), highlight);

        // While an editor holds the focus the selected row turns grey.
        click(*grid, 5, 2);
        QVERIFY(grid->isEditing());
        image = grab(*grid);
        QCOMPARE(QColor(image.pixel(blank(*grid, 5, 0))),
                 grid->palette().color(QPalette::Disabled, QPalette::Text));
        QCOMPARE(QColor(image.pixel(blank(*grid, 1, 0))), QColor(240, 100, 100));
    }

    void checkBoxGeometryAndColours() {
        auto grid = makeGrid(2, 3, false);
        grid->setCellRecord(SEditCtrl{0, 1, 0, {}, 1, 0, SEditCtrl::Check, nullptr});
        grid->setCellRecord(SEditCtrl{1, 1, 0, {}, 1, 1, SEditCtrl::Check, nullptr});
        grid->setColumnWidth(2, 12); // narrower than the box: drawn at the text area's left
        grid->setCellRecord(SEditCtrl{0, 2, 0, {}, 0, 0, SEditCtrl::Check, nullptr});
        const QImage image = grab(*grid);
        const QRect cell = cellRect(*grid, 0, 1);
        const QRect area = cell.adjusted(6, 1, -1, -1);
        const int x = area.left() + (area.width() - 16) / 2;
        const int y = area.top() + (area.height() > 14 ? (area.height() - 15) / 2 : 0);
        QCOMPARE(QColor(image.pixel(x, y)), QColor(142, 143, 143));
        QCOMPARE(QColor(image.pixel(x + 14, y + 14)), QColor(142, 143, 143));
        QCOMPARE(QColor(image.pixel(x + 1, y + 6)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(x + 2, y + 6)), QColor(184, 187, 191));
        QCOMPARE(QColor(image.pixel(x + 10, y + 10)), QColor(230, 230, 240));
        QCOMPARE(QColor(image.pixel(x + 5, y + 12)), QColor(113, 171, 22)); // the mark's bottom
        // Disabled: the grey outline and the pale mark.
        const int y1 = y + (cellRect(*grid, 1, 1).top() - cell.top());
        QCOMPARE(QColor(image.pixel(x, y1)), QColor(212, 213, 213));
        QCOMPARE(QColor(image.pixel(x + 5, y1 + 12)), QColor(163, 221, 152));
        // The narrow cell's box starts at its text area's left edge.
        QCOMPARE(QColor(image.pixel(cellRect(*grid, 0, 2).left() + 6, y)), QColor(142, 143, 143));
    }

    void textOffsetsAndOneLineWithEllipsis() {
        auto grid = makeGrid(2, 2, false);
        grid->setItemText(0, 0, "WWW");
        grid->setItemText(0, 1, "WWW");
        grid->setItemText(1, 0, QString(200, u'W') + "\nsecond line");
        grid->setItemText(1, 1, QString());
        const QImage image = grab(*grid);
        const int first = firstInkColumn(image, cellRect(*grid, 0, 0));
        const int other = firstInkColumn(image, cellRect(*grid, 0, 1));
        QVERIFY2(first >= 2 && first <= 3, qPrintable(QString::number(first)));
        QVERIFY2(other >= 6 && other <= 7, qPrintable(QString::number(other)));
        // The long text stays inside its cell on one line.
        const QRect cell = cellRect(*grid, 1, 0);
        const auto rows = inkRows(image, cell.adjusted(0, 0, 0, 0));
        QVERIFY(rows.first > cell.top() && rows.second < cell.bottom());
        QCOMPARE(firstInkColumn(image, cellRect(*grid, 1, 1)), -1);
    }

    void rangeFrameFollowsTheHeaderRules() {
        auto grid = makeGrid(30, 3, false, {400, 200});
        grid->selectCell(1, 0, CMFCListCtrlEx::Anchor);
        grid->selectCell(3, 1, CMFCListCtrlEx::Extend);
        QImage image = grab(*grid);
        const QRect top = cellRect(*grid, 1, 0);
        const QRect bottom = cellRect(*grid, 3, 1);
        const int midX = top.right() - 5; // inside column 0, clear of its text and grid line
        QCOMPARE(QColor(image.pixel(midX, top.top())), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(midX, bottom.bottom())), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(top.left(), top.center().y() + 20)), QColor(Qt::black));

        // Scrolled so the range's top rows lie under the header: no top edge.
        grid->verticalScrollBar()->setValue(2);
        image = grab(*grid);
        const QRect now = cellRect(*grid, 3, 1);
        QVERIFY(cellRect(*grid, 1, 0).top() < 0);
        QCOMPARE(QColor(image.pixel(midX, now.bottom())), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(midX, 0)), QColor(198, 214, 239));
        QCOMPARE(QColor(image.pixel(cellRect(*grid, 3, 0).left(), 1)), QColor(Qt::black));

        // Wholly under the header: no frame at all.
        grid->verticalScrollBar()->setValue(10);
        image = grab(*grid);
        for (int x = 0; x < 150; ++x)
            QVERIFY(QColor(image.pixel(x, 0)) != QColor(Qt::black));
    }

    void headerArrowAndTitles() {
        auto grid = makeGrid(3, 3, false);
        grid->setColumnWidth(1, 50);
        grid->headerCtrl()->setMinimumHeight(44); // room for a second line
        grid->headerCtrl()->resize(grid->headerCtrl()->width(), 44);
        grid->table()->insertColumn(3, "Weight\nkg, net of the tray", Qt::AlignLeft, 60);
        grid->sortByColumnClick(0);
        CHeaderCtrlEx* header = grid->headerCtrl();
        header->repaint();
        const QImage image = header->grab().toImage();
        const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
        const QRect arrow = header->sortArrowRect(section, false);
        QCOMPARE(arrow.right() + 1, section.right() + 1 - 5);
        QCOMPARE(arrow.width(), section.height() - 10);
        QVERIFY(header->titleRect(0, section).right() < arrow.left() - 1);
        // The arrow is drawn: some ink inside its square.
        bool ink = false;
        for (int x = arrow.left(); x <= arrow.right() && !ink; ++x)
            for (int y = arrow.top(); y <= arrow.bottom() && !ink; ++y)
                ink = qGray(image.pixel(x, y)) < 160;
        QVERIFY(ink);
        // Ascending points up: the triangle widens downwards.
        QList<int> widths;
        for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
            int n = 0;
            for (int x = arrow.left(); x <= arrow.right(); ++x)
                n += qGray(image.pixel(x, y)) < 160;
            if (n)
                widths << n;
        }
        QVERIFY(widths.size() >= 2);
        QVERIFY2(widths.last() > widths.first(), "ascending arrow points up");
        // A title that fits is centred vertically...
        const auto fits = inkRows(image, header->titleRect(0, section));
        QVERIFY(fits.first > 0);
        QVERIFY(qAbs((fits.first + fits.second) / 2 - section.center().y()) <= 2);
        // ...and one that does not starts at the top.
        const QRect narrow(header->sectionViewportPosition(3), 0, header->sectionSize(3), header->height());
        const auto wide = inkRows(image, header->titleRect(3, narrow));
        QVERIFY(wide.first >= 0 && wide.first < section.center().y() - 6);
        grid->clearSortIndicator();
        QCOMPARE(header->sortState(0), 0);
    }

    void demoWindowScreenshot() {
        CMFCListCtrlEx* grid = nullptr;
        auto demo = makeDemo(&grid);
        demo->show();
        QVERIFY(QTest::qWaitForWindowExposed(demo.get()));
        grid->sortByColumnClick(3);
        grid->selectCell(2, 1, CMFCListCtrlEx::Anchor);
        grid->selectCell(4, 3, CMFCListCtrlEx::Extend);
        demo->repaint();
        const QString path = artifactPath("grid-demo.png");
        QVERIFY(demo->grab().save(path));
        QVERIFY(QFileInfo(path).size() > 0);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (app.arguments().contains("--demo")) {
        CMFCListCtrlEx* grid = nullptr;
        auto demo = makeDemo(&grid);
        demo->show();
        return app.exec();
    }
    TestGridDrawing test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_grid_drawing.moc"
