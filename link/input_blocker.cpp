// SPDX-License-Identifier: MIT
#include "link/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>

namespace velmora {

// Swallows user input across the application from construction to destruction, through an event
// filter on the application object. eventFilter consumes whatever isUserInput recognises and lets
// the rest through. dropDeferredInput has to run while the filter is still installed, since it
// relies on that filter to discard what it delivers.
UserInputBlocker::UserInputBlocker() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

UserInputBlocker::~UserInputBlocker() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

// Timers and socket notifications are served in this pass too, so other handlers may run before it
// returns.
void UserInputBlocker::dropDeferredInput() {
    // The window system keeps the input it held back in its queue; one pass
    // of the event loop delivers all of it, into the filter below.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool UserInputBlocker::isUserInput(int eventType) {
    switch (eventType) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::InputMethod:
        return true;
    // Paint and timer events land here and pass, so the window keeps repainting.
    default:
        return false;
    }
}

bool UserInputBlocker::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends delivery: the watched object never sees the event.
    if (isUserInput(event->type()))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
