// SPDX-License-Identifier: MIT
// The settings store against a real QSettings file in the test's own config
// folder (XDG_CONFIG_HOME is set per test by the build).
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace velmora;

// Checks the settings store by writing through the typed settings and reading the configuration
// file back, and by planting file text and reading it through the settings. Qt Test runs the
// private slots in declaration order, after initTestCase has set the application identity that the
// file's path depends on. The tests share that one file, so those that need a known content remove
// or overwrite it first. Address packing and the table of keys and defaults are checked without
// touching the file.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(false);
        // The application name is the program's file name without folder or ".exe", and it also
        // names the store file that storePath() builds.
        Settings::initialise(QStringLiteral("/opt/velmora/bin/velmora-check.exe"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Velmora"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("velmora-check"));
        // With the variable unset, storePath() would begin at "/Velmora" and the removal below
        // would miss the real store.
        QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
        // A store left by an earlier run would break the next test, which expects no file at all.
        // The result is ignored because the file may not exist.
        QFile::remove(storePath());
    }

    void absentKeysReadTheirDefault() {
        QCOMPARE(Settings::readInt(settings::language.key(), -1), -1);
        QCOMPARE(settings::connectIp.get(), 43200);
        QVERIFY(!QFile::exists(storePath())); // reading writes nothing
    }

    void writtenValuesReadBackAndLandInTheSetSection() {
        settings::ipPort.set(4001);
        // 200 lands in the top byte, so the stored int is negative (-939524086) and the sign has
        // to survive the round trip.
        settings::connectIp.set(packAddress({10, 0, 0, 200}));
        QCOMPARE(Settings::readInt(settings::ipPort.key(), 55555), 4001);
        QCOMPARE(unpackAddress(Settings::readInt(settings::connectIp.key(), 0)),
                 (std::array<uint8_t, 4>{10, 0, 0, 200}));
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // QSettings percent-encodes the brackets of the group name "[SET]", hence %5B and %5D
        // inside the section's own brackets.
        QVERIFY2(text.contains("[%5BSET%5D]"), text.constData());
        QVERIFY(text.contains("IPPort=4001"));
    }

    void aValueThatIsNoNumberReadsAsTheDefault() {
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[%5BSET%5D]\nPORT=abc\nBPS=4294967295\n");
        f.close();
        QCOMPARE(Settings::readInt(settings::port.key(), 0), 0);
        QCOMPARE(Settings::readInt(settings::baud.key(), 1), -1); // a DWORD of all ones is -1
    }

    void addressPacking_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("packed");
        // The first octet is the lowest byte: 192 + 168 * 256 = 43200.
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

    // The keys and defaults are the store's file layout: a key renamed here
    // would lose what every user has stored.
    void eachSettingKeepsItsKeyAndDefault() {
        // Holds references, so the checks run on the settings objects themselves.
        const struct {
            const SettingValue<int>& setting;
            const char* key;
            int fallback;
        } numbers[] = {{settings::language, "Language", -1},
                       {settings::linkMode, "CMODE", 0},
                       {settings::port, "PORT", 0},
                       {settings::baud, "BPS", 1},
                       {settings::connectIp, "ConnectIP", 43200},
                       {settings::ipPort, "IPPort", 55555},
                       {settings::searchAddress, "DEFAULTHISTIP", 0}};
        for (const auto& n : numbers) {
            QCOMPARE(QByteArray(n.setting.key()), QByteArray(n.key));
            QCOMPARE(n.setting.defaultValue(), n.fallback);
        }
        // This setting holds text, so it cannot join the table of int settings above.
        QCOMPARE(QByteArray(settings::portPath.key()), QByteArray("PORTPATH"));
        QVERIFY(settings::portPath.defaultValue().isEmpty());
    }

    // A setting reads its default while the store holds none, and lands in
    // "[SET]" under its key; an empty text removes its line.
    void typedSettingsGoThroughTheStore() {
        // Drops the BPS line an earlier test wrote, which would otherwise be read instead of the
        // default.
        QFile::remove(storePath());
        QCOMPARE(settings::baud.get(), 1);
        QCOMPARE(settings::portPath.get(), QString());
        settings::baud.set(4);
        settings::portPath.set(QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(settings::baud.get(), 4);
        QCOMPARE(settings::portPath.get(), QStringLiteral("/dev/ttyUSB1"));
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("BPS=4") && text.contains("PORTPATH=/dev/ttyUSB1"), text.constData());
        // An open QFile cannot be opened again, and the reopening below reads the file from its
        // start.
        f.close();
        settings::portPath.set(QString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("PORTPATH"));
    }

private:
    static QString storePath() {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Velmora/velmora-check.conf");
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
