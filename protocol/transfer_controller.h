// SPDX-License-Identifier: MIT
// Transfers with the scale: reading goods, variables and sales data, writing
// goods and variables, fetching the goods format and deleting on the scale,
// with the two transfer timers, progress and Continue.
//
// The controller owns the transfer state and the receive assembler; its host
// owns it: the main window's adapter, which implements TransferWindow, or
// velmora-cli's job of one scale, which implements TransferHost alone. Wiring:
//   - the toolbar commands call readGoods(), writeGoods(), ..., the Continue
//     button calls continueTransfer();
//   - the open link's received bytes go to ReceiveBytes(), and its end from
//     the scale's side (a hang-up) to linkLost();
//   - the import calls setTableKind() and, like the blank-row editing of the
//     grid, may call appendBlankRow().
// Everything runs on the GUI thread; the timers are QTimers of this object.
#pragma once

#include "protocol/frames.h"
#include "protocol/receive_assembler.h"
#include "protocol/table_kind.h"
#include "protocol/transfer_window.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace velmora {

// The answer the request in flight waits for. One request is in flight at a
// time; only its own answer is acted on, and only once.
enum class Awaiting : quint8 {
    Nothing,         // no request in flight: every reply is ignored
    GoodsHeader,     // RSGH sent: RSGH
    VariablesHeader, // RSVH sent: RSVH
    DataHeader,      // RSDH sent: RSDH
    GoodsFormat,     // RSGF sent: RSGF
    GoodsRecord,     // RSGC sent: RSGC or RSGE
    VariablesRecord, // RSVC sent: RSVC or RSVE
    DataRecord,      // RSDC sent: RSDC or RSDE
    GoodsAck,        // SSG sent: SSGOK or its refusal
    VariablesAck,    // SSV sent: SSVOK or its refusal
    Deletion,        // SSMG sent: SSMGOK or its refusal
};

// A read takes at most this many columns of the scale's header.
constexpr int kMaxReadColumns = 20;

// True when `reply` answers a request that waits for `awaiting`.
bool answers(Awaiting awaiting, ReplyKind reply);

class TransferController : public QObject, private ReceiveHost {
    Q_OBJECT
signals:
    // A transfer ended, with "Success" or with a failure.
    void finished(bool success);

public:
    // The window (or a test's stand-in for it) runs the transfers: the
    // controller also holds off its actions, shows Continue and progress.
    explicit TransferController(TransferWindow& window, QObject* parent = nullptr);
    // A host without a screen (velmora-cli's job of one scale): only the
    // link, the texts and the table.
    explicit TransferController(TransferHost& host, QObject* parent = nullptr);
    ~TransferController() override;

    // Bytes received on the open link, in arrival order.
    void ReceiveBytes(const char* bytes, quint32 count);
    // The open link ended from the scale's side (a TCP hang-up, a serial
    // device gone). No answer can come any more, so a transfer that still
    // waits for one fails now, as it would when its reply time ran out;
    // one whose end is already decided ends as decided.
    void linkLost();

    // Commands.
    void readGoods();                                          // "Rd. Goods"
    void readVariables();                                      // "Rd. variable"
    void readData();                                           // "Rd. Data", between the two date fields
    void fetchGoodsFormat();                                   // "Goods Format"
    void writeGoods() { startWrite(WriteMode::Goods, false); } // "Wr. Goods"
    void writeVariables() { startWrite(WriteMode::Variables, false); } // "Wr. variable"
    void deleteSelectedRow();                                          // "Delete": the grid only
    void scaleDelete();      // "Scale Del.": on the scale and in the grid
    void continueTransfer(); // the Continue button

    // Writes the table from its first row, or, resuming, sends every row of
    // the table as it is now whose record the scale has not acknowledged in
    // this write: the one that failed again, and any row the operator sorted,
    // edited, pasted, added or imported since. Rows whose exact record the
    // scale has taken are not sent twice.
    void startWrite(WriteMode mode, bool resume);
    // Sends the record of the row at the write index, skipping rows without
    // a text in their second column (and, resuming, rows already written);
    // sends the end frame and ends the transfer when no row is left. True
    // when the row at the write index is the one this step is about: its
    // frame went out, or it cannot be framed, which fails the write at once
    // with that row shown.
    bool sendRecord(WriteMode mode) override;

