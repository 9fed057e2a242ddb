// 1,000 sequential GETs to a local Node http server (bench/js/request-runner-peers.js), our client
// against Node's fetch on the same server in the same run:
//   - through RequestRunnerService, a new connection per run as the runner dialog sends, against
//     fetch asking for a new connection each time;
//   - over one kept-alive connection of HttpStagedClient, against fetch's own connection pool.
// Figures are the median of three rounds each; the ratio is ours over Node's.
//
// Then one download of 200 MiB from the same server, with its length and in chunks,
// `velmora-send` against curl, each a process of its own, in alternating rounds: the wall time of
// the whole process and its peak resident memory, median of five rounds.
// `--benchmark_filter=^$` runs only the downloads.

#include "bench_main.h"
#include "models/api_docs/api_docs_models.h"
#include "services/request_runner/request_runner_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Handed to posix_spawnp so that the child processes get this process's environment.
extern char** environ;

using namespace velmora;

namespace {

constexpr int kRequests = 1000;
// Used for the benchmark repetitions and for Node's rounds alike, so both medians rest on the same
// number of samples. An odd number gives a true middle value.
constexpr int kRounds = 3;
const QString kPeers = QStringLiteral(VELMORA_SOURCE_DIR "/bench/js/request-runner-peers.js");

// Set by main once the server has reported its port. base() reads it on each call, so no URL may
// be built before that.
quint16 g_port = 0;
// One figure per successful round, in requests per second. They stay empty when a filter leaves
// the benchmark out, which main checks before it compares.
std::vector<double> g_runnerRps;
std::vector<double> g_keepAliveRps;

QString base() {
    return QStringLiteral("http://127.0.0.1:%1").arg(g_port);
}

// done is a reference to a flag that a callback sets on this same thread, so the loop sees the
// change after the event that made it. Between events it sleeps instead of polling.
void spinUntil(const bool& done) {
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // processEvents called by hand, with no exec() running, doesn't carry out deleteLater().
    // Without this line the finished objects would pile up over a thousand requests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sorts its own copy, so the caller's order is kept. {3, 1, 2} gives 2; with an even count it
// takes the upper of the middle two, and an empty list gives 0.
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
            // The callback below writes to these through references, so they must stay alive until
            // spinUntil returns.
            bool done = false;
            bool ok = false;
            RequestRunHandle run = service.run(request, project, {}, {}, {});
            run.listen(nullptr, [&](const RequestRunEvent& e) {
                // Only the two final stages end the wait; the others pass by. The result is read
                // only after the stage is known to be done.
                if (e.stage == RequestStage::done || e.stage == RequestStage::failed) {
                    ok = e.stage == RequestStage::done && e.result->statusCode == 200 &&
                         !e.result->bodyBytes.isEmpty();
                    done = true;
                }
            });
            spinUntil(done);
            // Returning here leaves the failed round out of g_runnerRps.
            if (!ok) {
                state.SkipWithError("a run failed");
                return;
            }
        }
        // Nanoseconds to a rate: 1,000 requests in 500,000,000 ns are 2,000 requests per second.
        g_runnerRps.push_back(kRequests * 1e9 / double(clock.nsecsElapsed()));
    }
    state.counters["requests/s"] =
        benchmark::Counter(double(kRequests) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// One iteration is already a thousand requests, so it runs once per repetition and each repetition
// yields one figure. Real time is used because much of a request is spent waiting for the server,
// which CPU time would not show.
BENCHMARK(BM_RunnerNewConnectionEach)
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_StagedClientKeptAlive(benchmark::State& state) {
    // Made once outside the loop, since the connection can be reused only while the same client
    // lives.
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
            // The exchange is also the context object, so both connections end with it.
            QObject::connect(exchange, &HttpExchange::finished, exchange, [&done] { done = true; });
            QObject::connect(exchange, &HttpExchange::failed, exchange, [&] {
                ok = false;
                done = true;
            });
            // Started only after the handlers are connected, so a signal sent early is not lost.
            exchange->start();
            spinUntil(done);
            // Takes effect in the next spinUntil, which delivers the deferred deletions; the
            // exchange is still valid until then.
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
    // Each round is a fresh Node process that sends kRequests requests to the server already
    // running on g_port, and one failed round gives up the whole figure.
    std::vector<double> rounds;
    for (int i = 0; i < kRounds; ++i) {
        QProcess node;
        node.start(QStringLiteral("node"), {kPeers, QStringLiteral("fetch"), QString::number(g_port),
                                            QString::number(kRequests), QString::fromLatin1(connection)});
        // A round that takes longer than two minutes counts as failed, like a non-zero exit code.
        if (!node.waitForFinished(120000) || node.exitCode() != 0) {
            std::fprintf(stderr, "node fetch failed: %s\n", node.readAllStandardError().constData());
            return 0;
        }
        // Picks the number out of the script's output: "rps":5321.4 gives 5321.4.
        const auto m =
            QRegularExpression(QStringLiteral("\"rps\":([0-9.]+)")).match(QString::fromUtf8(node.readAll()));
        rounds.push_back(m.captured(1).toDouble());
    }
    return median(rounds);
}

// 209,715,200 bytes; the LL suffix makes the multiplication 64-bit.
constexpr qint64 kDownloadBytes = 200LL * 1024 * 1024;
constexpr int kDownloadRounds = 5;

// ok starts as false, so each early return in runChild reports a failure without more ado.
struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// One process to its end with its output dropped: its wall time and its own peak memory.
ChildRun runChild(const QStringList& arguments) {
    // Owns the bytes that argv points into. The pointers are taken in a second loop, once the
    // vector has stopped growing, and storage has to outlive the spawn.
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& a : arguments) {
        storage.push_back(a.toLocal8Bit());
    }
    for (QByteArray& a : storage) {
        argv.push_back(a.data());
    }
    // The argument list must end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens /dev/null as the child's standard output and standard error, so that printing to a
    // terminal doesn't cost it time.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    // Started before the spawn, so the process's start-up is part of its time.
    clock.start();
    pid_t pid = 0;
    // A bare name such as "curl" is looked up in PATH, while a name with a slash is used as it
    // stands. Failure comes back as the return value, not through errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest peak of
    // all children so far, and one program's memory would hide the other's. The call blocks this
    // thread, but the server is a process of its own and goes on serving.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Linux gives ru_maxrss in kilobytes, so this is in MB.
    run.peakMb = usage.ru_maxrss / 1024.0;
    return run;
}

