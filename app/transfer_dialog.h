// SPDX-License-Identifier: MIT
#pragma once
// The main window as the transfer adapter (DialogTransferWindow) sees it.

#include "app/commands.h"
#include "app/goods_grid.h"

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>

namespace velmora {

class StringTable;

// What the transfers need of the main window, and no more: the link as the
// operator chose it, the toolbar's commands, the status line, Continue, the
// string table, message boxes, the dates and the goods table. `CVelmoraDlg`
// implements it.
class TransferDialog {
public:
    // The serial link as the lists choose it: indexes in the port and baud
    // lists, the device path (empty for an entry that stands for a port
    // number) and the baud rate's text.
    struct SerialChoice {
        int portIndex = 0;
        int baudIndex = 0;
        QString path;
        QString baudText;
    };

    // "Comm" (true) or "Net" is checked.
    virtual bool serialLinkChosen() const = 0;
    // While a link is open the kind of link cannot change to serial.
    virtual void setSerialLinkChoosable(bool choosable) = 0;
    virtual SerialChoice serialChoice() const = 0;
    // Keeps the choice of the last serial open, so a refresh of the port list
    // keeps what the operator picked.
    virtual void rememberSerialChoice(const SerialChoice& choice) = 0;
    virtual std::array<uint8_t, 4> scaleAddress() const = 0;
    virtual QString scalePortText() const = 0;

    virtual void setCommandEnabled(Command command, bool enabled) = 0;
    virtual bool isCommandEnabled(Command command) const = 0;
    // The status line; a reason shown for an earlier status goes with it.
    virtual void setStatus(const QString& text) = 0;
    // Paints the status line now, before a step that may keep the window
    // from painting.
    virtual void repaintStatus() = 0;
    virtual void showContinue(bool visible) = 0;
    // While a link opens, the Continue button reads "Stop" (shown) and
    // gives the opening up; afterwards it reads "Continue" again (hidden).
    virtual void showStop(bool shown) = 0;
    virtual const StringTable& strings() const = 0;
    // A message box with an OK button.
    virtual void showMessage(const QString& caption, const QString& text) = 0;
    virtual QDate startDate() const = 0;
    virtual QDate endDate() const = 0;
    // The 8-bit code page of the window's language.
    virtual int codePage() const = 0;
    virtual GoodsGrid* grid() const = 0;
    // The table holds still (true) or is free again: the one gate of every
    // transfer of the window and of the Scales window's sends alike.
    virtual void holdTable(bool held) = 0;

protected:
    ~TransferDialog() = default;
};

} // namespace velmora
