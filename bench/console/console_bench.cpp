// velmora-console-bench: the real controller, list model, delegate and view in an offscreen
// window of 1280x720, fed through the controller's entry point. Prints each figure against its
// goal, one line per figure, then the peak memory. Not a test: it measures and never fails.
//
//   velmora-console-bench [--seconds N] [--load N|auto] [--bursts N]
//   velmora-console-bench --rate N [--seconds N] [--rounds N] [--load N|auto]
//   velmora-console-bench --big-frame N [--load N|auto]
//
// --seconds: the flood runs N seconds (60 by default). --load: N threads spin on arithmetic for
// the whole run, each on a core of its own where the scheduler allows, so the UI thread competes
// for the machine as it does beside a busy build; "auto" is one thread fewer than the cores.
// --bursts: the 500-message burst runs N times (1 by default), the repeats into a full history.
// --rate: only the UI thread's share of a core under N messages a second, the console in the
// window's overlay host as the program has it: first alone, then with the update dialog open
// over it; each for --seconds (10 by default), half at the top, half scrolled away; --rounds
// repeats both (3 by default) and gives the spread.
// --big-frame: only a message of 13 MB with 1,000,000 keys, N times, from a loopback Socket.IO
// server on a thread of its own through the stream's client into the console: the longest the
// window's event loop waited from the send until the message is in the list and painted.

#include "components/console/message_card.h"
#include "components/console/message_list_view.h"
#include "components/update/update_modal.h"
#include "controllers/main_screen_controller.h"
#include "idle_services.h"
#include "platform/async/async.h"
#include "platform/socket_io/socket_io_client.h"
#include "platform/system/usable_cores.h"
#include "services/update/update_service.h"
#include "theme/theme_context.h"
#include "theme/theme_style.h"
#include "widgets/overlay_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

using bench::Services;

const char* const kModules[] = {"api", "auth", "payments", "Платежи", "api-gateway"};

// JSON of 0.5 to 2 KB as applications send it: a text in "mess".
MessagePtr sampleMessage(int n, std::mt19937& random) {
    const int extra = std::uniform_int_distribution<int>(0, 1400)(random);
    Json mess = {{"level", n % 8 == 0 ? "error" : "info"},
                 {"seq", n},
                 {"text", "Запрос обработан за " + std::to_string(n % 900) + " мс"},
                 {"request", {{"method", "POST"}, {"path", "/orders/" + std::to_string(n)}, {"status", 200}}},
                 {"tags", Json::array({"web", "eu-west", "v2"})},
                 {"details", std::string(size_t(200 + extra), 'x')}};
    Message::Fields f;
    f.id = QStringLiteral("m%1").arg(n);
    f.mess = Json(writeJson(mess, JsonStyle::Indented));
    f.module = QString::fromUtf8(kModules[n % 5]);
    f.timestamp = 1700000000000LL + n;
    return Message::create(std::move(f));
}