// framing: "length" (Content-Length) or "chunked".
void compareDownloads(const char* framing) {
    // Has to live through all the rounds, since each velmora-send run reads the project file in
    // it.
    QTemporaryDir dir;
    ApiRequestDefinition::Fields f;
    f.id = QStringLiteral("download");
    // The server is told the size in the path: /download/209715200, with ?chunked added for the
    // other framing.
    f.path = QStringLiteral("/download/%1").arg(kDownloadBytes) +
             (qstrcmp(framing, "chunked") == 0 ? QStringLiteral("?chunked") : QString());
    const ApiDocumentationProject project({.id = QStringLiteral("p"),
                                           .name = QStringLiteral("P"),
                                           .baseUrl = base(),
                                           .requests = {ApiRequestDefinition(f)}});
    const QString projectFile = dir.filePath(QStringLiteral("project.json"));
    QFile file(projectFile);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(projectFile));
        return;
    }
    file.write(encodeApiDocumentationProject(project).toUtf8());
    // Closing flushes the text to disk before the first child process opens it.
    file.close();
    // Looked up relative to the bench's own directory, one level above it, so the result does not
    // depend on the current directory.
    const QString send = QCoreApplication::applicationDirPath() + QStringLiteral("/../velmora-send");
    const QString url = base() + f.path;
    std::vector<double> ours, curls, oursMb, curlMb;
    // The two programs take turns, so a change in the machine's load falls on both.
    for (int i = 0; i < kDownloadRounds; ++i) {
        const ChildRun a = runChild({send, QStringLiteral("--project"), projectFile,
                                     QStringLiteral("--request"), QStringLiteral("download")});
        // With -f curl exits with an error on an HTTP error status, so a refused download is not
        // counted as a fast one.
        const ChildRun b = runChild({QStringLiteral("curl"), QStringLiteral("-sSf"), QStringLiteral("-o"),
                                     QStringLiteral("/dev/null"), url});
        // One failure drops the whole comparison, so the medians always rest on five pairs.
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "a download failed (velmora-send %s, curl %s)\n", a.ok ? "ok" : "failed",
                         b.ok ? "ok" : "failed");
            return;
        }
        ours.push_back(a.seconds);
        curls.push_back(b.seconds);
        oursMb.push_back(a.peakMb);
        curlMb.push_back(b.peakMb);
    }
    const double o = median(ours);
    const double c = median(curls);
    std::printf("\none download of %lld MiB (%s) from a Node http server on 127.0.0.1, median of %d rounds\n",
                kDownloadBytes / (1024 * 1024), framing, kDownloadRounds);
    std::printf("%-14s %10s %12s %14s\n", "", "seconds", "MiB/s", "peak memory");
    std::printf("%-14s %10.3f %12.0f %11.1f MB\n", "velmora-send", o, kDownloadBytes / 1048576.0 / o,
                median(oursMb));
    std::printf("%-14s %10.3f %12.0f %11.1f MB\n", "curl", c, kDownloadBytes / 1048576.0 / c, median(curlMb));
    // Speed is the inverse of time, so the ratio is curl's time over ours: 0.30 s against 0.20 s
    // gives 1.50x.
    std::printf("velmora-send speed / curl speed: %.2fx\n", c / o);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QProcess server;
    server.start(QStringLiteral("node"), {kPeers, QStringLiteral("serve")});
    QByteArray banner;
    // The line may arrive in pieces, so they are collected until a newline. The wait gives up
    // after 10 s without output, or when it can't go on.
    while (server.waitForReadyRead(10000)) {
        banner += server.readAllStandardOutput();
        if (banner.contains('\n')) {
            break;
        }
    }
    // The port is what follows the first five characters of the line. Anything that isn't a number
    // gives 0, and so does an empty banner, which leads to the error below.
    g_port = static_cast<quint16>(QString::fromLatin1(banner).trimmed().mid(5).toUInt());
    if (g_port == 0) {
        std::fprintf(stderr, "the Node server did not start: %s\n",
                     server.readAllStandardError().constData());
        return 1;
    }
    // Fills g_runnerRps and g_keepAliveRps, so it has to run before the comparison.
    velmora::bench::runAndReportPeak(argc, argv);

    // Node's rounds run only when both of our figures exist; a filter that leaves either out skips
    // the table but not the downloads.
    if (!g_runnerRps.empty() && !g_keepAliveRps.empty()) {
        const double fresh = nodeFetch("fresh");
        const double kept = nodeFetch("keep-alive");
        const double ours = median(g_runnerRps);
        const double oursKept = median(g_keepAliveRps);
        std::printf("\n%d sequential GETs to a Node http server on 127.0.0.1, median of %d rounds\n",
                    kRequests, kRounds);
        // A failed fetch gives 0, and the ratio is then printed as 0 instead of dividing by it.
        std::printf("%-44s %12s %18s %10s\n", "", "ours req/s", "Node fetch req/s", "ours/Node");
        std::printf("%-44s %12.0f %18.0f %9.2fx\n", "new connection per request (the runner)", ours, fresh,
                    fresh > 0 ? ours / fresh : 0.0);
        std::printf("%-44s %12.0f %18.0f %9.2fx\n", "one kept-alive connection (staged client)", oursKept,
                    kept, kept > 0 ? oursKept / kept : 0.0);
    }
    compareDownloads("length");
    compareDownloads("chunked");
    // The server runs until it is stopped, so it is killed here and waited for before its QProcess
    // is destroyed.
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
