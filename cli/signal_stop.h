// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM while velmora-cli works on scales: the first stops the
// work cleanly (the event loop hears of it through a pipe the handler writes
// to, so no Qt work runs inside the handler); a second one ends the program
// at once with 128 + the signal, as shells report it.
#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace velmora::cli {

class SignalStop : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the destructor puts the earlier ones back.
    explicit SignalStop(QObject* parent = nullptr);
    ~SignalStop() override;

    // The first signal that came (SIGINT or SIGTERM), 0 before one came.
    int signal() const { return m_signal; }

signals:
    void stopRequested(int signal);

private:
    void onReadable();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
    int m_signal = 0;
};

} // namespace velmora::cli
