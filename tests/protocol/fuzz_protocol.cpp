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
    int writeIndex = 0;
    int rows = 3;
    int offered = 0;
    qsizetype chars = 0;

    void OnReply(ReplyCode code, QByteArrayView payload) override {
        const QString text = DecodePayload(payload);
        const QStringList parts = code == GoodsRecord || code == VariablesRecord || code == DataRecord
                                      ? SplitRecordText(text)
                                      : SplitHeaderText(text);
        for (const QString& part : parts)
            chars += part.size();
        chars += JoinRecordText(parts).size();
    }
    // Takes every other reply, as a host that waits for one answer at a time
    // passes over the rest.
    bool TakeReply(ReplyKind) override { return (++offered % 2) == 1; }
    void ArmTimer(TransferTimer, int) override {}
    void CancelTimer(TransferTimer) override {}
    void SetStatusText(const QString&) override {}
    void SetContinueKind(ContinueKind) override {}
    int WriteIndex() const override { return writeIndex; }
    void SetWriteIndex(int index) override { writeIndex = index; }
    int RowCount() const override { return rows; }
    void AppendBlankRow() override { ++rows; }
    bool SendRecord(WriteMode) override { return true; }
    void SendText(const QByteArray&) override {}
    // Sometimes finish at once, sometimes later, like the two real hosts.
    void StartWritePause(int) override {
        if (writeIndex % 2)
            assembler->FinishWriteStep(*this);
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
        while (assembler.IsPausing())
            assembler.FinishWriteStep(host);
    }
    assembler.ReceiveBytes(host, bytes, 0);

    const ParsedReply reply = ParseReplyLine(QByteArrayView(bytes, static_cast<qsizetype>(count)));
    const QString text = DecodePayload(reply.payload);
    SplitHeaderText(text);
    SplitRecordText(text);
    return 0;
}
