// SPDX-License-Identifier: MIT
// Peers on loopback addresses for the link tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port where nothing listens on the loopback address (127.0.0.1 unless
// told otherwise): bound once, then let go.
inline quint16 closedPort(quint32 address = INADDR_LOOPBACK) {
    QTcpServer probe;
    probe.listen(QHostAddress(address), 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A listener whose accept queue is full, so the next connection attempt gets
// no answer to its SYN and stays under way until room is made (the system
// tries again after about a second). A scale that is there but silent.
struct FullListener {
    int listener = -1, queued = -1;
    quint16 port = 0;
    bool ok = false;
    explicit FullListener(quint32 address = INADDR_LOOPBACK, quint16 atPort = 0) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(atPort);
        socklen_t len = sizeof a;
        ok = ::bind(listener, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(listener, 0) == 0 &&
             ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        port = ntohs(a.sin_port);
        queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok = ok && ::connect(queued, reinterpret_cast<sockaddr*>(&a), len) == 0; // fills the queue
    }
    void makeRoom() const {
        const int s = ::accept(listener, nullptr, nullptr);
        if (s >= 0)
            ::close(s);
    }
    ~FullListener() {
        ::close(queued);
        ::close(listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
};

// Connections of this machine still trying to reach the loopback port (in
// SYN-SENT): an attempt given up must leave none behind. -1 when the system
// does not tell.
inline int halfOpenTo(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray far =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2] == far && fields[3] == "02")
            ++count;
    }
    return count;
}
