// SPDX-License-Identifier: MIT
// The transfer log: one line per transfer, from the window and velmora-cli
// alike, appended to transfers.log in the user's data folder
// (QStandardPaths::AppDataLocation) and rotated by size, so an unattended
// job and the operator can both see afterwards what reached which scale.
//
// A line is tab-separated: the local time (ISO 8601 with its offset), the
// scale, the command, the records moved, the result ("done", "failed" or
// "interrupted"), the seconds, the format's version (2) and the reason of a
// failure (empty when done). Two lines, each tab shown as "|" and the
// second one wrapped here:
//   2024-03-01T02:00:03.120+01:00|shop1 127.0.0.1:55555|write goods|1000|done|12.40|2
//   2024-03-01T02:00:04.020+01:00|shop2 127.0.0.2:55555|write goods|0|failed|10.00|2|
//       no connection to 127.0.0.2:55555: refused
// Lines of the first format (before the version field) have the first six
// fields only; they still read, with no reason.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace velmora {

// The format lines are written in; the seventh field of a line.
constexpr int kTransferLogVersion = 2;

struct TransferLogEntry {
    QDateTime time;
    QString scale;   // a name and/or the link: "127.0.0.1:55555", "/dev/ttyUSB0"
    QString command; // transferKindName(): "read goods", "write goods", "delete", ...
    int records = 0;
    bool success = false;
    bool interrupted = false; // stopped by the operator or a signal (not a success)
    double seconds = 0;
    QString reason;                    // why it failed; empty when done, and in lines of the first format
    int version = kTransferLogVersion; // of the line read
};

// Past this size the log is renamed to transfers.log.1 (replacing an older
// one) before the next line goes in.
constexpr qint64 kTransferLogRotateBytes = 1024 * 1024;

// <AppDataLocation>/transfers.log
QString transferLogPath();

QString formatTransferLogLine(const TransferLogEntry& entry);
// "done", "failed" or "interrupted".
QString transferLogResult(const TransferLogEntry& entry);
// False for a line that is not a log line (a damaged file).
bool parseTransferLogLine(const QString& line, TransferLogEntry* entry);

// Appends the entry as one line, rotating first when the log is too big.
// Processes that log at the same time never mix their lines. False with
// *error when the line could not be written (the transfer itself is not
// affected).
bool appendTransferLog(const TransferLogEntry& entry, QString* error = nullptr);

// The lines of the log (the rotated part first), oldest first, from `since`
// on (every line when `since` is not valid). Lines that cannot be read are
// skipped.
QStringList readTransferLog(const QDateTime& since = QDateTime());

} // namespace velmora
