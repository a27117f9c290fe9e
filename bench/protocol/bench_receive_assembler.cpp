// SPDX-License-Identifier: MIT
// The receive assembler on 10 MB of goods record replies, delivered in the
// socket's pieces of up to 1024 bytes and the serial link's of up to 50.
#include "protocol/frames.h"
#include "protocol/receive_assembler.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Counts what a transfer would act on; optionally decodes and splits each
// record the way reading does.
class CountingHost : public ReceiveHost {
public:
    bool decode = false;
    qint64 replies = 0;
    qint64 fields = 0;

    void OnReply(ReplyCode, QByteArrayView payload) override {
        ++replies;
        if (decode)
            fields += splitRecordText(decodePayload(payload)).size();
        else
            fields += payload.size();
    }
    // Every record answers the request in flight, as in a read.
    bool takeReply(ReplyKind) override { return true; }
    void armTimer(TransferTimer, int) override {}
    void cancelTimer(TransferTimer) override {}
    void setStatusText(const QString&) override {}
    void setContinueKind(ContinueKind) override {}
    int writeIndex() const override { return 0; }
    void setWriteIndex(int) override {}
    int rowCount() const override { return 0; }
    void appendBlankRow() override {}
    bool sendRecord(WriteMode) override { return false; }
    bool SendText(const QByteArray&) override { return true; }
    void startWritePause(int) override {}
};

// About 10 MB of "\x02RSGC" + 20 fields + CR LF, Chinese names included.
const QByteArray& goodsReplies() {
    static const QByteArray stream = [] {
        QByteArray out;
        out.reserve(10 * 1024 * 1024 + 512);
        for (int i = 0; out.size() < 10 * 1024 * 1024; ++i) {
            out += "\x02RSGC";
            out += QByteArray::number(100000 + i);
            out += ",\xE8\x8B\xB9\xE6\x9E\x9C Fuji\\X2C red,12.50,kg,";
            for (int f = 4; f < 20; ++f)
                out += QByteArray::number(f * 7 + i % 13) + (f < 19 ? "," : "");
            out += "\r\n";
        }
        return out;
    }();
    return stream;
}

void run(benchmark::State& state, bool decode) {
    const QByteArray& stream = goodsReplies();
    const int piece = static_cast<int>(state.range(0));
    CountingHost host;
    host.decode = decode;
    for (auto _ : state) {
        ReceiveAssembler assembler;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            const qsizetype n = std::min<qsizetype>(piece, stream.size() - at);
            assembler.ReceiveBytes(host, stream.constData() + at, static_cast<quint32>(n));
        }
        benchmark::DoNotOptimize(host.fields);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["replies"] = static_cast<double>(host.replies) / static_cast<double>(state.iterations());
}

// A write whose scale floods it with acknowledgements: one is taken per
// record, the write pauses, and everything arriving during the pause answers
// nothing. The pause ends after every 64 KB, as a 10 ms timer would.
class FloodHost : public CountingHost {
public:
    ReceiveAssembler* assembler = nullptr;
    qint64 taken = 0;
    bool takeReply(ReplyKind) override {
        if (assembler->isPausing())
            return false;
        ++taken;
        return true;
    }
    int rowCount() const override { return 1 << 30; }
    bool sendRecord(WriteMode) override { return true; }
};

void BM_AssemblerAcknowledgementFlood(benchmark::State& state) {
    static const QByteArray flood = QByteArray("\x02SSGOK\r\n").repeated(50 * 1024 * 1024 / 8);
    FloodHost host;
    for (auto _ : state) {
        ReceiveAssembler assembler;
        host.assembler = &assembler;
        for (qsizetype at = 0; at < flood.size(); at += 1024) {
            assembler.ReceiveBytes(host, flood.constData() + at,
                                   static_cast<quint32>(std::min<qsizetype>(1024, flood.size() - at)));
            if (at % (64 * 1024) == 0)
                assembler.finishWriteStep(host);
        }
        benchmark::DoNotOptimize(host.taken);
    }
    state.SetBytesProcessed(state.iterations() * flood.size());
}

void BM_AssemblerGoodsRecords(benchmark::State& state) {
    run(state, false);
}

void BM_AssemblerDecodeAndSplit(benchmark::State& state) {
    run(state, true);
}

} // namespace

BENCHMARK(BM_AssemblerGoodsRecords)->Arg(1024)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssemblerDecodeAndSplit)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssemblerAcknowledgementFlood)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
