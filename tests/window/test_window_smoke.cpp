// SPDX-License-Identifier: MIT
// The real program on a real X server (Xvfb, xcb platform): it starts in
// each language, shows its window with the toolbar, and the screen is saved
// as a picture for review in the build folder's artifacts.

#include "settings/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QtTest>

using namespace velmora;

namespace {

// The share of the screen painted in the toolbar's background colour, which
// nothing else on an empty X screen has.
int toolbarPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) == qRgb(243, 243, 250))
                ++count;
    return count;
}

QImage grabScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestWindowSmoke : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The program's store: the organisation "Velmora" and the program's
        // own file name, in this test's private config folder.
        Settings::initialise(QStringLiteral(VELMORA_PROGRAM));
    }

    void startsAndShowsItsWindow_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("1033") << 1033;
        QTest::newRow("2052") << 2052;
        QTest::newRow("3076") << 3076;
    }
    void startsAndShowsItsWindow() {
        QFETCH(int, language);
        settings::language.set(language);
        QTRY_COMPARE_WITH_TIMEOUT(toolbarPixels(grabScreen()), 0, 10000); // the previous one is gone

        QProcess program;
        program.setProgram(QStringLiteral(VELMORA_PROGRAM));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(toolbarPixels(grabScreen()) > 200, 20000);
        QTest::qWait(500); // let it finish painting
        const QImage screen = grabScreen();
        QVERIFY(program.state() == QProcess::Running);

        const QString artifacts = qEnvironmentVariable("VELMORA_ARTIFACTS");
        if (!artifacts.isEmpty()) {
            QDir().mkpath(artifacts);
            QVERIFY(screen.save(artifacts + QStringLiteral("/window-xcb-%1.png").arg(language)));
        }
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished(5000);
        }
        // Start-up read the store and wrote nothing back.
        QCOMPARE(Settings::readInt(settings::language.key(), -1), language);
    }
};

QTEST_MAIN(TestWindowSmoke)
#include "test_window_smoke.moc"
