// SPDX-License-Identifier: MIT
// Asks for a piece of work on a later turn of the event loop, once however
// often it is asked before that turn comes: the links use it to hand over the
// rest of a long burst after the window has had its turn.
#pragma once

#include <QObject>
#include <QTimer>

#include <utility>

namespace velmora {

class NextTurn {
public:
    template <typename Work> void request(QObject* owner, Work work) {
        if (m_requested)
            return;
        m_requested = true;
        QTimer::singleShot(0, owner, [this, work = std::move(work)]() mutable {
            m_requested = false;
            work();
        });
    }

private:
    bool m_requested = false;
};

} // namespace velmora
