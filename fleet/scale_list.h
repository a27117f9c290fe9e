// SPDX-License-Identifier: MIT
// The scales a fleet job talks to: one from velmora-cli's --net or --serial,
// or many from a list kept as a CSV file (the form shops keep in a spreadsheet): one scale
// a line, name, link ("net" or "serial"), address or device, port or baud,
// and optionally a group (a department, a price zone).
//
//   name,link,address,port,group
//   counter 1,net,192.168.1.21,55555,fresh
//   counter 2,net,192.168.1.22,,fresh
//   deli,serial,/dev/ttyUSB0,9600
//
// A first line that names the columns is recognised and skipped; when it
// names them all (name, link, address, port, and group if there is one) in
// another order, the lines are read in that order. Skipped as well are
// empty lines and lines starting with '#'. Fields may be quoted ("a,b");
// a list saved with ';' or tabs between the fields reads as well. An empty
// port is 55555, an empty baud rate 9600.
#pragma once

#include "link/host_port.h"

#include <QList>
#include <QString>

namespace velmora::fleet {

constexpr int kDefaultBaud = 9600;

struct ScaleTarget {
    enum class Link { Net, Serial };
    QString name; // as the list names it; the address or device when unnamed
    Link link = Link::Net;
    QString host; // Net: an IPv4 address or a host name
    int port = kDefaultTcpPort;
    QString device; // Serial: "/dev/ttyUSB0", a pseudo-terminal, "COM3"
    int baud = kDefaultBaud;
    QString group; // a department, a price zone; empty when the list gives none

    // "127.0.0.1:55555" or "/dev/ttyUSB0"
    QString address() const;
    // Where output files for this scale may carry its name: letters, digits,
    // '-', '_' and '.' kept, anything else (a '/', a space) becomes '_'.
    QString fileNamePart() const { return fileNamePartOf(name); }
    static QString fileNamePartOf(const QString& text);
    // How the transfer log names the scale: "NAME ADDRESS", or the address
    // alone for a scale the list does not name.
    QString logName() const { return name == address() ? name : name + u' ' + address(); }
};

// "HOST" or "HOST:PORT". False with *error when the host is empty or not a
// host name or IPv4 address, or the port is not 1-65535.
bool parseNetAddress(const QString& text, ScaleTarget* target, QString* error);
// The baud rates a scale's serial line runs at (the window's list).
bool isKnownBaud(int baud);

// The list as a file holds it, with a title line: name, link, address or
// device, port or baud, group. It reads back as the same scales.
QString scaleListText(const QList<ScaleTarget>& targets);

// Reads a list of scales. False with *error (naming the line) when the file
// cannot be read, a line is wrong, two scales share a name, or the list holds
// no scale.
bool readScaleList(const QString& path, QList<ScaleTarget>* targets, QString* error);
// The same from the file's bytes; `source` names the file in errors.
bool parseScaleList(const QByteArray& bytes, const QString& source, QList<ScaleTarget>* targets,
                    QString* error);

} // namespace velmora::fleet
