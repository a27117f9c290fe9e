// SPDX-License-Identifier: MIT
// A window for transfer tests: an in-memory goods table, the commands'
// enabled states, the status texts in order, and a real link to the
// simulated scale (TCP on 127.0.0.1 or its pseudo-terminal), or a loop link
// whose replies the test feeds in itself.
#pragma once

#include "protocol/transfer_controller.h"
#include "protocol/transfer_window.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QSerialPort>
#include <QSet>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace velmora::test {

// Plays the window's side of a transfer in memory: the overrides keep what they are told in public
// fields, which a test reads afterwards. OpenLink chooses the device by the link field. Bytes
// arriving on a real device go straight to the controller's ReceiveBytes, while outgoing frames
// pass through sendBytes, which records them as well. The table lives in titles, rows and
// editable, which have to stay in step. A test sets controller before bytes can arrive, and link
// with its port or device before OpenLink runs.
class TestWindow : public TransferWindow {
public:
    enum class Link { Loop, Tcp, Serial, Broken };

    Link link = Link::Loop;
    quint16 port = 0;
    QString device;
    TransferController* controller = nullptr;

    QList<QByteArray> sent;
    QStringList statuses;
    QStringList progress; // the passing statuses of running reads
    QStringList messages;
    QMap<TransferAction, bool> enabled;
    bool continueVisible = false;
    int opens = 0;
    int closes = 0;
    bool open = false;
    QDate start{2024, 3, 1};
    QDate end{2024, 3, 31};
    int ansiCodePage = 1252;
    int selection = -1;
    // Stays -1 until showRow is called, so a test can tell that no row was shown.
    int shownRow = -1;
    bool running = false;

    QStringList titles;
    QList<QStringList> rows;
    // The editable columns of each row, by row index. Whatever adds or removes rows changes this
    // list too, because setCellEditable indexes it without a check.
    QList<QSet<int>> editable;
    QList<int> blankRows; // as marked, in order
    int sortClears = 0;
    QList<TransferSummary> summaries; // every transfer's end, in order

    TestWindow() {
        // Every action gets an entry at the start; enabledCommands would otherwise leave out an
        // action that was never set.
        for (TransferAction action : kTransferActions)
            enabled[action] = true;
    }

