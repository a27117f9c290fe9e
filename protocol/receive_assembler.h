// SPDX-License-Identifier: MIT
// The receive assembler: cuts the bytes a scale link delivers into reply
// lines and acts on each complete line at once, through a ReceiveHost. It
// knows nothing of windows or links; the transfer controller is its host in
// the program, a recorder in the tests.
#pragma once

#include "protocol/frames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velmora {

// The code a header or record reply is handed over with.
enum ReplyCode : int {
    GoodsHeader = 2,
    GoodsRecord = 3,
    VariablesHeader = 4,
    VariablesRecord = 5,
    DataHeader = 6,
    DataRecord = 7,
    GoodsFormat = 8,
};

// The two transfer timers: success ends a transfer as done, failure as
// timed out or refused.
enum TransferTimer : int { SuccessTimer = 0, FailureTimer = 1 };

// What Continue does after a failure: nothing, resume the write, or ask for
// the next record of goods, variables or sales data.
enum class ContinueKind : signed char {
    None = -1,
    Write = 0,
    // The reads carry the letter of their table, the one the next-record
    // frame asks with.
    Goods = 'G',
    Variables = 'V',
    Data = 'D',
};

constexpr int kReplyTimeoutMs = 3000;
constexpr int kEndNowMs = 1;
constexpr int kWritePauseMs = 10;

// Everything the assembler does to the rest of the program.
class ReceiveHost {
public:
    virtual ~ReceiveHost() = default;

    // A header or record reply. The payload runs from the fifth byte of the
    // line to its end; it is valid only during the call (it lives in the
    // assembler's buffer) and is not yet cut at a zero byte (decodePayload).
    virtual void OnReply(ReplyCode code, QByteArrayView payload) = 0;

    // Asked before a reply is acted on: true when it answers the request in
    // flight of the running transfer. The request then counts as answered,
    // so a second answer to it (a scale that answers twice, a late answer
    // from an earlier transfer, an acknowledgement during a read) is not
    // taken and does nothing.
    virtual bool takeReply(ReplyKind kind) = 0;

    // Arming starts the timer with the interval, replacing any earlier one.
    virtual void armTimer(TransferTimer timer, int milliseconds) = 0;
    virtual void cancelTimer(TransferTimer timer) = 0;

    virtual void setStatusText(const QString& text) = 0;
    virtual void setContinueKind(ContinueKind kind) = 0;
    virtual int writeIndex() const = 0;
    virtual void setWriteIndex(int index) = 0;
    // Rows of the goods table.
    virtual int rowCount() const = 0;
    virtual void appendBlankRow() = 0;
    // Sends the record frame of the row at the write index (skipping rows
    // without a text in their second column), or the end frame when no row is
    // left. True when a record frame was sent.
    virtual bool sendRecord(WriteMode mode) = 0;
    // Sends a fixed frame. True when it went out: handed to the system on a
    // link that had not ended. A write is done only once its end frame went
    // out.
    virtual bool SendText(const QByteArray& frame) = 0;

    // The write step pauses 10 ms before the next record. The host takes the
    // pause without blocking (a single-shot timer) and then calls
    // ReceiveAssembler::finishWriteStep. Lines that arrive meanwhile are still
    // cut and offered to takeReply at once; no request is in flight during
    // the pause, so none of them is taken and nothing is sent in between.
    virtual void startWritePause(int milliseconds) = 0;
};

// The progress of a write: "%2d%%" of writeIndex * 100 / rows.
QString progressText(int writeIndex, int rows);

// A receive buffer of 2048 bytes for the line being collected (without its
// STX). One assembler serves whichever link is open.
class ReceiveAssembler {
public:
    static constexpr int kBufferSize = 2048;

    // The entry point for both links. A count of 0 does nothing. The bytes
    // belong to the caller and are not kept after the call (except those
    // that a host action delivers while a line is being acted on: they are
    // copied and cut once that line is done). Every byte is looked at once,
    // so the cost grows with the number of bytes, however many arrive.
    void ReceiveBytes(ReceiveHost& host, const char* bytes, quint32 count);

    // After the write pause: sends the next record (or the end frame) and
    // advances the write index.
    void finishWriteStep(ReceiveHost& host);

    // Forgets the line being collected, a pending write step and held-back
    // bytes: at start, and whenever a link is opened or closed.
    void reset();

    // True between startWritePause and finishWriteStep.
    bool isPausing() const { return m_pausing; }

private:
    void consume(ReceiveHost& host, const char* bytes, quint32 count);
    void actOnLine(ReceiveHost& host, QByteArrayView line);
    void writeStep(ReceiveHost& host, WriteMode mode);
    void drainHeld(ReceiveHost& host);

    char m_buffer[kBufferSize];
    int m_length = 0;
    // The line outgrew the buffer: drop it whole, up to the next STX or LF.
    bool m_overflow = false;
    bool m_pausing = false;
    bool m_consuming = false;
    WriteMode m_pauseMode = WriteMode::Goods;
    QByteArray m_held;
};

} // namespace velmora
