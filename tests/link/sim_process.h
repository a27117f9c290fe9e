// Starts velmora-scale-sim for a test and reads back where it listens: the
// first line it prints is "listening on ADDR:PORT" for TCP, or the device
// path for a pseudo-terminal.
#pragma once

#include "tests/support/scale_sim_process.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class SimProcess {
public:
    ~SimProcess() { stop(); }

    // False when the simulator is not built or did not come up within 10 s.
    bool start(const QStringList& args) {
        m_process = std::make_unique<QProcess>();
        QString error;
        return velmora::test::StartScaleSimProcess(*m_process, args, &m_firstLine, &error);
    }

    // "listening on 127.0.0.50:41234" gives 41234.
    int tcpPort() const { return m_firstLine.section(QLatin1Char(':'), -1).toInt(); }
    QString firstLine() const { return m_firstLine; }

    void stop() {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_firstLine;
};

#ifdef VELMORA_SCALE_SIM
#define REQUIRE_SIM()
#else
#define REQUIRE_SIM() QSKIP("velmora-scale-sim is not built")
#endif
