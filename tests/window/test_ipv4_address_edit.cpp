// SPDX-License-Identifier: MIT
// The IPv4 address field: four octet fields that move on by themselves as
// the user types, and keep every octet within 0 to 255.

#include "widgets/ipv4_address_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

using namespace velmora;

class TestIpv4AddressEdit : public QObject {
    Q_OBJECT
private slots:
    void valueAndOctetsAgree() {
        Ipv4AddressEdit edit;
        edit.setAddress({192, 168, 0, 0});
        QCOMPARE(edit.value(), 0xC0A80000u);
        edit.setValue(0x0A0000FFu);
        QCOMPARE(edit.field(0)->text(), QStringLiteral("10"));
        QCOMPARE(edit.field(3)->text(), QStringLiteral("255"));
        const std::array<uint8_t, 4> expected{10, 0, 0, 255};
        QCOMPARE(edit.address(), expected);
    }

    void typingMovesThroughTheFields() {
        Ipv4AddressEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QApplication::setActiveWindow(&edit);
        edit.field(0)->setFocus();
        // three digits move on by themselves, a dot moves on early, and a
        // number above 255 becomes 255
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("127"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0."));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("999"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        QCOMPARE(edit.value(), 0x7F00FF05u);
        QCOMPARE(edit.field(2)->text(), QStringLiteral("255"));
        // Backspace in an empty field goes back to the one before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(QApplication::focusWidget(), edit.field(2));
        // Letters never get in.
        QTest::keyClicks(edit.field(1), QStringLiteral("ab"));
        QCOMPARE(edit.field(1)->text(), QStringLiteral("0"));
    }

    // Typed over an address, as people type one: a click into the first
    // field, Ctrl+A, then the new address with its dots.
    void typedOverAnAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("expected");
        QTest::newRow("dots after full fields") << "127.0.0.1" << 0x7F000001u;
        QTest::newRow("short fields") << "127.1.2.3" << 0x7F010203u;
        QTest::newRow("all full") << "172.016.254.001" << 0xAC10FE01u;
        QTest::newRow("space as dot") << "127 20 30 40" << 0x7F141E28u;
    }
    void typedOverAnAddress() {
        QFETCH(QString, typed);
        QFETCH(uint, expected);
        Ipv4AddressEdit edit;
        edit.setAddress({192, 168, 0, 0});
        edit.show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QTest::mouseClick(edit.field(0), Qt::LeftButton, {}, QPoint(4, edit.field(0)->height() / 2));
        QCOMPARE(QApplication::focusWidget(), edit.field(0));
        QTest::keyClick(edit.field(0), Qt::Key_A, Qt::ControlModifier);
        for (QChar c : typed)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QCOMPARE(edit.value(), expected);
    }

    // A dot in a field nothing was typed into since it was entered does not
    // move on: "1..2" is not "1.<kept>.2".
    void aSecondDotStaysInItsField() {
        Ipv4AddressEdit edit;
        edit.setAddress({192, 168, 5, 6});
        edit.show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.field(0)->setFocus();
        edit.field(0)->selectAll();
        for (char c : QByteArray("1..2"))
            QTest::keyClick(QApplication::focusWidget(), c);
        QCOMPARE(edit.value(), 0x01020506u);
        QCOMPARE(QApplication::focusWidget(), edit.field(1));
    }

    void pastedAddressFillsAllFour() {
        Ipv4AddressEdit edit;
        edit.setAddress({192, 168, 0, 0});
        edit.show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QSignalSpy changed(&edit, &Ipv4AddressEdit::addressChanged);
        QGuiApplication::clipboard()->setText(QStringLiteral(" 127.0.0.1\n"));
        edit.field(2)->setFocus(); // from whichever field
        QTest::keyClick(edit.field(2), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit.value(), 0x7F000001u);
        QVERIFY(changed.count() > 0);
        // Not an address: nothing changes.
        QGuiApplication::clipboard()->setText(QStringLiteral("300.1.1.1"));
        QTest::keyClick(edit.field(0), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit.value(), 0x7F000001u);
        // Digits alone paste into the field as usual.
        QGuiApplication::clipboard()->setText(QStringLiteral("42"));
        edit.field(3)->setFocus();
        edit.field(3)->selectAll();
        QTest::keyClick(edit.field(3), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit.value(), 0x7F00002Au);
    }

    // The same paste from the field's own context menu.
    void pasteFromTheContextMenu() {
        Ipv4AddressEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QGuiApplication::clipboard()->setText(QStringLiteral("127.20.30.40"));
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                if (a->text().endsWith(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)))
                    a->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                                edit.field(1)->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(edit.field(1), &event);
        QCOMPARE(edit.value(), 0x7F141E28u);
    }
};

QTEST_MAIN(TestIpv4AddressEdit)
#include "test_ipv4_address_edit.moc"
