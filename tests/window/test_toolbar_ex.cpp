// SPDX-License-Identifier: MIT
// The toolbar: its table of buttons and gaps, the drop-down popups it owns
// and where they open, the sizes the window gives it, and the focus it takes
// on a press so an open cell editor commits first.

#include "app/goods_grid.h"
#include "app/velmora_dlg.h"
#include "tests/support/window_test_support.h"
#include "widgets/toolbar_ex.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

namespace {

// Checks the toolbar first as a bare widget, then as the part of the main window that OnInitDialog
// has set up. The bare tests fill the entry table with AddButton, attach menus by button index and
// call ApplyButtons, which turns the entries into widgets that can be measured and clicked.
// Commands are observed through the command signal. A popup holds up the press that opens it, so
// those tests queue a zero timer beforehand, whose lambda works the popup and ends it.
void addElevenButtons(CToolBarEx& bar) {
    // Buttons 9 and 10, commands 20010 and 20011, are the drop-down ones. The image index wraps
    // after nine, so these two use images 0 and 1 again.
    for (int i = 0; i < 11; ++i)
        bar.AddButton(20001 + i, i >= 9 ? CToolBarEx::DropDown : CToolBarEx::Button, i % 9,
                      QStringLiteral("B%1").arg(i));
}

} // namespace

class TestToolBarEx : public QObject {
    Q_OBJECT
private slots:
    // AddButton writes a pair of entries, the button at an even index and a separator after it, so
    // eleven calls make 22. ApplyButtons puts one more gap in front, which shifts entry k to
    // position k + 1 and gives 23 positions.
    void elevenButtonsMakeTwentyTwoEntriesAndTwentyThreePositions() {
        CToolBarEx bar;
        addElevenButtons(bar);
        QCOMPARE(bar.entryCount(), 22);
        for (int i = 0; i < 22; i += 2) {
            QCOMPARE(bar.entry(i).nID, 20001 + i / 2);
            QCOMPARE(bar.entry(i + 1).nID, 0);
            QCOMPARE(bar.entry(i + 1).nStyle, int(CToolBarEx::Separator));
            // A separator keeps 8 in nImage, the same number as the pixel width its gap has once
            // the entries are applied.
            QCOMPARE(bar.entry(i + 1).nImage, 8);
        }
        bar.ApplyButtons();
        QCOMPARE(bar.positionCount(), 23);
        // Gaps stand at the even positions and buttons at the odd ones. Position 5, for example,
        // is a button, and 5 / 2 gives 2, so its text is B2.
        for (int i = 0; i < 23; ++i) {
            auto* button = qobject_cast<QToolButton*>(bar.position(i));
            QCOMPARE(button != nullptr, i % 2 == 1);
            if (!button)
                QCOMPARE(bar.position(i)->width(), 8); // the leading gap and every gap after a button
            else
                QCOMPARE(button->text(), QStringLiteral("B%1").arg(i / 2));
        }
    }

    // The table ends at 100 entries, which 50 buttons fill together with their separators. The
    // last ten calls change nothing: entry 98 belongs to the fiftieth button, whose ID is 1 + 49 =
    // 50.
    void fullTableIgnoresMoreButtons() {
        CToolBarEx bar;
        for (int i = 0; i < 60; ++i)
            bar.AddButton(1 + i, CToolBarEx::Button, 0, QStringLiteral("x"));
        QCOMPARE(bar.entryCount(), 100);
        QCOMPARE(bar.entry(98).nID, 50);
    }

