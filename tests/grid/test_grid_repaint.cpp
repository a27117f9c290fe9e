// SPDX-License-Identifier: MIT
// When the grid paints its page again as rows arrive. A read appends a row per
// round trip below the page; the view learns of them in batches and lays
// itself out for each, and that must not paint the unchanged page again. Any
// other change in the same interval paints it. What the viewport shows is
// read back from the offscreen platform's backing store and compared with a
// fresh rendering of the grid, so a page left stale shows as a difference.
#include "grid_test_support.h"
#include "tests/support/screen_reader.h"

#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>

using namespace gridtest;

namespace {

constexpr int kCols = 6;
// Generous: a loaded CI machine may take long for a turn of the event loop.
constexpr int kWaitMs = 10000;

// The viewport's paint events, and a way to wait until everything asked of
// it so far has been painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }

    // The pixel update() asks for in settle(); it joins whatever is pending.
    static QRect probe() { return QRect(0, 0, 1, 1); }
    bool settle() {
        m_probeSeen = false;
        m_viewport->update(probe());
        return QTest::qWaitFor([this] { return m_probeSeen; }, kWaitMs);
    }
    void reset() { painted = QRegion(); }
    bool paintedWholePage() const { return (QRegion(m_viewport->rect()) - painted).isEmpty(); }

    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_viewport && e->type() == QEvent::Paint) {
            const QRegion region = static_cast<QPaintEvent*>(e)->region();
            painted += region;
            if (region.contains(probe().topLeft()))
                m_probeSeen = true;
        }
        return false;
    }

private:
    QWidget* m_viewport;
    bool m_probeSeen = false;
};

// Rows as a read puts them in: appended at the end, then the cells set.
void appendRows(CMFCListCtrlEx& grid, int count) {
    for (int i = 0; i < count; ++i) {
        const int row = grid.insertItem(grid.itemCount(), QString());
        for (int c = 0; c < grid.columnCount(); ++c)
            grid.setItemText(row, c, QStringLiteral("new%1c%2").arg(row).arg(c));
    }
}

