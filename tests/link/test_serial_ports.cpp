// SPDX-License-Identifier: MIT
// Serial port discovery: the COM number in a friendly name, the positional
// port list, and the numbers Velmora gives device paths off Windows.
#include "link/serial_ports.h"

#include <QtTest>

using EntryTexts = QMap<int, QString>; // entry index -> text

using namespace velmora;

// Checks how serial devices become numbered entries of a port list. The table-driven tests cover
// the two pure steps, reading a number out of a friendly name and placing names at their numbers.
// The others feed made-up devices through the lister of the shared SerialPortDirectory, enumerate
// them, and look paths up by number. As that directory keeps its numbers between calls, it is
// reset after each test.
class TestSerialPorts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row. Without it the lister, the
    // numbering mode and the numbers already given out would carry over into the next test.
    void cleanup() {
        auto& dir = SerialPortDirectory::instance();
        dir.setLister({});
        dir.setNumbering(PortNumbering::StableByPath);
        dir.forgetNumbers();
    }

    void friendlyNameNumber_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        // C matches in CH340, but O and M only in COM3, so the digits 340 come before the match is
        // complete and are passed over.
        QTest::newRow("CH340: C of CH340 starts the match") << "USB-SERIAL CH340 (COM3)" << 3;
        QTest::newRow("small letters ignored") << "Communications Port (COM1)" << 1;
        // The C of ECP is followed by no capital O or M, so the match never completes and the
        // result is 0.
        QTest::newRow("printer port") << "ECP Printer Port (LPT1)" << 0;
        QTest::newRow("two digits") << "Bluetooth link (COM12)" << 12;
        QTest::newRow("digits before COM ignored") << "Port 7 (COM4)" << 4;
        QTest::newRow("stops at first non-digit") << "COM15x99" << 15;
        QTest::newRow("non-digits before digits skipped") << "COM (COM8)" << 8;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters apart still match") << "C-O-M 5" << 5;
        // Only the first nine digits count; all fifteen would not fit an int.
        QTest::newRow("absurdly long number does not overflow") << "COM123456789012345" << 123456789;
    }
    void friendlyNameNumber() {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(portNumberFromFriendlyName(name), number);
    }

    void portListEntries_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("count");
        QTest::addColumn<EntryTexts>("shown");

        QTest::newRow("no devices") << QStringList() << QList<int>() << 20
                                    << EntryTexts{{0, "COM1"}, {19, "COM20"}};
        QTest::newRow("CH340 on COM3") << QStringList{"USB-SERIAL CH340 (COM3)"} << QList<int>{3} << 20
                                       << EntryTexts{{1, "COM2"}, {2, "USB-SERIAL CH340 (COM3)"}};
        // The length follows the last listed number, not the highest: 3 comes last, so the list
        // keeps its minimum of 20 entries and COM25 has no place in it.
        QTest::newRow("COM25 then COM3: last listed decides")
            << QStringList{"A (COM25)", "B (COM3)"} << QList<int>{25, 3} << 20 << EntryTexts{{2, "B (COM3)"}};
        QTest::newRow("COM3 then COM25") << QStringList{"B (COM3)", "A (COM25)"} << QList<int>{3, 25} << 25
                                         << EntryTexts{{2, "B (COM3)"}, {24, "A (COM25)"}};
        QTest::newRow("COM150 last: capped at 99")
            << QStringList{"X (COM150)"} << QList<int>{150} << 99 << EntryTexts{{98, "COM99"}};
        QTest::newRow("two devices on COM4: first wins")
            << QStringList{"First (COM4)", "Second (COM4)"} << QList<int>{4, 4} << 20
            << EntryTexts{{3, "First (COM4)"}};
        // Entry 0 stands for port 1, so a device numbered 0 has no position.
        QTest::newRow("number 0 not shown")
            << QStringList{"ECP Printer Port (LPT1)"} << QList<int>{0} << 20 << EntryTexts{{0, "COM1"}};
    }
    void portListEntries() {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, numbers);
        QFETCH(int, count);
        QFETCH(EntryTexts, shown);
        // The leading :: is needed because this test method has the same name and hides the free
        // function.
        const QStringList entries = ::portListEntries(names, numbers);
        QCOMPARE(entries.size(), count);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            QCOMPARE(entries.at(it.key()), it.value());
        // Every entry without a device is the plain name of its position.
        for (int i = 0; i < entries.size(); ++i) {
            if (!numbers.contains(i + 1))
                QCOMPARE(entries.at(i), QStringLiteral("COM%1").arg(i + 1));
        }
    }

    // Off Windows: numbers stay with their device paths while devices come and go.
    void numbersStayWithDevicePaths() {
        auto& dir = SerialPortDirectory::instance();
        QList<SerialDevice> present{
            {"/dev/ttyUSB0", "USB-Serial Controller"}, {"/dev/ttyS10", ""}, {"/dev/ttyS2", ""}};
        // The lister captures the list by reference, so each later change to it is seen by the
        // next enumeration.
        dir.setLister([&present] { return present; });

        QStringList names;
        QList<int> numbers;
        QVERIFY(enumeratePorts(names, numbers));
        // First sight numbers paths in natural order; the list keeps the system's order.
        QCOMPARE(names, (QStringList{"USB-Serial Controller (/dev/ttyUSB0)", "/dev/ttyS10", "/dev/ttyS2"}));
        // Natural order puts ttyS2 before ttyS10, which plain text order would not: ttyS2 gets 1,
        // ttyS10 gets 2 and ttyUSB0 gets 3, reported here in the order listed.
        QCOMPARE(numbers, (QList<int>{3, 2, 1}));

        // The adapter is pulled out: its number is kept for it, a new device gets a free one.
        present = {{"/dev/ttyS10", ""}, {"/dev/ttyS2", ""}, {"/dev/ttyACM0", "Scale"}};
        QVERIFY(enumeratePorts(names, numbers));
        QCOMPARE(numbers, (QList<int>{2, 1, 4}));
        const QStringList entries = ::portListEntries(names, numbers);
        QCOMPARE(entries.at(2), QStringLiteral("COM3")); // shows as plain again
        QCOMPARE(entries.at(3), QStringLiteral("Scale (/dev/ttyACM0)"));

        // Plugged in again, it is COM3 again.
        present.prepend({"/dev/ttyUSB0", "USB-Serial Controller"});
        QVERIFY(enumeratePorts(names, numbers));
        QCOMPARE(numbers, (QList<int>{3, 2, 1, 4}));
        QCOMPARE(dir.pathForNumber(3), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(dir.pathForNumber(4), QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(dir.pathForNumber(0), QString());
        QCOMPARE(dir.pathForNumber(9), QString());
    }

    void numberLookupListsDevicesWhenUnknown() {
        auto& dir = SerialPortDirectory::instance();
        // The test before gave number 1 to another path, so this one relies on cleanup having
        // forgotten the numbers.
        dir.setLister([] { return QList<SerialDevice>{{"/dev/ttyUSB7", "x"}}; });
        // No refresh yet: the lookup lists the devices itself.
        QCOMPARE(dir.pathForNumber(1), QStringLiteral("/dev/ttyUSB7"));
    }

    void windowsNumbersComeFromComNames() {
        auto& dir = SerialPortDirectory::instance();
        dir.setNumbering(PortNumbering::FromComName);
        dir.setLister([] {
            return QList<SerialDevice>{{"COM3", "USB-SERIAL CH340"}, {"COM25", "Bluetooth link"}};
        });
        QStringList names;
        QList<int> numbers;
        QVERIFY(enumeratePorts(names, numbers));
        QCOMPARE(names, (QStringList{"USB-SERIAL CH340 (COM3)", "Bluetooth link (COM25)"}));
        QCOMPARE(numbers, (QList<int>{3, 25}));
        // COM25 is listed last, so the list grows from 20 to 25 entries.
        QCOMPARE(refreshPortEntries().size(), 25);
        // In this mode the path is formed from the number itself, so COM7 is answered although no
        // such device is listed.
        QCOMPARE(dir.pathForNumber(7), QStringLiteral("COM7"));
    }
};

QTEST_GUILESS_MAIN(TestSerialPorts)
#include "test_serial_ports.moc"
