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
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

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

    void tabOrderAndDescriptionsFollowTheLayout_data() { layoutOfEachLanguage_data(); }
    void tabOrderAndDescriptionsFollowTheLayout() {
        QFETCH(int, language);
        test::FakeSystem system;
        auto dlg = test::makeWindow(system, language);
        QList<QWidget*> expected;
        for (const auto& [w, c] : dlg->layoutControls()) {
            QVERIFY2(!w->accessibleDescription().isEmpty(), qPrintable(QString::number(c->id)));
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // a label reads out its own text
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
                QCOMPARE(accessible->text(QAccessible::Name), label->text());
            }
            if (auto* address = qobject_cast<Ipv4AddressEdit*>(w)) {
                for (int i = 0; i < 4; ++i)
                    expected << address->field(i);
            } else if (w->focusPolicy() & Qt::TabFocus) {
                expected << w;
            }
        }
        // Walk the focus chain from the first control; each layout control
        // comes in layout order (inner fields of a control may come between).
        QList<QWidget*> seen;
        QWidget* w = expected.first();
        for (int step = 0; step < 200 && seen.size() < expected.size(); ++step) {
            if (expected.contains(w) && !seen.contains(w))
                seen << w;
            w = w->nextInFocusChain();
        }
        QCOMPARE(seen, expected);
        // in the Chinese layouts the port field comes after the address
        const int address = int(expected.indexOf(
            static_cast<QWidget*>(qobject_cast<Ipv4AddressEdit*>(dlg->GetDlgItem(ids::Address))->field(3))));
        const int port = int(expected.indexOf(dlg->GetDlgItem(ids::PortField)));
        QVERIFY(address > 0 && port > 0);
        QCOMPARE(port > address, language != 1033);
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
