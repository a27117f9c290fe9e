// SPDX-License-Identifier: MIT
// What accessibility clients learn of a combo box: its accessible name (what
// it is: "Serial port", "Baud rate") as its name and its current text as its
// value, on every platform. Qt's own combo box interface names the box by its
// current text on Unix ("/dev/ttyS0", "9600"), so a screen reader could not
// tell the lists apart. Boxes without an accessible name keep that rule.
#pragma once

namespace velmora {

// Puts the interface in place for every QComboBox of the program; once is
// enough, later calls do nothing.
void installAccessibleComboBoxes();

} // namespace velmora
