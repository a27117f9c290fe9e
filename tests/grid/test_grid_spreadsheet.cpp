// SPDX-License-Identifier: MIT
// The grid as a spreadsheet user drives it, with the real clipboard and real
// key and mouse events on the offscreen platform: tab-separated text with
// quoted cells both ways, the undo history, and the keyboard paths.
#include "grid_test_support.h"
#include "tests/support/screen_reader.h"
#include "widgets/tab_separated_text.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>

using namespace gridtest;

namespace {

using Rows = QList<QStringList>;

Rows cells(const CMFCListCtrlEx& grid, int r0, int r1, int c0, int c1) {
    Rows rows;
    for (int r = r0; r <= r1; ++r) {
        QStringList cells;
        for (int c = c0; c <= c1; ++c)
            cells << grid.itemText(r, c);
        rows << cells;
    }
    return rows;
}

QStringList column(const CMFCListCtrlEx& grid, int col) {
    QStringList out;
    for (int r = 0; r < grid.itemCount(); ++r)
        out << grid.itemText(r, col);
    return out;
}

void pressKey(CMFCListCtrlEx& grid, int key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(grid.hasFocus() ? static_cast<QWidget*>(&grid) : editorInput(), Qt::Key(key), mods);
}

// Types as a user does: every key goes to the widget that has the focus, so
// the first character reaches the grid and the rest the editor it opened.
void type(const QString& text) {
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// A grid with the keyboard focus and its current cell at (row, col), reached
// the way a user gets there: Ctrl+Home, then the arrow keys.
std::unique_ptr<CMFCListCtrlEx> keyboardGrid(int rows, int cols, int row = 0, int col = 0) {
    auto grid = makeGrid(rows, cols);
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(grid.get(), Qt::Key_Down);
    for (int i = 0; i < col; ++i)
        QTest::keyClick(grid.get(), Qt::Key_Right);
    return grid;
}

// Waits for the popup that `open` brings up and picks `choice`; returns the
// item texts and where the popup appeared.
QStringList pickFromPopup(const std::function<void()>& open, const QString& choice, QPoint* where = nullptr) {
    QStringList seen;
    QWidget* window = QApplication::activeWindow();
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        if (where)
            *where = menu->pos();
        QAction* pick = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            seen << a->text();
            if (a->text() == choice && a->isEnabled())
                pick = a;
        }
        if (pick)
            menu->setActiveAction(pick), QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    open();
    // The window the popup took the activation from gets it back.
    if (window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the window did not become active again");
    }
    if (seen.isEmpty())
        qWarning("no popup menu appeared");
    return seen;
}

// What the main window does when it hears of a changed cell: a row whose
// second and third cells hold texts turns white, and when it was the last
// row a new blank row is appended.
void actLikeTheMainWindow(CMFCListCtrlEx& grid) {
    QObject::connect(&grid, &CMFCListCtrlEx::cellChanged, &grid, [&grid](int row, int) {
        if (grid.itemText(row, 1).isEmpty() || grid.itemText(row, 2).isEmpty())
            return;
        grid.setRowColor(row, 0xFFFFFF);
        if (row == grid.itemCount() - 1) {
            const int blank = grid.insertItem(row + 1, QString());
            for (int c = 0; c < grid.columnCount(); ++c)
                grid.setCellEditable(blank, c);
            grid.setRowColor(blank, velmora::kBlankRowColour);
        }
    });
}

} // namespace

