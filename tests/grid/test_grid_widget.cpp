// SPDX-License-Identifier: MIT
// The grid with real mouse and key events on the offscreen platform: the text
// editor's flow, check cells, sorting by a title click, the cell range, the
// popup menu and the clipboard.
#include "grid_test_support.h"
#include "tests/support/screen_reader.h"

#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>

using namespace gridtest;

namespace {

using CellList = QList<QPair<int, int>>;

// Turns a spy's recorded emissions into (row, column) pairs in the order they came, so one
// comparison checks which cells were reported, how often and in what sequence. The spied signal
// must carry at least two arguments that convert to int: {{0, 1}, {0, 1}} means cell (0, 1) was
// reported twice.
CellList cells(const QSignalSpy& spy) {
    CellList out;
    for (const QList<QVariant>& args : spy)
        out.append({args.at(0).toInt(), args.at(1).toInt()});
    return out;
}

// Right-clicks a cell, waits for the popup and picks `choice` (empty: closes
// it); returns the menu's item texts.
QStringList rightClickMenu(CMFCListCtrlEx& grid, int row, int col, const QString& choice,
                           Qt::KeyboardModifiers mods = {}) {
    QStringList seen;
    bool shown = false;
    // Armed before the click, because `shown` is read right after it: the lambda has to run while
    // the popup is open and the click has not yet returned. It captures locals by reference, so it
    // must not fire after this function has ended.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        QAction* pick = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            seen << a->text();
            // Compares the whole text. A prefix match would confuse 复制 with 复制整行, which starts
            // with the same characters.
            if (a->text() == choice)
                pick = a;
        }
        // Return triggers the entry made active just before. With an empty or unmatched choice
        // `pick` stays null and the menu is closed instead, since an open popup would hold up the
        // click that raised it.
        if (pick)
            menu->setActiveAction(pick), QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    click(grid, row, col, Qt::RightButton, mods);
    // Only a warning, as a helper outside the test object; the caller notices through the empty
    // list or through the copy that did not happen.
    if (!shown)
        qWarning("no popup menu appeared");
    return seen;
}

// The exact menu texts, used both to pick an entry and to compare the list, so a reworded or
// reordered menu shows up in the tests that compare it.
const QString kCopy = QStringLiteral("复制");
const QString kCopyRows = QStringLiteral("复制整行");
const QString kPaste = QStringLiteral("粘贴");
const QString kUndo = QStringLiteral("撤销");
const QString kRedo = QStringLiteral("重做");

} // namespace

