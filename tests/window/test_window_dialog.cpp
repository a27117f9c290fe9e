// SPDX-License-Identifier: MIT
// The main window's own behaviour: what it shows at start for a given store,
// the blank row of the goods table, the Enter key, the language commands and
// the restart, the about box, the room made for the toolbar and the
// anchoring, Refresh and Search.

#include "tests/support/screen_reader.h"
#include "tests/support/window_test_support.h"
#include "widgets/header_ctrl_ex.h"
#include "widgets/ipv4_address_edit.h"
#include "widgets/toolbar_ex.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QToolButton>
#include <QUndoStack>
#include <QtTest>

using namespace velmora;

namespace {

// Drives the main dialog through key presses, clicks and direct calls, then compares its controls,
// the rows of its grid and the values in the settings store. Most tests get an initialised window
// from makeWindow; two build CVelmoraDlg themselves, to replace a service or to measure the layout
// before OnInitDialog. A FakeSystem stands behind the window's services: tests change its devices
// or answers midway and read back the questions asked and programs started. The helpers look up
// controls by ID, with null for a wrong type, and read row colours and the open editor.
template <typename T> T* item(const CVelmoraDlg& dlg, int id) {
    return qobject_cast<T*>(dlg.GetDlgItem(id));
}

// QSettings cannot be copied, so this works only because the object is built directly in the
// return statement. Each call opens the user's store under the application's own names.
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}

// A row without a colour of its own is reported as white, so 0xFFFFFF in the tests means either
// that no colour is set or that white was set.
unsigned rowColour(GoodsGrid* grid, int row) {
    SColoredRow colour;
    return grid->table()->rowColor(row, &colour) ? colour.crBk : 0xFFFFFFu;
}