// Threads that keep their cores busy until the bench ends.
class BusyLoad {
public:
    explicit BusyLoad(int threads) {
        for (int i = 0; i < threads; ++i) {
            m_threads.emplace_back([this, i] {
                volatile double x = 1.0 + i;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    for (int k = 0; k < 10000; ++k) {
                        x = x * 1.0000001 + 0.5;
                    }
                }
            });
        }
    }
    ~BusyLoad() {
        m_stop = true;
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    int threads() const { return int(m_threads.size()); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

void report(const char* figure, double value, const char* unit, const char* goal, bool met) {
    std::printf("%-58s %10.2f %-4s goal %-10s %s\n", figure, value, unit, goal, met ? "met" : "MISSED");
    std::fflush(stdout);
}

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double threadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

struct Bench {
    Services services;
    MainScreenController controller{services.deps()};
    MessageListView view{&controller};
    std::mt19937 random{7};
    int next = 0;

    Bench() {
        view.resize(1280, 720);
        view.show();
        settle();
    }
    void feed(int count) {
        for (int i = 0; i < count; ++i) {
            controller.handleNewMessage(sampleMessage(next++, random));
        }
    }
    std::vector<MessagePtr> make(int count) {
        std::vector<MessagePtr> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(sampleMessage(next++, random));
        }
        return out;
    }
};

double burstOnce(Bench& b) {
    // The messages as the stream hands them over: making the sample JSON is not timed.
    const std::vector<MessagePtr> messages = b.make(500);
    QElapsedTimer t;
    t.start();
    for (const MessagePtr& m : messages) {
        b.controller.handleNewMessage(m);
    }
    const qint64 fed = t.nsecsElapsed();
    b.view.listModel()->applyPending();
    const qint64 applied = t.nsecsElapsed();
    settle();
    const qint64 settled = t.nsecsElapsed();
    b.view.viewport()->repaint();
    const double v = ms(t.nsecsElapsed());
    if (std::getenv("VELMORA_BENCH_TRACE")) {
        std::printf("  fed %.1f ms, applied %.1f ms, settled %.1f ms, painted %.1f ms\n", ms(fed),
                    ms(applied - fed), ms(settled - applied), ms(t.nsecsElapsed() - settled));
    }
    return v;
}

// The first burst fills the empty list; the repeats meet a full history, which cuts 500 rows as
// it takes 500.
void burst(Bench& b, int repeats) {
    const double first = burstOnce(b);
    report("burst of 500 messages inserted and painted", first, "ms", "<= 100", first <= 100);
    if (repeats <= 1) {
        return;
    }
    std::vector<double> more;
    for (int i = 1; i < repeats; ++i) {
        more.push_back(burstOnce(b));
    }
    std::sort(more.begin(), more.end());
    const double median = more[more.size() / 2];
    report("  the same into a full history (median of the repeats)", median, "ms", "<= 100", median <= 100);
    report("  the same into a full history (worst of the repeats)", more.back(), "ms", "<= 100",
           more.back() <= 100);
}

void flood(Bench& b, int seconds) {
    constexpr int kPerTick = 16; // 1,000 a second on a 16 ms tick
    std::vector<double> lateness;
    double longestStall = 0;
    double maxDrift = 0;
    int driftSamples = 0;
    int clamped = 0;
    QElapsedTimer wall;
    wall.start();
    qint64 lastBeat = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(16);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = wall.nsecsElapsed();
        if (lastBeat > 0) {
            const double gap = ms(now - lastBeat);
            lateness.push_back(std::max(0.0, gap - 16));
            longestStall = std::max(longestStall, gap - 16);
        }
        lastBeat = now;
    });
    // The second half of the run reads further down the list.
    const Message* anchor = nullptr;
    int anchorTop = 0;
    const auto pickAnchor = [&] {
        const int row = b.view.firstVisibleRow();
        anchor = row >= 0 ? b.view.listModel()->card(row)->message().get() : nullptr;
        if (anchor) {
            anchorTop = b.view.visualRect(b.view.listModel()->index(row)).top();
        }
    };
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(16);
    bool away = false;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (anchor) {
            const int row = b.view.listModel()->rowOf(anchor);
            QScrollBar* bar = b.view.verticalScrollBar();
            if (row >= 0 && bar->value() >= bar->maximum()) {
                ++clamped; // the end of the 500-message history: the only drift allowed
            } else if (row >= 0) {
                const int top = b.view.visualRect(b.view.listModel()->index(row)).top();
                maxDrift = std::max(maxDrift, double(std::abs(top - anchorTop)));
                if (std::getenv("VELMORA_BENCH_TRACE") && top != anchorTop) {
                    std::printf("drift %d at turn %d value %d\n", top - anchorTop, driftSamples,
                                b.view.verticalScrollBar()->value());
                }
                ++driftSamples;
            }
        }
        if (away) {
            pickAnchor();
        }
        b.feed(kPerTick);
    });
    const double cpuBefore = threadCpuSeconds();
    heartbeat.start();
    feeder.start();
    QTimer::singleShot(seconds * 500, [&] {
        b.view.verticalScrollBar()->setValue(2400);
        away = true;
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    feeder.stop();
    heartbeat.stop();
    const double cpu = (threadCpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    std::sort(lateness.begin(), lateness.end());
    const double p99 = lateness.empty() ? 0 : lateness[size_t(double(lateness.size() - 1) * 0.99)];
    std::printf("flood: %d messages in %d s, history %d\n", b.next, seconds, b.controller.messageCount());
    report("1,000 messages/s: longest event-loop stall", longestStall, "ms", "<= 50", longestStall <= 50);
    report("1,000 messages/s: p99 lateness of a 16 ms timer", p99, "ms", "<= 20", p99 <= 20);
    report("1,000 messages/s: UI-thread CPU", cpu, "core", "<= 0.5", cpu <= 0.5);
    report("scrolled away during the flood: first visible row drift", maxDrift, "px", "0 (1 px)",
           maxDrift <= 1);
    std::printf("  (drift sampled over %d turns while the row being read was in the history; %d turns "
                "clamped at its end not counted)\n",
                driftSamples, clamped);
}

void rebuildAndScroll(Bench& b) {
    b.view.verticalScrollBar()->setValue(0);
    settle();
    QElapsedTimer t;
    double worst = 0;
    for (const QString& filter : {QStringLiteral("a"), QString()}) {
        t.start();
        b.controller.setSearchQuery(filter);
        settle();
        b.view.viewport()->repaint();
        worst = std::max(worst, ms(t.nsecsElapsed()));
    }
    report("rebuilding all 500 rows (filter change)", worst, "ms", "<= 50", worst <= 50);

    double total = 0;
    double longest = 0;
    const int frames = 200;
    for (int i = 0; i < frames; ++i) {
        t.start();
        b.view.verticalScrollBar()->setValue(b.view.verticalScrollBar()->value() + 120);
        b.view.viewport()->repaint();
        const double f = ms(t.nsecsElapsed());
        total += f;
        longest = std::max(longest, f);
    }
    report("one frame of scrolling (mean of 200)", total / frames, "ms", "<= 8", total / frames <= 8);
    report("one frame of scrolling (longest of 200)", longest, "ms", "<= 8", longest <= 8);
    const double rss = residentMb();
    report("resident memory with 500 messages shown", rss, "MB", "<= 120", rss <= 120);
}

double showInCard(const QString& content) {
    Message::Fields f;
    f.msg = Json(content.toStdString());
    const MessagePtr m = Message::create(std::move(f));
    // The window's surface exists before a message arrives: made and touched outside the timing.
    QPixmap canvas(1280, 720);
    canvas.fill(Qt::white);
    QElapsedTimer t;
    t.start();
    MessageCard card(m);
    const qint64 made = t.nsecsElapsed();
    const QRect row(0, 0, 1248, card.height(1248));
    const qint64 measured = t.nsecsElapsed();
    QPainter painter(&canvas);
    card.paint(painter, row, QRect(0, 0, 1248, 720), {});
    if (std::getenv("VELMORA_BENCH_TRACE")) {
        std::printf("  card %.1f ms, height %.1f ms, paint %.1f ms\n", ms(made), ms(measured - made),
                    ms(t.nsecsElapsed() - measured));
    }
    return ms(t.nsecsElapsed());
}

void bigMessages() {
    Json big = Json::array();
    std::string text;
    for (int i = 0; text.size() < 300 * 1024 - 200; ++i) {
        big.push_back(Json{{"id", i}, {"name", "item " + std::to_string(i)}, {"ok", i % 2 == 0}});
        if (i % 64 == 0) {
            text = writeJson(big, JsonStyle::Indented);
        }
    }
    text = writeJson(big, JsonStyle::Indented);
    while (text.size() > 300 * 1024) {
        big.erase(big.size() - 1);
        text = writeJson(big, JsonStyle::Indented);
    }
    const QString content = QString::fromStdString(text);
    const double tree = showInCard(content);
    report("one 300 KB JSON message shown in its tree", tree, "ms", "<= 30", tree <= 30);
    // The first showing pays for fresh memory pages; the same message again shows what the
    // card itself costs once the process has its memory.
    double again = tree;
    for (int i = 0; i < 5; ++i) {
        again = std::min(again, showInCard(content));
    }
    report("  the same message shown again (best of 5)", again, "ms", "<= 30", again <= 30);
    const qsizetype half = 307200 / 2;
    const double attack = showInCard(QString(half, u'[') + QString(half, u']'));
    report("307,200-character nesting attack shown (no crash)", attack, "ms", "<= 100", attack <= 100);
}

// Messages made on a thread of their own ahead of the feeder, as the stream hands them over:
// making the sample JSON is not the console's work.
class Producer {
public:
    Producer() : m_thread([this] { run(); }) {}
    ~Producer() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        m_thread.join();
    }
    std::vector<MessagePtr> take(size_t count) {
        std::vector<MessagePtr> out;
        const std::lock_guard lock(m_mutex);
        while (out.size() < count && !m_ready.empty()) {
            out.push_back(std::move(m_ready.front()));
            m_ready.pop_front();
        }
        m_room.notify_all();
        return out;
    }
    // Waits until the queue is full, so a round starts with messages at hand.
    void fill() {
        while (true) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_ready.size() >= kAhead) {
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    static constexpr size_t kAhead = 20000;
    void run() {
        std::mt19937 random{11};
        int n = 0;
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_room.wait(lock, [&] { return m_stop || m_ready.size() < kAhead; });
            lock.unlock();
            std::vector<MessagePtr> made;
            for (int i = 0; i < 256; ++i) {
                made.push_back(sampleMessage(n++, random));
            }
            lock.lock();
            std::move(made.begin(), made.end(), std::back_inserter(m_ready));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<MessagePtr> m_ready;
    bool m_stop = false;
    std::thread m_thread;
};

struct RateFigures {
    double top = 0;   // the share of a core while following the newest message
    double away = 0;  // while scrolled away
    double whole = 0; // over the whole run
    int fed = 0;
    int shortTurns = 0; // turns the producer had too few messages for
};

// One run of N messages a second into a console that already holds a full history.
RateFigures rateRun(Producer& producer, int rate, int seconds, bool dialog) {
    Services services;
    MainScreenController controller{services.deps()};
    UpdateService updates{UpdateService::Dependencies{}};
    OverlayHost host;
    auto* view = new MessageListView(&controller);
    host.setPage(view);
    host.resize(1280, 720);
    host.show();
    settle();
    for (const MessagePtr& m : producer.take(500)) {
        controller.handleNewMessage(m);
    }
    settle();
    if (dialog) {
        UpdateDialogDependencies deps;
        deps.updates = &updates;
        deps.storage = &services.storage;
        deps.fullVersion = QStringLiteral("2.0.0+19");
        UpdateCheckResult offered;
        offered.updateAvailable = true;
        offered.info.version = QStringLiteral("2.1.0");
        offered.info.buildNumber = 20;
        offered.info.fileName = QStringLiteral("Velmora-Setup-2.1.0.exe");
        offered.info.publishedAt = QStringLiteral("2026-12-01T10:00:00Z");
        async::detach(openUpdateDialog(view, deps, offered));
        settle();
        if (host.openLayers().isEmpty()) {
            std::printf("the update dialog did not open\n");
        }
    }
    // With VELMORA_BENCH_TRACE: how much of the console was painted, in screens.
    struct Painted : QObject {
        double area = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
                    area += double(r.width()) * r.height();
                }
            }
            return false;
        }
    } painted;
    view->viewport()->installEventFilter(&painted);
    producer.fill();
    // 16 ms turns; the messages of a second spread over them evenly.
    constexpr int kTickMs = 16;
    RateFigures out;
    double owed = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(kTickMs);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        owed += double(rate) * kTickMs / 1000.0;
        const auto count = size_t(owed);
        owed -= double(count);
        const std::vector<MessagePtr> messages = producer.take(count);
        out.shortTurns += messages.size() < count ? 1 : 0;
        for (const MessagePtr& m : messages) {
            controller.handleNewMessage(m);
        }
        out.fed += int(messages.size());
    });
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = threadCpuSeconds();
    double cpuHalf = 0;
    double wallHalf = 0;
    double paintedHalf = 0;
    feeder.start();
    QTimer::singleShot(seconds * 500, [&] {
        cpuHalf = threadCpuSeconds();
        wallHalf = double(wall.nsecsElapsed()) / 1e9;
        paintedHalf = painted.area;
        view->verticalScrollBar()->setValue(2400);
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    feeder.stop();
    const double cpuEnd = threadCpuSeconds();
    const double wallEnd = double(wall.nsecsElapsed()) / 1e9;
    out.top = (cpuHalf - cpuStart) / wallHalf;
    out.away = (cpuEnd - cpuHalf) / (wallEnd - wallHalf);
    out.whole = (cpuEnd - cpuStart) / wallEnd;
    if (std::getenv("VELMORA_BENCH_TRACE")) {
        const QSize screen = view->viewport()->size();
        const double one = double(screen.width()) * screen.height();
        std::printf(
            "  painted %.0f screens of the console at the top in %.1f s, %.0f scrolled away in %.1f s\n",
            paintedHalf / one, wallHalf, (painted.area - paintedHalf) / one, wallEnd - wallHalf);
    }
    view->viewport()->removeEventFilter(&painted);
    host.closeAllLayers();
    settle();
    return out;
}

void rateMode(int rate, int seconds, int rounds) {
    Producer producer;
    std::vector<RateFigures> plain;
    std::vector<RateFigures> covered;
    for (int r = 0; r < rounds; ++r) {
        for (const bool dialog : {false, true}) {
            const RateFigures f = rateRun(producer, rate, seconds, dialog);
            (dialog ? covered : plain).push_back(f);
            std::printf("round %d%-20s top %.3f  away %.3f  whole %.3f core (%d messages, %d short turns)\n",
                        r + 1, dialog ? ", update dialog open" : "", f.top, f.away, f.whole, f.fed,
                        f.shortTurns);
            std::fflush(stdout);
        }
    }
    const auto spread = [](std::vector<RateFigures> runs, double RateFigures::*field, const char* figure) {
        std::sort(runs.begin(), runs.end(),
                  [field](const RateFigures& a, const RateFigures& b) { return a.*field < b.*field; });
        const double median = runs[runs.size() / 2].*field;
        char label[160];
        std::snprintf(label, sizeof label, "%s (min %.3f, max %.3f)", figure, runs.front().*field,
                      runs.back().*field);
        report(label, median, "core", "<= 0.25", median <= 0.25);
    };
    char name[96];
    for (const bool dialog : {false, true}) {
        const std::vector<RateFigures>& runs = dialog ? covered : plain;
        const char* over = dialog ? ", update dialog" : "";
        std::snprintf(name, sizeof name, "%d msg/s%s: UI-thread CPU, at the top", rate, over);
        spread(runs, &RateFigures::top, name);
        std::snprintf(name, sizeof name, "%d msg/s%s: UI-thread CPU, scrolled away", rate, over);
        spread(runs, &RateFigures::away, name);
        std::snprintf(name, sizeof name, "%d msg/s%s: UI-thread CPU, whole run", rate, over);
        spread(runs, &RateFigures::whole, name);
    }
}

// The smallest Socket.IO server that lets the client in and then sends what it is given, on a
// thread of its own as a remote server would be.
class LoopbackStreamServer : public QObject {
public:
    LoopbackStreamServer() {
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            this, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~LoopbackStreamServer() override {
        QMetaObject::invokeMethod(
            this,
            [this] {
                delete m_server;
                m_server = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_port)); }
    void send(QString frame) {
        QMetaObject::invokeMethod(this, [this, frame = std::move(frame)] {
            if (m_peer) {
                m_peer->sendTextMessage(frame);
            }
        });
    }

private:
    void listen() {
        m_server = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        QObject::connect(m_server, &QWebSocketServer::newConnection, m_server, [this] {
            QWebSocket* peer = m_server->nextPendingConnection();
            peer->setParent(m_server);
            m_peer = peer;
            QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [peer](const QString& text) {
                if (text.startsWith(QLatin1String("40"))) {
                    peer->sendTextMessage(QStringLiteral("40{\"sid\":\"bench-socket\"}"));
                }
            });
            peer->sendTextMessage(QStringLiteral("0{\"sid\":\"bench\",\"upgrades\":[],"
                                                 "\"pingInterval\":300000,\"pingTimeout\":300000}"));
        });
    }

    QThread m_thread;
    QWebSocketServer* m_server = nullptr;
    QPointer<QWebSocket> m_peer;
    quint16 m_port = 0;
};

// "42[\"pushMess\",{...}]" whose "mess" holds 1,000,000 keys: 13 bytes a key, 13 MB in all.
QString bigFrame(int n) {
    QByteArray text = "42[\"pushMess\",{\"id\":\"big-" + QByteArray::number(n) +
                      "\",\"module\":\"api\",\"timestamp\":1700000000000,\"mess\":{";
    text.reserve(13'100'000);
    char key[32];
    for (int k = 0; k < 1'000'000; ++k) {
        std::snprintf(key, sizeof key, "%s\"k%07d\":%d", k == 0 ? "" : ",", k, k % 10);
        text += key;
    }
    text += "}}]";
    return QString::fromLatin1(text);
}

void bigFrameMode(int runs) {
    Bench b;
    LoopbackStreamServer server;
    sio::ClientOptions options;
    options.transports = {sio::TransportKind::WebSocket};
    sio::SocketIoClient client(server.url(), options);
    int arrived = 0;
    bool connected = false;
    client.on(QStringLiteral("connect"), [&](const Json&) { connected = true; });
    // What the stream service does with a pushed message: read where the stream reads it, taken
    // here.
    client.onPrepared(
        QStringLiteral("pushMess"),
        [](Json&& payload) -> std::any { return Message::fromJson(std::move(payload)); },
        [&](std::any&& prepared) {
            b.controller.handleNewMessage(std::any_cast<MessagePtr>(prepared));
            ++arrived;
        });
    client.connect();
    QElapsedTimer wait;
    wait.start();
    while (!connected && wait.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (!connected) {
        std::printf("the loopback stream did not connect\n");
        return;
    }
    std::vector<double> stalls;
    std::vector<double> arrivals;
    for (int run = 0; run < runs; ++run) {
        const QString frame = bigFrame(run);
        settle();
        double longest = 0;
        QElapsedTimer wall;
        qint64 lastBeat = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(16);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = wall.nsecsElapsed();
            longest = std::max(longest, ms(now - lastBeat) - 16);
            lastBeat = now;
        });
        const int before = arrived;
        wall.start();
        heartbeat.start();
        server.send(frame);
        double arrival = -1;
        // Until it arrived and the list has painted it for a second.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (arrival < 0 && arrived > before) {
                arrival = ms(wall.nsecsElapsed());
                b.view.viewport()->update();
                QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            }
            if (arrival < 0 && wall.elapsed() > 60000) {
                loop.quit();
            }
        });
        poll.start(5);
        loop.exec();
        heartbeat.stop();
        longest = std::max(longest, ms(wall.nsecsElapsed() - lastBeat) - 16);
        stalls.push_back(longest);
        arrivals.push_back(arrival);
        std::printf("run %d: in the history after %.0f ms, longest event-loop stall %.0f ms\n", run + 1,
                    arrival, longest);
        std::fflush(stdout);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(arrivals.begin(), arrivals.end());
    report("13 MB message of 1,000,000 keys: longest event-loop stall (median)", stalls[stalls.size() / 2],
           "ms", "<= 250", stalls[stalls.size() / 2] <= 250);
    report("  the same, worst of the runs", stalls.back(), "ms", "<= 250", stalls.back() <= 250);
    report("  from the send until it is in the history (median)", arrivals[arrivals.size() / 2], "ms", "-",
           true);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 60;
    int load = 0;
    int bursts = 1;
    int rate = 0;
    int rounds = 3;
    int bigFrames = 0;
    bool secondsGiven = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(2, std::atoi(argv[i + 1]));
            secondsGiven = true;
        } else if (std::strcmp(argv[i], "--rate") == 0) {
            rate = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--big-frame") == 0) {
            bigFrames = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--bursts") == 0) {
            bursts = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--load") == 0) {
            const int cores = usableCores();
            load = std::strcmp(argv[i + 1], "auto") == 0 ? cores - 1 : std::max(0, std::atoi(argv[i + 1]));
        }
    }
    BusyLoad busy(load);
    std::printf("load: %d busy threads beside the UI thread (%d cores)\n", busy.threads(), usableCores());
    QApplication app(argc, argv);
    ThemeProvider provider({}, [] { return false; });
    AppTheme::install(&provider);
    if (bigFrames > 0) {
        bigFrameMode(bigFrames);
        AppThemeContext::setProvider(nullptr);
        return 0;
    }
    if (rate > 0) {
        rateMode(rate, secondsGiven ? seconds : 10, rounds);
        AppThemeContext::setProvider(nullptr);
        return 0;
    }
    if (!std::getenv("VELMORA_BENCH_BIG_ONLY")) {
        Bench b;
        burst(b, bursts);
        flood(b, seconds);
        rebuildAndScroll(b);
    }
    bigMessages();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    AppThemeContext::setProvider(nullptr);
    return 0;
}