    bool OpenLink() override {
        // Counts attempts, so a failed open raises opens while open and m_io stay as they were.
        ++opens;
        std::unique_ptr<QIODevice> io;
        if (link == Link::Tcp) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            // Blocks for up to 3 s so that the result is known on return; on failure the local
            // pointer destroys the socket.
            if (!socket->waitForConnected(3000)) {
                statuses << QStringLiteral("Connect scaleFail");
                return false;
            }
            io = std::move(socket);
        } else if (link == Link::Serial) {
            auto serial = std::make_unique<QSerialPort>(device);
            serial->setBaudRate(9600);
            if (!serial->open(QIODevice::ReadWrite)) {
                statuses << QStringLiteral("Open serial portFail");
                return false;
            }
            io = std::move(serial);
        } else if (link == Link::Broken) {
            statuses << QStringLiteral("Open serial portFail");
            return false;
        }
        // A Loop link has no device: m_io stays null, sendBytes only records, and the test calls
        // ReceiveBytes itself.
        if (io) {
            QIODevice* raw = io.get();
            // The device is also the context object, so the connection ends with it. The raw
            // pointer stays good after the move below, which hands over ownership and not the
            // object.
            QObject::connect(raw, &QIODevice::readyRead, raw, [this, raw] {
                const QByteArray bytes = raw->readAll();
                controller->ReceiveBytes(bytes.constData(), static_cast<quint32>(bytes.size()));
            });
        }
        m_io = std::move(io);
        open = true;
        return true;
    }
    void CloseLink() override {
        ++closes;
        open = false;
        if (m_io)
            m_io->close();
        // Deleted later: CloseLink may run inside the device's own signal.
        if (QIODevice* io = m_io.release())
            io->deleteLater();
    }
    // Called inside sendBytes, as a link that ends while it writes reports
    // it; and whether the link takes the frame.
    std::function<void(const QByteArray&)> duringSend;
    bool takesFrames = true;
    // The frame is recorded and written before duringSend runs, so the callback may call
    // CloseLink: m_io is not touched after it. A false takesFrames changes only the answer; the
    // bytes have still gone to the device.
    bool sendBytes(const QByteArray& bytes) override {
        sent << bytes;
        if (m_io)
            m_io->write(bytes);
        if (duringSend)
            duringSend(bytes);
        return takesFrames;
    }

    void setActionEnabled(TransferAction action, bool on) override { enabled[action] = on; }
    void setStatusText(const QString& text) override { statuses << text; }
    void showProgressStatus(const QString& text) override { progress << text; }
    void showContinue(bool visible) override { continueVisible = visible; }
    QString text(TransferText which) const override {
        switch (which) {
        case TransferText::Success:
            return QStringLiteral("Success");
        case TransferText::Unselected:
            return QStringLiteral("Unselected");
        case TransferText::Reading:
            return QStringLiteral("Reading %1");
        case TransferText::TableChanged:
            // Leaves the switch for the shared return below. Without a default label the compiler
            // can warn when a new enumerator is not handled.
            break;
        }
        return QStringLiteral("902");
    }
    void showMessage(const QString& text) override { messages << text; }
    QDate startDate() const override { return start; }
    QDate endDate() const override { return end; }
    int codePage() const override { return ansiCodePage; }

    int columnCount() const override { return static_cast<int>(titles.size()); }
    // Widens the existing rows as well: inserting at 1 turns a row of "a", "b" into "a", "", "b".
    void insertColumn(int column, const QString& title) override {
        titles.insert(column, title);
        for (QStringList& row : rows)
            row.insert(column, QString());
    }
    void deleteColumn(int column) override {
        titles.removeAt(column);
        for (QStringList& row : rows)
            row.removeAt(column);
    }
    void deleteAllRows() override {
        rows.clear();
        editable.clear();
        blankRows.clear();
    }
    void clearSortIndicator() override { ++sortClears; }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void insertRow(int row, const QString& text) override {
        QStringList cells(columnCount());
        // With no columns yet there is no first cell, and the text is dropped.
        if (!cells.isEmpty())
            cells[0] = text;
        rows.insert(row, cells);
        editable.insert(row, {});
    }
    void setCellText(int row, int column, const QString& text) override {
        if (row >= 0 && row < rows.size() && column >= 0 && column < columnCount())
            rows[row][column] = text;
    }
    // Checks against the row's own length, since setTable takes rows of any width. An empty result
    // can mean a blank cell or one that does not exist.
    QString cellText(int row, int column) const override {
        if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
            return QString();
        return rows[row][column];
    }
    void setCellEditable(int row, int column) override { editable[row].insert(column); }
    void markBlankRow(int row) override { blankRows << row; }
    int selectionMark() const override { return selection; }
    void deleteRow(int row) override {
        rows.removeAt(row);
        editable.removeAt(row);
    }
    void setTransferRunning(bool on) override { running = on; }
    void showRow(int row) override { shownRow = row; }

    void transferEnded(const TransferSummary& summary) override {
        summaries << summary;
        // Sticky: one transfer that ends with the link still open keeps this true, whatever later
        // ones do.
        openAtEnd = openAtEnd || open;
    }
    bool openAtEnd = false; // a transfer ended before its link was closed

    // Test helpers.
    QString lastStatus() const { return statuses.isEmpty() ? QString() : statuses.last(); }
    // Replaces the whole table with no cell editable. Rows should be as wide as columns, because
    // setCellText checks the column against the titles.
    void setTable(const QStringList& columns, const QList<QStringList>& cells) {
        titles = columns;
        rows = cells;
        editable = QList<QSet<int>>(cells.size());
    }
    QSet<TransferAction> enabledCommands() const {
        QSet<TransferAction> on;
        for (auto it = enabled.begin(); it != enabled.end(); ++it)
            if (it.value())
                on.insert(it.key());
        return on;
    }

private:
    std::unique_ptr<QIODevice> m_io;
};

} // namespace velmora::test
