// One operator session for the end-to-end tests: the real main window on the
// offscreen platform, shown and driven through its toolbar, its Continue
// button and its grid, talking to velmora-scale-sim over TCP on 127.0.0.1 or
// over the simulator's pseudo-terminal, whose path the operator types into
// the port list's field.
#pragma once

#include "app/dialog_transfer_window.h"
#include "tests/support/scale_sim_process.h"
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

#include <memory>

namespace velmora::e2e {

enum class Link { Tcp, Serial };

inline const char* linkName(Link link) {
    return link == Link::Tcp ? "tcp" : "serial";
}

using Table = QList<QStringList>;

struct Message {
    QString caption;
    QString text;
};

class Session {
public:
    test::ScaleSim sim;
    test::FakeSystem system;
    std::unique_ptr<CVelmoraDlg> dlg;
    QStringList statuses;    // every status text as it was set
    QList<Message> messages; // message boxes, answered at once
    // "Import file" gets this path without a dialog; how often it asked.
    QString importPath;
    int importAsks = 0;

    // A fresh settings store, the simulator with `options` on the link, and
    // the window set up to use it. False (with the reason in `error`) when
    // the simulator did not come up.
    bool Start(Link link, const QStringList& options = {}, int language = 1033) {
        test::freshStore();
        if (!sim.Start(options, link == Link::Serial)) {
            error = sim.error;
            return false;
        }
        OpenWindow(language);
        if (link == Link::Tcp)
            UseNetwork(QStringLiteral("127.0.0.1"), sim.port);
        else
            UseSerialPath(sim.device);
        return true;
    }

    // "Comm", and the device path typed into the port list's field, as an
    // operator does for a device the system does not list.
    void UseSerialPath(const QString& path) {
        QTest::mouseClick(Item<QRadioButton>(ids::Comm), Qt::LeftButton);
        QLineEdit* field = Item<QComboBox>(ids::PortList)->lineEdit();
        QVERIFY(field);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, path);
        QCOMPARE(Item<QComboBox>(ids::PortList)->currentText(), path);
    }

    // The window alone, without a simulator.
    void OpenWindow(int language = 1033) {
        WindowServices services = system.services();
        services.messageBox = [this](const QString& caption, const QString& text) {
            messages.append({caption, text});
        };
        services.openFileName = [this](const QString&) {
            ++importAsks;
            return importPath;
        };
        dlg = std::make_unique<CVelmoraDlg>(test::languageOf(language), services);
        dlg->OnInitDialog();
        dlg->show();
        if (!QTest::qWaitForWindowExposed(dlg.get()))
            qWarning("the window was not exposed");
        QObject::connect(&dlg->transferWindow(), &DialogTransferWindow::statusTextSet, dlg.get(),
                         [this](const QString& text) { statuses.append(text); });
    }

    void UseNetwork(const QString& address, int port) {
        QTest::mouseClick(Item<QRadioButton>(ids::Net), Qt::LeftButton);
        const QStringList octets = address.split('.');
        std::array<uint8_t, 4> a{};
        for (int i = 0; i < 4; ++i)
            a[size_t(i)] = uint8_t(octets.value(i).toUInt());
        Item<Ipv4AddressEdit>(ids::Address)->setAddress(a);
        Item<QLineEdit>(ids::PortField)->setText(QString::number(port));
    }

    template <typename T> T* Item(int id) const { return qobject_cast<T*>(dlg->GetDlgItem(id)); }

    QToolButton* Button(Command command) const { return dlg->toolBar()->buttonForCommand(int(command)); }
    bool Enabled(Command command) const { return dlg->toolBar()->IsButtonEnabled(int(command)); }

    // A click on a toolbar button, as the operator makes it.
    void Press(Command command) {
        QToolButton* button = Button(command);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void PressContinue() {
        QPushButton* button = Item<QPushButton>(ids::Continue);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool ContinueShown() const { return Item<QPushButton>(ids::Continue)->isVisible(); }
    QString Status() const { return Item<QLabel>(ids::Status)->text(); }
    QString Text(int id) const { return dlg->strings().text(id); }

    // Waits until a transfer has ended and returns its status text.
    // `from` is the index of the first status of that transfer.
    QString WaitForEnd(int from, int timeoutMs = 8000) {
        const int before = from;
        auto ended = [&] {
            for (int i = before; i < statuses.size(); ++i)
                if (IsEnd(statuses[i]))
                    return true;
            return false;
        };
        QElapsedTimer clock;
        clock.start();
        while (!ended() && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        return ended() ? Status() : QStringLiteral("(still running: %1)").arg(Status());
    }
    static bool IsEnd(const QString& status) {
        return status == QLatin1String("Success") || status == QStringLiteral("成功") ||
               status.startsWith(QLatin1String("Fail "));
    }
    // The statuses set from `from` on.
    QStringList StatusesFrom(int from) const { return statuses.mid(from); }

    // Runs one command to its end; the status it ended with.
    QString Run(Command command, int timeoutMs = 8000) {
        const int from = int(statuses.size());
        Press(command);
        return WaitForEnd(from, timeoutMs);
    }

    GoodsGrid* Grid() const { return dlg->grid(); }
    QStringList Columns() const {
        QStringList names;
        for (int c = 0; c < Grid()->GetColumnCount(); ++c)
            names << Grid()->GetColumnTitle(c);
        return names;
    }
    Table Rows() const {
        Table rows;
        for (int r = 0; r < Grid()->GetItemCount(); ++r) {
            QStringList row;
            for (int c = 0; c < Grid()->GetColumnCount(); ++c)
                row << Grid()->GetItemText(r, c);
            rows << row;
        }
        return rows;
    }

    QPoint CellCenter(int row, int column) const {
        return Grid()->visualRect(Grid()->model()->index(row, column)).center();
    }
    // A click on a column title, as the operator makes it.
    void ClickTitle(int column) {
        QHeaderView* header = Grid()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    void ClickCell(int row, int column) {
        Grid()->scrollTo(Grid()->model()->index(row, column));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCenter(row, column));
    }
    // Clicks the cell, types the text into its editor and ends with Enter.
    void Type(int row, int column, const QString& text) {
        ClickCell(row, column);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != Grid());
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
    QList<QByteArray> Frames() const { return sim.LogLines(); }
    static QByteArray Logged(const QByteArray& bytes) { return sim::escapeLogBytes(bytes); }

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

// A goods CSV for the simulator's --goods, at `path`.
inline QString WriteCsv(const QString& path, const QStringList& columns, const Table& rows) {
    auto quote = [](const QString& field) {
        if (!field.contains(',') && !field.contains('"') && !field.contains('\n'))
            return field;
        return '"' + QString(field).replace('"', QStringLiteral("\"\"")) + '"';
    };
    QByteArray text;
    QStringList line;
    for (const QString& c : columns)
        line << quote(c);
    text += line.join(',').toUtf8() + '\n';
    for (const QStringList& row : rows) {
        line.clear();
        for (const QString& f : row)
            line << quote(f);
        text += line.join(',').toUtf8() + '\n';
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

// The simulator's dump: UTF-8 CSV, double quotes only where needed.
inline Table ParseCsv(const QByteArray& bytes) {
    Table rows;
    const QString text = QString::fromUtf8(bytes);
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// Every record frame (SSG or SSV, not the end frames) in escaped log lines.
inline QList<QByteArray> RecordFrames(const QList<QByteArray>& frames) {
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
