// SPDX-License-Identifier: MIT
#include "protocol/receive_assembler.h"

#include <cstring>
#include <utility>

namespace velmora {

namespace {

ReplyCode codeOf(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::GoodsHeader:
        return GoodsHeader;
    case ReplyKind::GoodsRecord:
        return GoodsRecord;
    case ReplyKind::VariablesHeader:
        return VariablesHeader;
    case ReplyKind::VariablesRecord:
        return VariablesRecord;
    case ReplyKind::DataHeader:
        return DataHeader;
    case ReplyKind::DataRecord:
        return DataRecord;
    default:
        return GoodsFormat;
    }
}

ContinueKind letterOf(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::VariablesHeader:
    case ReplyKind::VariablesRecord:
        return ContinueKind::Variables;
    case ReplyKind::DataHeader:
    case ReplyKind::DataRecord:
        return ContinueKind::Data;
    default:
        return ContinueKind::Goods;
    }
}

} // namespace

void ReceiveAssembler::reset() {
    m_length = 0;
    m_overflow = false;
    m_pausing = false;
    m_held.clear();
}

void ReceiveAssembler::ReceiveBytes(ReceiveHost& host, const char* bytes, quint32 count) {
    if (count == 0 || bytes == nullptr)
        return;
    // A host action that delivers bytes while a line is being acted on (a
    // serial write that waits for the device) must not cut into that line:
    // those bytes wait their turn, so lines are handled one at a time in
    // arrival order.
    if (m_consuming) {
        m_held.append(bytes, static_cast<qsizetype>(count));
        return;
    }
    m_consuming = true;
    consume(host, bytes, count);
    m_consuming = false;
    drainHeld(host);
}

void ReceiveAssembler::finishWriteStep(ReceiveHost& host) {
    if (!m_pausing)
        return;
    m_pausing = false;
    // A host may finish the step from inside startWritePause; then the line
    // loop that asked for the pause simply goes on.
    const bool nested = m_consuming;
    m_consuming = true;
    host.sendRecord(m_pauseMode);
    host.setWriteIndex(host.writeIndex() + 1);
    m_consuming = nested;
    if (!nested)
        drainHeld(host);
}

void ReceiveAssembler::drainHeld(ReceiveHost& host) {
    // Each held byte is cut once; bytes held while these are cut come after.
    while (!m_held.isEmpty()) {
        const QByteArray pending = std::exchange(m_held, QByteArray());
        m_consuming = true;
        consume(host, pending.constData(), static_cast<quint32>(pending.size()));
        m_consuming = false;
    }
}

void ReceiveAssembler::consume(ReceiveHost& host, const char* bytes, quint32 count) {
    quint32 i = 0;
    while (i < count) {
        // Collect the run of ordinary bytes up to the next STX or LF.
        const char* run = bytes + i;
        const quint32 left = count - i;
        quint32 n = 0;
        while (n < left && run[n] != kStx && run[n] != kLf)
            ++n;
        if (!m_overflow) {
            if (static_cast<quint32>(m_length) + n >= kBufferSize) {
                // A line of 2048 bytes or more is never a reply; drop all of
                // it rather than act on whatever tail would fit.
                m_overflow = true;
            } else {
                std::memcpy(m_buffer + m_length, run, n);
                m_length += static_cast<int>(n);
            }
        }
        i += n;
        if (i == count)
            break;
        const char c = bytes[i++];
        const bool complete = c == kLf && !m_overflow;
        int length = m_length;
        m_length = 0;
        m_overflow = false;
        if (!complete)
            continue; // STX: start afresh; LF after an oversized line: drop it
        if (length > 0 && m_buffer[length - 1] == kCr)
            --length;
        m_buffer[length] = '\0';
        actOnLine(host, QByteArrayView(m_buffer, length));
    }
}

void ReceiveAssembler::actOnLine(ReceiveHost& host, QByteArrayView line) {
    const ParsedReply reply = parseReplyLine(line);
    if (reply.kind == ReplyKind::None || !host.takeReply(reply.kind))
        return;
    switch (reply.kind) {
    case ReplyKind::None:
        return;
    case ReplyKind::Deleted:
        host.cancelTimer(FailureTimer);
        host.armTimer(SuccessTimer, kEndNowMs);
        return;
    case ReplyKind::DeleteRefused:
        host.armTimer(FailureTimer, kEndNowMs);
        host.setContinueKind(ContinueKind::None);
        return;
    case ReplyKind::GoodsAccepted:
    case ReplyKind::VariablesAccepted:
        host.armTimer(FailureTimer, kReplyTimeoutMs);
        host.setContinueKind(ContinueKind::Write);
        // The reply's letter picks the table; the host only takes the
        // acknowledgement of the kind of record it sent.
        writeStep(host, reply.kind == ReplyKind::VariablesAccepted ? WriteMode::Variables : WriteMode::Goods);
        return;
    case ReplyKind::GoodsRefused:
    case ReplyKind::VariablesRefused:
        host.armTimer(FailureTimer, kEndNowMs);
        host.setContinueKind(ContinueKind::Write);
        return;
    case ReplyKind::GoodsHeader:
    case ReplyKind::GoodsRecord:
    case ReplyKind::VariablesHeader:
    case ReplyKind::VariablesRecord:
    case ReplyKind::DataHeader:
    case ReplyKind::DataRecord:
        host.OnReply(codeOf(reply.kind), reply.payload);
        host.armTimer(FailureTimer, kReplyTimeoutMs);
        host.setContinueKind(letterOf(reply.kind));
        return;
    case ReplyKind::GoodsFormat:
        host.OnReply(GoodsFormat, reply.payload);
        host.appendBlankRow();
        host.cancelTimer(FailureTimer);
        host.armTimer(SuccessTimer, kEndNowMs);
        return;
    case ReplyKind::GoodsEnd:
    case ReplyKind::VariablesEnd:
        host.appendBlankRow();
        host.cancelTimer(FailureTimer);
        host.armTimer(SuccessTimer, kEndNowMs);
        return;
    case ReplyKind::DataEnd:
        host.cancelTimer(FailureTimer);
        host.armTimer(SuccessTimer, kEndNowMs);
        return;
    }
}

QString progressText(int writeIndex, int rows) {
    const qint64 percent = rows > 0 ? static_cast<qint64>(writeIndex) * 100 / rows : 0;
    return QString::asprintf("%2d%%", static_cast<int>(percent));
}

void ReceiveAssembler::writeStep(ReceiveHost& host, WriteMode mode) {
    const int rows = host.rowCount();
    const int index = host.writeIndex();
    if (index < rows) {
        host.setStatusText(progressText(index, rows));
        m_pausing = true;
        m_pauseMode = mode;
        host.startWritePause(kWritePauseMs);
        return;
    }
    if (!host.SendText(endFrame(mode))) {
        // The link is gone before the end frame went out: the scale may not
        // close the write, so it is not done; Continue sends the end frame.
        host.armTimer(FailureTimer, kEndNowMs);
        return;
    }
    host.cancelTimer(FailureTimer);
    host.armTimer(SuccessTimer, kEndNowMs);
}

} // namespace velmora
