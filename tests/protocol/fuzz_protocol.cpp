// SPDX-License-Identifier: MIT
// Fuzz target: whatever a scale sends goes through the receive assembler, and
// every payload through decoding and header and record splitting.
#include "protocol/frames.h"
#include "protocol/receive_assembler.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

namespace {

class FuzzHost : public ReceiveHost {
public:
    ReceiveAssembler* assembler = nullptr;
    int index = 0;
    int rows = 3;
    int offered = 0;
    qsizetype chars = 0;

    void OnReply(ReplyCode code, QByteArrayView payload) override {
        const QString text = decodePayload(payload);
        const QStringList parts = code == GoodsRecord || code == VariablesRecord || code == DataRecord
                                      ? splitRecordText(text)
                                      : splitHeaderText(text);
        for (const QString& part : parts)
            chars += part.size();
        chars += joinRecordText(parts).size();
    }
    // Takes every other reply, as a host that waits for one answer at a time
    // passes over the rest.
    bool takeReply(ReplyKind) override { return (++offered % 2) == 1; }
    void armTimer(TransferTimer, int) override {}
    void cancelTimer(TransferTimer) override {}
    void setStatusText(const QString&) override {}
    void setContinueKind(ContinueKind) override {}
    int writeIndex() const override { return index; }
    void setWriteIndex(int next) override { index = next; }
    int rowCount() const override { return rows; }
    void appendBlankRow() override { ++rows; }
    bool sendRecord(WriteMode) override { return true; }
    bool SendText(const QByteArray&) override { return true; }
    // Sometimes finish at once, sometimes later, like the two real hosts.
    void startWritePause(int) override {
        if (index % 2)
            assembler->finishWriteStep(*this);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the piece size, so cuts fall everywhere.
    const size_t piece = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t count = size - 1;

    ReceiveAssembler assembler;
    FuzzHost host;
    host.assembler = &assembler;
    for (size_t at = 0; at < count; at += piece) {
        const size_t n = count - at < piece ? count - at : piece;
        assembler.ReceiveBytes(host, bytes + at, static_cast<quint32>(n));
        while (assembler.isPausing())
            assembler.finishWriteStep(host);
    }
    assembler.ReceiveBytes(host, bytes, 0);

    const ParsedReply reply = parseReplyLine(QByteArrayView(bytes, static_cast<qsizetype>(count)));
    const QString text = decodePayload(reply.payload);
    splitHeaderText(text);
    splitRecordText(text);
    return 0;
}