    void dropDownMenusAreCopiesOfTheirOwn() {
        CToolBarEx bar;
        addElevenButtons(bar);
        auto* menu = new QMenu;
        // Each action carries its command ID as data. The toolbar's copy has to carry it too,
        // since the ID is how a chosen item becomes a command.
        menu->addAction(QStringLiteral("简体中文"))->setData(20101);
        menu->addAction(QStringLiteral("繁体中文"))->setData(20102);
        menu->addAction(QStringLiteral("English"))->setData(20103);
        // The index counts buttons, not table entries: with eleven buttons 0 to 10 are valid, and
        // button 10 is entry 2 * 10 = 20. An index outside that range attaches nothing and returns
        // false.
        QVERIFY(!bar.AttachDropDownMenu(11, menu));
        QVERIFY(!bar.AttachDropDownMenu(-1, menu));
        QVERIFY(bar.AttachDropDownMenu(10, menu));
        delete menu; // the toolbar keeps its own copy
        QVERIFY(bar.entry(20).pMenu);
        const QList<QAction*> items = bar.entry(20).pMenu->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[1]->text(), QStringLiteral("繁体中文"));
        QCOMPARE(items[2]->data().toInt(), 20103);
        for (int i = 0; i < 20; ++i)
            QVERIFY(!bar.entry(i).pMenu);
    }

    // One spy watches all three ways into the split button, so the count runs on: 1 after the
    // chosen menu item, still 1 after the popup that is closed without a choice, 2 after the click
    // on the main part.
    void popupOpensUnderTheButtonAndSendsTheChosenCommand() {
        QWidget window;
        auto* bar = new CToolBarEx(&window);
        addElevenButtons(*bar);
        QMenu exportMenu;
        exportMenu.addAction(QStringLiteral("Export(Number)"))->setData(20013);
        QVERIFY(bar->AttachDropDownMenu(9, &exportMenu));
        bar->ApplyButtons();
        bar->setSizes(QSize(40, 40), QSize(16, 16)); // so the popup fits on the screen as it is
        bar->setGeometry(0, 0, 700, bar->sizeHint().height());
        window.resize(700, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy commands(bar, &CToolBarEx::command);

        // Command 20010 is button 9, the one whose index the menu was attached to.
        QToolButton* button = bar->buttonForCommand(20010);
        QPoint corner;
        // Queued before the press because the popup runs its own event loop and mousePress returns
        // only once the popup is gone. The lambda runs inside that loop and picks the item. If no
        // popup comes up, no command is sent and the count after the press fails.
        QTimer::singleShot(0, [&] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                corner = popup->geometry().topLeft();
                QCOMPARE(popup->actions().size(), 1);
                popup->setActiveAction(popup->actions().at(0));
                QTest::keyClick(popup, Qt::Key_Return);
            }
        });
        // Press the arrow part of the split button, as the mouse does.
        const QPoint arrow(button->width() - 4, button->height() / 2);
        QTest::mousePress(button, Qt::LeftButton, {}, arrow);
        // The popup's top left corner meets the button's bottom left corner, compared in screen
        // coordinates. It had to be saved while the popup was open.
        QCOMPARE(corner, button->mapToGlobal(QPoint(0, button->height())));
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toInt(), 20013);

        // From the keyboard: Down opens the same popup.
        int items = 0;
        // This time the popup is closed without a choice. The number of items shows that it did
        // open, and the command count has to stay where it was.
        QTimer::singleShot(0, [&] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                items = int(popup->actions().size());
                popup->close();
            }
        });
        QTest::keyClick(button, Qt::Key_Down);
        QCOMPARE(items, 1);
        QCOMPARE(commands.count(), 1);

        // The main part sends the button's own command.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(commands.count(), 2);
        QCOMPARE(commands.at(1).at(0).toInt(), 20010);
    }

    void paintsItsBackgroundAndFrameLines() {
        CToolBarEx bar;
        bar.AddButton(20001, CToolBarEx::Button, 0, QStringLiteral("Import file"));
        bar.ApplyButtons();
        bar.resize(300, bar.sizeHint().height());
        // grab() paints the widget into a pixmap, so the bar need not be shown on the screen for
        // its pixels to be read.
        const QImage image = bar.grab().toImage();
        const int h = image.height();
        const int x = 250; // right of the button, where only the background shows
        QCOMPARE(QColor(image.pixel(x, 2)), QColor(172, 168, 153));
        QCOMPARE(QColor(image.pixel(x, 3)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(x, h / 2)), QColor(243, 243, 250));
        QCOMPARE(QColor(image.pixel(x, h - 1)), QColor(172, 168, 153));
        QCOMPARE(QColor(image.pixel(0, 2)), QColor(172, 168, 153));
    }

    // The factor moves in steps and not in proportion: 110 dpi still gives 1.0, and 72 dpi does
    // not go below 1.0. Sizes are 80 x 55 times the factor with the fraction cut off, so at 1.25
    // the height is 68.75 and becomes 68, and at 1.5 it is 82.5 and becomes 82.
    void scaleFactorAndButtonSizes_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QSize>("button");
        QTest::newRow("96") << 96 << 1.0 << QSize(80, 55);
        QTest::newRow("110") << 110 << 1.0 << QSize(80, 55);
        QTest::newRow("120") << 120 << 1.25 << QSize(100, 68);
        QTest::newRow("144") << 144 << 1.5 << QSize(120, 82);
        QTest::newRow("192") << 192 << 2.0 << QSize(160, 110);
        QTest::newRow("72") << 72 << 1.0 << QSize(80, 55);
    }
    void scaleFactorAndButtonSizes() {
        QFETCH(int, dpi);
        QFETCH(double, factor);
        QFETCH(QSize, button);
        QCOMPARE(CVelmoraDlg::scaleFactorFromDpi(dpi, dpi), factor);
        // Starts from the real services and replaces two of them: the screen resolution comes from
        // the data row, and a request to start a program reports success without starting one.
        WindowServices services = WindowServices::system();
        services.screenDpi = [dpi] { return qMakePair(dpi, dpi); };
        services.startProgram = [](const QString&) { return true; };
        CVelmoraDlg dlg(chooseLanguage(1033, QLocale::c()), services);
        QVERIFY(dlg.OnInitDialog());
        QCOMPARE(dlg.scaleFactor(), factor);
        QCOMPARE(dlg.toolBar()->buttonSize(), button);
        // The buttons have that size whenever the window has room for them
        // (the fonts here are not scaled with the factor, so the window at
        // its designed width has less).
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Widens the window only if the toolbar wants more than it has. The width is then polled,
        // as the new layout may arrive a little later.
        dlg.resize(std::max(dlg.width(), dlg.toolBar()->sizeHint().width()), dlg.height());
        QTRY_VERIFY(dlg.toolBar()->width() >= dlg.toolBar()->sizeHint().width());
        QCOMPARE(dlg.toolBar()->buttonForCommand(20003)->size(), button);
        // The icon stays at 32 x 32 for every factor; only the button around it grows. The bar is
        // 4 pixels higher than its buttons, for example 55 + 4 = 59 at factor 1.0.
        QCOMPARE(dlg.toolBar()->buttonForCommand(20003)->iconSize(), QSize(32, 32));
        QCOMPARE(dlg.toolBar()->height(), button.height() + 4);
    }

    // QtTest calls this once before the first test, wherever it is declared, so the tests above
    // start from the fresh store as well.
    void initTestCase() { test::freshStore(); }

    void windowToolbarHoldsTheCommandTable() {
        WindowServices services = WindowServices::system();
        services.screenDpi = [] { return qMakePair(96, 96); };
        CVelmoraDlg dlg(chooseLanguage(2052, QLocale::c()), services);
        QVERIFY(dlg.OnInitDialog());
        const CToolBarEx* bar = dlg.toolBar();
        // The order on the bar is not the order of the IDs: 20011 stands between 20003 and 20004.
        // Images may be shared, as 20003 and 20011 both use image 2 and 20009 and 20010 both use
        // image 6.
        const int order[] = {20001, 20002, 20003, 20011, 20004, 20005,
                             20006, 20009, 20010, 20007, 20008, 20014};
        const int images[] = {0, 1, 2, 2, 3, 4, 5, 6, 6, 7, 8, 9};
        QCOMPARE(bar->entryCount(), 24);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(bar->entry(2 * i).nID, order[i]);
            QCOMPARE(bar->entry(2 * i).nImage, images[i]);
            // The conditional binds more loosely than ||, so buttons 9 and 10 get style 8 and the
            // others 0. Those two are the ones with menus, in entries 18 and 20.
            QCOMPARE(bar->entry(2 * i).nStyle, i == 9 || i == 10 ? 8 : 0);
            // reachable by its text
            QToolButton* button = bar->buttonForCommand(order[i]);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY(accessible);
            QVERIFY(!button->text().isEmpty());
            QCOMPARE(accessible->text(QAccessible::Name), button->text());
            QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
        }
        // The window is built in language 2052, yet this caption is the English word, while the
        // captions checked after it are Chinese.
        QCOMPARE(bar->buttonForCommand(20008)->text(), QStringLiteral("Language"));
        QCOMPARE(bar->buttonForCommand(20011)->text(), QStringLiteral("物料格式"));
        QCOMPARE(bar->buttonForCommand(20014)->text(), QStringLiteral("秤列表"));
        QVERIFY(!bar->buttonForCommand(20014)->icon().isNull());
        QCOMPARE(bar->entry(18).pMenu->actions().at(0)->text(), QStringLiteral("导出(数)"));
        QCOMPARE(bar->entry(20).pMenu->actions().size(), 3);
    }

    // Below the width of its buttons the toolbar shows the ones that fit,
    // whole and side by side, and puts the rest behind an overflow arrow
    // whose menu sends their commands, drop-down items included.
    void narrowToolbarOverflowsInsteadOfOverlapping() {
        test::FakeSystem system;
        auto dlg = test::makeWindow(system);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        CToolBarEx* bar = dlg->toolBar();
        // Wide enough for every button (at the layout's width the last ones
        // may already sit behind the arrow).
        dlg->resize(std::max(dlg->width(), bar->sizeHint().width()), dlg->height());
        QVERIFY(bar->overflowedButtons().isEmpty());
        QVERIFY(!bar->overflowButton()->isVisible());
        // Only the bar is narrowed. The window keeps its width, which later serves to give the bar
        // its room back.
        bar->resize(600, bar->height());

        QList<QRect> shown;
        for (int i = 0; i < bar->positionCount(); ++i)
            if (bar->position(i)->isVisible())
                shown << bar->position(i)->geometry();
        QVERIFY(bar->overflowButton()->isVisible());
        shown << bar->overflowButton()->geometry();
        for (int i = 0; i < shown.size(); ++i) {
            QVERIFY(bar->rect().contains(shown[i]));
            // Starting at i + 1 compares each pair once. Rectangles that merely touch do not
            // intersect, so neighbours without a gap pass.
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i].intersects(shown[j]),
                         qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
        // These three stand at the end of the command table, so they are among the first to lose
        // their place.
        const QList<QToolButton*> hidden = bar->overflowedButtons();
        QVERIFY(hidden.contains(bar->buttonForCommand(int(Command::Export))));
        QVERIFY(hidden.contains(bar->buttonForCommand(int(Command::Language))));
        QVERIFY(hidden.contains(bar->buttonForCommand(int(Command::Scales))));
        for (QToolButton* b : hidden)
            QVERIFY(!b->isVisible());

        QStringList items;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    items << a->text();
                menu->close();
            }
        });
        QTest::mouseClick(bar->overflowButton(), Qt::LeftButton);
        QStringList expected;
        for (QToolButton* b : hidden)
            expected << b->text();
        // Comparing whole lists also fixes the order: the overflow menu has to name the hidden
        // buttons in the order overflowedButtons() gives them.
        QCOMPARE(items, expected);

        QObject::disconnect(bar, &CToolBarEx::command, dlg.get(), nullptr); // no save dialog here
        QSignalSpy commandsSent(bar, &CToolBarEx::command);
        QMenu* exportMenu = nullptr;
        // A hidden drop-down button appears as a submenu under its own caption. Its item is
        // triggered without opening the menu, and a count of exactly 1 means the command is not
        // sent twice, once for each menu.
        for (QMenu* sub : bar->overflowButton()->menu()->findChildren<QMenu*>())
            if (sub->title() == QStringLiteral("Export"))
                exportMenu = sub;
        QVERIFY(exportMenu);
        for (QAction* a : exportMenu->actions())
            if (a->data().toInt() == int(Command::ExportNumbers))
                a->trigger();
        QCOMPARE(commandsSent.count(), 1);
        QCOMPARE(commandsSent.at(0).at(0).toInt(), int(Command::ExportNumbers));

        bar->resize(dlg->width(), bar->height());
        QVERIFY(bar->overflowedButtons().isEmpty());
        QVERIFY(bar->buttonForCommand(int(Command::Language))->isVisible());
    }

    // Export(Number) and the language items do the same from the arrow, from
    // the button's own menu as the accessibility interface opens it, and as
    // actions triggered directly.
    void dropDownItemsWorkFromEveryPath() {
        test::FakeSystem system;
        WindowServices services = system.services();
        // Counts how often the command got as far as asking for a file name. Every path has to add
        // exactly one, and the empty name ends the export there.
        int saveDialogs = 0;
        services.saveFileName = [&](const QString&, const QString&) {
            ++saveDialogs;
            return QString(); // cancelled
        };
        CVelmoraDlg dlg(test::languageOf(1033), services);
        QVERIFY(dlg.OnInitDialog());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QToolButton* exportButton = dlg.toolBar()->buttonForCommand(int(Command::Export));
        QAction* numbers = exportButton->menu()->actions().at(0);
        numbers->trigger();
        QCOMPARE(saveDialogs, 1);

        // Queued first for the same reason as with a mouse press: showing the menu through the
        // accessibility action does not return until the popup has closed, so the count can be
        // compared right after it.
        QTimer::singleShot(0, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu->setActiveAction(menu->actions().at(0));
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(exportButton);
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QCOMPARE(saveDialogs, 2);

        // A language item through its action: stored, and the window closes to restart.
        QAction* english = dlg.toolBar()->buttonForCommand(int(Command::Language))->menu()->actions().at(2);
        // The request to restart is set at once, but the window closes later from the event loop,
        // so its disappearance is polled.
        english->trigger();
        QVERIFY(dlg.restartRequested());
        QTRY_VERIFY(!dlg.isVisible());
    }

    void everyCaptionHasTheSameFont() {
        test::FakeSystem system;
        for (int language : {1033, 2052, 3076}) {
            auto dlg = test::makeWindow(system, language);
            const CToolBarEx* bar = dlg->toolBar();
            const QFont first = bar->buttonForCommand(int(Command::ImportFile))->font();
            for (int i = 0; i < bar->positionCount(); ++i)
                if (auto* b = qobject_cast<QToolButton*>(bar->position(i))) {
                    QCOMPARE(b->font().pointSizeF(), first.pointSizeF());
                    // The caption has to fit in the button's width less 4 pixels, in all three
                    // languages, so no language may be given a smaller font to make it fit.
                    QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) <= b->width() - 4);
                }
        }
    }

    void pressCommitsAnOpenCellEditorFirst() {
        QWidget window;
        auto* grid = new GoodsGrid(&window);
        grid->setGeometry(0, 100, 400, 200);
        grid->insertColumn(0, QStringLiteral("A"), Qt::AlignLeft, 100);
        grid->insertItem(0, QString());
        grid->setCellEditable(0, 0);
        auto* bar = new CToolBarEx(&window);
        bar->AddButton(20002, CToolBarEx::Button, 0, QStringLiteral("Wr. Goods"));
        bar->ApplyButtons();
        bar->setGeometry(0, 0, 400, bar->sizeHint().height());
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus changes reach the widgets only in an active window, and the commit of the open
        // editor depends on the editor losing the focus.
        QApplication::setActiveWindow(&window);

        QString textWhenCommandArrived = QStringLiteral("(none)");
        // Reads the cell at the moment the command arrives, not after the click, so a commit that
        // came too late would show up as an empty text. "(none)" would mean that no command came.
        connect(bar, &CToolBarEx::command, this, [&] { textWhenCommandArrived = grid->itemText(0, 0); });
        grid->startEdit(0, 0);
        QLineEdit* editor = nullptr;
        for (auto* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("Milk"));
        // A click is a press followed by a release. The press takes the focus from the editor,
        // which stores "Milk", before the command goes out.
        QTest::mouseClick(bar->buttonForCommand(20002), Qt::LeftButton);
        QCOMPARE(textWhenCommandArrived, QStringLiteral("Milk"));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc has to be included here.
QTEST_MAIN(TestToolBarEx)
#include "test_toolbar_ex.moc"
