// Counts the log messages the live stream client delivers from any Socket.IO 4 server.
//
//   velmora-stream-bench --url ws://127.0.0.1:5000 --token <t> --count 200000 [--timeout-s 120]
//
// Prints "connected" once the service has announced the consumer key (a driver starts pushing
// then), and at the end "received <n> in <ms> ms (<msgs/s> msg/s)" with the CPU time spent from
// the first message on and the process's memory.

#include "services/console/web_socket_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

using velmora::WebSocketService;

namespace {

// Resident and peak resident set size in KiB, from /proc.
std::pair<long, long> memoryKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    long rss = -1, peak = -1;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                rss = line.mid(6).trimmed().split(' ').value(0).toLong();
            } else if (line.startsWith("VmHWM:")) {
                peak = line.mid(6).trimmed().split(' ').value(0).toLong();
            }
        }
    }
    return {rss, peak};
}

// User plus system CPU time of this process so far, in milliseconds.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

int usage() {
    std::fprintf(stderr,
                 "usage: velmora-stream-bench --url <ws base> --token <t> --count <n> [--timeout-s <s>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString url, token;
    long long count = 0;
    int timeoutS = 120;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) {
            return usage();
        }
        if (a == QLatin1String("--url")) {
            url = args[++i];
        } else if (a == QLatin1String("--token")) {
            token = args[++i];
        } else if (a == QLatin1String("--count")) {
            count = args[++i].toLongLong();
        } else if (a == QLatin1String("--timeout-s")) {
            timeoutS = args[++i].toInt();
        } else {
            return usage();
        }
    }
    if (url.isEmpty() || count <= 0 || timeoutS <= 0) {
        return usage();
    }

    WebSocketService::Dependencies deps;
    deps.readToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    deps.streamUrl = [url] { return url; };
    WebSocketService stream(std::move(deps));

    long long received = 0;
    long startRss = 0;
    long sampledMax = 0;
    QElapsedTimer clock;
    double cpuAtFirst = 0;
    int exitCode = 1;
    bool finished = false;

    // Once: the disconnect below reports a status of its own, which must not finish us again.
    const auto finish = [&](int code) {
        if (finished) {
            return;
        }
        finished = true;
        const qint64 ms = clock.isValid() ? clock.elapsed() : 0;
        const double rate = ms > 0 ? double(received) * 1000.0 / double(ms) : 0.0;
        const auto [rss, peak] = memoryKiB();
        std::printf("received %lld in %lld ms (%.0f msg/s)\n", received, static_cast<long long>(ms), rate);
        std::printf("cpu %.0f ms\n", received > 0 ? cpuMs() - cpuAtFirst : 0.0);
        std::printf("memory: rss at connect %ld KiB, during run max %ld KiB, at end %ld KiB, peak %ld KiB\n",
                    startRss, sampledMax, rss, peak);
        std::fflush(stdout);
        exitCode = code;
        stream.disconnect();
        QCoreApplication::quit();
    };

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &app, [&] {
        std::fprintf(stderr, "timed out after %d s\n", timeoutS);
        finish(1);
    });
    deadline.start(timeoutS * 1000);

    QObject::connect(&stream, &velmora::LiveStream::connectionChanged, &app, [&](bool up) {
        if (up && startRss == 0) {
            startRss = memoryKiB().first;
            std::printf("connected\n");
            std::fflush(stdout);
        }
    });
    QObject::connect(&stream, &velmora::LiveStream::messageReceived, &app, [&](const velmora::MessagePtr&) {
        if (received == 0) {
            clock.start();
            cpuAtFirst = cpuMs();
        }
        ++received;
        if (received % 20000 == 0) {
            sampledMax = std::max(sampledMax, memoryKiB().first);
        }
        if (received == count) {
            finish(0);
        }
    });
    QObject::connect(
        &stream, &velmora::LiveStream::statusChanged, &app, [&](const velmora::ConnectionStatus& s) {
            if (!finished && !s.isReconnecting &&
                s.reconnectAttempts >= WebSocketService::kMaxReconnectAttempts) {
                std::fprintf(stderr, "stream failed: %s\n", qPrintable(s.lastError.value_or(QString())));
                finish(1);
            }
        });
    velmora::async::detach(stream.connect());
    app.exec();
    return exitCode;
}
