// SPDX-License-Identifier: MIT
#include "cli/signal_stop.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::cli {
namespace {

volatile sig_atomic_t g_signals = 0;
int g_writeEnd = -1;

// Interrupts the program at any point, so it keeps to async-signal-safe calls such as write and
// _exit.
void onSignal(int number) {
    // A second signal: the operator does not want to wait for the scales.
    if (g_signals++ > 0)
        ::_exit(128 + number);
    const unsigned char byte = static_cast<unsigned char>(number);
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

// The pipe is ready before the handlers go in, so a signal finds g_writeEnd set. If the pipe
// fails, the earlier handlers simply stay.
SignalStop::SignalStop(QObject* parent) : QObject(parent) {
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_signals = 0;
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalStop::onReadable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &m_oldInt);
    ::sigaction(SIGTERM, &action, &m_oldTerm);
}

// The earlier handlers return before the pipe closes, so no late signal writes to a closed
// descriptor.
SignalStop::~SignalStop() {
    if (m_pipe[0] < 0)
        return;
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    g_writeEnd = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void SignalStop::onReadable() {
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1) {
        if (m_signal != 0)
            continue;
        // Set before the emit, so signal() already answers inside a connected slot.
        m_signal = byte;
        emit stopRequested(m_signal);
    }
}

} // namespace velmora::cli
