// SPDX-License-Identifier: MIT
// The real window on a real X server (Xvfb, xcb platform) with the
// accessibility bridge up: a private D-Bus session in which AT-SPI's bus and
// registry start on demand, and a small screen reader (atspi_reader.py) that
// listens to every event and reads what each one names, so the bridge works
// out every event's details inside the window as the operator goes. The
// operator reads goods from the simulated scale, deletes a selected row with
// "Delete" and another with "Scale Del.", sorts, undoes and writes.

#include "tests/support/e2e_session.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace velmora;
using namespace velmora::e2e;

namespace {

// The screen reader, a process of its own on the session's AT-SPI bus.
class AtspiReader {
public:
    ~AtspiReader() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELMORA_PYTHON3), {QStringLiteral(VELMORA_ATSPI_READER)});
        return m_process.waitForStarted(10000) && line(20000) == QLatin1String("ready");
    }

    // One answer line; the window's event loop turns meanwhile, since the
    // reader asks the window about what it heard before it answers.
    QString line(int timeoutMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < timeoutMs &&
               m_process.state() == QProcess::Running)
            QTest::qWait(10);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    int eventsHeard() {
        m_process.write("events\n");
        return line().toInt();
    }

    // role, name and value of every showing object of this process.
    QList<QStringList> objects() {
        m_process.write(QByteArray("dump ") + QByteArray::number(QCoreApplication::applicationPid()) + "\n");
        QList<QStringList> out;
        for (QString entry = line(); !entry.isEmpty() && entry != QLatin1String("end"); entry = line())
            out << entry.split(QLatin1Char('\t'));
        return out;
    }

private:
    QProcess m_process;
};

} // namespace

class TestWindowAtspi : public QObject {
    Q_OBJECT
    AtspiReader m_reader;

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(m_reader.start(), "the AT-SPI screen reader did not start");
        // The bridge comes up once AT-SPI's bus is there.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
    }

    void operatorSessionUnderAScreenReader() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Session s;
        QVERIFY2(s.start(Link::Tcp, {"--goods", goodsCsv(dir.filePath("goods.csv"), tenGoods())}),
                 qPrintable(s.error));
        // No window manager gives it the focus: the window takes it itself.
        s.dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
        const int heardBefore = m_reader.eventsHeard();
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));
        QCOMPARE(s.rows().size(), 11);

        // "Scale Del." on the selected first row, "Delete" on the third.
        s.clickCell(0, 1);
        QCOMPARE(s.run(Command::ScaleDelete), QStringLiteral("Success"));
        QCOMPARE(s.rows().size(), 10);
        QCOMPARE(s.rows().first().at(0), QStringLiteral("2"));
        s.clickCell(2, 1);
        s.press(Command::DeleteRow);
        QCOMPARE(s.rows().size(), 9);
        QCOMPARE(s.rows().at(2).at(0), QStringLiteral("5"));

        // A descending sort with a row selected, undone with Ctrl+Z, and the
        // "Delete" before it too.
        s.clickCell(1, 1);
        s.clickTitle(0);
        s.clickTitle(0);
        QCOMPARE(s.rows().first().at(0), QStringLiteral("10"));
        QCOMPARE(s.grid()->undoStack()->count(), 2);
        // The bridge hands each key to AT-SPI's registry first (a screen
        // reader may take it) and gives it back to the window afterwards.
        s.grid()->setFocus();
        QTest::keyClick(s.grid(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(s.rows().first().at(0), QStringLiteral("2"));
        QTest::keyClick(s.grid(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(s.rows().size(), 10);
        QCOMPARE(s.rows().at(2).at(0), QStringLiteral("4"));

        QCOMPARE(s.run(Command::WriteGoods, 20000), QStringLiteral("Success"));
        const Table written = tenGoods().mid(1);
        QTRY_COMPARE(parseCsv(s.sim.dump(QStringLiteral("goods.csv"))), Table({kColumns}) + written);

        // The reader heard the session and could read the window.
        QVERIFY(m_reader.eventsHeard() > heardBefore);
        // Over AT-SPI the lists are named by what they are, not by the entry
        // they show.
        QStringList comboNames;
        for (const QStringList& object : m_reader.objects())
            if (object.value(0) == QLatin1String("combo box"))
                comboNames << object.value(1);
        QVERIFY2(comboNames.contains("Serial port") && comboNames.contains("Baud rate"),
                 qPrintable(comboNames.join(", ")));
        QVERIFY(!comboNames.contains("9600"));
    }
};

QTEST_MAIN(TestWindowAtspi)
#include "test_window_atspi.moc"