    // Gives the window's actions back (by the table kind) or takes them all;
    // nothing for a host without a screen.
    void enableCommands(bool on);
    // Appends the blank row (TransferHost::markBlankRow) when the table has
    // columns.
    void appendBlankRow() override;
    // Handler of the success (0) and failure (1) timers.
    void OnTimer(TransferTimer timer);
    // Header and record replies from the assembler.
    void OnReply(ReplyCode code, QByteArrayView payload) override;

    // Opens the link of a transfer. When the window opens it without
    // waiting, false now; `retry` (the command that asked, which opens the
    // link again and finds it open) runs once the window reports it open.
    bool OpenLink(std::function<void()> retry = {});
    // The window's report on an opening it answered Pending for.
    void linkOpened(bool open);
    // Gives up a link that is still opening: the command that asked for it
    // does not start. Nothing when none is opening.
    void cancelOpening();
    bool isOpening() const { return m_opening; }
    void CloseLink();
    // Sends a frame that waits for no answer (the end frames). False when
    // it did not go out; the transfer then fails at once.
    bool SendText(const QByteArray& frame) override;

    // How long the scale may take to answer before the transfer fails:
    // kReplyTimeoutMs, as the window has it, unless set (velmora-cli's
    // --reply-timeout). Taken by the waits armed afterwards.
    void setReplyTimeout(int milliseconds) { m_replyTimeoutMs = std::max(1, milliseconds); }
    int replyTimeout() const { return m_replyTimeoutMs; }

    // A transfer runs from the opening of its link to its end; the link's
    // opening counts, so no other command starts while it connects.
    bool isRunning() const { return m_running || m_opening; }
    // Ends a running transfer at once, because the operator leaves: a write
    // under way gets its end frame, so the scale closes it as it would any
    // write, then the link is closed and the commands come back. No status.
    void Stop();
    // Of the transfer that ended last: a write, and whether a header from
    // the scale replaced the table.
    bool lastWasWrite() const { return m_kind == Kind::Write; }
    bool tableFromScale() const { return m_tableFromScale; }
    Awaiting awaiting() const { return m_awaiting; }
    // Replies dropped because they answered nothing in flight, since start.
    int strayReplies() const { return m_strayReplies; }

    TableKind tableKind() const { return m_tableKind; }
    void setTableKind(TableKind kind) { m_tableKind = kind; }
    ContinueKind continueKind() const { return m_continueKind; }
    int writeIndex() const override { return m_writeIndex; }
    WriteMode savedWriteMode() const { return m_writeMode; }
    int rowCounter() const { return m_rowCounter; }
    bool isTimerActive(TransferTimer timer) const { return m_timers[timer].isActive(); }

private:
    TransferController(TransferHost& host, TransferWindow* window, QObject* parent);
    // The Scale Del. transfer once the row has left the table.
    void sendDeletion(const QByteArray& frame);
    void startRead(TransferKind kind, TableKind tableKind, const QByteArray& firstFrame, Awaiting awaiting);
    // The summary of the transfer that starts now, and its end.
    void beginTransfer(TransferKind kind, bool resumed);
    void endTransfer(bool success);
    // Why the running transfer fails, and the record it is about (its row;
    // the key is read from the row unless given). The first reason noted
    // stands.
    void noteFailure(TransferFailure why, int row = -1, const QString& key = QString());
    // The number "Fail %d" shows.
    int failNumber() const;
    // Sends a request and makes its answer the one awaited. The answer is
    // awaited before the frame goes out: a serial write may deliver it
    // while it waits for the device.
    // False when the frame did not go out; the transfer then fails at once.
    bool ask(const QByteArray& frame, Awaiting awaiting);
    bool send(const QByteArray& frame);
    // No answer can come any more: the transfer fails at once, unless its
    // end is decided already.
    void failNow(TransferFailure why);
    bool takeReply(ReplyKind kind) override;
    // Adds the row of a record reply (its request for the next record is
    // out already).
    void addRecord(QString text, QByteArrayView payload);
    // At the end of the reply time: takes a held copy of the last record
    // when nothing else answered its request. False when none is held.
    bool takeHeldRecord();
    // "Reading... N records" while a read runs: at its start, then at most
    // every kReadStatusMs, so a fast read does not repaint per record.
    void showReadProgress(bool now);
    // Goods records are keyed by their second field. False when the record
    // is not to be added: a repeat of a record held (dropped), another
    // record under a key held (the read fails), or, first after Continue, a
    // key held (the read starts again from the header).
    bool takeGoodsRecord(QByteArrayView payload);
    int heldRowOf(QByteArrayView key) const;
    bool sameRecord(int row, QByteArrayView payload) const;
    void holdKeysOfTable();
    static size_t keyHash(QByteArrayView key);

