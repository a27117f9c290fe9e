// SPDX-License-Identifier: MIT
// The editors other than the single-line text editor, opened by real clicks on
// cells whose records carry their kinds, plus window cells and widened editors.
#include "grid_test_support.h"
#include "tests/support/screen_reader.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace gridtest;

namespace {

// Sets only position, kind and list; the other fields stay as SEditCtrl's construction leaves
// them. Cases that need nLastCol or pCtrl set them on the returned copy before handing it to
// setCellRecord().
SEditCtrl record(int row, int col, int kind, const QString& list = {}) {
    SEditCtrl rec;
    rec.nRow = row;
    rec.nCol = col;
    rec.nType = kind;
    rec.strList = list;
    return rec;
}

// Gives null both when no editor is open and when the open one is of another class, so a single
// QVERIFY on the result proves the click opened an editor of the expected kind.
template <typename T> T* openEditorAs(CMFCListCtrlEx& grid) {
    return grid.activeEditor() ? dynamic_cast<T*>(grid.activeEditor()) : nullptr;
}

} // namespace

// Each test builds its own grid, so nothing passes from one case to the next except the screen
// reader member, which lives through them all. The usual path is makeGrid(), a record for the
// kind, a click on the cell, then keys sent to the focus widget, because the input may belong to a
// child of the editor.
class TestCellEditors : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    // The list is split at "$", and the trailing "$" counts too, giving the empty item at index 2.
    // "kg" matches none of the three, so it is appended as a fourth and shown. The cell text has
    // to be set before the click, since the editor takes it on opening.
    void dropDownShowsAnUnlistedTextAsItsLastItem() {
        auto grid = makeGrid(2, 2);
        grid->setItemText(0, 1, "kg");
        grid->setCellRecord(record(0, 1, SEditCtrl::DropDown, "pcs$box$"));
        click(*grid, 0, 1);
        auto* combo = openEditorAs<CComboBoxExt>(*grid);
        QVERIFY(combo);
        QCOMPARE(combo->controlId(), 110);
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->count(), 4); // "pcs", "box", "" and the cell's "kg"
        QCOMPARE(combo->itemText(2), QString());
        QCOMPARE(combo->currentText(), QString("kg"));
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        // Escape must close the editor without a cellChanged, even though the list was extended
        // with the cell's own text.
        QTest::keyClick(editorInput(), Qt::Key_Escape);
        QVERIFY(!grid->isEditing());
        QCOMPARE(changed.count(), 0);

        // A text that begins an item (any case) selects that item.
        grid->setItemText(0, 1, "BO");
        click(*grid, 0, 1);
        combo = openEditorAs<CComboBoxExt>(*grid);
        // "BO" begins "box", so no extra item is appended: the count is back to the three of the
        // record, and index 1 is current.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentIndex(), 1);
    }

    // A pick from a fixed list is the whole edit: it writes the cell, reports one change and
    // closes the editor with no further key or click.
    void dropListWritesTheChosenItemAtOnce() {
        auto grid = makeGrid(2, 2);
        grid->setCellRecord(record(1, 0, SEditCtrl::DropList, "apple$pear$plum"));
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 1, 0);
        auto* combo = openEditorAs<CComboBoxExt>(*grid);
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QAbstractItemView* list = combo->view();
        QTRY_VERIFY(list->isVisible()); // dropped down on opening
        const QModelIndex pear = list->model()->index(1, 0);
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates, so the click has to go there rather than to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(pear).center());
        QTRY_VERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(1, 0), QString("pear"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(grid->hasFocus()); // list editors give the focus back
    }

    // The written text ends at the first tab if there is one, and only otherwise at a bar. So
    // "A|B\tC" gives "A|B", while "A|B" gives "A".
    void multiColumnListWritesTheFirstColumn_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("written");
        QTest::newRow("code tab name") << "A12\tApple"
                                       << "A12";
        QTest::newRow("bar") << "A|B"
                             << "A";
        QTest::newRow("tab before bar") << "A|B\tC"
                                        << "A|B";
        // A bar at position 0 does not cut, as nothing would be left to write; the whole item goes
        // into the cell.
        QTest::newRow("leading bar") << "|lead"
                                     << "|lead";
        QTest::newRow("plain") << "plain"
                               << "plain";
    }
    void multiColumnListWritesTheFirstColumn() {
        QFETCH(QString, item);
        QFETCH(QString, written);
        auto grid = makeGrid(1, 2);
        grid->setItemText(0, 1, "");
        // "first$" puts the item under test at row 1 of the list, so the click has to choose it
        // and cannot pass on a preselected first row. The cell starts empty for the same reason.
        grid->setCellRecord(record(0, 1, SEditCtrl::MultiColumnList, "first$" + item));
        click(*grid, 0, 1);
        auto* combo = openEditorAs<CComboBoxMCExt>(*grid);
        QVERIFY(combo);
        QCOMPARE(combo->controlId(), 111);
        QAbstractItemView* list = combo->view();
        QTRY_VERIFY(list->isVisible());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).center());
        QTRY_VERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(0, 1), written);
    }

    void calendarReadsTheCellDateAndWritesThePickedDay() {
        auto grid = makeGrid(2, 4, true, {700, 400});
        grid->setItemText(0, 3, "2024/3/5");
        grid->setCellRecord(record(0, 3, SEditCtrl::Date));
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 0, 3);
        auto* calendar = openEditorAs<CMonthCalCtrlEx>(*grid);
        QVERIFY(calendar);
        QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 5));
        QCOMPARE(calendar->size(), QSize(270, 160));
        const QRect cell = grid->visualRect(grid->model()->index(0, 3));
        // geometry() is relative to the calendar's parent, so the cell corner is mapped there
        // first. QRect's right() and bottom() are the last pixels inside: equal right() values
        // mean flush right edges, and a top of bottom + 1 means the calendar starts directly below
        // the cell.
        const QPoint cellBottomRight = grid->viewport()->mapTo(calendar->parentWidget(), cell.bottomRight());
        QCOMPARE(calendar->geometry().right(), cellBottomRight.x());
        QCOMPARE(calendar->geometry().top(), cellBottomRight.y() + 1);
        // Each Right moves the selection by one day, 5 to 6 to 7 March, and Return writes it. The
        // cell then holds the padded, dashed form whatever form it was read from.
        QTest::keyClick(editorInput(), Qt::Key_Right);
        QTest::keyClick(editorInput(), Qt::Key_Right);
        QTest::keyClick(editorInput(), Qt::Key_Return);
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(0, 3), QString("2024-03-07"));
        QCOMPARE(changed.count(), 1);

        // Closed by a click elsewhere without a pick: still written in its own form.
        grid->setItemText(0, 3, "2024/3/5");
        click(*grid, 0, 3);
        click(*grid, 1, 0);
        QCOMPARE(grid->itemText(0, 3), QString("2024-03-05"));

        // Escape writes nothing.
        grid->setItemText(0, 3, "2024/3/5");
        click(*grid, 0, 3);
        // Moves to 6 March first, so that Escape has a changed selection to discard.
        QTest::keyClick(editorInput(), Qt::Key_Right);
        QTest::keyClick(editorInput(), Qt::Key_Escape);
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(0, 3), QString("2024/3/5"));
    }

    void multiLineEditorBreaksLinesAndKeepsAnUntouchedText() {
        auto grid = makeGrid(3, 2);
        grid->setItemText(0, 1, "one\r\ntwo");
        grid->setCellRecord(record(0, 1, SEditCtrl::MultiLineText));
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        click(*grid, 0, 1);
        auto* edit = openEditorAs<CEditEx>(*grid);
        QVERIFY(edit && edit->isMultiLine());
        QCOMPARE(edit->controlId(), 101);
        // Cell (2, 0) is editable too, so this click closes one editor and opens another. The
        // Escape further down closes that second one before the next part starts.
        click(*grid, 2, 0); // untouched: CR LF stays as it was
        QCOMPARE(grid->itemText(0, 1), QString("one\r\ntwo"));
        QCOMPARE(changed.count(), 0);
        QTest::keyClick(editorInput(), Qt::Key_Escape);

        click(*grid, 0, 1);
        // Typing replaces the old text, which is gone from the result "a\nb". The rich text editor
        // differs: it opens without a selection.
        QTest::keyClicks(editorInput(), "a");
        QTest::keyClick(editorInput(), Qt::Key_Return); // a line break, not a close
        QTest::keyClicks(editorInput(), "b");
        QVERIFY(grid->isEditing());
        click(*grid, 2, 0);
        QCOMPARE(grid->itemText(0, 1), QString("a\nb"));
        QCOMPARE(changed.count(), 1);
    }

    void richTextEditorCancelsOnEscapeAndWritesOnFocusLoss() {
        auto grid = makeGrid(3, 2);
        grid->setCellRecord(record(1, 1, SEditCtrl::RichText));
        click(*grid, 1, 1);
        auto* rich = openEditorAs<CRichEditCtrlEx>(*grid);
        QVERIFY(rich);
        QCOMPARE(rich->controlId(), 102);
        QVERIFY(!rich->textCursor().hasSelection());
        QTest::keyClicks(editorInput(), "x");
        QTest::keyClick(editorInput(), Qt::Key_Escape);
        QCOMPARE(grid->itemText(1, 1), QString("r1c1"));
        click(*grid, 1, 1);
        // End puts the caret behind "r1c1" wherever it stood on opening, so the "!" is appended.
        // The result also shows that the "x" dropped by Escape did not come back.
        QTest::keyClick(editorInput(), Qt::Key_End);
        QTest::keyClicks(editorInput(), "!");
        click(*grid, 2, 0);
        QCOMPARE(grid->itemText(1, 1), QString("r1c1!"));
    }

    // With nLastCol 3 the editor of column 1 reaches to the right edge of column 3. Four columns
    // of 90 make 360 pixels, which fit the 700 wide grid, so neither edge is cut off.
    void editorWidensToItsLastColumn() {
        auto grid = makeGrid(1, 4);
        SEditCtrl rec = record(0, 1, SEditCtrl::Text);
        rec.nLastCol = 3;
        grid->setCellRecord(rec);
        click(*grid, 0, 1);
        QWidget* editor = grid->activeEditor()->widget();
        const QRect first = grid->visualRect(grid->model()->index(0, 1));
        const QRect last = grid->visualRect(grid->model()->index(0, 3));
        QCOMPARE(editor->geometry().left(), first.left());
        QCOMPARE(editor->geometry().right(), last.right());
    }

    void reopeningAFamilyDestroysTheOldEditor() {
        auto grid = makeGrid(2, 2);
        click(*grid, 0, 0);
        // QPointer turns null once the widget is destroyed. That may happen only in a later turn
        // of the event loop, hence the QTRY below.
        QPointer<QWidget> first = grid->activeEditor()->widget();
        click(*grid, 1, 1);
        QTRY_VERIFY(first.isNull());
        QVERIFY(grid->isEditing());
    }

    void windowCellsCarryTheirWidgetAndLoseItWithTheRow() {
        auto grid = makeGrid(3, 2, false);
        // The label has no parent and is not deleted here: the grid takes it over with the record
        // and must destroy it when its row goes.
        QPointer<QLabel> label = new QLabel("scale");
        SEditCtrl rec = record(1, 1, SEditCtrl::Window);
        rec.pCtrl = label;
        grid->setCellRecord(rec);
        QTRY_VERIFY(label->isVisible());
        QCOMPARE(label->geometry().center(), grid->visualRect(grid->model()->index(1, 1)).center());
        click(*grid, 1, 1);
        QVERIFY(!grid->isEditing());
        // The insert moves the record from row 1 to row 2, and the label has to follow. That is
        // why row 2 is the one deleted afterwards.
        grid->insertItem(0, "above");
        QTRY_COMPARE(label->geometry().center(), grid->visualRect(grid->model()->index(2, 1)).center());
        grid->deleteItem(2);
        QTRY_VERIFY(label.isNull());
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates before the tests run.
QTEST_MAIN(TestCellEditors)
#include "test_cell_editors.moc"
