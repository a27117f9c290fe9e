// SPDX-License-Identifier: MIT
// What the transfer controller needs from a host with a screen, on top of
// TransferHost: the operator's actions a transfer holds off, the Continue
// button, a read's passing progress, the grid's sort indicator and editors,
// and the row to bring into view. The window's adapter
// (DialogTransferWindow) implements it over the main window; tests implement
// it with an in-memory table. Its link is the one the "Comm"/"Net" radio
// buttons choose: the window writes the link settings when it opens, and
// "Comm" cannot be chosen while the link is open.
#pragma once

#include "protocol/transfer_host.h"

namespace velmora {

// What the operator may do that a transfer holds off while it runs (the
// window's toolbar commands of the same names). They come back by the kind
// of the table: the writes and Scale Del. only for the table they send or
// delete from.
enum class TransferAction : quint8 {
    ImportFile,
    WriteGoods,
    ReadGoods,
    WriteVariables,
    ReadVariables,
    ReadData,
    DeleteRow,
    ScaleDelete,
    GoodsFormat,
};

inline constexpr TransferAction kTransferActions[] = {
    TransferAction::ImportFile,    TransferAction::WriteGoods, TransferAction::WriteVariables,
    TransferAction::ReadVariables, TransferAction::ReadGoods,  TransferAction::GoodsFormat,
    TransferAction::ReadData,      TransferAction::DeleteRow,  TransferAction::ScaleDelete,
};

// The screen a transfer shows itself on. A host without one (velmora-cli's
// job) gets a screen that shows nothing, so the controller never asks
// whether there is one.
class TransferScreen {
public:
    virtual ~TransferScreen() = default;

    // --- the operator's actions and Continue ---
    virtual void setActionEnabled(TransferAction action, bool enabled) = 0;
    virtual void showContinue(bool visible) = 0;
    // A passing status that tells how a running transfer is getting on (a
    // read's records so far). It is only shown: the result that follows
    // replaces it.
    virtual void showProgressStatus(const QString& text) = 0;

    // --- the grid ---
    // A read replaces the table: the sort indicator of the old one goes.
    virtual void clearSortIndicator() = 0;
    // Registers the cell for the text editor.
    virtual void setCellEditable(int row, int column) = 0;
    // A transfer starts (true) or has ended (false): while one runs, nothing
    // the operator does may change the table's rows or their order.
    virtual void setTransferRunning(bool running) = 0;
    // Selects the row and brings it into view (a record that cannot be sent).
    virtual void showRow(int row) = 0;
};

class TransferWindow : public TransferHost, public TransferScreen {
public:
    // A record read from the scale, each of its cells registered for the
    // text editor. The grid takes it in one step; the default goes through
    // the calls above.
    void insertRecordRow(int row, const QStringView* texts, int count) override {
        TransferHost::insertRecordRow(row, texts, count);
        for (int i = 0; i < count; ++i)
            setCellEditable(row, i);
    }
};

} // namespace velmora