class TestGridSpreadsheet : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    void parseTabSeparated_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("empty") << "" << Rows{{""}};
        QTest::newRow("one cell") << "a" << Rows{{"a"}};
        QTest::newRow("final CR LF ends the row") << "X1\tY1\r\nX2\tY2\r\n"
                                                  << Rows{{"X1", "Y1"}, {"X2", "Y2"}};
        QTest::newRow("final LF") << "a\n" << Rows{{"a"}};
        QTest::newRow("empty line inside") << "a\r\n\r\nb" << Rows{{"a"}, {""}, {"b"}};
        QTest::newRow("line break alone") << "\r\n" << Rows{{""}};
        QTest::newRow("trailing tab") << "a\t" << Rows{{"a", ""}};
        QTest::newRow("CR dropped outside quotes") << "a\rb\tc" << Rows{{"ab", "c"}};
        QTest::newRow("quoted line break") << "\"line1\nline2\"\tP\r\n" << Rows{{"line1\nline2", "P"}};
        QTest::newRow("quoted CR LF and tab") << "\"a\r\nb\tc\"\r\nd" << Rows{{"a\r\nb\tc"}, {"d"}};
        QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\"\tx" << Rows{{"say \"hi\"", "x"}};
        QTest::newRow("quoted empty") << "\"\"\tb" << Rows{{"", "b"}};
        QTest::newRow("quote inside a plain field") << "5\" tube\tx" << Rows{{"5\" tube", "x"}};
        QTest::newRow("leading quote, text after the close")
            << "\"Big\" apple\tx" << Rows{{"\"Big\" apple", "x"}};
        QTest::newRow("quote never closed") << "\"open\tb\nc" << Rows{{"\"open", "b"}, {"c"}};
        QTest::newRow("quoted last field then CR LF") << "a\t\"b\"\r\n" << Rows{{"a", "b"}};
    }
    void parseTabSeparated() {
        QFETCH(QString, text);
        QFETCH(Rows, rows);
        QCOMPARE(velmora::parseTabSeparated(text), rows);
    }

    void formatQuotesWhatASpreadsheetWouldSplit() {
        const Rows rows{{"plain", "tab\there", "two\nlines"}, {"\"leading", "in\"side", ""}};
        const QString text = velmora::formatTabSeparated(rows);
        QCOMPARE(text, QString("plain\t\"tab\there\"\t\"two\nlines\"\r\n\"\"\"leading\"\tin\"side\t"));
        QCOMPARE(velmora::parseTabSeparated(text), rows);
    }

    void pasteWhatASpreadsheetPutsOnTheClipboard() {
        auto grid = keyboardGrid(5, 3, 1, 0);
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);
        QGuiApplication::clipboard()->setText("X1\tY1\r\nX2\tY2\r\n");
        pressKey(*grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(cells(*grid, 1, 3, 0, 1), Rows({{"X1", "Y1"}, {"X2", "Y2"}, {"r3c0", "r3c1"}}));
        QCOMPARE(changed.count(), 4);

        // A cell with a line break, one with quotes: one cell each.
        QGuiApplication::clipboard()->setText("\"line1\nline2\"\tP\r\n\"say \"\"hi\"\"\"\tQ\r\n");
        pressKey(*grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(
            cells(*grid, 1, 3, 0, 2),
            Rows({{"line1\nline2", "P", "r1c2"}, {"say \"hi\"", "Q", "r2c2"}, {"r3c0", "r3c1", "r3c2"}}));
    }

    void copyThenPasteBackGivesTheSameCells() {
        auto grid = keyboardGrid(6, 3, 0, 0);
        const Rows awkward{{"tab\tin", "two\nlines", "\"quoted\""}, {"win\r\nbreak", "", "5\" tube"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                grid->setItemText(r, c, awkward[r][c]);
        // Shift+arrows mark the two rows, Ctrl+C copies them.
        pressKey(*grid, Qt::Key_Down, Qt::ShiftModifier);
        pressKey(*grid, Qt::Key_Right, Qt::ShiftModifier);
        pressKey(*grid, Qt::Key_Right, Qt::ShiftModifier);
        pressKey(*grid, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied.count(QLatin1String("\r\n")), 2); // one between the rows, one inside a quoted cell
        QCOMPARE(velmora::parseTabSeparated(copied), awkward);

        for (int i = 0; i < 3; ++i)
            pressKey(*grid, Qt::Key_Down);
        pressKey(*grid, Qt::Key_Home);
        pressKey(*grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(cells(*grid, 4, 5, 0, 2), awkward);
    }

    void undoAfterPasteRestoresEveryCell() {
        auto grid = keyboardGrid(4, 4, 1, 1);
        const Rows before = cells(*grid, 0, 3, 0, 3);
        QGuiApplication::clipboard()->setText("a\tb\tc\td\r\ne\tf\r\ng\th\ti\r\n");
        pressKey(*grid, Qt::Key_V, Qt::ControlModifier);
        const Rows pasted = cells(*grid, 0, 3, 0, 3);
        QCOMPARE(pasted[1], QStringList({"r1c0", "a", "b", "c"}));
        QCOMPARE(pasted[3], QStringList({"r3c0", "g", "h", "i"}));

        QSignalSpy edited(grid.get(), &CMFCListCtrlEx::tableEdited);
        pressKey(*grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(cells(*grid, 0, 3, 0, 3), before);
        QCOMPARE(edited.count(), 1);
        // The restored cells are the range: Ctrl+C shows what came back.
        pressKey(*grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text().left(14), QString("r1c1\tr1c2\tr1c3"));
        pressKey(*grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(cells(*grid, 0, 3, 0, 3), pasted);
        pressKey(*grid, Qt::Key_Z,
                 Qt::ControlModifier | Qt::ShiftModifier); // the other redo key: nothing left
        QCOMPARE(cells(*grid, 0, 3, 0, 3), pasted);

        // Through the popup's entries.
        const QPoint at = cellCenter(*grid, 2, 2);
        pickFromPopup([&] { QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, at); },
                      QStringLiteral("撤销"));
        QCOMPARE(cells(*grid, 0, 3, 0, 3), before);
        const QStringList items = pickFromPopup(
            [&] { QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, at); }, QStringLiteral("重做"));
        QCOMPARE(items.mid(items.size() - 2), QStringList({"撤销", "重做"}));
        QCOMPARE(cells(*grid, 0, 3, 0, 3), pasted);
    }

    void undoTakesBackTheBlankRowTheWindowAdded() {
        auto grid = makeGrid(1, 3);
        grid->setRowColor(0, velmora::kBlankRowColour);
        for (int c = 0; c < 3; ++c)
            grid->setItemText(0, c, QString());
        actLikeTheMainWindow(*grid);
        grid->setFocus();
        // Type a record into the blank row: a typed character opens the editor.
        for (const char* text : {"1", "PLU1", "Apple"}) {
            type(text);
            QTest::keyClick(editorInput(), Qt::Key_Tab);
        }
        QCOMPARE(grid->itemCount(), 2);
        QVERIFY(!grid->table()->isBlankRow(0));
        QVERIFY(grid->table()->isBlankRow(1));

        // The third cell's edit, the white row and the new blank row go back together.
        pressKey(*grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(grid->itemCount(), 1);
        QCOMPARE(cells(*grid, 0, 0, 0, 2), Rows({{"1", "PLU1", ""}}));
        QVERIFY(grid->table()->isBlankRow(0));
        pressKey(*grid, Qt::Key_Z, Qt::ControlModifier);
        pressKey(*grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(cells(*grid, 0, 0, 0, 2), Rows({{"", "", ""}}));
        QVERIFY(!grid->undoStack()->canUndo());
        for (int i = 0; i < 3; ++i)
            pressKey(*grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(grid->itemCount(), 2);
        QCOMPARE(cells(*grid, 0, 0, 0, 2), Rows({{"1", "PLU1", "Apple"}}));
        QVERIFY(grid->table()->isBlankRow(1));
        QVERIFY(grid->findCellRecord(1, 2));
    }

    void sortAndDeleteAreUndone() {
        auto grid = makeGrid(0, 2);
        for (const char* code : {"10", "9", "100"}) {
            const int row = grid->insertItem(grid->itemCount(), code);
            grid->setItemText(row, 1, QStringLiteral("name%1").arg(code));
            grid->setCellEditable(row, 1);
        }
        grid->setRowColor(2, 0x00FF00);
        CHeaderCtrlEx* header = grid->headerCtrl();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, header->height() / 2));
        QCOMPARE(column(*grid, 0), QStringList({"9", "10", "100"}));
        QCOMPARE(header->sortState(0), 1);
        grid->setFocus();
        pressKey(*grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(column(*grid, 0), QStringList({"10", "9", "100"}));
        QCOMPARE(header->sortState(0), 0); // the arrow goes back with the order
        QCOMPARE(grid->OnGetCellBkColor(2, 0), QColor(0, 0xFF, 0));
        pressKey(*grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(column(*grid, 0), QStringList({"9", "10", "100"}));
        QCOMPARE(header->sortState(0), 1);

        grid->deleteItemUndoably(2); // "100", green, with an editable second cell
        QCOMPARE(grid->itemCount(), 2);
        pressKey(*grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(column(*grid, 0), QStringList({"9", "10", "100"}));
        QCOMPARE(grid->OnGetCellBkColor(2, 0), QColor(0, 0xFF, 0));
        QVERIFY(grid->findCellRecord(2, 1));
    }

    void aRefillOrAnotherTableClearsTheHistory() {
        auto grid = keyboardGrid(3, 2);
        QGuiApplication::clipboard()->setText("x");
        pressKey(*grid, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(grid->undoStack()->canUndo());
        grid->deleteAllItems(); // a read starts
        QVERIFY(!grid->undoStack()->canUndo());
        grid->insertItem(0, "read");
        grid->setCellEditable(0, 0);
        grid->selectCell(0, 0, CMFCListCtrlEx::Anchor);
        grid->pasteRange();
        QVERIFY(grid->undoStack()->canUndo());
        grid->swapTable(std::make_unique<velmora::GoodsTableModel>()); // an import
        QVERIFY(!grid->undoStack()->canUndo());
    }

    void keysOpenEditorsAndMoveBetweenCells() {
        auto grid = keyboardGrid(3, 4, 0, 1);
        grid->table()->removeCellRecord(0, 2); // not editable: Tab passes over it
        QSignalSpy changed(grid.get(), &CMFCListCtrlEx::cellChanged);

        // F2 opens the current cell with its text.
        pressKey(*grid, Qt::Key_F2);
        QVERIFY(grid->isEditing());
        QCOMPARE(grid->editCol(), 1);
        QCOMPARE(qobject_cast<QLineEdit*>(editorInput())->text(), QString("r0c1"));
        // Tab writes and opens the next editable cell, Shift+Tab the previous one.
        QTest::keyClicks(editorInput(), "b");
        QTest::keyClick(editorInput(), Qt::Key_Tab);
        QCOMPARE(grid->itemText(0, 1), QString("b"));
        QCOMPARE(grid->editCol(), 3);
        QTest::keyClick(editorInput(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(grid->isEditing());
        QCOMPARE(grid->editCol(), 1);
        // Enter writes and moves down, without an editor.
        QTest::keyClicks(editorInput(), "B");
        QTest::keyClick(editorInput(), Qt::Key_Return);
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->itemText(0, 1), QString("B"));
        QCOMPARE(grid->cursorCell(), QPoint(1, 1));
        QCOMPARE(grid->selectionMark(), 1);

        // A typed character opens the editor and replaces the text.
        type("Zed");
        QVERIFY(grid->isEditing());
        QCOMPARE(qobject_cast<QLineEdit*>(editorInput())->text(), QString("Zed"));
        QTest::keyClick(editorInput(), Qt::Key_Return);
        QCOMPARE(grid->itemText(1, 1), QString("Zed"));
        QCOMPARE(changed.count(), 3);

        // Text from an input method opens the editor the same way.
        QInputMethodEvent composed(QString(), {});
        composed.setCommitString(QStringLiteral("苹果"));
        QApplication::sendEvent(grid.get(), &composed);
        QVERIFY(grid->isEditing());
        QCOMPARE(grid->editRow(), 2);
        QCOMPARE(qobject_cast<QLineEdit*>(editorInput())->text(), QStringLiteral("苹果"));
        QTest::keyClick(editorInput(), Qt::Key_Escape);
        QVERIFY(!grid->isEditing());

        // In the grid itself Tab and Shift+Tab move the current cell.
        QCOMPARE(grid->cursorCell(), QPoint(1, 2));
        pressKey(*grid, Qt::Key_Up);
        pressKey(*grid, Qt::Key_Up);
        QCOMPARE(grid->cursorCell(), QPoint(1, 0));
        QVERIFY(grid->hasFocus());
        pressKey(*grid, Qt::Key_Tab);
        QCOMPARE(grid->cursorCell(), QPoint(3, 0));
        QVERIFY(grid->hasFocus());
        pressKey(*grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid->cursorCell(), QPoint(1, 0));
        QVERIFY(!grid->isEditing());
    }

    void theRangeFollowsTheKeyboard() {
        auto grid = keyboardGrid(4, 3);
        // A click elsewhere first, then the arrows: Ctrl+C copies the cell the
        // keyboard reached, not the clicked one.
        pickFromPopup([&] { click(*grid, 0, 0, Qt::RightButton); }, QString());
        grid->setFocus();
        pressKey(*grid, Qt::Key_Down);
        pressKey(*grid, Qt::Key_Right);
        pressKey(*grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("r1c1"));
        QCOMPARE(grid->selectionMark(), 1);
        pressKey(*grid, Qt::Key_Down, Qt::ShiftModifier);
        pressKey(*grid, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(grid->anchorCell(), QPoint(1, 1));
        QCOMPARE(grid->currentCell(), QPoint(2, 2));
        pressKey(*grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("r1c1\tr1c2\r\nr2c1\tr2c2"));
        // Shift and a click extend from the keyboard's anchor as well.
        pickFromPopup([&] { click(*grid, 3, 0, Qt::RightButton, Qt::ShiftModifier); }, QString());
        QCOMPARE(grid->anchorCell(), QPoint(1, 1));
        QCOMPARE(grid->currentCell(), QPoint(0, 3));

        grid->setFocus();
        pressKey(*grid, Qt::Key_A, Qt::ControlModifier);
        pressKey(*grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(velmora::parseTabSeparated(QGuiApplication::clipboard()->text()), cells(*grid, 0, 3, 0, 2));
    }

    void menuKeysOpenThePopupAtTheCurrentCell() {
        auto grid = keyboardGrid(30, 3, 2, 1);
        for (int key : {int(Qt::Key_Menu), int(Qt::Key_F10)}) {
            QPoint where;
            const Qt::KeyboardModifiers mods = key == Qt::Key_F10 ? Qt::ShiftModifier : Qt::NoModifier;
            const QStringList items =
                pickFromPopup([&] { pressKey(*grid, key, mods); }, QStringLiteral("复制"), &where);
            QCOMPARE(items.first(), QStringLiteral("复制"));
            const QRect cell = grid->visualRect(grid->model()->index(2, 1));
            const QPoint cellOnScreen = grid->viewport()->mapToGlobal(cell.topLeft());
            QVERIFY2(where.x() >= cellOnScreen.x() && where.x() <= cellOnScreen.x() + cell.width() &&
                         where.y() >= cellOnScreen.y() && where.y() <= cellOnScreen.y() + 2 * cell.height(),
                     qPrintable(QStringLiteral("popup at %1,%2").arg(where.x()).arg(where.y())));
            QCOMPARE(QGuiApplication::clipboard()->text(), QString("r2c1"));
            QGuiApplication::clipboard()->clear();
        }
    }

    void aLockedTableTakesNoChange() {
        auto grid = keyboardGrid(3, 2, 1, 1);
        QGuiApplication::clipboard()->setText("pasted");
        pressKey(*grid, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(grid->undoStack()->canUndo());
        f2ThenType(*grid, "typed");
        grid->setTableLocked(true);
        QVERIFY(!grid->isEditing()); // the open editor landed first
        QCOMPARE(grid->itemText(1, 1), QString("typed"));
        const Rows before = cells(*grid, 0, 2, 0, 1);

        pressKey(*grid, Qt::Key_Z, Qt::ControlModifier);
        pressKey(*grid, Qt::Key_V, Qt::ControlModifier);
        pressKey(*grid, Qt::Key_F2);
        type("x");
        QVERIFY(!grid->isEditing());
        click(*grid, 0, 0);
        QVERIFY(!grid->isEditing());
        CHeaderCtrlEx* header = grid->headerCtrl();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, header->height() / 2));
        QCOMPARE(header->sortState(0), 0);
        QCOMPARE(cells(*grid, 0, 2, 0, 1), before);
        // Copying changes nothing and goes on.
        grid->setFocus();
        pressKey(*grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("r0c0"));

        grid->setTableLocked(false);
        pressKey(*grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(grid->itemText(1, 1), QString("pasted"));
    }

private:
    static void f2ThenType(CMFCListCtrlEx& grid, const char* text) {
        pressKey(grid, Qt::Key_F2);
        QTest::keyClicks(editorInput(), text);
    }
};

QTEST_MAIN(TestGridSpreadsheet)
#include "test_grid_spreadsheet.moc"
