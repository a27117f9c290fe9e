// SPDX-License-Identifier: MIT
#include "link/scale_search.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

LocalAddressSource& addressSource() {
    static LocalAddressSource source;
    return source;
}

QList<Ipv4> systemLocalAddresses() {
    QList<Ipv4> addresses, loopback;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        QList<Ipv4>& into = (iface.flags() & QNetworkInterface::IsLoopBack) ? loopback : addresses;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            // IPv6 entries have no place in a 32-bit value; toIPv4Address would turn most of them
            // into 0.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                into.append(entry.ip().toIPv4Address());
        }
    }
    return addresses + loopback;
}

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket s) {
    closesocket(s);
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void closeSocket(Socket s) {
    ::close(s);
}
#endif

// One probe: true when a TCP connection to target:port is established within
// the wait. Nothing is sent; the connection is closed at once.
bool probe(Ipv4 target, quint16 port, int waitMs) {
#ifdef _WIN32
    const Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket)
        return false;
    // Non-blocking, because a blocking connect would hold the worker for the system's own time-out
    // instead of waitMs.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
#else
    const Socket s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s == kNoSocket)
        return false;
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
#endif
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(target);

    bool found = false;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        found = true;
    } else {
#ifdef _WIN32
        // Only an attempt still in progress is worth waiting for; with another error the probe is
        // over at once.
        const bool underWay = WSAGetLastError() == WSAEWOULDBLOCK;
#else
        const bool underWay = errno == EINPROGRESS || errno == EINTR;
#endif
        bool ready = false;
        if (underWay) {
#ifdef _WIN32
            // Winsock reports a refused connection in the exception set, not the writable one.
            // Watching both ends the wait early on a refusal, and the FD_ISSET test then keeps it
            // from counting as ready.
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval wait{0, waitMs * 1000};
            ready = ::select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(s, &writable);
#else
            timespec start{};
            clock_gettime(CLOCK_MONOTONIC, &start);
            // A signal can interrupt poll, so each round waits only for what is left: with waitMs
            // 100 and 40 ms spent, 60 ms. The lower bound of 0 matters because poll takes a
            // negative time-out as "wait for ever".
            for (;;) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const long spent =
                    (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
                pollfd p{s, POLLOUT, 0};
                const int r = ::poll(&p, 1, int(std::max(0L, waitMs - spent)));
                if (r < 0 && errno == EINTR)
                    continue;
                ready = r > 0;
                break;
            }
#endif
        }
        if (ready) {
            // Writable also means "failed" on most systems: only a connection
            // without a pending error was established.
            int error = -1;
#ifdef _WIN32
            int size = sizeof error;
            const bool read =
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0;
#else
            socklen_t size = sizeof error;
            const bool read = ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0;
#endif
            found = read && error == 0;
        }
    }
    closeSocket(s);
    return found;
}

// Held from the start of a search until its workers are joined. It is a flag and not a lock
// because the second request can come from the same thread, out of the event loop scanNetwork
// runs; waiting there would never end.
std::atomic<bool> g_scanRunning{false};

} // namespace

QList<Ipv4> listLocalAddresses() {
    const LocalAddressSource& source = addressSource();
    return source ? source() : systemLocalAddresses();
}

void setLocalAddressSource(LocalAddressSource source) {
    addressSource() = std::move(source);
}

QString formatIpv4(Ipv4 a) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

quint16 probePort(int port) {
    // Going through unsigned gives negative ports a defined result too: -1 becomes 65535.
    return quint16(unsigned(port) & 0xFFFFu);
}

QList<int> workerOctets(int worker, Ipv4 local) {
    QList<int> octets;
    const int own = int(local & 0xFF);
    // The lower bound of 1 only affects worker 0, which tries 1 to 31; worker 7 ends at 255. With
    // a local address ending in 37, worker 1 tries 32 to 63 without 37.
    for (int n = std::max(1, 32 * worker); n <= 32 * worker + 31; ++n) {
        if (n != own)
            octets.append(n);
    }
    return octets;
}

bool scanRunning() {
    return g_scanRunning.load();
}

bool scanNetwork(int port, Ipv4 local, QList<Ipv4>& found) {
    bool expected = false;
    // Test and set in one step, so two callers cannot both start a search.
    if (!g_scanRunning.compare_exchange_strong(expected, true))
        return false;

    const quint16 tcpPort = probePort(port);
    const Ipv4 network = local & 0xFFFFFF00u;
    std::mutex lock;
    QList<Ipv4> answered; // appended by the workers, one at a time
    std::atomic<int> running{kScanWorkers};

    QCoreApplication* app = QCoreApplication::instance();
    const bool keepWindowAlive = app && QThread::currentThread() == app->thread();
    QEventLoop loop;

    std::vector<std::thread> workers;
    workers.reserve(kScanWorkers);
    for (int k = 0; k < kScanWorkers; ++k) {
        // k is copied because the loop changes it while the threads already run.
        workers.emplace_back([&, k]() {
            for (const int n : workerOctets(k, local)) {
                const Ipv4 target = network | Ipv4(n);
                if (probe(target, tcpPort, kProbeWaitMs)) {
                    const std::lock_guard<std::mutex> hold(lock);
                    answered.append(target);
                }
            }
            // The last worker to finish wakes the waiting GUI thread.
            if (running.fetch_sub(1) == 1 && keepWindowAlive)
                QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
    }
    // A quit queued between this check and exec is not lost: it is an event posted to the loop,
    // which exec handles first thing. If the workers are done already, exec is skipped, since
    // nothing else here would end it.
    if (keepWindowAlive && running.load() > 0)
        loop.exec();
    // Also needed after the loop has ended: the last worker may still be inside its invokeMethod
    // call, and loop must outlive that.
    for (std::thread& worker : workers)
        worker.join();

    // No lock is needed any more, as the joins have ended the threads that append.
    found = answered;
    g_scanRunning.store(false);
    return true;
}

} // namespace velmora