    // ReceiveHost
    void armTimer(TransferTimer timer, int milliseconds) override;
    void cancelTimer(TransferTimer timer) override;
    void setStatusText(const QString& text) override;
    void setContinueKind(ContinueKind kind) override { m_continueKind = kind; }
    void setWriteIndex(int index) override { m_writeIndex = index; }
    int rowCount() const override;
    void startWritePause(int milliseconds) override;

    TransferHost& m_host;
    TransferScreen& m_screen; // the host's own, or one that shows nothing
    ReceiveAssembler m_assembler;
    TableKind m_tableKind = TableGoods;
    ContinueKind m_continueKind = ContinueKind::None;
    int m_writeIndex = 0;
    int m_replyTimeoutMs = kReplyTimeoutMs;
    WriteMode m_writeMode = WriteMode::Goods;
    int m_rowCounter = 0;  // where the next record read goes
    int m_recordsRead = 0; // by the read since its header, Continue included
    int m_columnCount = 0; // columns made by the last header reply
    // The payload of the last record taken in this read, and whether an
    // equal record that came after it waits for the reply time (a scale
    // that repeats answers, or two equal records).
    QByteArray m_lastRecord;
    bool m_haveLastRecord = false;
    bool m_holdingRecord = false;
    ReplyCode m_heldCode = GoodsRecord;
    // The keys of the goods read so far (a hash of the key as it travels, and
    // the row that holds it), and the key of the record being added.
    QMultiHash<size_t, int> m_heldKeys;
    QByteArrayView m_pendingKey;
    bool m_firstAfterContinue = false; // the next goods record is the first after Continue
    bool m_readAgain = false;          // Continue reads the goods again from the header
    int m_strayReplies = 0;
    bool m_running = false;
    // A link opening without waiting, and the command to carry on with.
    bool m_opening = false;
    std::function<void()> m_afterOpen;
    bool m_linkLost = false;   // the link of the running transfer has ended
    bool m_failingNow = false; // and the failure timer ends it at once
    enum class Kind : quint8 { None, Read, Write, Delete } m_kind = Kind::None;
    bool m_tableFromScale = false;
    Awaiting m_awaiting = Awaiting::Nothing;
    // The write: the record frame in flight, and the records the scale has
    // acknowledged since the write started (Continue keeps them), by a
    // 64-bit hash of their frame.
    size_t m_inFlight = 0;
    int m_inFlightRow = -1;
    QString m_deleteKey; // of the deletion under way
    QSet<size_t> m_written;
    int m_acknowledged = 0; // records acknowledged since the write started, Continue included
    bool m_resumed = false;
    QTimer m_timers[2];          // SuccessTimer, FailureTimer
    QDeadlineTimer m_due[2];     // when each fires, at the latest arming
    int m_intervals[2] = {0, 0}; // and the interval it was armed with
    QTimer m_writePause;
    TransferSummary m_summary; // of the transfer running, kind None when none runs
    QElapsedTimer m_transferClock;
    QElapsedTimer m_readStatusClock;
    static constexpr int kReadStatusMs = 100;
};

} // namespace velmora
