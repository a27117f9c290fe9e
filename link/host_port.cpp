/*
 * Parses an address into host and port, cutting at the last colon.
 */
#include "link/host_port.h"

namespace velmora {

bool splitHostPort(const QString& text, QString* host, int* port) {
    *host = text;
    *port = kDefaultTcpPort;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return true;
    bool ok = false;
    const int number = text.mid(colon + 1).toInt(&ok);
    // On failure *host keeps the whole text and *port the default.
    if (!ok || number < 1 || number > 65535)
        return false;
    *port = number;
    host->truncate(colon);
    return true;
}

} // namespace velmora
