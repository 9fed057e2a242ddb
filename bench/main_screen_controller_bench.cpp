// The console state under a live stream: 500 messages in the history, 1,000 new messages a
// second for 10 s with a module filter and a find text active. Messages are fed as fast as they
// can be handled, in turns of 17 (one 60 Hz frame at 1,000 a second); after each turn the event
// loop delivers the controller's one notification to a view that reads the lists it draws.

#include "bench_main.h"
#include "controllers/main_screen_controller.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

constexpr int kPerTurn = 17;
constexpr int kStreamed = 10'000;
// The pool the per-call benchmarks cycle through.
constexpr int kPool = 2'000;

const char* const kModules[] = {"api", "auth", "payments", "Платежи", "api-gateway"};

// About 450 bytes of JSON content, as applications send them; one in eight mentions an error.
MessagePtr sampleMessage(int n) {
    const std::string seq = std::to_string(n);
    Json mess = {{"level", n % 8 == 0 ? "error" : "info"},
                 {"seq", n},
                 {"text", "Запрос обработан за " + seq + " мс, пользователь user_" + seq},
                 {"request", {{"method", "POST"}, {"path", "/orders/" + seq + "/items"}, {"status", 200}}},
                 {"tags", Json::array({"web", "eu-west", "v2"})},
                 {"details", std::string(180, 'x')}};
    Json object = {{"id", "m" + seq}, {"mess", mess},   {"module", kModules[n % 5]},
                   {"mode", "light"}, {"key", "BENCH"}, {"timestamp", 1700000000000LL + n}};
    return Message::fromJson(object);
}

std::vector<MessagePtr> samples(int count, int offset) {
    std::vector<MessagePtr> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        out.push_back(sampleMessage(offset + i));
    }
    return out;
}

// A controller with a full history and the filter and find of a user hunting errors in "api".
struct Console {
    MainScreenController controller{MainScreenController::Dependencies{}};
    qint64 drawnRows = 0;

    Console() {
        for (const auto& m : samples(MainScreenController::kHistoryLimit, 0)) {
            controller.handleNewMessage(m);
        }
        controller.setSearchQuery(QStringLiteral("API"));
        controller.openSearchPanel();
        controller.setFindQuery(QStringLiteral("error"));
        // The view: on each notification it takes what it draws.
        QObject::connect(&controller, &MainScreenController::changed, &controller, [this] {
            drawnRows += controller.pinnedMessages().size() + controller.unpinnedMessages().size() +
                         controller.activeMessages().size();
        });
        QCoreApplication::processEvents();
    }
};

// The whole 10 s of stream in one go: per-message, per-notification and per-find cost, with a
// new find text every 200 ms (the find wait) as if the user kept typing. Runs first, so the
// process's peak memory after it is the console's.
void BM_TenSecondsOfStream(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        Console console;
        state.ResumeTiming();
        QElapsedTimer clock;
        qint64 handleNs = 0;
        qint64 notifyNs = 0;
        qint64 findNs = 0;
        int turns = 0;
        int finds = 0;
        for (int i = 0; i < kStreamed;) {
            // Made per turn, as the stream makes them, so that only live messages take memory.
            const auto turn = samples(std::min(kPerTurn, kStreamed - i), 1000 + i);
            clock.start();
            for (const auto& m : turn) {
                console.controller.handleNewMessage(m);
            }
            handleNs += clock.nsecsElapsed();
            i += int(turn.size());
            clock.start();
            QCoreApplication::processEvents();
            notifyNs += clock.nsecsElapsed();
            ++turns;
            if (turns % 12 == 0) {
                clock.start();
                console.controller.setFindQuery(finds % 2 ? QStringLiteral("error")
                                                          : QStringLiteral("Error"));
                findNs += clock.nsecsElapsed();
                ++finds;
                QCoreApplication::processEvents();
            }
        }
        state.counters["handle_ns_per_message"] = double(handleNs) / kStreamed;
        state.counters["notify_us_per_turn"] = double(notifyNs) / 1000.0 / turns;
        state.counters["find_us_per_run"] = double(findNs) / 1000.0 / finds;
        state.counters["history"] = console.controller.messageCount();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
        state.counters["rss_before_MB"] = before.ru_maxrss / 1024.0;
    }
}
BENCHMARK(BM_TenSecondsOfStream)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HandleNewMessage(benchmark::State& state) {
    Console console;
    const auto stream = samples(kPool, 1000);
    size_t next = 0;
    for (auto _ : state) {
        console.controller.handleNewMessage(stream[next]);
        next = (next + 1) % stream.size();
        if (next % kPerTurn == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleNewMessage);

// One turn's notification reaching the view.
void BM_NotificationPerTurn(benchmark::State& state) {
    Console console;
    const auto stream = samples(kPool, 1000);
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kPerTurn; ++i) {
            console.controller.handleNewMessage(stream[next]);
            next = (next + 1) % stream.size();
        }
        state.ResumeTiming();
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(console.drawnRows);
}
BENCHMARK(BM_NotificationPerTurn);

// A find over the 500 messages: "cold" for messages never searched before (their lower-case
// content is made on the way), "warm" for a new find text over the same messages.
void BM_FindOver500(benchmark::State& state) {
    const bool cold = state.range(0) == 1;
    Console console;
    console.controller.setSearchQuery(QString());
    int round = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            for (const auto& m : samples(MainScreenController::kHistoryLimit, 100'000 + 500 * round++)) {
                console.controller.handleNewMessage(m);
            }
            state.ResumeTiming();
        }
        console.controller.setFindQuery((round++ % 2) ? QStringLiteral("ERROR") : QStringLiteral("мс"));
        benchmark::DoNotOptimize(console.controller.searchMatches().size());
    }
    state.counters["matches"] = double(console.controller.searchMatches().size());
    state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(BM_FindOver500)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return velmora::bench::runAndReportPeak(argc, argv);
}
