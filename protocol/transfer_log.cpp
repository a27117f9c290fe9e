// SPDX-License-Identifier: MIT
#include "protocol/transfer_log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {
namespace {

constexpr int kFirstFormatFields = 6;
constexpr int kFields = 8;

// A field never carries the separators of the log.
QString cleanField(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

// A writer holds the lock for one line; one that holds it longer (stopped
// in a debugger, say) must not freeze the window: after this long the line
// is appended without it.
constexpr int kLockWaitMs = 2000;

bool lockWithin(int fd, int ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (clock.elapsed() >= ms)
            return false;
        ::usleep(1000);
    }
}

QString rotatedPath(const QString& path) {
    return path + QStringLiteral(".1");
}

void readLines(const QString& path, const QDateTime& since, QStringList* lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        // A log line is short; a longer one is damage and is skipped whole.
        const QByteArray raw = file.readLine(64 * 1024);
        if (!raw.endsWith('\n') && !file.atEnd())
            continue;
        QString line = QString::fromUtf8(raw);
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1); // the last field (a reason) may be empty: no trimming of tabs
        TransferLogEntry entry;
        if (!parseTransferLogLine(line, &entry))
            continue;
        if (since.isValid() && entry.time < since)
            continue;
        lines->append(line);
    }
}

} // namespace

QString transferLogPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("transfers.log"));
}

QString transferLogResult(const TransferLogEntry& entry) {
    if (entry.success)
        return QStringLiteral("done");
    return entry.interrupted ? QStringLiteral("interrupted") : QStringLiteral("failed");
}

QString formatTransferLogLine(const TransferLogEntry& entry) {
    const QStringList fields{
        entry.time.toOffsetFromUtc(entry.time.offsetFromUtc()).toString(Qt::ISODateWithMs),
        cleanField(entry.scale),
        cleanField(entry.command),
        QString::number(entry.records),
        transferLogResult(entry),
        QString::number(entry.seconds, 'f', 2),
        QString::number(kTransferLogVersion),
        entry.success ? QString() : cleanField(entry.reason)};
    return fields.join(u'\t');
}

bool parseTransferLogLine(const QString& line, TransferLogEntry* entry) {
    const QStringList fields = line.split(u'\t');
    if (fields.size() == kFirstFormatFields) {
        entry->version = 1;
        entry->reason.clear();
    } else if (fields.size() == kFields && fields[6] == QString::number(kTransferLogVersion)) {
        entry->version = kTransferLogVersion;
        entry->reason = fields[7];
    } else {
        return false;
    }
    bool recordsOk = false, secondsOk = false;
    entry->time = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
    entry->scale = fields[1];
    entry->command = fields[2];
    entry->records = fields[3].toInt(&recordsOk);
    entry->success = fields[4] == QLatin1String("done");
    entry->interrupted = entry->version > 1 && fields[4] == QLatin1String("interrupted");
    entry->seconds = fields[5].toDouble(&secondsOk);
    return entry->time.isValid() && recordsOk && secondsOk &&
           (entry->success || entry->interrupted || fields[4] == QLatin1String("failed"));
}

bool appendTransferLog(const TransferLogEntry& entry, QString* error) {
    const QString path = transferLogPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    const QByteArray line = formatTransferLogLine(entry).toUtf8() + '\n';
    const QByteArray native = QFile::encodeName(path);
    const QByteArray rotated = QFile::encodeName(rotatedPath(path));
    // The window and a nightly job may log at the same moment. An advisory
    // lock on the log itself keeps a rotation from losing the other's line;
    // it costs a system call and goes with the process if that dies holding
    // it (a lock file of its own was written and synced to the disk at every
    // transfer). A writer that waited on a log rotated meanwhile finds the
    // path naming another file, and opens the new one. The threads of one
    // process (velmora-cli's scales) take turns on a mutex first: they wait
    // for each other's line only, not in the lock's polling steps.
    static QMutex processTurn;
    const QMutexLocker turn(&processTurn);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0)
            break;
        struct stat opened {};
        struct stat named {};
        const bool locked = lockWithin(fd, kLockWaitMs);
        if (locked && (::fstat(fd, &opened) != 0 || ::stat(native.constData(), &named) != 0 ||
                       opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)) {
            ::close(fd);
            continue;
        }
        if (locked && opened.st_size >= kTransferLogRotateBytes) {
            ::unlink(rotated.constData());
            ::rename(native.constData(), rotated.constData());
            ::close(fd);
            continue;
        }
        // Appending: the line goes to the file in one write.
        const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
        ::close(fd);
        if (written)
            return true;
        break;
    }
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    return false;
}

QStringList readTransferLog(const QDateTime& since) {
    const QString path = transferLogPath();
    QStringList lines;
    readLines(rotatedPath(path), since, &lines);
    readLines(path, since, &lines);
    return lines;
}

} // namespace velmora
