// SPDX-License-Identifier: MIT
// How long the event loop went without a turn: a repeating 10 ms timer
// notes the longest gap between two of its timeouts while it lives. A window
// that waits in a loop of its own that takes no events, or that works
// without turning the loop, shows up as one long gap.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace velmora::test {

class LoopPauses {
public:
    LoopPauses() {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_turns;
        });
        m_clock.start();
        m_timer.start();
    }
    // The longest gap so far, counting the one still open (or open when the
    // measure was frozen).
    qint64 longestMs() const {
        return m_frozen >= 0 ? m_frozen : std::max(m_longest, m_clock.elapsed() - m_last);
    }
    // Ends the measure here: what follows does not count.
    void freeze() {
        if (m_frozen < 0)
            m_frozen = longestMs();
        m_timer.stop();
    }
    int turns() const { return m_turns; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_turns = 0;
    qint64 m_frozen = -1;
};

} // namespace velmora::test
