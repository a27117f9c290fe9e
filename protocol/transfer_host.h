// SPDX-License-Identifier: MIT
// What the transfer controller needs from whoever runs its transfers: the
// scale link, the status text, the texts and messages, the dates of a sales
// read, the code page and the goods table. The window's adapter implements it
// as part of TransferWindow (protocol/transfer_window.h); velmora-cli's job of
// one scale implements it alone. The transfer logic stays in
// TransferController.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>

namespace velmora {

// The texts a transfer shows, in the host's language. The window takes them
// from its string table; a host without one has its own words.
enum class TransferText : quint8 {
    Success,      // "Success"
    Unselected,   // "Unselected": Delete or Scale Del. without a row selected
    TableChanged, // "The scale's table changed during the read", after "Fail %d: "
    Reading,      // "Reading... %1 records", while a read runs
};

// What a transfer was, for whoever keeps a record of transfers.
enum class TransferKind {
    None,
    ReadGoods,
    ReadVariables,
    ReadData,
    GoodsFormat,
    WriteGoods,
    WriteVariables,
    ScaleDelete,
};

// "read goods", "write variables", "delete", ...: the words the transfer log
// and velmora-cli use for a kind of transfer.
const char* transferKindName(TransferKind kind);

// Why a transfer failed.
enum class TransferFailure {
    None,          // it did not fail
    NoLink,        // the link did not open (no transfer starts then; for callers that count attempts)
    TimedOut,      // no answer within the reply time
    HungUp,        // the link ended from the scale's side, or would not take a frame
    Refused,       // the scale refused a record or a deletion
    TableChanged,  // a read got a different record under a key it already held
    RecordTooLong, // a row's record does not fit into its frame
    Stopped,       // broken off because the operator left
};

// "timed out", "hung up", "refused", ...: the words for a failure in the
// transfer log and in velmora-cli's reports; "" for None.
const char* transferFailureName(TransferFailure failure);

// How one transfer ended. A Continue is a transfer of its own.
struct TransferSummary {
    TransferKind kind = TransferKind::None;
    bool success = false;
    bool resumed = false; // started by Continue
    bool refused = false; // ended by the scale's refusal (a record, a deletion)
    TransferFailure failure = TransferFailure::None;
    // The record a failure is about, when it is about one: its row in the
    // table (-1 when it has none: a deleted row, a record not taken) and its
    // key, the text of its second column (the key Scale Del. uses).
    int failedRow = -1;
    QString failedKey;
    // Records read, records the scale accepted, or goods deleted, in this
    // transfer alone.
    int records = 0;
    qint64 milliseconds = 0;
};

// How a link's opening stands right after it was asked for.
enum class LinkOpening : quint8 {
    Open,    // open now
    Failed,  // did not open; the window says why
    Pending, // opening (a TCP connect): the window tells the controller later
};

class TransferHost {
public:
    virtual ~TransferHost() = default;

    // --- the scale link ---
    // Opens it; true when open. The host shows the failure text (the
    // window: string 115 or 116 followed by 109) when it fails. Received
    // bytes go to TransferController::ReceiveBytes.
    virtual bool OpenLink() = 0;
    // Opens it without waiting where opening takes a while: a host that
    // answers Pending calls TransferController::linkOpened once the link is
    // open or has failed, and meanwhile no other command may start. The
    // default opens at once.
    virtual LinkOpening beginOpenLink() { return OpenLink() ? LinkOpening::Open : LinkOpening::Failed; }
    // Gives up an opening that is Pending (the operator stops it, the window
    // goes): nothing stays half-open and linkOpened is not called for it.
    virtual void cancelOpenLink() {}
    virtual void CloseLink() = 0;
    // Writes bytes to the open link. True when all of them were handed to
    // the system; false when the link is closed, has ended or took only a
    // part (a scale that hung up takes no more frames).
    virtual bool sendBytes(const QByteArray& bytes) = 0;

    // --- status, texts, messages ---
    virtual void setStatusText(const QString& text) = 0;
    virtual QString text(TransferText text) const = 0;
    // A message for the operator (the window: a message box with the
    // application's name as caption and an OK button).
    virtual void showMessage(const QString& text) = 0;
    // The start (1004) and end (1005) dates of "Rd. Data".
    virtual QDate startDate() const = 0;
    virtual QDate endDate() const = 0;
    // The 8-bit code page of the locale for the delete frame: 936, 950, 1252.
    virtual int codePage() const = 0;

    // --- the goods table ---
    virtual int columnCount() const = 0;
    // A column of the header a read brings.
    virtual void insertColumn(int column, const QString& title) = 0;
    virtual void deleteColumn(int column) = 0;
    virtual void deleteAllRows() = 0;
    virtual int rowCount() const = 0;
    // Inserts a row at `row` (0..rowCount()) with `text` in column 0.
    virtual void insertRow(int row, const QString& text) = 0;
    virtual void setCellText(int row, int column, const QString& text) = 0;
    // A record read from the scale: a row inserted at `row` with `count`
    // texts (at most columnCount()) in its first columns. A table may take
    // it in one step; the default goes through the calls above.
    virtual void insertRecordRow(int row, const QStringView* texts, int count) {
        for (int i = 0; i < count; ++i) {
            if (i == 0)
                insertRow(row, texts[0].toString());
            else
                setCellText(row, i, texts[i].toString());
        }
    }
    // Empty for a cell outside the table.
    virtual QString cellText(int row, int column) const = 0;
    // The last row, just appended, is the blank row that ends a goods or
    // variables table: a place for the operator's next record, never one
    // to send (the window paints it in the blank row's colour).
    virtual void markBlankRow(int row) = 0;
    // The row the user last selected, or -1.
    virtual int selectionMark() const = 0;
    virtual void deleteRow(int row) = 0;

    // --- the end of a transfer ---
    // Called once per transfer, after its link is closed and the status
    // text shows how it ended.
    virtual void transferEnded(const TransferSummary& summary) { Q_UNUSED(summary); }
};

} // namespace velmora
