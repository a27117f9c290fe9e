// The settings store against a real QSettings file in the test's own config
// folder (XDG_CONFIG_HOME is set per test by the build).
#include "app/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace velmora;

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(false);
        Settings::initialise(QStringLiteral("/opt/velmora/bin/velmora-check.exe"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Velmora"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("velmora-check"));
        QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
        QFile::remove(storePath());
    }

    void absentKeysReadTheirDefault() {
        QCOMPARE(Settings::readInt(settings_keys::Language, -1), -1);
        QCOMPARE(Settings::readInt(settings_keys::ConnectIp, settings_defaults::ConnectIp), 43200);
        QVERIFY(!QFile::exists(storePath())); // reading writes nothing
    }

    void writtenValuesReadBackAndLandInTheSetSection() {
        Settings::writeInt(settings_keys::IpPort, 4001);
        Settings::writeInt(settings_keys::ConnectIp, packAddress({10, 0, 0, 200}));
        QCOMPARE(Settings::readInt(settings_keys::IpPort, 55555), 4001);
        QCOMPARE(unpackAddress(Settings::readInt(settings_keys::ConnectIp, 0)),
                 (std::array<uint8_t, 4>{10, 0, 0, 200}));
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("[%5BSET%5D]"), text.constData());
        QVERIFY(text.contains("IPPort=4001"));
    }

    void aValueThatIsNoNumberReadsAsTheDefault() {
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[%5BSET%5D]\nPORT=abc\nBPS=4294967295\n");
        f.close();
        QCOMPARE(Settings::readInt(settings_keys::Port, 0), 0);
        QCOMPARE(Settings::readInt(settings_keys::Baud, 1), -1); // a DWORD of all ones is -1
    }

    void addressPacking_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("packed");
        QTest::newRow("default") << 192 << 168 << 0 << 0 << 43200;
        QTest::newRow("loopback") << 127 << 0 << 0 << 1 << 0x0100007F;
        QTest::newRow("last octet 128 is negative") << 1 << 2 << 3 << 128 << int(0x80030201u);
        QTest::newRow("all ones") << 255 << 255 << 255 << 255 << -1;
    }
    void addressPacking() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, d);
        QFETCH(int, packed);
        const std::array<uint8_t, 4> octets{uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
        QCOMPARE(packAddress(octets), packed);
        QCOMPARE(unpackAddress(packed), octets);
    }

private:
    static QString storePath() {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Velmora/velmora-check.conf");
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