// The line edit of the grid's open cell editor.
QLineEdit* openEditor(GoodsGrid* grid) {
    // The search also finds hidden line edits, so only a visible one counts as the open editor.
    // The result is null when no cell is being edited.
    for (auto* e : grid->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

} // namespace

class TestWindowDialog : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    // QtTest runs this before each test and before each data row, so a language or port stored by
    // one row is gone for the next.
    void init() { test::freshStore(); }

    void emptyStoreShowsTheDefaults() {
        // Declared before the window and therefore destroyed after it. The window goes on asking
        // it for devices and answers for as long as it lives, so the other tests keep this order
        // too.
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        QVERIFY(item<QRadioButton>(*dlg, ids::Comm)->isChecked());
        QVERIFY(!item<QRadioButton>(*dlg, ids::Net)->isChecked());
        auto* ports = item<QComboBox>(*dlg, ids::PortList);
        QCOMPARE(ports->count(), 20);
        QCOMPARE(ports->currentText(), QStringLiteral("COM1"));
        QCOMPARE(ports->itemText(19), QStringLiteral("COM20"));
        QCOMPARE(item<QComboBox>(*dlg, ids::BaudList)->currentText(), QStringLiteral("9600"));
        QCOMPARE(item<QComboBox>(*dlg, ids::BaudList)->count(), 7);
        const Ipv4AddressEdit* address = item<Ipv4AddressEdit>(*dlg, ids::Address);
        QCOMPARE(address->field(0)->text() + '.' + address->field(1)->text() + '.' +
                     address->field(2)->text() + '.' + address->field(3)->text(),
                 QStringLiteral("192.168.0.0"));
        QCOMPARE(item<QLineEdit>(*dlg, ids::PortField)->text(), QStringLiteral("55555"));
        QCOMPARE(item<QComboBox>(*dlg, ids::LocalList)->currentText(), QStringLiteral("127.0.0.21"));
        QCOMPARE(item<QComboBox>(*dlg, ids::LocalList)->count(), 2);
        // isHidden() tells whether the button itself was hidden. isVisible() would prove nothing
        // here, since it is false for every control while the window has not been shown.
        QVERIFY(item<QPushButton>(*dlg, ids::Continue)->isHidden());
        QCOMPARE(item<QLabel>(*dlg, ids::Status)->text(), QStringLiteral("Static"));
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(item<QDateEdit>(*dlg, ids::StartDate)->date(), QDate::currentDate());
        QCOMPARE(item<QDateEdit>(*dlg, ids::EndDate)->date(), QDate::currentDate());
        QVERIFY(item<QDateEdit>(*dlg, ids::StartDate)->calendarPopup());
        QCOMPARE(dlg->grid()->columnCount(), 0);
        // Starting reads the store and never writes it.
        QVERIFY(store().allKeys().isEmpty());
    }

    // Zero and negative port numbers give way to 55555. 1 is the smallest value that is kept.
    void storedValuesAreShown_data() {
        QTest::addColumn<int>("ipPort");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0 is replaced") << 0 << "55555";
        QTest::newRow("negative is replaced") << -7 << "55555";
        QTest::newRow("1 is kept") << 1 << "1";
        QTest::newRow("a port") << 4001 << "4001";
    }
    void storedValuesAreShown() {
        QFETCH(int, ipPort);
        QFETCH(QString, shown);
        // The values have to be stored before the window is built, because it reads them while it
        // starts.
        settings::ipPort.set(ipPort);
        settings::linkMode.set(1);
        settings::connectIp.set(packAddress({10, 0, 200, 7}));
        settings::port.set(3);
        settings::baud.set(6);
        settings::searchAddress.set(1);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        QCOMPARE(item<QLineEdit>(*dlg, ids::PortField)->text(), shown);
        QVERIFY(item<QRadioButton>(*dlg, ids::Net)->isChecked());
        // The address is packed with its first part in the highest byte: 10, 0, 200 and 7 are 0A,
        // 00, C8 and 07 in hexadecimal.
        QCOMPARE(item<Ipv4AddressEdit>(*dlg, ids::Address)->value(), 0x0A00C807u);
        QCOMPARE(item<QComboBox>(*dlg, ids::PortList)->currentIndex(), 3);
        // The store holds list indexes, not values. Index 6 is the last of the seven baud rates,
        // 115200, and search address 1 is the second local address.
        QCOMPARE(item<QComboBox>(*dlg, ids::BaudList)->currentText(), QStringLiteral("115200"));
        QCOMPARE(item<QComboBox>(*dlg, ids::LocalList)->currentText(), QStringLiteral("127.0.0.22"));
    }

    void indexesOutsideTheirListsSelectNothing() {
        // 20 is one past the last of the 20 ports, 7 one past the last of the seven baud rates,
        // and -1 lies below the first entry. Each leaves its list without a selection and does not
        // fall back to the first entry.
        settings::port.set(20);
        settings::baud.set(7);
        settings::searchAddress.set(-1);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        QCOMPARE(item<QComboBox>(*dlg, ids::PortList)->currentIndex(), -1);
        QCOMPARE(item<QComboBox>(*dlg, ids::BaudList)->currentIndex(), -1);
        QCOMPARE(item<QComboBox>(*dlg, ids::LocalList)->currentIndex(), -1);
    }

    void blankRowTurnsWhiteOnceItsSecondAndThirdCellsAreFilled() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        GoodsGrid* grid = dlg->grid();
        for (int c = 0; c < 4; ++c)
            grid->insertColumn(c, QStringLiteral("T%1").arg(c), Qt::AlignLeft, 80);
        dlg->appendBlankRow();
        QCOMPARE(grid->itemCount(), 1);
        // 0x6464F0 is the colour that marks the blank row in these tests. A row that has lost it
        // no longer counts as the blank one.
        QCOMPARE(rowColour(grid, 0), 0x6464F0u);

        grid->setItemText(0, 1, QStringLiteral("Apple"));
        // The change is reported by hand here, as the grid reports it after an edit. With only
        // cell 1 filled the row stays blank and no new one is added.
        dlg->OnCellChanged(0);
        QCOMPARE(grid->itemCount(), 1);
        QCOMPARE(rowColour(grid, 0), 0x6464F0u);

        grid->setItemText(0, 2, QStringLiteral("3.50"));
        dlg->OnCellChanged(0);
        // Cells 1 and 2 are now both filled, so the row turns white and a new blank row follows
        // it. Cell 0 is still empty and does not matter.
        QCOMPARE(grid->itemCount(), 2);
        QCOMPARE(rowColour(grid, 0), 0xFFFFFFu);
        QCOMPARE(rowColour(grid, 1), 0x6464F0u);
        for (int c = 0; c < 4; ++c)
            QVERIFY(grid->itemText(1, c).isEmpty());

        // A filled row in the middle turns white again and adds nothing.
        grid->setRowColor(0, 0x123456);
        dlg->OnCellChanged(0);
        QCOMPARE(grid->itemCount(), 2);
        QCOMPARE(rowColour(grid, 0), 0xFFFFFFu);
        // Emptying a cell again keeps the colour.
        grid->setRowColor(0, 0x123456);
        grid->setItemText(0, 2, QString());
        dlg->OnCellChanged(0);
        QCOMPARE(rowColour(grid, 0), 0x123456u);

        // Typed through the grid's own editor, Enter included: the editor
        // keeps its Enter and the notification reaches the window.
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // The first pass fills cell 1 and changes nothing else. The second fills cell 2, which
        // turns row 1 white and adds the third row.
        for (int c : {1, 2}) {
            grid->startEdit(1, c);
            QLineEdit* editor = openEditor(grid);
            QVERIFY(editor);
            QTest::keyClicks(editor, c == 1 ? QStringLiteral("Pear") : QStringLiteral("2"));
            QTest::keyClick(editor, Qt::Key_Return);
            // The editor may close a little after the key press, so this waits before the next
            // cell is opened.
            QTRY_VERIFY(!grid->isEditing());
        }
        QCOMPARE(grid->itemText(1, 1), QStringLiteral("Pear"));
        QCOMPARE(grid->itemCount(), 3);
        QCOMPARE(rowColour(grid, 1), 0xFFFFFFu);
    }

    // Delete takes the selected row out of the table as one step of the undo
    // history; Ctrl+Z in the grid brings it back with its colour and records.
    void deletedRowComesBackWithCtrlZ() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        GoodsGrid* grid = dlg->grid();
        for (int c = 0; c < 3; ++c)
            grid->insertColumn(c, QStringLiteral("T%1").arg(c), Qt::AlignLeft, 80);
        // The texts name the row from 1 and the column from 0, so "2-2" is the last cell of the
        // row at index 1. Together with the blank row the table has four rows.
        for (int r = 0; r < 3; ++r) {
            grid->insertItem(r, QString::number(r + 1));
            for (int c = 0; c < 3; ++c) {
                grid->setItemText(r, c, QStringLiteral("%1-%2").arg(r + 1).arg(c));
                grid->setCellEditable(r, c);
            }
            grid->setRowColor(r, 0xFFFFFF);
        }
        dlg->appendBlankRow();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_Down);
        // Makes sure the keys really led to row 1 before the deletion, as the checks after it
        // depend on that row being the one taken.
        QCOMPARE(grid->selectionMark(), 1);
        dlg->toolBar()->buttonForCommand(int(Command::DeleteRow))->click();
        QCOMPARE(grid->itemCount(), 3);
        // The third row has moved up into index 1.
        QCOMPARE(grid->itemText(1, 0), QStringLiteral("3-0"));

        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(grid->itemCount(), 4);
        QCOMPARE(grid->itemText(1, 2), QStringLiteral("2-2"));
        QCOMPARE(rowColour(grid, 1), 0xFFFFFFu);
        // The cell's record has to come back along with its text, since the loop above gave each
        // of these cells one by making it editable.
        QVERIFY(grid->findCellRecord(1, 2));
        QCOMPARE(rowColour(grid, 3), 0x6464F0u); // the blank row is still last
        // Ctrl+Y does the deletion again, so undo has not used up the step.
        QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(grid->itemCount(), 3);
    }

    // The blank row with one cell typed is still the blank row: a sort leaves
    // it last, filling it then adds the next one, and Delete still refuses it
    // while taking the last goods row. A paste of spreadsheet rows into it
    // grows the table, and one Ctrl+Z takes the paste back whole.
    void blankRowStaysLastAndPastesUndoWhole() {
        test::FakeSystem system;
        WindowServices services = system.services();
        QStringList messages;
        // Replaces the message box by a list, so a refusal can be counted and no dialog waits for
        // an answer.
        services.messageBox = [&](const QString&, const QString& text) { messages << text; };
        CVelmoraDlg window(test::languageOf(1033), services);
        QVERIFY(window.OnInitDialog());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        GoodsGrid* grid = window.grid();
        for (int c = 0; c < 3; ++c)
            grid->insertColumn(c, QStringLiteral("T%1").arg(c), Qt::AlignLeft, 80);
        // The goods rows hold 50, 51, 52 and 70, 71, 72: the PLU digit followed by the column
        // number. Column 0 therefore reads 50 and 70 before the sort.
        for (const char* plu : {"5", "7"}) {
            const int row = grid->itemCount();
            grid->insertItem(row, QString());
            for (int c = 0; c < 3; ++c) {
                grid->setItemText(row, c, QStringLiteral("%1%2").arg(plu).arg(c));
                grid->setCellEditable(row, c);
            }
        }
        window.appendBlankRow();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); // the blank row's last cell
        QTest::keyClick(grid, Qt::Key_Home);
        // Typing into the current cell opens its editor, which takes the focus. The Enter that
        // follows is therefore sent to whichever widget has the focus, not to the grid.
        QTest::keyClick(grid, Qt::Key_9);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(grid->itemText(2, 0), QStringLiteral("9"));

        CHeaderCtrlEx* header = grid->headerCtrl();
        // A point inside the title of column 0. Mouse events for a header have to go to its
        // viewport, where its sections are drawn.
        const QPoint title(header->sectionViewportPosition(0) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title); // descending
        // The first click sorts upwards, the second downwards, which is state -1. The rows now
        // read 70, 50 and 9, with the blank row still in its own colour because cells 1 and 2 are
        // empty.
        QCOMPARE(header->sortState(0), -1);
        QCOMPARE(grid->itemText(0, 0), QStringLiteral("70"));
        QCOMPARE(grid->itemText(2, 0), QStringLiteral("9"));
        QCOMPARE(rowColour(grid, 2), 0x6464F0u);

        // Delete on the blank row is refused; on the last goods row it works.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        // The refusal shows as exactly one message and an unchanged table. The second deletion,
        // one row up, takes the row with 50 and adds no message of its own to the table's state.
        window.onCommand(Command::DeleteRow);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(grid->itemCount(), 3);
        QTest::keyClick(grid, Qt::Key_Up);
        window.onCommand(Command::DeleteRow);
        QCOMPARE(grid->itemCount(), 2);
        QCOMPARE(grid->itemText(1, 0), QStringLiteral("9"));
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(grid->itemCount(), 3);

        // Two goods rows from a spreadsheet pasted into the blank row.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_Home);
        // Tabs part the cells and line ends part the rows, as spreadsheets put them on the
        // clipboard. The line end after the last row must not count as a further row.
        QGuiApplication::clipboard()->setText(QStringLiteral("11\t1101\tApple\r\n12\t1201\tPear\r\n"));
        QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
        // The paste starts in the blank row at index 2 and overwrites its 9. Pear needs a new row
        // at index 3, and a fresh blank row follows at index 4, which makes five.
        QCOMPARE(grid->itemCount(), 5);
        QCOMPARE(grid->itemText(3, 2), QStringLiteral("Pear"));
        QCOMPARE(rowColour(grid, 3), 0xFFFFFFu);
        QCOMPARE(rowColour(grid, 4), 0x6464F0u);
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        // One undo has to take back the pasted cells, both added rows and the colours together.
        // The 9 typed before the paste belongs to an earlier step and stays.
        QCOMPARE(grid->itemCount(), 3);
        QCOMPARE(grid->itemText(2, 0), QStringLiteral("9"));
        QCOMPARE(grid->itemText(2, 1), QString());
        QCOMPARE(rowColour(grid, 2), 0x6464F0u);
    }

    void blankRowNeedsColumns() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        // A new grid has no columns, so there are no cells a blank row could hold and none is
        // added.
        dlg->appendBlankRow();
        QCOMPARE(dlg->grid()->itemCount(), 0);
    }

    void enterDoesNothing() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        QSignalSpy finished(dlg.get(), &QDialog::finished);

        auto* port = item<QLineEdit>(*dlg, ids::PortField);
        QSignalSpy returned(port, &QLineEdit::returnPressed);
        port->setFocus();
        QTest::keyClick(port, Qt::Key_Return);
        QTest::keyClick(port, Qt::Key_Enter);
        // Neither Return nor the keypad's Enter may get as far as the line edit, which would
        // otherwise emit returnPressed. The editor of a grid cell is the exception and does keep
        // its Enter.
        QCOMPARE(returned.count(), 0);

        auto* search = item<QPushButton>(*dlg, ids::Search);
        QSignalSpy clicked(search, &QPushButton::clicked);
        search->setFocus();
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(clicked.count(), 0);

        GoodsGrid* grid = dlg->grid();
        grid->insertColumn(0, QStringLiteral("A"), Qt::AlignLeft, 80);
        dlg->appendBlankRow();
        QSignalSpy activated(grid, &QAbstractItemView::activated);
        grid->setFocus();
        // Gives the grid a current cell, because activated and the start of an edit both need one.
        // Without it the zero count below would prove nothing.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::keyClick(grid->viewport(), Qt::Key_Return);
        QCOMPARE(activated.count(), 0);
        QVERIFY(!grid->isEditing());

        // By default QDialog answers Enter by pressing its default button, so the key is also sent
        // to the dialog itself.
        QTest::keyClick(dlg.get(), Qt::Key_Return);
        QCOMPARE(finished.count(), 0);
        QVERIFY(dlg->isVisible());
    }

    // Pairs each menu command with the language number it stores: 20101 with 2052, 20102 with 3076
    // and 20103 with 1033.
    void languageCommandStoresClosesAndRestarts_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("stored");
        QTest::newRow("20101") << 20101 << 2052;
        QTest::newRow("20102") << 20102 << 3076;
        QTest::newRow("20103") << 20103 << 1033;
    }
    void languageCommandStoresClosesAndRestarts() {
        QFETCH(int, command);
        QFETCH(int, stored);
        test::FakeSystem system;
        // The window already runs in 2052, so the first row chooses the current language again.
        // That too is stored and restarts the program.
        auto dlg = test::makeWindow(system, 2052);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->onCommand(*commandFromId(command));
        // -1 is the fallback for a missing key, so it would show that nothing was stored.
        QCOMPARE(Settings::readInt(settings::language.key(), -1), stored);
        QVERIFY(dlg->restartRequested());
        QVERIFY(system.started.isEmpty()); // the close is posted, not immediate
        QTRY_VERIFY(!dlg->isVisible());
        QCOMPARE(system.started, QStringList{QCoreApplication::applicationFilePath()});
        // The flag is cleared once the program has been started, and this is what keeps the second
        // close from starting another one.
        QVERIFY(!dlg->restartRequested());
        // A second close after the restart starts nothing more.
        dlg->show();
        dlg->close();
        QCOMPARE(system.started.size(), 1);
    }

    void closingWithoutALanguageChangeStartsNothing() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // A disabled radio button stands for an open link. Closing the window has to close the
        // link, which enables the button again.
        item<QRadioButton>(*dlg, ids::Comm)->setEnabled(false);
        dlg->close();
        QVERIFY(system.started.isEmpty());
        QVERIFY(item<QRadioButton>(*dlg, ids::Comm)->isEnabled()); // the link was closed
        QVERIFY(store().allKeys().isEmpty());
    }

    // Escape cancels an edit or a popup; it never ends the program, from
    // whichever control it comes.
    void escapeLeavesTheWindowOpen() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->grid()->insertColumn(0, QStringLiteral("PLU"));
        dlg->grid()->insertItem(0, QStringLiteral("1"));
        dlg->grid()->setCellEditable(0, 0);
        auto* port = item<QLineEdit>(*dlg, ids::PortField);
        port->setFocus();
        QTest::keyClick(port, Qt::Key_Escape);
        // The key goes to the line edit inside the port list, as this is the widget that has the
        // focus when someone types there.
        auto* serial = item<QComboBox>(*dlg, ids::PortList)->lineEdit();
        serial->setFocus();
        QTest::keyClick(serial, Qt::Key_Escape);
        // An edit in the grid, then Escape in its editor and once more.
        dlg->grid()->startEdit(0, 0);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != dlg->grid());
        QTest::keyClicks(editor, QStringLiteral("2"));
        QTest::keyClick(editor, Qt::Key_Escape);
        // The first Escape ended the edit, so this one goes to whatever has the focus now, and the
        // last one to the dialog itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        // A close in this window may be posted and not carried out at once, so the event loop gets
        // time to deliver one before the window is checked.
        QTest::qWait(20);
        QVERIFY(dlg->isVisible());
        QVERIFY(system.questions.isEmpty());
        // The typed 2 was dropped with the edit. No change was left behind, so there was no
        // question about unwritten changes either.
        QCOMPARE(dlg->grid()->itemText(0, 0), QStringLiteral("1"));
    }

    // Closing with changes the scale has not taken asks first; No keeps the
    // window and the table, Yes closes.
    void closingWithUnwrittenChangesAsks() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->grid()->insertColumn(0, QStringLiteral("PLU"));
        dlg->grid()->insertItem(0, QStringLiteral("1"));
        dlg->grid()->setCellEditable(0, 0);
        // The change is made through the cell editor and finished with Enter, as an operator would
        // make it, so that it counts as unwritten.
        dlg->grid()->startEdit(0, 0);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        system.answer = false;
        dlg->close();
        QVERIFY(dlg->isVisible());
        QCOMPARE(system.questions.size(), 1);
        // Text 503 is the question shown. The fake system records it and returns its answer, false
        // for No and true for Yes.
        QCOMPARE(system.questions[0], dlg->strings().text(503));
        QCOMPARE(dlg->grid()->itemCount(), 1);
        system.answer = true;
        dlg->close();
        QVERIFY(!dlg->isVisible());
        // The first answer left the change unwritten, so the second close has to ask again.
        QCOMPARE(system.questions.size(), 2);
    }

    // The button only carries the menu. Its own command has no handler and comes out of
    // unhandledCommand with its ID, while the items of the menu change the language.
    void languageButtonItselfDoesNothing() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        QSignalSpy unhandled(dlg.get(), &CVelmoraDlg::unhandledCommand);
        dlg->toolBar()->buttonForCommand(int(Command::Language))->click();
        QCOMPARE(unhandled.count(), 1);
        QCOMPARE(unhandled.at(0).at(0).toInt(), int(Command::Language));
        QVERIFY(!dlg->restartRequested());
    }

    void aboutBoxIsChineseInEveryLanguage() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, 1033);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        QCOMPARE(dlg->windowMenu()->actions().size(), 1);
        QCOMPARE(dlg->windowMenu()->actions().at(0)->text(), QStringLiteral("About Velmora(&A)..."));

        QString caption, okText;
        QStringList texts, tips;
        // Queued before F1 is pressed because the box is modal and holds up keyClick until it
        // closes. The lambda copies the texts while the box exists and then presses its button. If
        // no box appears, the strings stay empty and the checks fail.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            caption = box->windowTitle();
            for (auto* label : box->findChildren<QLabel*>()) {
                // Both lists grow together, so a text and its tool tip share one index. The check
                // of the licence below looks the tip up that way.
                texts << label->text();
                tips << label->toolTip();
            }
            if (auto* ok = box->findChild<QPushButton*>()) {
                okText = ok->text();
                ok->click();
            }
        });
        QTest::keyClick(dlg.get(), Qt::Key_F1);
        QCOMPARE(caption, QStringLiteral("关于 Velmora"));
        QVERIFY(texts.contains(QStringLiteral("Velmora，1.0 版")));
        // The licence rests in the text's tool tip; the box's texts stay as they are.
        QCOMPARE(tips.value(texts.indexOf(QStringLiteral("Velmora，1.0 版"))),
                 QStringLiteral("版权所有 Velmora 开发者。以 MIT 许可证发布。"));
        QCOMPARE(okText, QStringLiteral("确定"));
    }

    void toolbarMakesRoomAndStretchesWithTheWindow() {
        test::FakeSystem system;
        // Built without makeWindow so that the positions can be taken before OnInitDialog adds the
        // toolbar and moves everything.
        CVelmoraDlg dlg(test::languageOf(1033), system.services());
        QMap<QWidget*, QRect> before;
        for (const auto& [w, c] : dlg.layoutControls())
            before[w] = w->geometry();
        const QSize sizeBefore = dlg.size();
        QVERIFY(dlg.OnInitDialog());
        const int h = dlg.toolBar()->height();
        QCOMPARE(h, 55 + 4);
        // The window grows by exactly the toolbar's height, 59, and each control moves down by as
        // much. Sizes and distances between the controls stay as they were.
        QCOMPARE(dlg.size(), sizeBefore + QSize(0, h));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(it.key()->geometry(), it.value().translated(0, h));

        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QMap<QWidget*, QRect> start;
        for (const auto& [w, c] : dlg.layoutControls())
            start[w] = w->geometry();
        const QRect toolbar = dlg.toolBar()->geometry();
        dlg.resize(dlg.size() + QSize(100, 50));
        QCOMPARE(dlg.toolBar()->geometry(), toolbar.adjusted(0, 0, 100, 0));
        for (auto it = start.cbegin(); it != start.cend(); ++it) {
            // Only the grid follows both edges: 100 wider and 50 higher. The toolbar stretches to
            // the right alone, and the other controls keep their place and size.
            const QRect expected = it.key() == dlg.grid() ? it.value().adjusted(0, 0, 100, 50) : it.value();
            QCOMPARE(it.key()->geometry(), expected);
        }
        dlg.resize(dlg.size() - QSize(100, 90));
        // Measured against the start, the width is back where it was, and the height is 50 - 90 =
        // -40, which the grid alone gives up.
        QCOMPARE(dlg.grid()->geometry(), start[dlg.grid()].adjusted(0, 0, 0, -40));
    }

    // The window stops shrinking where a control would leave it: asked for 600 x 200
    // every control is still in view and the grid shows its titles and rows.
    void aSmallWindowKeepsEveryControlInView_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("1033") << 1033;
        QTest::newRow("2052") << 2052;
        QTest::newRow("3076") << 3076;
    }
    void aSmallWindowKeepsEveryControlInView() {
        QFETCH(int, language);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, language);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        item<QPushButton>(*dlg, ids::Continue)->show(); // as after a failed transfer
        dlg->resize(600, 200);
        // The request for 600 x 200 ends at the minimum size, which the window has to work out
        // with the Continue button shown and with the captions of the chosen language.
        QCOMPARE(dlg->size(), dlg->minimumSize());
        for (const auto& [w, c] : dlg->layoutControls())
            QVERIFY2(dlg->rect().contains(w->geometry()), qPrintable(QString::number(c->id)));
        // Staying in view is not enough for the grid: its viewport, which leaves out the titles,
        // still needs room for three rows.
        QVERIFY(dlg->grid()->viewport()->height() >= 3 * dlg->grid()->defaultRowHeight());
        const CToolBarEx* bar = dlg->toolBar();
        QCOMPARE(bar->width(), dlg->width());
        for (int i = 0; i < bar->positionCount(); ++i)
            if (bar->position(i)->isVisible())
                QVERIFY(bar->rect().contains(bar->position(i)->geometry()));
    }

    void refreshShowsThePresentDevices() {
        test::FakeSystem system;
        system.devices = {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB-SERIAL CH340")}};
        auto dlg = test::makeWindow(system);
        auto* ports = item<QComboBox>(*dlg, ids::PortList);
        QCOMPARE(ports->count(), 20);
        // The one device present changes the first entry, and the list keeps its 20 entries with
        // plain names for the rest.
        QVERIFY(ports->itemText(0).contains(QStringLiteral("USB-SERIAL CH340")));
        QCOMPARE(ports->itemText(1), QStringLiteral("COM2"));

        // Unplugged, then Refresh: the plain name again, and the selection
        // goes back to the remembered index.
        system.devices.clear();
        ports->setCurrentIndex(4);
        item<QPushButton>(*dlg, ids::Refresh)->click();
        QCOMPARE(ports->itemText(0), QStringLiteral("COM1"));
        // Index 4 was chosen but not stored. With an empty store the remembered index is 0, so
        // Refresh returns to COM1.
        QCOMPARE(ports->currentIndex(), 0);
    }

    void searchFindsAScaleOnTheLocalNetwork() {
        QTcpServer scale;
        if (!scale.listen(QHostAddress(QStringLiteral("127.0.0.50")), 0))
            QSKIP("no 127.0.0.50 on this machine");
        test::FakeSystem system;
        system.local = {0x7F000014}; // 127.0.0.20
        auto dlg = test::makeWindow(system);
        // The spaces in front of the number must not disturb the search.
        item<QLineEdit>(*dlg, ids::PortField)->setText(QStringLiteral("  %1").arg(scale.serverPort()));
        item<QPushButton>(*dlg, ids::Search)->click();
        auto* found = item<QComboBox>(*dlg, ids::FoundList);
        QCOMPARE(found->count(), 1);
        QCOMPARE(found->currentText(), QStringLiteral("127.0.0.50"));
        // The scale found is also put into the address field: 0x32 is 50, so the value is
        // 127.0.0.50. The stored index of the local address is 0, and the fallback 99 would show
        // that it was never written.
        QCOMPARE(item<Ipv4AddressEdit>(*dlg, ids::Address)->value(), 0x7F000032u);
        QCOMPARE(Settings::readInt(settings::searchAddress.key(), 99), 0);

        // No local address chosen: "DEFAULTHISTIP" becomes -1, the old
        // entries stay, and choosing one changes nothing.
        item<QComboBox>(*dlg, ids::LocalList)->setCurrentIndex(-1);
        // An address unlike the scale's shows whether the second search or onScaleSelected()
        // writes to the field, which both must leave alone.
        item<Ipv4AddressEdit>(*dlg, ids::Address)->setValue(0x01020304);
        item<QPushButton>(*dlg, ids::Search)->click();
        QCOMPARE(Settings::readInt(settings::searchAddress.key(), 99), -1);
        QCOMPARE(found->count(), 1);
        dlg->onScaleSelected();
        QCOMPARE(item<Ipv4AddressEdit>(*dlg, ids::Address)->value(), 0x01020304u);
    }
};

QTEST_MAIN(TestWindowDialog)
#include "test_window_dialog.moc"
