#pragma once

#include <QString>

namespace velmora {

// The scale's usual TCP port, used when an address names none.
constexpr int kDefaultTcpPort = 55555;

// Splits "HOST[:PORT]" as the window's and velmora-cli's --net options take
// it. Without a port, *port is kDefaultTcpPort. Returns false when the text
// after the last colon is not a port number from 1 to 65535; the host is not
// checked here, since the window takes IPv4 addresses only and the CLI host
// names as well.
bool splitHostPort(const QString& text, QString* host, int* port);

} // namespace velmora
