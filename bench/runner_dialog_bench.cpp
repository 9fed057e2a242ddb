// The runner dialog with a 25 MiB JSON answer from a loopback peer, in an offscreen window: the
// time from opening the dialog, and from the answer's arrival, to the first painted screen of
// the body, and the longest stall of the UI thread from opening until the whole body is in the
// view. The answer is written once pretty (many short lines) and once on one line.

#include "bench_main.h"
#include "components/request_runner/code_text_view.h"
#include "components/request_runner/request_runner_dialog.h"
#include "components/request_runner/response_body_view.h"
#include "platform/async/async.h"
#include "services/request_runner/request_runner_service.h"
#include "theme/theme_provider.h"
#include "theme/theme_style.h"
#include "widgets/overlay_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

using namespace velmora;

namespace {

// Stands in for the file pickers the runner takes. Both methods finish at once with no value, so
// nothing here can put up a modal window and hold the benchmark.
class NoFileDialogs : public plugins::FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QString, std::vector<plugins::FileTypeFilter>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString,
                                                 std::vector<plugins::FileTypeFilter>) override {
        co_return std::nullopt;
    }
};

// Builds the body by repeating one array item until the next would not fit. The items end in a
// comma, so the closing "{}" is needed as a last element to keep the array valid JSON.
QByteArray bigJson(bool pretty) {
    const QByteArray item =
        pretty ? "  {\n    \"id\": 123456,\n    \"name\": \"Анна Петрова\",\n    \"active\": true,\n"
                 "    \"tags\": [\"a\", \"b\"]\n  },\n"
               : "{\"id\":123456,\"name\":\"Анна Петрова\",\"active\":true,\"tags\":[\"a\",\"b\"]},";
    QByteArray body = "[";
    body.reserve(RequestRunResult::kBodyCap + item.size());
    // The 2 with the strict comparison leaves room for the three closing bytes: after the last
    // item the body is at most kBodyCap - 3 bytes long, so the finished one is at most kBodyCap.
    while (body.size() + item.size() + 2 < RequestRunResult::kBodyCap) {
        body += item;
    }
    body += "{}]";
    return body;
}

struct Peer {
    explicit Peer(QByteArray body) {
        answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // Port 0 lets the system pick a free port; runOnce reads it back for the base URL.
        server.listen(QHostAddress::LocalHost, 0);
        // The handlers capture this, so a Peer must stay where it was built.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (s->readAll().contains("\r\n\r\n")) {
                        s->write(answer);
                        // The close waits until the queued answer has been sent, so it does not
                        // cut the body short.
                        s->disconnectFromHost();
                    }
                });
            }
        });
    }
    QTcpServer server;
    QByteArray answer;
};

// Watches the UI thread: the longest gap between two turns of a zero-interval timer; each turn
// also runs the probe.
struct StallMeter {
    // The first gap runs from construction to the first turn, as last starts at 0. Turns at 2, 5
    // and 45 ms give gaps of 2, 3 and 40, so longest is 40 ms. The probe runs after last is set,
    // so its own cost falls into the next gap.
    explicit StallMeter(std::function<void()> eachTurn) : probe(std::move(eachTurn)) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
            probe();
        });
        clock.start();
        timer.start();
    }
    double longestMs() const { return double(longest) / 1e6; }
    std::function<void()> probe;
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

// The first paint of a code view that has lines to show.
class PaintWatch : public QObject {
public:
    // Installed on the application, it sees the paint events of every widget and looks for one
    // whose parent is the code view. The time is taken before the paint is handled, and false lets
    // the event go on. Once painted is set, later paints leave it alone.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* view = qobject_cast<CodeTextView*>(watched->parent());
        if (event->type() == QEvent::Paint && painted < 0 && view && view->lineCount() > 0) {
            painted = clock->nsecsElapsed();
        }
        return false;
    }
    // Must be set before the filter is installed, since a matching paint reads it.
    const QElapsedTimer* clock = nullptr;
    qint64 painted = -1;
};

