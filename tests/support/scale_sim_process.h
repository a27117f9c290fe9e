// Runs velmora-scale-sim for one test: on TCP 127.0.0.1 with a free port, or
// on a pseudo-terminal, with a frame log and a dump folder of its own.
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace velmora::test {

// Starts velmora-scale-sim with args and reads the first line it prints: the
// TCP endpoint it listens on ("listening on ADDR:PORT") or the path of its
// pseudo-terminal. False, with the reason in *error, when it did not come up.
inline bool StartScaleSimProcess(QProcess& process, const QStringList& args, QString* firstLine,
                                 QString* error) {
#ifdef VELMORA_SCALE_SIM
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(VELMORA_SCALE_SIM), args);
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("did not start");
        return false;
    }
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000)) {
            *error = QStringLiteral("said nothing");
            return false;
        }
    }
    *firstLine = QString::fromUtf8(process.readLine()).trimmed();
    return true;
#else
    Q_UNUSED(process);
    Q_UNUSED(args);
    Q_UNUSED(firstLine);
    *error = QStringLiteral("velmora-scale-sim is not built");
    return false;
#endif
}

class ScaleSim {
public:
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    QString device;
    // The frame log and the dump cost the simulator time; benchmarks go
    // without them.
    bool keepRecords = true;

    // Starts the simulator; false (with the reason in error) when it did
    // not come up.
    bool Start(const QStringList& options, bool pty = false) {
        QStringList args = options;
        if (keepRecords)
            args << QStringLiteral("--log") << LogPath() << QStringLiteral("--dump") << dir.path();
        args << (pty ? QStringList{QStringLiteral("--pty")}
                     : QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")});
        QString first;
        if (!StartScaleSimProcess(process, args, &first, &error))
            return false;
        if (pty) {
            device = first;
            return !device.isEmpty();
        }
        const QString prefix = QStringLiteral("listening on 127.0.0.1:");
        if (!first.startsWith(prefix))
            return Fail(qPrintable(first));
        port = static_cast<quint16>(first.mid(prefix.size()).toUInt());
        return port != 0;
    }

    QString LogPath() const { return dir.filePath(QStringLiteral("frames.log")); }
    QString DumpPath(const QString& name) const { return dir.filePath(name); }

    // The frame log, one received frame per line (escaped).
    QList<QByteArray> LogLines() const {
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QByteArray Dump(const QString& name) const {
        QFile file(DumpPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ~ScaleSim() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(1000);
        }
    }

    QString error;

private:
    bool Fail(const char* why) {
        error = QString::fromUtf8(why);
        return false;
    }
};

} // namespace velmora::test
