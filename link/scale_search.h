// SPDX-License-Identifier: MIT
// Finding scales on the local network: this computer's IPv4 addresses, and a
// search that tries a TCP connection to every other address of a local
// address's /24 network on the scale port. Addresses are 32-bit values with
// the first octet in the highest byte (as QHostAddress::toIPv4Address()).
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace velmora {

using Ipv4 = quint32;

using LocalAddressSource = std::function<QList<Ipv4>()>;

// IPv4 addresses of the interfaces that are up, in the system's order, with
// the loopback interface's addresses last. Tests install their own source
// (an empty function restores the system's).
QList<Ipv4> listLocalAddresses();
void setLocalAddressSource(LocalAddressSource source);

// "a.b.c.d"
QString formatIpv4(Ipv4 address);

// The TCP port a probe uses: the low 16 bits of the port given (70000 probes 4464).
quint16 probePort(int port);

// Last octets worker k (0..7) of a search from the local address tries, in the
// order it tries them: 32k to 32k + 31, without 0 and the local address's own.
QList<int> workerOctets(int worker, Ipv4 local);

// How long one probe waits for the connection to be established.
constexpr int kProbeWaitMs = 100;
constexpr int kScanWorkers = 8;

// True while a search runs. The window ignores Search while it is true: the
// running search keeps the window working while it waits, so the button can
// be pressed again.
bool scanRunning();

// Tries every address of local's /24 network but local itself and .0, eight
// workers at once, each with at most one socket open, each probe waiting at
// most 100 ms. Only established connections count. On return found holds the
// addresses that answered, in the order they answered. While it waits, the
// GUI thread keeps handling events (a local event loop), so the window
// repaints and reacts. Returns false, leaving found alone, when a search is
// already running.
bool scanNetwork(int port, Ipv4 local, QList<Ipv4>& found);

} // namespace velmora
