// SPDX-License-Identifier: MIT
// The one reading of a scale's address (tests/support/address_cases.h) as
// the link library gives it to the window and to the fleet.
#include "link/host_port.h"
#include "tests/support/address_cases.h"

#include <QTest>

using namespace velmora;

// Runs each shared address case through parseHostPort twice, first under the rule that also takes
// names, then under the one that takes only addresses. The case table holds the expected outcome
// of both readings, and an accepted address is checked against the host the first reading gave.
class TestHostPort : public QObject {
    Q_OBJECT
private slots:
    void addresses_data() {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < test::addressCases().size(); ++i)
            QTest::newRow(test::addressCases()[i].tag) << int(i);
    }
    void addresses() {
        QFETCH(int, index);
        const test::AddressCase& c = test::addressCases()[size_t(index)];
        const QString text = QString::fromUtf8(c.text);
        HostPort any;
        QString error;
        const bool took = parseHostPort(text, HostRule::AddressOrName, &any, &error);
        // A null asAddressOrName marks a text that must be refused; the case's error then only has
        // to occur somewhere in the message.
        QCOMPARE(took, c.asAddressOrName != nullptr);
        if (took)
            QCOMPARE(QStringLiteral("%1:%2").arg(any.host).arg(any.port),
                     QString::fromUtf8(c.asAddressOrName));
        else
            QVERIFY2(error.contains(QString::fromUtf8(c.error)), qPrintable(error));
        HostPort address;
        QCOMPARE(parseHostPort(text, HostRule::AddressOnly, &address, &error), c.addressOnlyTakes);
        if (c.addressOnlyTakes) {
            QCOMPARE(address.host, any.host);
            QVERIFY(!address.isName);
            QCOMPARE(QStringLiteral("%1.%2.%3.%4")
                         .arg(address.octets[0])
                         .arg(address.octets[1])
                         .arg(address.octets[2])
                         .arg(address.octets[3]),
                     address.host);
        }
    }
};

QTEST_GUILESS_MAIN(TestHostPort)
#include "test_host_port.moc"
