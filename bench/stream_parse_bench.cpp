// The per-message work of the live stream on our side: reading one Socket.IO event packet and
// turning its payload into a Message.
#include "models/message.h"
#include "platform/socket_io/packets.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray samplePacket() {
    // An event of about 300 bytes, as the service pushes it.
    std::string text(180, 'x');
    return QByteArray("2[\"pushMess\",{\"id\":\"m1\",\"mess\":{\"level\":\"info\",\"seq\":1,\"text\":\"") +
           QByteArray::fromStdString(text) +
           QByteArray(
               "\"},\"module\":\"bench\",\"mode\":\"light\",\"key\":\"BENCH\",\"timestamp\":1700000000000}]");
}

void BM_ParseEventPacket(benchmark::State& state) {
    const QByteArray packet = samplePacket();
    for (auto _ : state) {
        auto p = velmora::sio::parseSioPacket(packet);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(state.iterations() * packet.size());
}
BENCHMARK(BM_ParseEventPacket);

void BM_MessageFromJson(benchmark::State& state) {
    const auto p = velmora::sio::parseSioPacket(samplePacket());
    const velmora::Json& payload = p->data[1];
    for (auto _ : state) {
        auto m = velmora::Message::fromJson(payload);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MessageFromJson);

void BM_SystemClock(benchmark::State& state) {
    for (auto _ : state) {
        auto c = velmora::WallClock::system();
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_SystemClock);

} // namespace

BENCHMARK_MAIN();
