#include "protocol/transfer_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace velmora {
namespace {

constexpr int kFields = 6;

// A field never carries the separators of the log.
QString cleanField(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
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
        const QString line = QString::fromUtf8(raw).trimmed();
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

QString formatTransferLogLine(const TransferLogEntry& entry) {
    const QStringList fields{
        entry.time.toOffsetFromUtc(entry.time.offsetFromUtc()).toString(Qt::ISODateWithMs),
        cleanField(entry.scale),
        cleanField(entry.command),
        QString::number(entry.records),
        entry.success ? QStringLiteral("done") : QStringLiteral("failed"),
        QString::number(entry.seconds, 'f', 2)};
    return fields.join(u'\t');
}

bool parseTransferLogLine(const QString& line, TransferLogEntry* entry) {
    const QStringList fields = line.split(u'\t');
    if (fields.size() != kFields)
        return false;
    bool recordsOk = false, secondsOk = false;
    entry->time = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
    entry->scale = fields[1];
    entry->command = fields[2];
    entry->records = fields[3].toInt(&recordsOk);
    entry->success = fields[4] == QLatin1String("done");
    entry->seconds = fields[5].toDouble(&secondsOk);
    return entry->time.isValid() && recordsOk && secondsOk &&
           (entry->success || fields[4] == QLatin1String("failed"));
}

bool appendTransferLog(const TransferLogEntry& entry, QString* error) {
    const QString path = transferLogPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    // The window and a nightly job may log at the same moment: the lock
    // keeps a rotation from losing the other's line. A stale lock (a process
    // that died holding it) is taken over after a while; without the lock the
    // line is still appended.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(2000);
    if (locked && QFileInfo(path).size() >= kTransferLogRotateBytes) {
        QFile::remove(rotatedPath(path));
        QFile::rename(path, rotatedPath(path));
    }
    QFile file(path);
    // Unbuffered and appending: the line goes to the file in one write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray line = formatTransferLogLine(entry).toUtf8() + '\n';
    if (file.write(line) != line.size()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QStringList readTransferLog(const QDateTime& since) {
    const QString path = transferLogPath();
    QStringList lines;
    readLines(rotatedPath(path), since, &lines);
    readLines(path, since, &lines);
    return lines;
}

} // namespace velmora
