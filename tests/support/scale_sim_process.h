// SPDX-License-Identifier: MIT
// Runs velmora-scale-sim for one test: on TCP 127.0.0.1 with a free port, or
// on a pseudo-terminal, with a frame log and a dump folder of its own; or with
// the arguments a test gives it, for the link tests that want it bare.
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace velmora::test {

class ScaleSim {
public:
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    QString device;
    // The frame log and the dump cost the simulator time; benchmarks go
    // without them.
    bool keepRecords = true;
    QString error;

    ~ScaleSim() { stop(); }

    // Starts the simulator with `options` on TCP 127.0.0.1 (a free port) or on
    // a pseudo-terminal, keeping its records in dir unless told otherwise.
    // False (with the reason in error) when it did not come up.
    bool start(const QStringList& options, bool pty = false) {
        QStringList args = options;
        if (keepRecords)
            args << QStringLiteral("--log") << logPath() << QStringLiteral("--dump") << dir.path();
        args << (pty ? QStringList{QStringLiteral("--pty")}
                     : QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")});
        if (!startWith(args))
            return false;
        if (pty) {
            device = m_firstLine;
            return !device.isEmpty();
        }
        if (!m_firstLine.startsWith(QLatin1String("listening on 127.0.0.1:"))) {
            error = m_firstLine;
            return false;
        }
        return port != 0;
    }

    // Starts the simulator with exactly these arguments and reads the first
    // line it prints: the TCP endpoint it listens on ("listening on
    // ADDR:PORT", whose port lands in port) or the path of its
    // pseudo-terminal. False, with the reason in error, when it did not come
    // up within 10 s.
    bool startWith(const QStringList& args) {
#ifdef VELMORA_SCALE_SIM
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VELMORA_SCALE_SIM), args);
        if (!process.waitForStarted(10000)) {
            error = QStringLiteral("did not start");
            return false;
        }
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000)) {
                error = QStringLiteral("said nothing");
                return false;
            }
        }
        m_firstLine = QString::fromUtf8(process.readLine()).trimmed();
        if (m_firstLine.startsWith(QLatin1String("listening on ")))
            port = static_cast<quint16>(m_firstLine.section(QLatin1Char(':'), -1).toUInt());
        return true;
#else
        Q_UNUSED(args);
        error = QStringLiteral("velmora-scale-sim is not built");
        return false;
#endif
    }

    // The first line the simulator printed.
    QString firstLine() const {
        return m_firstLine;
    }

    // Ends the simulator, killing it when it does not go within 5 s.
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    QString logPath() const {
        return dir.filePath(QStringLiteral("frames.log"));
    }
    QString dumpPath(const QString& name) const {
        return dir.filePath(name);
    }

    // The frame log, one received frame per line (escaped).
    QList<QByteArray> logLines() const {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QByteArray dump(const QString& name) const {
        QFile file(dumpPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_firstLine;
};

} // namespace velmora::test

// Skips a test that needs the simulator where it is not built.
#ifdef VELMORA_SCALE_SIM
#define REQUIRE_SIM()
#else
#define REQUIRE_SIM() QSKIP("velmora-scale-sim is not built")
#endif
