#pragma once
// What the transfer benchmarks (bench/protocol, bench/e2e) share: the goods
// table they give the simulated scale, a blocking wait, and their yardstick,
// the goods read as a bare client does it, with no window, no grid and no
// controller: ask for the header, then for every record in turn, counting
// records until the end reply, over the same channel as the program under test.

#include "tests/protocol/scale_sim_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSerialPort>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace velmora::bench {

// Writes a goods table of `records` rows made by row(i) as CSV with the
// column names F0, F1 ...; returns the path, or an empty text on failure.
inline QString WriteGoodsCsv(const QString& path, int fields, int records,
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

// Turns the event loop until done() holds.
inline void WaitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The simulator's pseudo-terminal when it has one, else its TCP port on 127.0.0.1.
inline std::unique_ptr<QIODevice> OpenBareLink(const test::ScaleSim& sim) {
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

// Reads the whole goods table; returns the number of records.
inline int ReadGoodsBare(const test::ScaleSim& sim) {
    std::unique_ptr<QIODevice> io = OpenBareLink(sim);
    QByteArray line;
    bool done = false;
    int records = 0;
    QObject::connect(io.get(), &QIODevice::readyRead, io.get(), [&] {
        for (char c : io->readAll()) {
            if (c == '\x02') {
                line.clear();
            } else if (c == '\n') {
                if (line.startsWith("RSGC"))
                    ++records;
                if (line.startsWith("RSGH") || line.startsWith("RSGC"))
                    io->write("\x02RSGC\r\n");
                else if (line.startsWith("RSGE"))
                    done = true;
                line.clear();
            } else {
                line += c;
            }
        }
    });
    io->write("\x02RSGH\r\n");
    WaitUntil([&] { return done; });
    io->close();
    return records;
}

} // namespace velmora::bench
