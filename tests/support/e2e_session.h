// SPDX-License-Identifier: MIT
// One operator session for the end-to-end tests: the real main window on the
// offscreen platform, shown and driven through its toolbar, its Continue
// button and its grid, talking to velmora-scale-sim over TCP on 127.0.0.1 or
// over the simulator's pseudo-terminal, whose path the operator types into
// the port list's field.
#pragma once

#include "app/dialog_transfer_window.h"
#include "tests/support/csv_table.h"
#include "tests/support/scale_sim_process.h"
#include "tests/support/screen_reader.h"
#include "tests/support/window_test_support.h"
#include "tools/scale-sim/framelog.h"
#include "widgets/ipv4_address_edit.h"
#include "widgets/toolbar_ex.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace velmora::e2e {

enum class Link { Tcp, Serial };

inline const char* linkName(Link link) {
    return link == Link::Tcp ? "tcp" : "serial";
}

using test::Table;

struct Message {
    QString caption;
    QString text;
};

class Session {
public:
    // The accessibility layer is active for the whole session, as under a
    // screen reader.
    test::ScreenReader screenReader;
    test::ScaleSim sim;
    test::FakeSystem system;
    std::unique_ptr<CVelmoraDlg> dlg;
    QStringList statuses;    // every status text as it was set
    QList<Message> messages; // message boxes, answered at once
    // "Import file" gets this path without a dialog; how often it asked.
    QString importPath;
    int importAsks = 0;
    // Changes to the window's services before it opens, for tests whose
    // dialogs answer otherwise.
    std::function<void(WindowServices&)> adjustServices;

    // A fresh settings store, the simulator with `options` on the link, and
    // the window set up to use it. False (with the reason in `error`) when
    // the simulator did not come up.
    bool start(Link link, const QStringList& options = {}, int language = 1033) {
        test::freshStore();
        if (!sim.start(options, link == Link::Serial)) {
            error = sim.error;
            return false;
        }
        openWindow(language);
        if (link == Link::Tcp)
            useNetwork(QStringLiteral("127.0.0.1"), sim.port);
        else
            useSerialPath(sim.device);
        return true;
    }

