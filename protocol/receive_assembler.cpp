#include "protocol/receive_assembler.h"

#include <cstring>
#include <utility>

namespace velmora {

namespace {

ReplyCode CodeOf(ReplyKind kind) {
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

ContinueKind LetterOf(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::VariablesHeader:
    case ReplyKind::VariablesRecord:
        return kContinueVariables;
    case ReplyKind::DataHeader:
    case ReplyKind::DataRecord:
        return kContinueData;
    default:
        return kContinueGoods;
    }
}

} // namespace

void ReceiveAssembler::Reset() {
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
    Consume(host, bytes, count);
    m_consuming = false;
    DrainHeld(host);
}

void ReceiveAssembler::FinishWriteStep(ReceiveHost& host) {
    if (!m_pausing)
        return;
    m_pausing = false;
    // A host may finish the step from inside StartWritePause; then the line
    // loop that asked for the pause simply goes on.
    const bool nested = m_consuming;
    m_consuming = true;
    host.SendRecord(m_pauseMode);
    host.SetWriteIndex(host.WriteIndex() + 1);
    m_consuming = nested;
    if (!nested)
        DrainHeld(host);
}

void ReceiveAssembler::DrainHeld(ReceiveHost& host) {
    // Each held byte is cut once; bytes held while these are cut come after.
    while (!m_held.isEmpty()) {
        const QByteArray pending = std::exchange(m_held, QByteArray());
        m_consuming = true;
        Consume(host, pending.constData(), static_cast<quint32>(pending.size()));
        m_consuming = false;
    }
}

void ReceiveAssembler::Consume(ReceiveHost& host, const char* bytes, quint32 count) {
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
        ActOnLine(host, QByteArrayView(m_buffer, length));
    }
}

void ReceiveAssembler::ActOnLine(ReceiveHost& host, QByteArrayView line) {
    const ParsedReply reply = ParseReplyLine(line);
    if (reply.kind == ReplyKind::None || !host.TakeReply(reply.kind))
        return;
    switch (reply.kind) {
    case ReplyKind::None:
        return;
    case ReplyKind::Deleted:
        host.CancelTimer(FailureTimer);
        host.ArmTimer(SuccessTimer, kEndNowMs);
        return;
    case ReplyKind::DeleteRefused:
        host.ArmTimer(FailureTimer, kEndNowMs);
        host.SetContinueKind(kContinueNone);
        return;
    case ReplyKind::GoodsAccepted:
    case ReplyKind::VariablesAccepted:
        host.ArmTimer(FailureTimer, kReplyTimeoutMs);
        host.SetContinueKind(kContinueWrite);
        // The reply's letter picks the table; the host only takes the
        // acknowledgement of the kind of record it sent.
        WriteStep(host, reply.kind == ReplyKind::VariablesAccepted ? WriteVariables : WriteGoods);
        return;
    case ReplyKind::GoodsRefused:
    case ReplyKind::VariablesRefused:
        host.ArmTimer(FailureTimer, kEndNowMs);
        host.SetContinueKind(kContinueWrite);
        return;
    case ReplyKind::GoodsHeader:
    case ReplyKind::GoodsRecord:
    case ReplyKind::VariablesHeader:
    case ReplyKind::VariablesRecord:
    case ReplyKind::DataHeader:
    case ReplyKind::DataRecord:
        host.OnReply(CodeOf(reply.kind), reply.payload);
        host.ArmTimer(FailureTimer, kReplyTimeoutMs);
        host.SetContinueKind(LetterOf(reply.kind));
        return;
    case ReplyKind::GoodsFormat:
        host.OnReply(GoodsFormat, reply.payload);
        host.AppendBlankRow();
        host.CancelTimer(FailureTimer);
        host.ArmTimer(SuccessTimer, kEndNowMs);
        return;
    case ReplyKind::GoodsEnd:
    case ReplyKind::VariablesEnd:
        host.AppendBlankRow();
        host.CancelTimer(FailureTimer);
        host.ArmTimer(SuccessTimer, kEndNowMs);
        return;
    case ReplyKind::DataEnd:
        host.CancelTimer(FailureTimer);
        host.ArmTimer(SuccessTimer, kEndNowMs);
        return;
    }
}

QString ProgressText(int writeIndex, int rows) {
    const qint64 percent = rows > 0 ? static_cast<qint64>(writeIndex) * 100 / rows : 0;
    return QString::asprintf("%2d%%", static_cast<int>(percent));
}

void ReceiveAssembler::WriteStep(ReceiveHost& host, WriteMode mode) {
    const int rows = host.RowCount();
    const int index = host.WriteIndex();
    if (index < rows) {
        host.SetStatusText(ProgressText(index, rows));
        m_pausing = true;
        m_pauseMode = mode;
        host.StartWritePause(kWritePauseMs);
        return;
    }
    host.SendText(EndFrame(mode));
    host.CancelTimer(FailureTimer);
    host.ArmTimer(SuccessTimer, kEndNowMs);
}

} // namespace velmora
