// SPDX-License-Identifier: MIT
// Scale addresses as the operator writes them: on the window's and
// velmora-cli's --net options and in a list of scales. One reading for all:
// nothing is ever sent to another address than the one written.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace velmora {

// The scale's usual TCP port, used when an address names none.
constexpr int kDefaultTcpPort = 55555;

// An IPv4 address written in full: exactly four decimal numbers 0-255 with
// dots, none with a leading zero. The system's resolver takes more ("1.2.3"
// for 1.2.0.3, "127.1", a single number, "010" as octal 8, "0x7f" as hex);
// each of those would reach another scale than the operator meant, so none
// is taken. False with *why (a reason without the text itself) otherwise.
bool parseIpv4(QStringView text, std::array<uint8_t, 4>* octets, QString* why = nullptr);

// A host name the resolver looks up as a name: labels of letters, digits and
// '-' (1-63 characters, no '-' first or last) with dots between them, at most
// 253 characters, one trailing dot allowed. A last label made of digits, or
// one that starts "0x", is refused: the resolver would read the whole as a
// short-form address ("10.1.0x2").
bool isDnsHostName(QStringView text);

struct HostPort {
    QString host; // the address as four numbers, or the name as written
    bool isName = false;
    std::array<uint8_t, 4> octets{}; // of an address
    int port = kDefaultTcpPort;
};

enum class HostRule { AddressOnly, AddressOrName };

// "HOST" or "HOST:PORT", without spaces around. Text made only of digits
// and dots is an IPv4 address or an error, never a name; names only with
// AddressOrName. The port is a decimal number 1-65535, kDefaultTcpPort when
// none is written. False with *error saying what is wrong, quoting the text.
bool parseHostPort(const QString& text, HostRule rule, HostPort* out, QString* error);

} // namespace velmora