// Each slot builds its own grid, whose cells start with texts such as "r1c2" for row 1, column 2.
// Passing false as makeGrid's third argument leaves the cells without edit records, so they open
// no editor until one is set. Cell calls take (row, column), but anchorCell() and currentCell()
// return QPoint(column, row). The clipboard outlives a slot, so a slot sets it, clears it or
// copies to it before relying on its text.
class TestGridWidget : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    void clickOpensEditorAndEnterWritesOnce() {
        auto grid = makeGrid(3, 3);
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 1, 2);
        QVERIFY(grid->isEditing());
        auto* line = qobject_cast<QLineEdit*>(editorInput());
        QVERIFY(line);
        QCOMPARE(line->text(), QString("r1c2"));
        QCOMPARE(line->selectedText(), QString("r1c2")); // all selected: typing replaces
        QTest::keyClicks(line, "PLU 7");
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(1, 2), QString("PLU 7"));
        // One entry for five typed characters: the signal belongs to the write, not to the
        // keystrokes.
        QCOMPARE(cells(changed), CellList({{1, 2}}));
        QVERIFY(grid->hasFocus());

        // Opening and closing without a change tells nobody.
        click(*grid, 0, 0);
        // Asks for the input widget again, because `line` belonged to the editor that Return
        // closed and may be gone by now.
        QTest::keyClick(editorInput(), Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
    }

    void escapeWritesNothing() {
        auto grid = makeGrid(2, 2);
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 0, 1);
        QTest::keyClicks(editorInput(), "garbage");
        QTest::keyClick(editorInput(), Qt::Key_Escape);
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(0, 1), QString("r0c1"));
        QCOMPARE(changed.count(), 0);
    }

    void ctrlCInAnEditorCopiesTheRangeFirst() {
        auto grid = makeGrid(2, 2);
        click(*grid, 0, 1); // the press anchors a one-cell range, then the editor opens
        QVERIFY(grid->isEditing());
        // Opening selects the whole text, and a line edit copies its own selection. Left selected,
        // it would put the same "r0c1" on the clipboard and the check could not tell the two
        // copies apart.
        QTest::keyClick(editorInput(), Qt::Key_End); // nothing selected in the editor
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(editorInput(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("r0c1"));
        QVERIFY(grid->isEditing());
    }

    void unregisteredCellOpensNothing() {
        auto grid = makeGrid(2, 2, false);
        grid->setCellEditable(1, 1);
        click(*grid, 0, 0);
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->editRow(), 0); // the edit cell follows every left click
        click(*grid, 1, 1);
        QVERIFY(grid->isEditing());
    }

    void tabWritesAndMovesToTheNextRegisteredCell() {
        auto grid = makeGrid(2, 5, false);
        // Records at columns 0, 1 and 3 leave a gap at 2 and nothing after 3, so the three Tabs
        // below cover a neighbour, a skipped column and the end of the row.
        for (int c : {0, 1, 3})
            grid->setCellEditable(0, c);
        grid->setCellEditable(1, 0); // Tab never wraps to the next row
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 0, 0);
        QTest::keyClicks(editorInput(), "a");
        QTest::keyClick(editorInput(), Qt::Key_Tab);
        QCOMPARE(grid->itemText(0, 0), QString("a"));
        QVERIFY(grid->isEditing());
        QCOMPARE(grid->editCol(), 1);
        QTest::keyClick(editorInput(), Qt::Key_Tab); // unchanged: no notification
        QCOMPARE(grid->editCol(), 3);                // column 2 has no record
        QTest::keyClicks(editorInput(), "d");
        QTest::keyClick(editorInput(), Qt::Key_Tab);
        // Column 3 was the last cell of the row with a record: Tab still writes "d", but closes
        // the editor as there is nowhere to go.
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(0, 3), QString("d"));
        QCOMPARE(cells(changed), CellList({{0, 0}, {0, 3}}));
    }

    void clickOnAnotherCellCommitsAndOpensThatCell() {
        auto grid = makeGrid(3, 3);
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 0, 0);
        QTest::keyClicks(editorInput(), "first");
        click(*grid, 2, 1);
        QCOMPARE(grid->itemText(0, 0), QString("first"));
        // The spy holds the first cell alone: its text was written and reported on the way to the
        // second editor, which has changed nothing yet.
        QCOMPARE(cells(changed), CellList({{0, 0}}));
        QVERIFY(grid->isEditing());
        QCOMPARE(grid->editRow(), 2);
        QCOMPARE(qobject_cast<QLineEdit*>(editorInput())->text(), QString("r2c1"));
    }

    void scrollingCommitsTheOpenEditor() {
        // Sixty rows give the vertical scroll bar a range. If the rows fitted on screen,
        // setValue(20) would be clamped and nothing would scroll.
        auto grid = makeGrid(60, 3);
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 1, 1);
        QTest::keyClicks(editorInput(), "kept");
        grid->verticalScrollBar()->setValue(20);
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(1, 1), QString("kept"));
        QCOMPARE(cells(changed), CellList({{1, 1}}));
    }

    void longTextsSurviveEditingWhole() {
        auto grid = makeGrid(1, 2);
        // 301 characters with a non-ASCII one at the very end, so a length limit in the editor
        // would lose at least that last character.
        const QString longText = QString(300, u'x') + QStringLiteral("尾");
        grid->setItemText(0, 1, longText);
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 0, 1);
        QTest::keyClick(editorInput(), Qt::Key_Return);
        QCOMPARE(grid->itemText(0, 1), longText);
        // A shortened text would differ from the cell's and be written back as a change, so a
        // count of 0 also shows that the editor held it whole.
        QCOMPARE(changed.count(), 0);

        click(*grid, 0, 1);
        QTest::keyClick(editorInput(), Qt::Key_End);
        QTest::keyClicks(editorInput(), "!");
        QTest::keyClick(editorInput(), Qt::Key_Return);
        QCOMPARE(grid->itemText(0, 1), longText + "!");
        QCOMPARE(changed.count(), 1);
    }

    void checkCellsToggleOnClick() {
        auto grid = makeGrid(2, 3, false);
        grid->setCellRecord(SEditCtrl{0, 1, 0, {}, 0, 0, SEditCtrl::Check, nullptr});
        grid->setCellRecord(SEditCtrl{1, 1, 0, {}, 1, 1, SEditCtrl::Check, nullptr});
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 0, 1);
        // The state lives in the cell's text. "r0c1" is neither mark and becomes the check mark on
        // the first click; the next click turns that into the cross.
        QCOMPARE(grid->itemText(0, 1), QString(u'\u221A'));
        QVERIFY(!grid->isEditing());
        click(*grid, 0, 1);
        QCOMPARE(grid->itemText(0, 1), QString(u'\u00D7'));
        QCOMPARE(cells(changed), CellList({{0, 1}, {0, 1}}));
        click(*grid, 1, 1); // disabled
        QCOMPARE(grid->itemText(1, 1), QString("r1c1"));
        QCOMPARE(changed.count(), 2);
    }

    // Follows three rows and a blank one through both sort directions, checking that texts,
    // colours and edit records travel together. A record or colour left at its old index would
    // then belong to another row's data.
    void titleClickSortsWithRecordsColoursAndBlankRowLast() {
        auto grid = makeGrid(0, 2, false);
        const char* rows[][2] = {{"10", "ten"}, {"9", "nine"}, {"100", "hundred"}};
        for (int r = 0; r < 3; ++r) {
            grid->insertItem(r, rows[r][0]);
            grid->setItemText(r, 1, rows[r][1]);
        }
        grid->setRowColor(1, 0x00FF00);
        grid->setCellEditable(1, 1); // "nine"
        grid->insertItem(3, "");     // the blank row
        grid->setRowColor(3, 0x6464F0);
        grid->setCellEditable(3, 0);
        QSignalSpy clicked(grid.get(), &CMFCListCtrlEx::columnClicked);

        CHeaderCtrlEx* header = grid->headerCtrl();
        // Twenty pixels into the section keeps the press off its border, where a header can start
        // a resize instead of reporting a click.
        const QPoint title(header->sectionViewportPosition(0) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 0);
        QCOMPARE(header->sortState(0), 1);
        QStringList names;
        for (int r = 0; r < 4; ++r)
            names << grid->itemText(r, 1);
        // Sorted as text the order would be "10", "100", "9", giving ten, hundred, nine.
        QCOMPARE(names, QStringList({"nine", "ten", "hundred", ""})); // as numbers: 9 < 10 < 100
        QCOMPARE(grid->OnGetCellBkColor(0, 0), QColor(0, 0xFF, 0));
        QVERIFY(grid->findCellRecord(0, 1));
        // Index 1 is where the record of "nine" was set; "ten" is there now and has none, so the
        // record was moved and not copied.
        QVERIFY(!grid->findCellRecord(1, 1));
        // The low byte of a row colour is red: 0x6464F0 has blue 0x64, green 0x64 and red 0xF0.
        // The green row cannot show this, as 0x00FF00 reads the same in either byte order.
        QCOMPARE(grid->OnGetCellBkColor(3, 0), QColor(0xF0, 0x64, 0x64));

        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        // A second click on the same title reverses the order to 100, 10, 9. The blank row is
        // exempt from the reversal and keeps index 3.
        QCOMPARE(header->sortState(0), -1);
        QCOMPARE(grid->itemText(0, 1), QString("hundred"));
        QCOMPARE(grid->itemText(3, 1), QString()); // the blank row stays last
        QVERIFY(grid->findCellRecord(3, 0));
        QVERIFY(grid->findCellRecord(2, 1)); // "nine" is now third

        grid->clearSortIndicator();
        QCOMPARE(header->sortState(0), 0);
    }

    // The commit must come before the sort. The editor is open on row 0, "b", and sorting gives a,
    // b, c; a commit made afterwards by row number would put "edited" next to "a".
    void titleClickWhileEditingWritesIntoTheEditedRowFirst() {
        auto grid = makeGrid(3, 2);
        grid->setItemText(0, 0, "b");
        grid->setItemText(1, 0, "c");
        grid->setItemText(2, 0, "a");
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 0, 1);
        QTest::keyClicks(editorInput(), "edited");
        CHeaderCtrlEx* header = grid->headerCtrl();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, header->height() / 2));
        QVERIFY(!grid->isEditing());
        // Reported with row 0, the position the row had before the sort moved it to 1.
        QCOMPARE(cells(changed), CellList({{0, 1}}));
        QCOMPARE(grid->itemText(1, 0), QString("b")); // "b" sorted to the middle, with its new text
        QCOMPARE(grid->itemText(1, 1), QString("edited"));
    }

    void rangeWithRightDragAndShiftThenCopyThroughTheMenu() {
        auto grid = makeGrid(5, 4);
        // A right press on a registered cell starts a range without opening an editor.
        QTest::mousePress(grid->viewport(), Qt::RightButton, {}, cellCenter(*grid, 1, 1));
        QTest::mouseMove(grid->viewport(), cellCenter(*grid, 2, 3));
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->anchorCell(), QPoint(1, 1));
        QCOMPARE(grid->currentCell(), QPoint(3, 2));
        // Releasing the right button opens the popup, so the timer that closes it has to be armed
        // before the release.
        QTimer::singleShot(0, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, cellCenter(*grid, 2, 3));
        QVERIFY(grid->isRangeShown());

        // A right click inside the range keeps it and the menu copies it.
        QCOMPARE(rightClickMenu(*grid, 2, 2, kCopy), QStringList({kCopy, kCopyRows, kPaste, kUndo, kRedo}));
        // Tabs separate the cells and CR LF the rows, with no break after the last row. The range
        // is rows 1 to 2 by columns 1 to 3, as dragged.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("r1c1\tr1c2\tr1c3\r\nr2c1\tr2c2\tr2c3"));
        QCOMPARE(grid->currentCell(), QPoint(3, 2));

        // Shift and a right press outside extend from the anchor.
        rightClickMenu(*grid, 3, 0, kCopyRows, Qt::ShiftModifier);
        QCOMPARE(grid->anchorCell(), QPoint(1, 1));
        QCOMPARE(grid->currentCell(), QPoint(0, 3));
        // The range now covers columns 0 to 1 of rows 1 to 3, with the current cell left of the
        // anchor. Copying whole rows uses just its row span and takes the full width of four
        // columns.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("r1c0\tr1c1\tr1c2\tr1c3\r\nr2c0\tr2c1\tr2c2\tr2c3\r\nr3c0\tr3c1\tr3c2\tr3c3"));

        // A right click outside the range starts a new one-cell range.
        rightClickMenu(*grid, 4, 3, QString());
        QCOMPARE(grid->anchorCell(), QPoint(3, 4));
        QCOMPARE(grid->currentCell(), QPoint(3, 4));
    }

    void pasteItemOnlyForCellsThatTakeText() {
        auto grid = makeGrid(2, 2, false);
        grid->setCellEditable(0, 0);
        grid->setCellRecord(SEditCtrl{0, 1, 0, {}, 0, 0, SEditCtrl::DropList, nullptr});
        QCOMPARE(rightClickMenu(*grid, 0, 0, QString()).size(), 5);
        // For a cell that takes no text the paste entry is left out of the menu, not merely
        // disabled, so four entries remain of the five.
        QCOMPARE(rightClickMenu(*grid, 0, 1, QString()), QStringList({kCopy, kCopyRows, kUndo, kRedo}));
        QCOMPARE(rightClickMenu(*grid, 1, 1, QString()), QStringList({kCopy, kCopyRows, kUndo, kRedo}));
    }

    void leftDragMarksARangeAndCtrlCCopiesIt() {
        // A 400 by 200 view is too small for 40 rows, so the drag can leave it at the bottom with
        // rows still to scroll to. The cells have no records, so the left press starts a range
        // without an editor in the way.
        auto grid = makeGrid(40, 3, false, {400, 200});
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 0, 0));
        QTest::mouseMove(grid->viewport(), cellCenter(*grid, 1, 1));
        // Dragging past the right and bottom edges clamps to the last column
        // and row on screen, and scrolls the rows along.
        QTest::mouseMove(grid->viewport(),
                         QPoint(grid->viewport()->width() + 50, grid->viewport()->height() + 10));
        // Released near the top left corner on purpose: the range ends where the last move put it,
        // so the current column stays 2 and does not jump back to 0.
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(grid->anchorCell(), QPoint(0, 0));
        QCOMPARE(grid->currentCell().x(), 2);
        // Just a lower bound, since the row reached depends on row height and on how far the view
        // scrolled.
        QVERIFY(grid->currentCell().y() > 1);
        QVERIFY(grid->verticalScrollBar()->value() > 0);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(grid.get(), Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
        // The range starts at row 0, so a current row of 9, say, means 10 lines. A trailing line
        // break in the copy would add an empty one and fail here.
        QCOMPARE(lines.size(), grid->currentCell().y() + 1);
        QCOMPARE(lines.first(), QString("r0c0\tr0c1\tr0c2"));
    }

    void pasteFollowsTheClipboardText() {
        auto grid = makeGrid(3, 4);
        grid->setCellRecord(SEditCtrl{1, 2, 0, {}, 0, 0, SEditCtrl::Check, nullptr}); // takes no text
        grid->selectCell(1, 1, CMFCListCtrlEx::Anchor);
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        // As a spreadsheet puts it: ends with CR LF, wider and longer than the table.
        QGuiApplication::clipboard()->setText("a\tb\tc\td\te\r\nf\tg\r\nh\r\nlost\r\n");
        // Starts at (1, 1) in a table of 3 rows and 4 columns. "a", "b" and "c" are aimed at
        // columns 1 to 3, while "d" and "e" lie past the last column. "f" and "g" go to row 2; "h"
        // and "lost" fall below the last row and are dropped, and no row is added for them.
        grid->pasteRange();
        QCOMPARE(grid->itemText(1, 1), QString("a"));
        QCOMPARE(grid->itemText(1, 2), QString("r1c2")); // skipped...
        QCOMPARE(grid->itemText(1, 3), QString("c"));    // ...and "c" still lands in its own column
        QCOMPARE(grid->itemText(2, 1), QString("f"));
        QCOMPARE(grid->itemText(2, 2), QString("g"));
        // The second clipboard row has two fields, so column 3 of that row is left alone and not
        // emptied.
        QCOMPARE(grid->itemText(2, 3), QString("r2c3"));
        QCOMPARE(grid->itemCount(), 3);
        QCOMPARE(cells(changed), CellList({{1, 1}, {1, 3}, {2, 1}, {2, 2}}));

        // A final line break ends the last row: the row below keeps its text.
        changed.clear();
        grid->selectCell(0, 0, CMFCListCtrlEx::Anchor);
        QGuiApplication::clipboard()->setText("x\r\n");
        grid->pasteRange();
        QCOMPARE(grid->itemText(0, 0), QString("x"));
        QCOMPARE(grid->itemText(1, 0), QString("r1c0"));
        QCOMPARE(cells(changed), CellList({{0, 0}}));

        // An empty clipboard sets the start cell to an empty text.
        QGuiApplication::clipboard()->clear();
        grid->selectCell(2, 3, CMFCListCtrlEx::Anchor);
        // Empty text parses to one row holding one empty field, not to no rows, so there is one
        // cell to write.
        grid->pasteRange();
        QCOMPARE(grid->itemText(2, 3), QString());
    }

    void pasteIntoTheBlankRowGoesOnIntoRowsAddedMeanwhile() {
        // The main window appends a new blank row when the last row gets filled.
        auto grid = makeGrid(1, 2);
        // Runs inside the paste, straight after a cell is written. The new row's cells need their
        // records at once, because the next pasted field is aimed at them and a cell without a
        // record takes no text. Column 1 is the last of the two, so waiting for it means the row
        // is complete.
        connect(grid.get(), &CMFCListCtrlEx::cellChanged, grid.get(), [&](int row, int col) {
            if (col == 1 && row == grid->itemCount() - 1) {
                const int added = grid->insertItem(grid->itemCount(), QString());
                grid->setCellEditable(added, 0);
                grid->setCellEditable(added, 1);
            }
        });
        grid->selectCell(0, 0, CMFCListCtrlEx::Anchor);
        QGuiApplication::clipboard()->setText("1\tone\r\n2\ttwo\r\n3\tthree");
        grid->pasteRange();
        // The table starts with one row. "one", "two" and "three" each complete the last row and
        // add another: 1, 2, 3, then 4 rows, the last one empty. A paste that fixed its row limit
        // at the start would stop after "one".
        QCOMPARE(grid->itemCount(), 4);
        QCOMPARE(grid->itemText(2, 1), QString("three"));
    }

    void withoutARangeTheCommandsDoNothing() {
        auto grid = makeGrid(2, 2);
        QGuiApplication::clipboard()->setText("untouched");
        grid->copyRange();
        grid->copyRows();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        // The clipboard still holds "untouched", so a paste that fell back to the first cell would
        // show up there.
        grid->pasteRange();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(grid->itemText(0, 0), QString("r0c0"));
    }

    void deleteAllForgetsTheRangeAndAnOpenEditor() {
        auto grid = makeGrid(3, 3);
        click(*grid, 1, 1);
        QTest::keyClicks(editorInput(), "typed");
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        // The row being edited disappears with the rest, so "typed" is discarded and not written:
        // the spy, attached after the typing, stays empty. Columns survive this call and have to
        // be deleted separately.
        grid->deleteAllItems();
        QVERIFY(!grid->isEditing());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(grid->anchorCell(), QPoint(-1, -1));
        QVERIFY(!grid->isRangeShown());
        QCOMPARE(grid->selectionMark(), -1);
        QCOMPARE(grid->columnCount(), 3);
    }

    void editorFollowsItsRowWhenRowsAreInsertedAbove() {
        auto grid = makeGrid(3, 2);
        click(*grid, 2, 1);
        QTest::keyClicks(editorInput(), "mine");
        grid->insertItem(0, "new first");
        QTest::keyClick(editorInput(), Qt::Key_Return);
        // The editor opened on row 2, and the insertion at 0 moved its row to 3. Writing by the
        // old number would have overwritten "r1c1", which now sits at row 2.
        QCOMPARE(grid->itemText(3, 1), QString("mine"));
        QCOMPARE(grid->itemText(2, 1), QString("r1c1"));
    }

    // The view holds the editor: one whose row goes is cancelled and gone,
    // one above or below the removed rows stays on its own row, and the grid
    // opens editors again afterwards.
    void removingRowsUnderAnOpenEditor() {
        auto grid = makeGrid(5, 2);
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 2, 1);
        // A QPointer turns null when its widget is destroyed. The check below waits for that,
        // because closing an editor and deleting it need not happen in the same step.
        QPointer<QWidget> editor = editorInput();
        QTest::keyClicks(editor, "lost");
        grid->deleteItem(2);
        QVERIFY(!grid->isEditing());
        QTRY_VERIFY(editor.isNull());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(grid->itemText(2, 1), QString("r3c1"));

        click(*grid, 3, 1); // "r4c1"
        QTest::keyClicks(editorInput(), "kept");
        grid->deleteItem(0);
        QVERIFY(grid->isEditing());
        // Deleting row 0 moves the edited row from 3 to 2, and the write and its notification use
        // the new number.
        QCOMPARE(grid->editRow(), 2);
        QTest::keyClick(editorInput(), Qt::Key_Return);
        QCOMPARE(grid->itemText(2, 1), QString("kept"));
        QCOMPARE(cells(changed), CellList({{2, 1}}));
        click(*grid, 0, 0);
        QVERIFY(grid->isEditing());
    }

    void selectionMarkIsTheClickedRow() {
        auto grid = makeGrid(4, 2, false);
        QCOMPARE(grid->selectionMark(), -1);
        click(*grid, 2, 1);
        QCOMPARE(grid->selectionMark(), 2);
        grid->deleteItem(2);
        click(*grid, 0, 0);
        QCOMPARE(grid->selectionMark(), 0);
    }

    void tooltipShowsTheFirst79Characters() {
        auto grid = makeGrid(2, 2);
        // 100 characters, so the cut at 79 falls inside the second part: 60 times a, then 19 times
        // b.
        const QString text = QString(60, u'a') + QString(40, u'b');
        grid->setItemText(1, 1, text);
        QRect cell;
        const QPoint at = cellCenter(*grid, 1, 1);
        const int id = grid->OnToolHitTest(at, &cell);
        // The id packs the cell as row * 1024 + column + 1, here 1026. The added 1 gives cell (0,
        // 0) the id 1 and leaves 0 for "no cell". Ids stay distinct only below 1024 columns:
        // column 1024 of row 0 would share 1025 with column 0 of row 1.
        QCOMPARE(id, 1 * 1024 + 1 + 1);
        QVERIFY(cell.contains(at));
        QCOMPARE(grid->toolTipText(id), text.left(79));
        QCOMPARE(grid->toolTipText(0), QString());
        QCOMPARE(grid->OnToolHitTest(QPoint(grid->viewport()->width() - 2, grid->viewport()->height() - 2)),
                 0);
        // Also through the real tooltip event.
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), text.left(79));
    }

    void swapPutsAnOffscreenTableInPlace() {
        auto grid = makeGrid(2, 2);
        // A sort arrow and a range are set up first, so that the checks after the swap can show
        // both were dropped with the old table.
        grid->headerCtrl()->setSortColumn(1, true);
        grid->selectCell(0, 0, CMFCListCtrlEx::Anchor);
        auto fresh = std::make_unique<velmora::GoodsTableModel>();
        checkModel(fresh.get());
        fresh->insertColumn(0, "Imported", Qt::AlignLeft, 140);
        fresh->insertItem(0, "from file");
        fresh->setCellEditable(0, 0);
        // Ownership crosses both ways: the grid takes the new table, and the caller gets the old
        // one back with its contents intact and decides when it dies.
        auto old = grid->swapTable(std::move(fresh));
        QCOMPARE(old->itemText(1, 1), QString("r1c1"));
        QCOMPARE(grid->columnCount(), 1);
        QCOMPARE(grid->itemText(0, 0), QString("from file"));
        QCOMPARE(grid->columnWidth(0), 140);
        QCOMPARE(grid->headerCtrl()->sortState(1), 0);
        QCOMPARE(grid->anchorCell(), QPoint(-1, -1));
        // Destroying the old table before the click makes the grid prove that it works from the
        // new one alone.
        old.reset();
        click(*grid, 0, 0);
        QVERIFY(grid->isEditing());
    }

    // Every kind of change with a row selected and the current cell on it, as
    // the operator leaves them before Delete or a read: the selection, the
    // view and the screen reader ask about rows while the change's signals
    // run, and the model tester checks each change on the way.
    void changesWithASelectedRowUnderAScreenReader() {
        auto grid = makeGrid(5, 3);
        grid->setFocus();
        // Puts the cursor on the row and confirms that the selection mark followed, so each step
        // below really starts with that row selected.
        const auto select = [&](int row) {
            grid->moveCursorTo(row, 1, false);
            QCOMPARE(grid->selectionMark(), row);
        };
        // The count so far; the final check needs it to have grown, or the changes would have run
        // with no reader listening.
        const int heard = velmora::test::ScreenReader::events();

        select(2);
        QVERIFY(grid->deleteItemUndoably(2)); // the selected row goes
        QCOMPARE(grid->itemText(2, 0), QString("r3c0"));
        select(2);
        grid->undo(); // comes back above the selection
        QCOMPARE(grid->itemText(2, 0), QString("r2c0"));
        select(2);
        // Rows are r0, r1, r3, r4 again after this, so index 3 in the next step is the last row,
        // and removing it leaves r0, r1, r3.
        grid->redo(); // and goes again while selected
        QCOMPARE(grid->itemCount(), 4);
        select(3); // the last row
        QVERIFY(grid->deleteItem(3));
        QCOMPARE(grid->itemCount(), 3);

        select(0);
        grid->sortByColumnClick(0);
        // The first click sorts ascending, which is already the order; the second gives r3, r1,
        // r0. The selection goes with its row from 0 to 2.
        grid->sortByColumnClick(0); // descending: the selected row moves to the end
        QCOMPARE(grid->itemText(2, 0), QString("r0c0"));
        QCOMPARE(grid->selectionMark(), 2);
        grid->undo();
        QCOMPARE(grid->itemText(0, 0), QString("r0c0"));

        select(1);
        grid->insertItem(0, "above");
        grid->insertColumn(0, "First");
        // One row and one column were inserted in front, so the text once at (1, 0) is found at
        // (2, 1).
        QCOMPARE(grid->itemText(2, 1), QString("r1c0"));
        QVERIFY(grid->deleteColumn(0));
        QVERIFY(grid->deleteColumn(1));

        // A read: the table goes whole, the rows come back in one batch.
        select(3);
        grid->deleteAllItems();
        while (grid->columnCount() > 0)
            grid->deleteColumn(0);
        for (int c = 0; c < 2; ++c)
            grid->insertColumn(c, QStringLiteral("R%1").arg(c));
        for (int r = 0; r < 6; ++r) {
            // The views refer to these strings without copying them, so `texts` has to stay alive
            // until insertEditableItem returns.
            const QString texts[] = {QString::number(r), QStringLiteral("read %1").arg(r)};
            const QStringView views[] = {texts[0], texts[1]};
            grid->insertEditableItem(r, views, 2);
        }
        // Inserted rows are announced later from the event loop, so the test waits until the count
        // reaches 6 before it selects row 5, which the view could not know about earlier.
        QTRY_COMPARE(grid->table()->announcedRowCount(), 6);
        select(5);
        QVERIFY(grid->deleteItem(5));
        QVERIFY(velmora::test::ScreenReader::events() > heard);
    }

    void cellsAndTitlesReachAccessibility() {
        auto grid = makeGrid(2, 2);
        // The interface belongs to Qt's accessibility cache, so the test must not delete it.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid.get());
        QVERIFY(iface);
        QAccessibleTableInterface* table = iface->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), QString("r1c1"));
        QCOMPARE(table->columnDescription(1), QString("Col1"));
    }
};

// Supplies a main() with the QApplication that widgets need. The moc include has to follow because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGridWidget)
#include "test_grid_widget.moc"
