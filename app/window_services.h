// SPDX-License-Identifier: MIT
#pragma once
// The system calls the windows make beyond the links, as one set of
// callbacks a test can replace.

#include <QPair>
#include <QSize>
#include <QString>

#include <functional>

namespace velmora {

// What the window asks of the system beyond the links, replaceable in
// tests (the serial devices and local addresses have seams of their own in
// link/).
struct WindowServices {
    // Starts a program without arguments; the result is not looked at.
    std::function<bool(const QString& program)> startProgram;
    // The screen's logical pixels per inch (x, y).
    std::function<QPair<int, int>()> screenDpi;
    // The room the desktop leaves for windows on the screen (logical pixels,
    // the task bar left out); empty: no limit.
    std::function<QSize()> availableScreen;
    // Shows a message box with an OK button (caption, text); empty: a real one.
    std::function<void(const QString& caption, const QString& text)> messageBox;
    // The goods-file commands; each one left empty is the real thing.
    // Asks for the file to import (a path, or empty when cancelled).
    std::function<QString(const QString& filter)> openFileName;
    // Asks where to export (a path, or empty when cancelled).
    std::function<QString(const QString& proposedName, const QString& filter)> saveFileName;
    // A question with a question icon and Yes and No (caption, text); true for Yes.
    std::function<bool(const QString& caption, const QString& text)> askYesNo;
    // Opens an exported file with the desktop's program for its type.
    std::function<void(const QString& path)> openFile;

    static WindowServices system();
};

} // namespace velmora
