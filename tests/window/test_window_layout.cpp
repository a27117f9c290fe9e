// SPDX-License-Identifier: MIT
// The window's layout in each of its three languages: every control of the
// layout sits at its dialog-unit position (lower by the toolbar's height),
// and no text is wider than its control with the fonts of this machine.

#include "app/about_dlg.h"
#include "tests/support/screen_reader.h"
#include "tests/support/window_test_support.h"
#include "widgets/ipv4_address_edit.h"
#include "widgets/toolbar_ex.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <map>

using namespace velmora;

namespace {

// Every control of the layout shown, inside the window and covering no other.
void verifyEveryControlReachable(const CVelmoraDlg& window) {
    const CVelmoraDlg* dlg = &window;
    QList<QWidget*> shown;
    for (const auto& [w, c] : dlg->layoutControls()) {
        const QString what = QStringLiteral("control %1 (%2) at %3,%4 %5x%6")
                                 .arg(c->id)
                                 .arg(c->text)
                                 .arg(w->x())
                                 .arg(w->y())
                                 .arg(w->width())
                                 .arg(w->height());
        QVERIFY2(w->isVisible(), qPrintable(what));
        QVERIFY2(dlg->rect().contains(w->geometry()), qPrintable(what));
        QVERIFY2(w->width() > 0, qPrintable(what));
        for (QWidget* other : shown)
            QVERIFY2(!other->geometry().intersects(w->geometry()),
                     qPrintable(what + QStringLiteral(" covers ") + other->objectName()));
        shown << w;
    }
}

} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    void initTestCase() { test::freshStore(); }

    void layoutOfEachLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QSize>("dialogUnits");
        QTest::newRow("1033") << 1033 << QSize(587, 339);
        QTest::newRow("2052") << 2052 << QSize(578, 339);
        QTest::newRow("3076") << 3076 << QSize(585, 339);
    }

    void layoutOfEachLanguage() {
        QFETCH(int, language);
        QFETCH(QSize, dialogUnits);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, language);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));

        const DialogUnits& u = dlg->units();
        const int toolbarHeight = dlg->toolBar()->height();
        QVERIFY(toolbarHeight >= 55 + 4);
        QCOMPARE(dlg->toolBar()->geometry(), QRect(0, 0, dlg->width(), toolbarHeight));
        QCOMPARE(dlg->size(), u.toPixels(dialogUnits) + QSize(0, toolbarHeight));
        QCOMPARE(int(dlg->layoutControls().size()), 19);
        // The whole window, toolbar included, fits a 1366 x 768 laptop screen
        // with room for a title bar and a task bar.
        QVERIFY2(dlg->width() <= 1366 && dlg->height() <= 700,
                 qPrintable(QStringLiteral("%1 x %2").arg(dlg->width()).arg(dlg->height())));

        for (const auto& [w, c] : dlg->layoutControls()) {
            const QRect expected = u.toPixels(c->rect).translated(0, toolbarHeight);
            const QString what = QStringLiteral("control %1 (%2)").arg(c->id).arg(c->text);
            QVERIFY2(w->pos() == expected.topLeft(), qPrintable(what));
            QVERIFY2(w->width() == expected.width(), qPrintable(what));
            // Lists keep the style's closed height; the layout's height
            // counts their dropped-down part.
            if (c->kind != QLatin1String("combo"))
                QVERIFY2(w->height() == expected.height(), qPrintable(what));
        }
    }

    void textsFitTheirControls_data() { layoutOfEachLanguage_data(); }

    void textsFitTheirControls() {
        QFETCH(int, language);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, language);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        for (const auto& [w, c] : dlg->layoutControls()) {
            QString text;
            int room = w->width();
            if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                text = button->text();
                room -= CVelmoraDlg::textChrome(button);
            }
            if (text.isEmpty())
                continue;
            const int width = w->fontMetrics().horizontalAdvance(text);
            QVERIFY2(width <= room, qPrintable(QStringLiteral("%1: \"%2\" is %3 px in %4 px")
                                                   .arg(c->id)
                                                   .arg(text)
                                                   .arg(width)
                                                   .arg(room)));
        }
        for (int i = 0; i < dlg->toolBar()->positionCount(); ++i) {
            auto* button = qobject_cast<QToolButton*>(dlg->toolBar()->position(i));
            if (!button)
                continue;
            const int width = button->fontMetrics().horizontalAdvance(button->text());
            QVERIFY2(width <= button->width() - 4, qPrintable(button->text()));
        }

        const QString artifacts = qEnvironmentVariable("VELMORA_ARTIFACTS");
        if (!artifacts.isEmpty()) {
            QDir().mkpath(artifacts);
            dlg->grab().save(artifacts + QStringLiteral("/window-offscreen-%1.png").arg(language));
        }
    }

    // A text that has to shrink to fit takes its whole row of controls with
    // it, so no single word of a row looks smaller than its neighbours.
    void oneFontSizePerRowOfControls_data() { layoutOfEachLanguage_data(); }
    void oneFontSizePerRowOfControls() {
        QFETCH(int, language);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, language);
        QMap<int, QList<QPair<int, double>>> rows; // by band of the layout: id and font size
        for (const auto& [w, c] : dlg->layoutControls()) {
            if (c->id == ids::Grid)
                continue;
            const int band = c->rect.y() < 10 ? 0 : c->rect.y() < 30 ? 1 : 2;
            rows[band] << qMakePair(c->id, w->font().pointSizeF());
        }
        QCOMPARE(rows.size(), 3);
        for (const auto& row : rows)
            for (const auto& [id, points] : row)
                QVERIFY2(points == row.first().second, qPrintable(QStringLiteral("%1: %2 pt, %3: %4 pt")
                                                                      .arg(id)
                                                                      .arg(points)
                                                                      .arg(row.first().first)
                                                                      .arg(row.first().second)));
    }

    // Tab goes over the window as it is read, row by row from the top left,
    // whatever order the layout lists the controls in: the link's fields,
    // then the dates, the goods table last.
    void tabOrderFollowsTheScreen_data() { layoutOfEachLanguage_data(); }
    void tabOrderFollowsTheScreen() {
        QFETCH(int, language);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, language);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        // The layout control a focused widget belongs to (an octet field is
        // its own stop).
        const auto stopOf = [&](QWidget* w) -> QWidget* {
            for (; w && w != dlg.get(); w = w->parentWidget()) {
                if (qobject_cast<Ipv4AddressEdit*>(w->parentWidget()))
                    return w;
                for (const auto& control : dlg->layoutControls())
                    if (control.first == w)
                        return w;
            }
            return nullptr;
        };
        QList<QWidget*> expected;
        for (const auto& [w, c] : dlg->layoutControls()) {
            if (!w->isVisible())
                continue;
            if (auto* address = qobject_cast<Ipv4AddressEdit*>(w)) {
                for (int i = 0; i < 4; ++i)
                    expected << address->field(i);
            } else if (w->focusPolicy() & Qt::TabFocus) {
                expected << w;
            }
        }
        // Screen order: rows whose tops lie within 10 pixels, each left to right.
        const auto top = [&](QWidget* w) { return w->mapTo(dlg.get(), QPoint()).y(); };
        const auto left = [&](QWidget* w) { return w->mapTo(dlg.get(), QPoint()).x(); };
        std::stable_sort(expected.begin(), expected.end(),
                         [&](QWidget* a, QWidget* b) { return top(a) < top(b); });
        QList<QList<QWidget*>> rows;
        for (QWidget* w : expected) {
            if (rows.isEmpty() || top(w) - top(rows.last().first()) > 10)
                rows.append(QList<QWidget*>());
            rows.last() << w;
        }
        expected.clear();
        for (QList<QWidget*>& row : rows) {
            std::stable_sort(row.begin(), row.end(),
                             [&](QWidget* a, QWidget* b) { return left(a) < left(b); });
            expected << row;
        }
        QCOMPARE(expected.last(), static_cast<QWidget*>(dlg->grid()));

        // The operator's Tab presses from the first control to the grid.
        expected.first()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> seen{stopOf(QApplication::focusWidget())};
        for (int press = 0; press < 60 && seen.last() != dlg->grid(); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* stop = stopOf(QApplication::focusWidget());
            if (stop && stop != seen.last())
                seen << stop;
        }
        QCOMPARE(seen, expected);
    }

    // Every control says what it is, in the window's language, and the value
    // it holds separately: a list is "Serial port", not the port it shows.
    void controlsAreNamedByWhatTheyAre_data() { layoutOfEachLanguage_data(); }
    void controlsAreNamedByWhatTheyAre() {
        QFETCH(int, language);
        test::FakeSystem system;
        system.devices = {{QStringLiteral("/dev/ttyS0"), QStringLiteral("ttyS0")}};
        auto dlg = test::makeWindow(system, language);
        const QStringList names = language == 1033   ? QStringList{"Serial port", "Baud rate"}
                                  : language == 2052 ? QStringList{"串口", "波特率"}
                                                     : QStringList{"串口", "波特率"};
        QCOMPARE(
            QAccessible::queryAccessibleInterface(dlg->GetDlgItem(ids::PortList))->text(QAccessible::Name),
            names[0]);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(dlg->GetDlgItem(ids::BaudList))->text(QAccessible::Name),
            names[1]);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(dlg->GetDlgItem(ids::BaudList))->text(QAccessible::Value),
            QStringLiteral("9600"));
        for (const auto& [w, c] : dlg->layoutControls()) {
            const QString what = QStringLiteral("control %1").arg(c->id);
            QVERIFY2(!w->accessibleDescription().isEmpty(), qPrintable(what));
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(accessible, qPrintable(what));
            const QString name = accessible->text(QAccessible::Name);
            if (auto* label = qobject_cast<QLabel*>(w)) {
                QCOMPARE(name, label->text()); // a label reads out its own text
                continue;
            }
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                QCOMPARE(name, button->text());
                continue;
            }
            QVERIFY2(!name.isEmpty(), qPrintable(what));
            QCOMPARE(name, c->name);
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                QCOMPARE(accessible->text(QAccessible::Value), combo->currentText());
                QVERIFY2(combo->currentText().isEmpty() || name != combo->currentText(), qPrintable(what));
            }
            if (auto* date = qobject_cast<QDateEdit*>(w))
                QCOMPARE(accessible->text(QAccessible::Value), date->text());
        }
    }

    // The screens shops have: 1024 x 768 at 100% and 1920 x 1080 at 200%
    // (960 logical pixels; test_window_layout_200 runs this with
    // QT_SCALE_FACTOR=2). At the window's minimum size every control, the
    // Continue button too, is inside the window and none covers another;
    // back at its designed size each is where the layout puts it.
    void fitsTheScreensShopsHave_data() { layoutOfEachLanguage_data(); }
    void fitsTheScreensShopsHave() {
        QFETCH(int, language);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, language);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->GetDlgItem(ids::Continue)->show(); // as after a failed transfer
        const QSize designed = dlg->size();
        std::map<QWidget*, QRect> home;
        for (const auto& control : dlg->layoutControls())
            home[control.first] = control.first->geometry();
        QVERIFY2(dlg->minimumWidth() <= 800, qPrintable(QString::number(dlg->minimumWidth())));
        QVERIFY(dlg->minimumHeight() <= 768 - 80); // a title bar and a task bar

        dlg->resize(dlg->minimumSize());
        QTRY_COMPARE(dlg->width(), dlg->minimumWidth());
        verifyEveryControlReachable(*dlg);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(dlg->toolBar()->width(), dlg->width());
        const QString artifacts = qEnvironmentVariable("VELMORA_ARTIFACTS");
        if (!artifacts.isEmpty()) {
            QDir().mkpath(artifacts);
            const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                      ? QStringLiteral("-x") + qEnvironmentVariable("QT_SCALE_FACTOR")
                                      : QString();
            dlg->grab().save(artifacts + QStringLiteral("/window-minimum-%1%2.png").arg(language).arg(scale));
        }

        dlg->resize(designed);
        QTRY_COMPARE(dlg->size(), designed);
        for (const auto& [w, rect] : home)
            QCOMPARE(w->geometry(), rect);
    }

    // Every toolbar command, Scales the last of them, shows at the window's
    // designed size: the buttons narrow towards what their pictures and
    // captions need rather than hide one behind the overflow arrow. Narrower
    // still, the last ones do go behind it.
    void everyCommandShowsAtTheDesignedSize_data() { layoutOfEachLanguage_data(); }
    void everyCommandShowsAtTheDesignedSize() {
        QFETCH(int, language);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, language);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        const CToolBarEx* bar = dlg->toolBar();
        // Every button shown is whole, inside the bar, clear of the others
        // and of the overflow arrow.
        const auto verifyButtonsWhole = [&] {
            QList<QRect> shown;
            if (bar->overflowButton()->isVisible())
                shown << bar->overflowButton()->geometry();
            for (int i = 0; i < bar->positionCount(); ++i) {
                auto* b = qobject_cast<QToolButton*>(bar->position(i));
                if (!b || !b->isVisible())
                    continue;
                const QString what = b->text();
                QVERIFY2(bar->rect().contains(b->geometry()), qPrintable(what));
                QVERIFY2(b->fontMetrics().horizontalAdvance(what) <= b->width() - 4, qPrintable(what));
                // The picture, the caption and a drop-down button's arrow.
                QVERIFY2(b->width() >= std::min(b->sizeHint().width(), bar->buttonSize().width()),
                         qPrintable(what));
                QCOMPARE(b->height(), bar->buttonSize().height());
                for (const QRect& other : shown)
                    QVERIFY2(!other.intersects(b->geometry()), qPrintable(what));
                shown << b->geometry();
            }
        };
        const QList<QToolButton*> hidden = bar->overflowedButtons();
        QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("%1 hidden at %2 px")
                                                  .arg(hidden.isEmpty() ? QString() : hidden[0]->text())
                                                  .arg(dlg->width())));
        QVERIFY(!bar->overflowButton()->isVisible());
        QVERIFY(bar->buttonForCommand(int(Command::Scales))->isVisible());
        verifyButtonsWhole();
        if (QTest::currentTestFailed())
            return;
        const QSize designed = dlg->size();

        dlg->resize(dlg->minimumSize());
        QTRY_COMPARE(dlg->width(), dlg->minimumWidth());
        QVERIFY(bar->overflowButton()->isVisible());
        QVERIFY(bar->overflowedButtons().contains(bar->buttonForCommand(int(Command::Scales))));
        verifyButtonsWhole();

        dlg->resize(designed);
        QTRY_COMPARE(dlg->size(), designed);
        QVERIFY(bar->overflowedButtons().isEmpty());
        // With room to spare every button has the toolbar's size again.
        dlg->resize(bar->sizeHint().width() + 50, designed.height());
        QTRY_COMPARE(dlg->width(), bar->sizeHint().width() + 50);
        for (int i = 0; i < bar->positionCount(); ++i)
            if (auto* b = qobject_cast<QToolButton*>(bar->position(i)))
                QCOMPARE(b->size(), bar->buttonSize());
    }

    // On a 1024 x 768 screen (a task bar of 40 pixels) the window starts as
    // large as the screen allows, its controls all reachable.
    void startsWithinASmallScreen_data() { layoutOfEachLanguage_data(); }
    void startsWithinASmallScreen() {
        QFETCH(int, language);
        test::FakeSystem system;
        WindowServices services = system.services();
        services.availableScreen = [] { return QSize(1024, 728); };
        CVelmoraDlg dlg(test::languageOf(language), services);
        QVERIFY(dlg.OnInitDialog());
        dlg.GetDlgItem(ids::Continue)->show();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY2(dlg.width() <= 1024 - 16 && dlg.height() <= 728 - 40,
                 qPrintable(QStringLiteral("%1 x %2").arg(dlg.width()).arg(dlg.height())));
        verifyEveryControlReachable(dlg);
        QVERIFY(dlg.toolBar()->overflowedButtons().isEmpty()); // every command in view
    }

    void aboutBoxLayout() {
        CAboutDlg about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), QStringLiteral("关于 Velmora"));
        const DialogUnits u = DialogUnits::forFont(about.font());
        QCOMPARE(about.size(), u.toPixels(QSize(170, 62)));
        for (auto* label : about.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        const QString artifacts = qEnvironmentVariable("VELMORA_ARTIFACTS");
        if (!artifacts.isEmpty())
            about.grab().save(artifacts + QStringLiteral("/about-offscreen.png"));
    }
};

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
