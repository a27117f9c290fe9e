// SPDX-License-Identifier: MIT
// Drops the user's mouse, keyboard, wheel and touch input for as long as it
// lives, application-wide. Used while the window waits for a link: a local
// event loop that excludes user input only defers that input, and the clicks
// would otherwise replay as soon as the wait is over.
#pragma once

#include <QObject>

namespace velmora {

class UserInputBlocker : public QObject {
public:
    UserInputBlocker();
    ~UserInputBlocker() override;

    // Lets the input that was held back during the wait arrive now, so that
    // it is dropped here rather than acted on later. Call before the blocker
    // goes away.
    void dropDeferredInput();

    static bool isUserInput(int eventType);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velmora
