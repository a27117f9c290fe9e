// SPDX-License-Identifier: MIT
// The serial link from the window by the device's path: a path typed into
// the port list's field (the simulator's pseudo-terminal, which the system
// does not list), a /dev/serial/by-id link offered by the list, a listed
// device by its entry as before, and the path remembered across a restart.

#include "tests/support/e2e_session.h"

#include <QFile>
#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::e2e;

class TestE2eSerialByPath : public QObject {
    Q_OBJECT

private slots:
    void typedPathRememberedAcrossRestart() {
        Session s;
        QVERIFY2(s.start(Link::Serial), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadVariables), QStringLiteral("Success"));
        QCOMPARE(stored("PORTPATH"), QVariant(s.sim.device));
        QVERIFY(!stored("PORT").isValid());

        // Refresh keeps the typed path in the field.
        QTest::mouseClick(s.item<QPushButton>(ids::Refresh), Qt::LeftButton);
        QCOMPARE(s.item<QComboBox>(ids::PortList)->currentText(), s.sim.device);

        // The next start shows it again, and a transfer uses it.
        s.dlg.reset();
        s.openWindow();
        QVERIFY(s.item<QRadioButton>(ids::Comm)->isChecked());
        QCOMPARE(s.item<QComboBox>(ids::PortList)->currentText(), s.sim.device);
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.rows().size(), 21);
    }

    // A listed device still opens by its entry, and "PORT" keeps meaning
    // that entry; the path stored before goes.
    void listedDeviceByItsEntry() {
        Session s;
        QVERIFY2(s.start(Link::Serial), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadVariables), QStringLiteral("Success"));
        s.system.devices = {{s.sim.device, QStringLiteral("Simulated scale")}};
        QTest::mouseClick(s.item<QPushButton>(ids::Refresh), Qt::LeftButton);
        QComboBox* ports = s.item<QComboBox>(ids::PortList);
        ports->setCurrentIndex(0);
        QVERIFY(ports->currentText().contains(s.sim.device));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(stored("PORT"), QVariant(0));
        QVERIFY(!stored("PORTPATH").isValid());
    }

    // The stable /dev/serial/by-id names follow the numbered entries.
    void byIdLinkIsOffered() {
        QTemporaryDir byId;
        const QString link = byId.filePath(QStringLiteral("usb-Velmora_Simulated_Scale-if00-port0"));
        Session s;
        QVERIFY2(s.start(Link::Tcp), qPrintable(s.error));
        test::ScaleSim pty;
        QVERIFY2(pty.start({}, true), qPrintable(pty.error));
        QVERIFY(QFile::link(pty.device, link));
        SerialPortDirectory::instance().setByIdFolder(byId.path());
        QTest::mouseClick(s.item<QRadioButton>(ids::Comm), Qt::LeftButton);
        QTest::mouseClick(s.item<QPushButton>(ids::Refresh), Qt::LeftButton);
        QComboBox* ports = s.item<QComboBox>(ids::PortList);
        QCOMPARE(ports->count(), 21);
        QCOMPARE(ports->itemText(20), link);
        ports->setCurrentIndex(20);
        QCOMPARE(s.run(Command::ReadVariables), QStringLiteral("Success"));
        QCOMPARE(stored("PORTPATH"), QVariant(link));

        s.dlg.reset();
        s.openWindow();
        QCOMPARE(s.item<QComboBox>(ids::PortList)->currentIndex(), 20);
        SerialPortDirectory::instance().setByIdFolder(QStringLiteral("/dev/serial/by-id"));
    }

    void typedPathThatOpensNothing() {
        test::freshStore();
        Session s;
        s.openWindow(2052);
        QTemporaryDir dir;
        s.useSerialPath(dir.filePath(QStringLiteral("no-such-device")));
        s.press(Command::ReadGoods);
        QCOMPARE(s.status(), QStringLiteral("打开串口失败"));
        QVERIFY(!stored("PORTPATH").isValid() && !stored("PORT").isValid());
        QVERIFY(s.enabled(Command::ReadGoods));
    }
};

QTEST_MAIN(TestE2eSerialByPath)
#include "test_e2e_serial_by_path.moc"
