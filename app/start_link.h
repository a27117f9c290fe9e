// SPDX-License-Identifier: MIT
#pragma once
// The link the window starts with when the command line names one:
// `velmora --net HOST[:PORT]` or `velmora --serial DEVICE [--baud N]`, the
// same link options as velmora-cli's. The choice only fills in the window's
// controls; the settings store keeps it once a transfer has opened the link,
// as with a link chosen by hand.

#include <QString>

#include <array>
#include <cstdint>

class QCommandLineParser;
class QCommandLineOption;

namespace velmora {

struct StartLink {
    enum class Kind { None, Net, Serial };
    Kind kind = Kind::None;
    std::array<uint8_t, 4> address{}; // Net
    int port = 55555;
    QString device; // Serial
    int baud = 9600;
};

// Reads the link options; false with *error for a wrong one (the window's
// address field takes IPv4 addresses only; the baud rate must be one of the
// window's list).
bool readStartLink(const QString& net, const QString& serial, const QString& baud, StartLink* link,
                   QString* error);

} // namespace velmora
