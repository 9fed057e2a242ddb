// 1,000 sequential GETs to a local Node http server (bench/js/request-runner-peers.js), our client
// against Node's fetch on the same server in the same run:
//   - through RequestRunnerService, a new connection per run as the runner dialog sends, against
//     fetch asking for a new connection each time;
//   - over one kept-alive connection of HttpStagedClient, against fetch's own connection pool.
// Figures are the median of three rounds each; the ratio is ours over Node's.

#include "bench_main.h"
#include "models/api_docs/api_docs_models.h"
#include "services/request_runner_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

constexpr int kRequests = 1000;
constexpr int kRounds = 3;
const QString kPeers = QStringLiteral(VELMORA_SOURCE_DIR "/bench/js/request-runner-peers.js");

quint16 g_port = 0;
std::vector<double> g_runnerRps;
std::vector<double> g_keepAliveRps;

QString base() {
    return QStringLiteral("http://127.0.0.1:%1").arg(g_port);
}

void spinUntil(const bool& done) {
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_RunnerNewConnectionEach(benchmark::State& state) {
    const RequestRunnerService service;
    ApiRequestDefinition::Fields f;
    f.id = QStringLiteral("r");
    f.path = QStringLiteral("/items/{id}");
    f.pathParams = {ApiParameterDefinition({.name = QStringLiteral("id"), .example = QStringLiteral("42")})};
    const ApiRequestDefinition request(f);
    const ApiDocumentationProject project(
        {.id = QStringLiteral("p"), .name = QStringLiteral("P"), .baseUrl = base()});
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kRequests; ++i) {
            bool done = false;
            bool ok = false;
            RequestRunHandle run = service.run(request, project, {}, {}, {});
            run.listen(nullptr, [&](const RequestRunEvent& e) {
                if (e.stage == RequestStage::done || e.stage == RequestStage::failed) {
                    ok = e.stage == RequestStage::done && e.result->statusCode == 200 &&
                         !e.result->bodyBytes.isEmpty();
                    done = true;
                }
            });
            spinUntil(done);
            if (!ok) {
                state.SkipWithError("a run failed");
                return;
            }
        }
        g_runnerRps.push_back(kRequests * 1e9 / double(clock.nsecsElapsed()));
    }
    state.counters["requests/s"] =
        benchmark::Counter(double(kRequests) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunnerNewConnectionEach)
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_StagedClientKeptAlive(benchmark::State& state) {
    HttpStagedClient client{HttpClientOptions{}};
    HttpClientRequest request;
    request.url = std::get<HttpUrl>(HttpUrl::parse(base() + QStringLiteral("/items/42")));
    setHttpHeader(request.headers, "Accept", "*/*");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kRequests; ++i) {
            bool done = false;
            bool ok = true;
            HttpExchange* exchange = client.request(request);
            QObject::connect(exchange, &HttpExchange::finished, exchange, [&done] { done = true; });
            QObject::connect(exchange, &HttpExchange::failed, exchange, [&] {
                ok = false;
                done = true;
            });
            exchange->start();
            spinUntil(done);
            exchange->deleteLater();
            if (!ok) {
                state.SkipWithError("a request failed");
                return;
            }
        }
        g_keepAliveRps.push_back(kRequests * 1e9 / double(clock.nsecsElapsed()));
    }
    state.counters["requests/s"] =
        benchmark::Counter(double(kRequests) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StagedClientKeptAlive)
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Node's fetch, the median of the rounds in requests per second; 0 when it failed.
double nodeFetch(const char* connection) {
    std::vector<double> rounds;
    for (int i = 0; i < kRounds; ++i) {
        QProcess node;
        node.start(QStringLiteral("node"), {kPeers, QStringLiteral("fetch"), QString::number(g_port),
                                            QString::number(kRequests), QString::fromLatin1(connection)});
        if (!node.waitForFinished(120000) || node.exitCode() != 0) {
            std::fprintf(stderr, "node fetch failed: %s\n", node.readAllStandardError().constData());
            return 0;
        }
        const auto m =
            QRegularExpression(QStringLiteral("\"rps\":([0-9.]+)")).match(QString::fromUtf8(node.readAll()));
        rounds.push_back(m.captured(1).toDouble());
    }
    return median(rounds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QProcess server;
    server.start(QStringLiteral("node"), {kPeers, QStringLiteral("serve")});
    QByteArray banner;
    while (server.waitForReadyRead(10000)) {
        banner += server.readAllStandardOutput();
        if (banner.contains('\n')) {
            break;
        }
    }
    g_port = static_cast<quint16>(QString::fromLatin1(banner).trimmed().mid(5).toUInt());
    if (g_port == 0) {
        std::fprintf(stderr, "the Node server did not start: %s\n",
                     server.readAllStandardError().constData());
        return 1;
    }
    velmora::bench::runAndReportPeak(argc, argv);

    if (!g_runnerRps.empty() && !g_keepAliveRps.empty()) {
        const double fresh = nodeFetch("fresh");
        const double kept = nodeFetch("keep-alive");
        const double ours = median(g_runnerRps);
        const double oursKept = median(g_keepAliveRps);
        std::printf("\n%d sequential GETs to a Node http server on 127.0.0.1, median of %d rounds\n",
                    kRequests, kRounds);
        std::printf("%-44s %12s %18s %10s\n", "", "ours req/s", "Node fetch req/s", "ours/Node");
        std::printf("%-44s %12.0f %18.0f %9.2fx\n", "new connection per request (the runner)", ours, fresh,
                    fresh > 0 ? ours / fresh : 0.0);
        std::printf("%-44s %12.0f %18.0f %9.2fx\n", "one kept-alive connection (staged client)", oursKept,
                    kept, kept > 0 ? oursKept / kept : 0.0);
    }
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