void runOnce(benchmark::State& state, bool pretty) {
    // Both bodies are built once, on the first call and outside the timed rounds.
    static const QByteArray body[2] = {bigJson(false), bigJson(true)};
    Peer peer(body[pretty ? 1 : 0]);
    OverlayHost host;
    host.setPage(new QWidget);
    host.resize(1480, 920);
    host.show();
    static RequestRunnerService runner;
    static NoFileDialogs files;
    const ApiRequestDefinition request(
        {.id = QStringLiteral("r"), .name = QStringLiteral("big"), .path = QStringLiteral("/big")});
    const ApiDocumentationProject project(
        {.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(peer.server.serverPort())});

    double first = 0;
    double fromAnswer = 0;
    double stall = 0;
    double loaded = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PaintWatch watch;
        watch.clock = &clock;
        qApp->installEventFilter(&watch);
        qint64 answered = -1;
        CodeTextView* view = nullptr;
        // Declared after the variables the probe refers to, so the meter and its timer are
        // destroyed before them.
        StallMeter meter([&] {
            auto* dialog =
                dynamic_cast<RequestRunnerDialog*>(host.findChild<QWidget*>(QStringLiteral("requestRunner")));
            // Taken once a round, at the first turn that finds a body view; answered is therefore
            // as exact as the gap between two turns.
            if (!view && dialog && dialog->bodyView()) {
                answered = clock.nsecsElapsed();
                view = dialog->bodyView()->codeView();
            }
        });
        bool closed = false;
        // The lambda captures nothing: the task and the flag are parameters, which live in the
        // coroutine's frame after the lambda object is gone. The flag is a reference, so the round
        // must not end before closed is true.
        async::detach([](QCoro::Task<> t, bool& done) -> QCoro::Task<> {
            co_await std::move(t);
            done = true;
        }(openRequestRunner(&host, {runner, files}, {request, project, QString(), {}, {}}), closed));
        // The meter's zero-interval timer keeps waking this loop, so waiting for events does not
        // block it while the conditions change.
        while (!view || view->isLoading() || watch.painted < 0) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        qApp->removeEventFilter(&watch);
        const qint64 done = clock.nsecsElapsed();
        // The worst of the rounds.
        first = std::max(first, double(watch.painted) / 1e6);
        // With the body view seen at 150 ms and the paint at 180 ms, this gives 30 ms.
        fromAnswer = std::max(fromAnswer, double(watch.painted - answered) / 1e6);
        loaded = std::max(loaded, double(done) / 1e6);
        // Read before the dialog is closed, so closing does not count as a stall.
        stall = std::max(stall, meter.longestMs());
        if (auto* close = host.findChild<QWidget*>(QStringLiteral("dialogClose"))) {
            QMetaObject::invokeMethod(close, "click");
        }
        while (!closed) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // processEvents leaves deferred deletions pending here. Sending them now keeps a dialog
        // released that way from being found by the next round's probe.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Opening to fully loaded, without the closing. The library averages this over the rounds,
        // while the counters below hold the worst round.
        state.SetIterationTime(double(done) / 1e9);
    }
    state.counters["first_screen_ms"] = first;
    state.counters["after_answer_ms"] = fromAnswer;
    state.counters["all_loaded_ms"] = loaded;
    state.counters["longest_stall_ms"] = stall;
}

void BM_RunnerDialogJson25MiBOneLine(benchmark::State& state) {
    runOnce(state, false);
}
void BM_RunnerDialogJson25MiBPretty(benchmark::State& state) {
    runOnce(state, true);
}

BENCHMARK(BM_RunnerDialogJson25MiBOneLine)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerDialogJson25MiBPretty)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin from this variable. A value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ThemeProvider theme({}, [] { return false; });
    AppTheme::install(&theme);
    return bench::runAndReportPeak(argc, argv);
}