    // "Comm", and the device path typed into the port list's field, as an
    // operator does for a device the system does not list.
    void useSerialPath(const QString& path) {
        QTest::mouseClick(item<QRadioButton>(ids::Comm), Qt::LeftButton);
        QLineEdit* field = item<QComboBox>(ids::PortList)->lineEdit();
        QVERIFY(field);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, path);
        QCOMPARE(item<QComboBox>(ids::PortList)->currentText(), path);
    }

    // The window alone, without a simulator.
    void openWindow(int language = 1033) {
        WindowServices services = system.services();
        services.messageBox = [this](const QString& caption, const QString& text) {
            messages.append({caption, text});
        };
        services.openFileName = [this](const QString&) {
            ++importAsks;
            return importPath;
        };
        if (adjustServices)
            adjustServices(services);
        dlg = std::make_unique<CVelmoraDlg>(test::languageOf(language), services);
        dlg->OnInitDialog();
        dlg->show();
        if (!QTest::qWaitForWindowExposed(dlg.get()))
            qWarning("the window was not exposed");
        QObject::connect(&dlg->transferWindow(), &DialogTransferWindow::statusTextSet, dlg.get(),
                         [this](const QString& text) { statuses.append(text); });
    }

    void useNetwork(const QString& address, int port) {
        QTest::mouseClick(item<QRadioButton>(ids::Net), Qt::LeftButton);
        const QStringList octets = address.split('.');
        std::array<uint8_t, 4> a{};
        for (int i = 0; i < 4; ++i)
            a[size_t(i)] = uint8_t(octets.value(i).toUInt());
        item<Ipv4AddressEdit>(ids::Address)->setAddress(a);
        item<QLineEdit>(ids::PortField)->setText(QString::number(port));
    }

    template <typename T> T* item(int id) const { return qobject_cast<T*>(dlg->GetDlgItem(id)); }

    QToolButton* button(Command command) const { return dlg->toolBar()->buttonForCommand(int(command)); }
    bool enabled(Command command) const { return dlg->toolBar()->isButtonEnabled(int(command)); }

    // A click on a toolbar button, as the operator makes it.
    void press(Command command) {
        QToolButton* pressed = button(command);
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
    }
    void pressContinue() {
        QPushButton* button = item<QPushButton>(ids::Continue);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool continueShown() const { return item<QPushButton>(ids::Continue)->isVisible(); }
    // The status as set (the control may show it shortened).
    QString status() const { return dlg->statusText(); }
    QString text(int id) const { return dlg->strings().text(id); }

    // Waits until a transfer has ended and returns its status text.
    // `from` is the index of the first status of that transfer.
    QString waitForEnd(int from, int timeoutMs = 8000) {
        const int before = from;
        auto ended = [&] {
            for (int i = before; i < statuses.size(); ++i)
                if (isEnd(statuses[i]))
                    return true;
            return false;
        };
        QElapsedTimer clock;
        clock.start();
        while (!ended() && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        return ended() ? status() : QStringLiteral("(still running: %1)").arg(status());
    }
    static bool isEnd(const QString& status) {
        return status == QLatin1String("Success") || status == QStringLiteral("成功") ||
               status.startsWith(QLatin1String("Fail "));
    }
    // The statuses set from `from` on.
    QStringList statusesFrom(int from) const { return statuses.mid(from); }

    // Runs one command to its end; the status it ended with.
    QString run(Command command, int timeoutMs = 8000) {
        const int from = int(statuses.size());
        press(command);
        return waitForEnd(from, timeoutMs);
    }

    GoodsGrid* grid() const { return dlg->grid(); }
    QStringList columns() const {
        QStringList names;
        for (int c = 0; c < grid()->columnCount(); ++c)
            names << grid()->columnTitle(c);
        return names;
    }
    Table rows() const {
        Table rows;
        for (int r = 0; r < grid()->itemCount(); ++r) {
            QStringList row;
            for (int c = 0; c < grid()->columnCount(); ++c)
                row << grid()->itemText(r, c);
            rows << row;
        }
        return rows;
    }

    QPoint cellCenter(int row, int column) const {
        return grid()->visualRect(grid()->model()->index(row, column)).center();
    }
    // A click on a column title, as the operator makes it.
    void clickTitle(int column) {
        QHeaderView* header = grid()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    void clickCell(int row, int column) {
        grid()->scrollTo(grid()->model()->index(row, column));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellCenter(row, column));
    }
    // Clicks the cell, types the text into its editor and ends with Enter.
    void type(int row, int column, const QString& text) {
        clickCell(row, column);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid());
        // Keys for ASCII, and what an input method commits for the rest.
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClicks(editor, QString(ch));
            } else {
                QInputMethodEvent input;
                input.setCommitString(QString(ch));
                QApplication::sendEvent(editor, &input);
            }
        }
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // The frames the simulator received, as escaped log lines.
    QList<QByteArray> frames() const { return sim.logLines(); }
    static QByteArray logged(const QByteArray& bytes) { return sim::escapeLogBytes(bytes); }

    QString error;
};

// A small goods table for the simulator's --goods: four columns, ten (or n)
// records with a comma and Chinese in every name.
inline const QStringList kColumns{"PLU", "Item Code", "Name", "Unit Price"};

inline Table tenGoods(int n = 10) {
    Table rows;
    for (int i = 1; i <= n; ++i)
        rows << QStringList{QString::number(i), QString::number(5000 + i), QStringLiteral("品 %1, x").arg(i),
                            QStringLiteral("%1.50").arg(i)};
    return rows;
}

// The data column "link" with a row for each kind of link.
inline void addLinks() {
    QTest::addColumn<Link>("link");
    QTest::newRow("tcp") << Link::Tcp;
    QTest::newRow("serial") << Link::Serial;
}

// A value of the settings store's "[SET]" section; invalid when absent.
inline QVariant stored(const char* key) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    settings.beginGroup(QStringLiteral("[SET]"));
    return settings.value(QLatin1String(key));
}

// A goods CSV of kColumns and rows for the simulator's --goods, at `path`;
// empty when it could not be written.
inline QString goodsCsv(const QString& path, const Table& rows) {
    return test::writeCsv(path, Table{kColumns} + rows) ? path : QString();
}

using test::parseCsv;

// Every record frame (SSG or SSV, not the end frames) in escaped log lines.
inline QList<QByteArray> recordFrames(const QList<QByteArray>& frames) {
    QList<QByteArray> records;
    for (const QByteArray& f : frames)
        if ((f.startsWith("\\x02SSG") && !f.startsWith("\\x02SSGEND")) ||
            (f.startsWith("\\x02SSV") && !f.startsWith("\\x02SSVEND")))
            records << f;
    return records;
}

// The longest time the event loop went without turning, while it lives:
// a timer that should fire every few milliseconds notes each gap.
class LoopPauseMeter {
public:
    LoopPauseMeter() {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(2);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_longest = 0;
};

} // namespace velmora::e2e

Q_DECLARE_METATYPE(velmora::e2e::Link)
