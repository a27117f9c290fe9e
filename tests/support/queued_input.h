// SPDX-License-Identifier: MIT
// Input fed to the window system's queue as a real display delivers it, not
// sent to the widget on the spot: it arrives when the event loop next turns,
// so it can come while the program waits in a local event loop.
#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace velmora::test {

// A press and release of the left button at the widget's centre.
inline void queueClick(QWidget* w) {
    QWindow* window = w->window()->windowHandle();
    const QPointF local = w->mapTo(w->window(), w->rect().center());
    const QPointF global = w->mapToGlobal(w->rect().center());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// A press and release of the space bar in the widget's window, which clicks
// the button that has the focus.
inline void queueSpaceKey(QWidget* w) {
    QWindow* window = w->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
}

// A press and release of a key in the widget's window (to the widget with
// the focus), through the window system's queue.
inline void queueKey(QWidget* w, Qt::Key key) {
    QWindow* window = w->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, key, Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, key, Qt::NoModifier);
}

} // namespace velmora::test
