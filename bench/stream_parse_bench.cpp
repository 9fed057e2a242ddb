// The per-message work of the live stream on our side: reading one Socket.IO event packet and
// turning its payload into a Message. BM_IngestEvent is the whole of it as the web socket hands
// over a text frame: its UTF-8, the Engine.IO and Socket.IO packets, the JSON, the Message.
#include "models/message.h"
#include "platform/socket_io/packets.h"
#include "platform/time/clock.h"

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

void BM_IngestEvent(benchmark::State& state) {
    // "4" + the event: an Engine.IO message as the web socket delivers it, already a text.
    const QString frame = QString::fromUtf8(QByteArray("4") + samplePacket());
    for (auto _ : state) {
        auto engine = velmora::sio::parseEnginePacket(frame.toUtf8());
        auto packet = velmora::sio::parseSioPacket(engine->data);
        velmora::Json payload = std::move(packet->data[1]);
        auto m = velmora::Message::fromJson(std::move(payload));
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_IngestEvent);

void BM_SystemClock(benchmark::State& state) {
    const velmora::Clock& clock = velmora::Clock::system();
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock.wallMicros());
    }
}
BENCHMARK(BM_SystemClock);

} // namespace

BENCHMARK_MAIN();
