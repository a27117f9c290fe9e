// The IPv4 address field: four octet fields that move on by themselves as
// the user types, and keep every octet within 0 to 255.

#include "widgets/ipv4_address_edit.h"

#include <QApplication>
#include <QLineEdit>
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
};

QTEST_MAIN(TestIpv4AddressEdit)
#include "test_ipv4_address_edit.moc"
