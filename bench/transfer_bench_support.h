// SPDX-License-Identifier: MIT
#pragma once
// What the transfer benchmarks (bench/protocol, bench/e2e, bench/cli) share:
// the goods table they give the simulated scale, simulated scales and their
// list, a home of their own, a blocking wait, and their yardsticks,
// the goods read as a bare client does it, with no window, no grid and no
// controller: ask for the header, then for every record in turn, counting
// records until the end reply, over the same channel as the program under test.
//
// readGoodsBlocking is the true floor: blocking POSIX calls and nothing else
// (one read of whatever has arrived, one write per request), so the only
// costs left are the kernel's and the simulator's. readGoodsBare does the
// same through a Qt socket or serial port and an event loop, as the window
// does, which costs about a third more per record.

#include "tests/support/scale_sim_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::bench {

// Goods record i of a table of `fields` fields as the window and velmora-cli
// benchmarks read and write it: a row number, a code, a Chinese name, a
// price and small numbers.
inline QStringList goodsRow(int i, int fields) {
    QStringList row{QString::number(i + 1), QString::number(100000 + i),
                    QStringLiteral("苹果 Fuji %1").arg(i), QStringLiteral("12.50")};
    for (int f = 4; f < fields; ++f)
        row << QString::number(f * 7 + i % 13);
    return row;
}

// Writes a goods table of `records` rows made by row(i) as CSV with the
// column names F0, F1 ...; returns the path, or an empty text on failure.
inline QString writeGoodsCsv(const QString& path, int fields, int records,
                             const std::function<QStringList(int)>& row) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QStringList names;
    for (int f = 0; f < fields; ++f)
        names << QStringLiteral("F%1").arg(f);
    file.write(names.join(',').toUtf8() + '\n');
    for (int i = 0; i < records; ++i)
        file.write(row(i).join(',').toUtf8() + '\n');
    return file.fileName();
}

// Writes a list of scales for --scales and the Scales window: the title
// line, then the rows (name, link, address, port); false when it could not.
inline bool writeScaleList(const QString& path, const QStringList& rows) {
    const QByteArray text =
        (QStringList{QStringLiteral("name,link,address,port")} + rows).join(u'\n').toUtf8() + '\n';
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Starts `count` simulated scales on TCP 127.0.0.1 that keep no records and
// writes their list to listPath ("scale 1", "scale 2" ...); false, with the
// reason in *error, when a simulator did not start or the list was not written.
inline bool startScales(int count, const QString& listPath,
                        std::vector<std::unique_ptr<test::ScaleSim>>* sims, const char** error) {
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        auto sim = std::make_unique<test::ScaleSim>();
        sim->keepRecords = false;
        if (!sim->start({})) {
            *error = "velmora-scale-sim did not start";
            return false;
        }
        rows << QStringLiteral("scale %1,net,127.0.0.1,%2").arg(i + 1).arg(sim->port);
        sims->push_back(std::move(sim));
    }
    if (!writeScaleList(listPath, rows)) {
        *error = "the list could not be written";
        return false;
    }
    return true;
}

// A window benchmark's settings store and transfer log go to dir, never to
// the user's own, and it needs no display. Called before the QApplication.
inline void useTemporaryHome(const QTemporaryDir& dir) {
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Turns the event loop until done() holds.
inline void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The simulator's pseudo-terminal when it has one, else its TCP port on 127.0.0.1.
inline std::unique_ptr<QIODevice> openBareLink(const test::ScaleSim& sim) {
    if (!sim.device.isEmpty()) {
        auto serial = std::make_unique<QSerialPort>(sim.device);
        serial->open(QIODevice::ReadWrite);
        return serial;
    }
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), sim.port);
    socket->waitForConnected(3000);
    return socket;
}

// Cuts the reply lines out of the bytes read and answers each header or
// record reply with the next request, as the bare clients do.
class BareReader {
public:
    // Feeds bytes; calls send(frame) for every request due. True once the
    // end reply came.
    template <typename Send> bool feed(const char* bytes, qint64 n, Send send) {
        for (qint64 i = 0; i < n; ++i) {
            const char c = bytes[i];
            if (c == '\x02') {
                m_line.clear();
            } else if (c == '\n') {
                if (m_line.startsWith("RSGC"))
                    ++m_records;
                if (m_line.startsWith("RSGH") || m_line.startsWith("RSGC"))
                    send(QByteArrayView("\x02RSGC\r\n"));
                else if (m_line.startsWith("RSGE"))
                    m_done = true;
                m_line.clear();
            } else {
                m_line += c;
            }
        }
        return m_done;
    }
    int records() const { return m_records; }

private:
    QByteArray m_line;
    int m_records = 0;
    bool m_done = false;
};

// Reads the whole goods table with blocking system calls: a TCP socket to
// 127.0.0.1, or the pseudo-terminal in raw mode. Returns the number of
// records, or -1 when the link failed.
inline int readGoodsBlocking(const test::ScaleSim& sim) {
    int fd = -1;
    if (!sim.device.isEmpty()) {
        fd = ::open(QFile::encodeName(sim.device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (fd < 0 || ::tcgetattr(fd, &tio) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        ::cfmakeraw(&tio);
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &tio);
    } else {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(sim.port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
    }
    bool failed = false;
    auto send = [&](QByteArrayView frame) {
        if (::write(fd, frame.data(), size_t(frame.size())) != frame.size())
            failed = true;
    };
    BareReader reader;
    send(QByteArrayView("\x02RSGH\r\n"));
    char buffer[4096];
    bool done = false;
    while (!done && !failed) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failed = true;
        else
            done = reader.feed(buffer, n, send);
    }
    ::close(fd);
    return failed ? -1 : reader.records();
}

// The same exchange through a Qt socket or serial port and the event loop;
// returns the number of records.
inline int readGoodsBare(const test::ScaleSim& sim) {
    std::unique_ptr<QIODevice> io = openBareLink(sim);
    BareReader reader;
    bool done = false;
    QObject::connect(io.get(), &QIODevice::readyRead, io.get(), [&] {
        const QByteArray bytes = io->readAll();
        done = reader.feed(bytes.constData(), bytes.size(),
                           [&](QByteArrayView frame) { io->write(frame.data(), frame.size()); });
    });
    io->write("\x02RSGH\r\n");
    waitUntil([&] { return done; });
    io->close();
    return reader.records();
}

} // namespace velmora::bench