// What the viewport shows on the screen (the platform's backing store).
QImage onScreen(CMFCListCtrlEx& grid) {
    QWidget* viewport = grid.viewport();
    const QPoint at = viewport->mapTo(grid.window(), QPoint(0, 0));
    return grid.screen()
        ->grabWindow(grid.window()->winId(), at.x(), at.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The viewport painted afresh from the table as it is now.
QImage rendered(CMFCListCtrlEx& grid) {
    return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The vertical scroll bar's maximum for `rows` rows: one step per row, the
// last page holding the rows that fit whole.
int expectedMaximum(const CMFCListCtrlEx& grid, int rows) {
    return std::max(0, rows - grid.viewport()->height() / grid.defaultRowHeight());
}

// The widget of the window cell makePartialPageGrid puts on the page lies
// over its cell, wherever the cell went.
bool windowOverItsCell(const CMFCListCtrlEx& grid) {
    for (int r = 0; r < grid.itemCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c) {
            SEditCtrl rec;
            if (grid.findCellRecord(r, c, &rec) && rec.nType == SEditCtrl::Window)
                return rec.pCtrl && rec.pCtrl->isVisible() &&
                       rec.pCtrl->geometry() == grid.visualRect(grid.model()->index(r, c));
        }
    return false;
}

// A grid whose page ends inside a row, as most window sizes leave it, with a
// window cell on the page.
std::unique_ptr<CMFCListCtrlEx> makePartialPageGrid(int rows) {
    auto grid = makeGrid(rows, kCols, false);
    grid->setCellRecord(
        SEditCtrl{3, 2, 0, {}, 0, 0, SEditCtrl::Window, new QLabel(QStringLiteral("window"))});
    const int rowHeight = grid->defaultRowHeight();
    const int extra = (rowHeight / 2 - grid->viewport()->height() % rowHeight + rowHeight) % rowHeight;
    grid->resize(grid->width(), grid->height() + extra);
    if (!QTest::qWaitFor([&] { return grid->viewport()->height() % rowHeight == rowHeight / 2; }, kWaitMs))
        return nullptr;
    grid->doItemsLayout(); // laid out at the new size, so the next layout is the test's
    return grid;
}

enum class Change { None, ScrolledToEnd, InsertTop, InsertMiddle, Remove, Sort, InsertColumn };

} // namespace

Q_DECLARE_METATYPE(Change)

class TestGridRepaint : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    void rowsBelowAFullPageDoNotPaintIt() {
        auto grid = makePartialPageGrid(40);
        QVERIFY(grid);
        PaintWatch watch(grid->viewport());
        QVERIFY(watch.settle());
        watch.reset();

        // Announced on the beat.
        appendRows(*grid, 30);
        QScrollBar* bar = grid->verticalScrollBar();
        QTRY_COMPARE_WITH_TIMEOUT(bar->maximum(), expectedMaximum(*grid, 70), kWaitMs);
        QVERIFY(watch.settle());
        QVERIFY2((watch.painted - PaintWatch::probe()).isEmpty(), "the page was painted again");
        QCOMPARE(onScreen(*grid), rendered(*grid));

        // Announced by a paint the view does for another reason: one cell
        // on the page changed. Only that cell is painted.
        QVERIFY(watch.settle());
        watch.reset();
        appendRows(*grid, 10);
        grid->setItemText(2, 1, QStringLiteral("changed"));
        const QRect cell = grid->visualRect(grid->model()->index(2, 1));
        QTRY_COMPARE_WITH_TIMEOUT(bar->maximum(), expectedMaximum(*grid, 80), kWaitMs);
        QVERIFY(watch.settle());
        QVERIFY2((watch.painted - cell - PaintWatch::probe()).isEmpty(), "the page was painted again");
        QVERIFY(windowOverItsCell(*grid));
        QCOMPARE(onScreen(*grid), rendered(*grid));

        // Scrolled down, the page shows the new rows.
        bar->setValue(bar->maximum());
        QVERIFY(watch.settle());
        QCOMPARE(grid->rowAt(grid->viewport()->height() - 1), 79);
        QCOMPARE(grid->itemText(79, 0), QStringLiteral("new79c0"));
        QCOMPARE(onScreen(*grid), rendered(*grid));
    }

    void otherChangesWithRowsBelowPaintThePage_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<Change>("change");
        QTest::newRow("page not full yet") << 5 << Change::None;
        QTest::newRow("page scrolled to the end") << 40 << Change::ScrolledToEnd;
        QTest::newRow("row inserted at the top") << 40 << Change::InsertTop;
        QTest::newRow("row inserted on the page") << 40 << Change::InsertMiddle;
        QTest::newRow("row removed") << 40 << Change::Remove;
        QTest::newRow("sorted") << 40 << Change::Sort;
        QTest::newRow("column inserted") << 40 << Change::InsertColumn;
    }
    void otherChangesWithRowsBelowPaintThePage() {
        QFETCH(int, rows);
        QFETCH(Change, change);
        auto grid = makePartialPageGrid(rows);
        QVERIFY(grid);
        PaintWatch watch(grid->viewport());
        QScrollBar* bar = grid->verticalScrollBar();
        if (change == Change::ScrolledToEnd)
            bar->setValue(bar->maximum());
        QVERIFY(watch.settle());
        watch.reset();

        // Rows appended and announced, then the other change, all before the
        // view lays itself out.
        appendRows(*grid, 3);
        grid->table()->announceRows();
        switch (change) {
        case Change::None:
        case Change::ScrolledToEnd:
            break;
        case Change::InsertTop:
            grid->insertItem(0, QStringLiteral("top"));
            break;
        case Change::InsertMiddle:
            grid->insertItem(3, QStringLiteral("middle"));
            break;
        case Change::Remove:
            grid->deleteItem(1);
            break;
        case Change::Sort:
            grid->sortByColumnClick(0); // "r10c0" comes before "r2c0"
            break;
        case Change::InsertColumn:
            grid->insertColumn(0, QStringLiteral("First"), Qt::AlignLeft, 60);
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(watch.paintedWholePage(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bar->maximum(), expectedMaximum(*grid, grid->itemCount()), kWaitMs);
        QVERIFY(watch.settle());
        QVERIFY(windowOverItsCell(*grid));
        QCOMPARE(onScreen(*grid), rendered(*grid));
    }
};

QTEST_MAIN(TestGridRepaint)
#include "test_grid_repaint.moc"
