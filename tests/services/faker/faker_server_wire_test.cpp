#include "faker_server_fixture.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

using namespace velmora;
using namespace velmora::test;

namespace {

using FakerServerWire = FakerServerTest;

TEST_P(FakerServerWire, PipelinedAnswersKeepTheirOrderAndDelaysHoldNoOneElse) {
    FakerRoute slow = fixed("GET", "/slow", "slow");
    slow.delayMs = 2000;
    project.routes = {slow, fixed("GET", "/fast", "fast")};
    const quint16 port = start();
    RawHttpClient a(port), b(port);
    a.send(get("/slow") + get("/fast"));
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; })) << "the slow answer waits out its delay";
    b.send(get("/fast"));
    const auto other = b.read();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, R"({"v":"fast"})") << "the second connection is not held up";
    clock.advance(std::chrono::milliseconds(1999));
    processPendingEvents();
    EXPECT_EQ(clock.pending(), 1);
    EXPECT_EQ(a.socket().bytesAvailable(), 0) << "nor is the delay cut short";
    clock.advance(std::chrono::milliseconds(1));
    const auto first = a.read();
    const auto second = a.read();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, R"({"v":"slow"})");
    EXPECT_EQ(second->body, R"({"v":"fast"})");
    ASSERT_TRUE(waitUntil([&] { return logs.size() == 3; }));
    EXPECT_EQ(logs[0].path, QStringLiteral("/fast"));
    EXPECT_EQ(logs[1].path, QStringLiteral("/slow"));
    EXPECT_EQ(logs[1].durationMs, 2000);
}

// A body of 131,071 distinct names fills the limit. It is answered in about the time a flat array
// of the same bytes takes (not minutes, as when each name was looked up among all the others), and
// another client on the same event loop is answered meanwhile.
TEST_P(FakerServerWire, AnObjectOfManyNamesIsReadQuicklyAndHoldsNoOneUp) {
    project.routes = {echoing("/echo", "name", "req.body.aaa"), fixed("GET", "/fast", "fast")};
    const quint16 port = start();
    const QByteArray letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray object = "{";
    for (int i = 0; i < 131071; ++i) {
        const char key[] = {letters[i % 52], letters[i / 52 % 52], letters[i / 2704], 0};
        object += (i > 0 ? ",\"" : "\"") + QByteArray(key) + "\":" + (i == 0 ? "7" : "0");
    }
    object += "}";
    ASSERT_LE(object.size(), 1024 * 1024);
    QByteArray array = object;
    array.replace('{', '[').replace('}', ']').replace(':', ',');
    // The time to the answer of body, and that answer's body.
    const auto answer = [&](const QByteArray& body) {
        RawHttpClient big(port), other(port);
        QElapsedTimer stopwatch;
        stopwatch.start();
        big.send(post("/echo", body, "Content-Type: application/json\r\n"));
        other.send(get("/fast"));
        const auto reply = big.read(false, std::chrono::seconds(60));
        const auto fast = other.read(false, std::chrono::seconds(60));
        EXPECT_EQ(fast ? fast->body : QByteArray("no answer"), R"({"v":"fast"})");
        return std::pair(stopwatch.elapsed(), reply ? reply->body : QByteArray("no answer"));
    };
    const qint64 plain = answer(array).first;
    const auto [named, echoed] = answer(object);
    EXPECT_EQ(echoed, R"({"name":7})");
    EXPECT_LE(named, 4 * plain + 500) << named << " ms against " << plain << " ms";
}

TEST_P(FakerServerWire, BodiesUpToTheLimit) {
    project.routes = {echoing("/echo", "name", "req.body.name")};
    const quint16 port = start();
    RawHttpClient c(port);
    c.send("POST /echo HTTP/1.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
           "4\r\n{\"na\r\n9\r\nme\":\"ann\"\r\n1\r\n}\r\n0\r\n\r\n");
    EXPECT_EQ(c.read()->body, R"({"name":"ann"})");
    c.send(post("/echo", QByteArray(1024 * 1024, 'a')));
    EXPECT_EQ(c.read()->status, 200) << "exactly the limit is accepted";
}

TEST_P(FakerServerWire, OverTheLimitTheClientStillReadsThe413) {
    project.routes = {fixed("POST", "/echo", "x")};
    const quint16 port = start();
    const QByteArray expected = R"({"error":"Payload Too Large","code":413,"limitBytes":1048576})";
    // The whole body sent at once, no Expect: unread input must not turn the close into a reset.
    RawHttpClient declared(port);
    declared.send(post("/echo", QByteArray(1024 * 1024 + 1, 'a')));
    const auto a = declared.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 413);
    EXPECT_EQ(a->body, expected);
    EXPECT_EQ(a->header("connection"), QByteArray("close"));
    EXPECT_EQ(a->header("access-control-allow-origin"), QByteArray("*"));
    EXPECT_TRUE(declared.waitClosed());

    RawHttpClient chunked(port);
    QByteArray body = "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 17; ++i) {
        body += "10000\r\n" + QByteArray(0x10000, 'b') + "\r\n";
    }
    chunked.send(body + "0\r\n\r\n");
    const auto b = chunked.read();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->status, 413);
    EXPECT_TRUE(chunked.waitClosed());
    ASSERT_TRUE(waitUntil([&] { return logs.size() == 2; }));
    EXPECT_EQ(logs[0].status, 413);
}

TEST_P(FakerServerWire, ExpectContinue) {
    project.routes = {fixed("POST", "/up", "ok")};
    const quint16 port = start();
    RawHttpClient within(port);
    within.send("POST /up HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    const auto interim = within.read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    within.send("data");
    EXPECT_EQ(within.read()->status, 200);

    RawHttpClient over(port);
    over.send("POST /up HTTP/1.1\r\nContent-Length: 2000000\r\nExpect: 100-continue\r\n\r\n");
    const auto refused = over.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413) << "no 100 Continue for a body over the limit";
}

TEST_P(FakerServerWire, MalformedRequestsAreRefusedAndNotLogged) {
    const quint16 port = start();
    const QByteArray cases[] = {"BLAH\r\n\r\n", "GET /a%zz HTTP/1.1\r\n\r\n", "GET / HTTP/3.0\r\n\r\n",
                                "GET / HTTP/1.1\r\nNo-Colon\r\n\r\n"};
    for (const QByteArray& bytes : cases) {
        RawHttpClient c(port);
        c.send(bytes);
        const auto r = c.read();
        ASSERT_TRUE(r) << bytes.toStdString();
        EXPECT_GE(r->status, 400) << bytes.toStdString();
        EXPECT_TRUE(c.waitClosed());
    }
    RawHttpClient ok(port);
    ok.send(get("/after"));
    EXPECT_EQ(ok.read()->status, 404);
    ASSERT_TRUE(waitUntil([&] { return !logs.isEmpty(); }));
    EXPECT_EQ(logs.size(), 1);
}

TEST_P(FakerServerWire, SlowAndStalledClients) {
    project.routes = {fixed("GET", "/s", "s")};
    HttpConnectionOptions options;
    options.requestTimeoutMs = 400;
    options.idleTimeoutMs = 300;
    const quint16 port = start(options);
    RawHttpClient slow(port);
    for (const char byte : get("/s")) {
        slow.send(QByteArray(1, byte));
        processPendingEvents(); // the server reads each byte on its own
    }
    EXPECT_EQ(slow.read()->body, R"({"v":"s"})");
    EXPECT_TRUE(slow.waitClosed(std::chrono::milliseconds(3000))) << "idle keep-alive connections end";

    RawHttpClient stalled(port);
    stalled.send("GET /s HTTP/1.1\r\nHost: x\r\n");
    const auto timeout = stalled.read(false, std::chrono::milliseconds(3000));
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->status, 408);
    EXPECT_TRUE(stalled.waitClosed());
}

// The whole request has one deadline: a body that trickles in is given up like any body that
// cannot be read, answered with the 500 and its cross-origin headers, logged, and closed.
TEST_P(FakerServerWire, ABodyThatTricklesPastTheDeadlineIsGivenUp) {
    project.routes = {fixed("POST", "/up", "ok")};
    HttpConnectionOptions options;
    options.requestTimeoutMs = 400;
    const quint16 port = start(options);
    RawHttpClient slow(port);
    QElapsedTimer stopwatch;
    stopwatch.start();
    slow.send("POST /up HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
    std::optional<RawResponse> answer;
    // A byte every 100 ms would keep an idle timer from ever running out.
    while (!answer && stopwatch.elapsed() < 3000) {
        slow.send("x");
        answer = slow.read(false, std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(answer);
    EXPECT_GE(stopwatch.elapsed(), 400);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, R"({"error":"Тело запроса не получено за 0.4 с","code":500})");
    EXPECT_EQ(answer->header("access-control-allow-origin"), QByteArray("*"));
    EXPECT_EQ(answer->header("connection"), QByteArray("close"));
    EXPECT_TRUE(slow.waitClosed());
    ASSERT_TRUE(waitUntil([&] { return logs.size() == 1; }));
    EXPECT_EQ(logs[0].method, QStringLiteral("POST"));
    EXPECT_EQ(logs[0].path, QStringLiteral("/up"));
    EXPECT_EQ(logs[0].status, 500);
}

// Bodies framed in a way we cannot read truly end as body-read failures, not as a 400 nobody
// logs, nor as wrong bytes handed to the route.
TEST_P(FakerServerWire, BodiesThatCannotBeReadEndInTheFailureAnswer) {
    project.routes = {echoing("/echo", "body", "req.body")};
    const quint16 port = start();
    const QByteArray chunked = "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"chunk longer than its size", chunked + "2\r\nabcdef\r\n0\r\n\r\n",
         "Тело запроса неверно разбито на части"},
        {"chunk size that is no number", chunked + "zz\r\nab\r\n0\r\n\r\n",
         "Тело запроса неверно разбито на части"},
        {"gzip before chunked",
         "POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         "Кодирование передачи тела запроса не поддерживается"},
    };
    for (const auto& c : cases) {
        logs.clear();
        RawHttpClient client(port);
        client.send(c.bytes);
        const auto answer = client.read();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, 500) << c.name;
        EXPECT_EQ(answer->body, QByteArray(R"({"error":")") + c.error + R"(","code":500})") << c.name;
        EXPECT_EQ(answer->header("access-control-allow-origin"), QByteArray("*")) << c.name;
        EXPECT_TRUE(client.waitClosed()) << c.name;
        ASSERT_TRUE(waitUntil([&] { return logs.size() == 1; })) << c.name;
        EXPECT_EQ(logs[0].status, 500) << c.name;
    }
}

#ifdef Q_OS_UNIX
// A client that sends its requests and then closes its sending side still reads every answer,
// a delayed one and pipelined ones included.
TEST_P(FakerServerWire, AHalfClosedClientStillGetsItsAnswers) {
    FakerRoute slow = fixed("GET", "/slow", "slow");
    slow.delayMs = 200;
    project.routes = {slow, fixed("GET", "/fast", "fast")};
    const quint16 port = start();
    const struct {
        const char* name;
        QByteArray requests;
        QList<QByteArray> bodies;
        bool delayed;
    } cases[] = {
        {"one", get("/fast"), {R"({"v":"fast"})"}, false},
        {"delayed", get("/slow"), {R"({"v":"slow"})"}, true},
        {"pipelined", get("/slow") + get("/fast"), {R"({"v":"slow"})", R"({"v":"fast"})"}, true},
    };
    for (const auto& c : cases) {
        RawHttpClient client(port);
        client.send(c.requests);
        ASSERT_EQ(::shutdown(static_cast<int>(client.socket().socketDescriptor()), SHUT_WR), 0);
        if (c.delayed) {
            ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; })) << c.name;
            clock.advance(std::chrono::milliseconds(200));
        }
        for (const QByteArray& body : c.bodies) {
            const auto answer = client.read();
            ASSERT_TRUE(answer) << c.name;
            EXPECT_EQ(answer->body, body) << c.name;
        }
        EXPECT_TRUE(client.waitClosed()) << c.name;
    }
}
#endif

TEST_P(FakerServerWire, Http10KeepsAliveOnlyOnRequest) {
    project.routes = {fixed("GET", "/k", "k")};
    const quint16 port = start();
    RawHttpClient asked(port);
    asked.send("GET /k HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    const auto r = asked.read();
    EXPECT_EQ(r->header("connection"), QByteArray("keep-alive"));
    asked.send("GET /k HTTP/1.0\r\n\r\n");
    EXPECT_EQ(asked.read()->header("connection"), QByteArray("close"));
    EXPECT_TRUE(asked.waitClosed());
}

TEST_P(FakerServerWire, StoppingCutsWaitingRequestsAndStillLogsThem) {
    FakerRoute slow = fixed("GET", "/slow", "slow");
    slow.delayMs = 5000;
    project.routes = {slow};
    const quint16 port = start();
    RawHttpClient c(port);
    c.send(get("/slow"));
    // Stopped once the request waits out its delay.
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
    clock.advance(std::chrono::milliseconds(1200));
    server.stop();
    EXPECT_EQ(clock.pending(), 0) << "the wait is cancelled";
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(server.port());
    EXPECT_TRUE(c.waitClosed(std::chrono::milliseconds(1000)));
    ASSERT_TRUE(waitUntil([&] { return logs.size() == 1; }));
    EXPECT_EQ(logs[0].status, 200);
    EXPECT_EQ(logs[0].durationMs, 1200);
    RawHttpClient refused(port);
    EXPECT_FALSE(refused.connected());
}

TEST_P(FakerServerWire, StartingTwiceOrOnATakenPort) {
    const quint16 port = start();
    server.start(1, [] { return FakerProject(); }); // already started: nothing happens
    EXPECT_EQ(*server.port(), port);
    FakerServer other;
    try {
        other.start(port, [] { return FakerProject(); });
        FAIL() << "a second listener on the same port";
    } catch (const FakerServerStartError& e) {
        EXPECT_STREQ(e.what(), "Address already in use");
    }
    EXPECT_FALSE(other.isRunning());
}

// At the connection cap a new client takes the place of the connection silent longest once past
// its grace; clients that only hold connections open cannot lock others out.
TEST_P(FakerServerWire, SilentConnectionsAtTheCapMakeRoomForNewClients) {
    project.routes = {fixed("GET", "/s", "s")};
    HttpConnectionOptions options;
    options.maxConnections = 4;
    const quint16 port = start(options);
    std::vector<std::unique_ptr<RawHttpClient>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<RawHttpClient>(port));
        ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == i + 1; })) << i;
        clock.advance(std::chrono::seconds(1));
    }
    std::vector<std::unique_ptr<RawHttpClient>> late; // kept open, so each newcomer needs room
    for (int i = 0; i < 3; ++i) {
        late.push_back(std::make_unique<RawHttpClient>(port));
        late.back()->send(get("/s"));
        const auto r = late.back()->read();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->body, R"({"v":"s"})");
        EXPECT_TRUE(silent[static_cast<size_t>(i)]->waitClosed()) << "the longest silent one made room " << i;
    }
    silent[3]->send(get("/s"));
    EXPECT_TRUE(silent[3]->read()) << "one silent for less time is kept";
}

// At the cap a newcomer takes the place of a slow connection: one past its grace (half a second
// since it was accepted or its request began) that has sent below the floor (512 bytes a second)
// since; of several, the one that has sent the fewest bytes a second. A connection idle between
// requests, one being answered and one within its grace are never slow. Each case fills the cap
// with the connections listed (the clock at each one's time) and lets a newcomer in at 60 s;
// when none is slow, the newcomer waits until a place is free.
TEST_P(FakerServerWire, AtTheCapOnlyASlowSenderMakesRoom) {
    enum class Sent { idle, head, body, answering, nothing };
    struct Occupant {
        Sent sent;
        int atMs;
        int bytes = 0; // of the head or of the body
    };
    struct Case {
        const char* name;
        std::vector<Occupant> occupants;
        std::optional<size_t> evicted;
    };
    const std::vector<Case> cases = {
        {"the one silent longest", {{Sent::nothing, 10'000}, {Sent::nothing, 0}, {Sent::nothing, 30'000}}, 1},
        {"a trickled head, not one idle between requests", {{Sent::idle, 0}, {Sent::head, 0, 30}}, 1},
        {"a silent one past its grace before a trickled head",
         {{Sent::head, 0, 30}, {Sent::nothing, 59'000}},
         1},
        {"a trickled head, not a body sent just above the floor",
         {{Sent::body, 0, 31'000}, {Sent::head, 0, 30}},
         1},
        {"a trickled body before a head sent a second ago",
         {{Sent::head, 59'000, 30}, {Sent::body, 0, 10}},
         1},
        {"a trickled head, not one accepted 50 ms ago", {{Sent::head, 0, 30}, {Sent::nothing, 59'950}}, 0},
        {"a trickled head, not one being answered", {{Sent::answering, 0}, {Sent::head, 0, 5}}, 1},
        {"none slow: the newcomer waits",
         {{Sent::idle, 0}, {Sent::body, 0, 60'000}, {Sent::nothing, 59'950}},
         std::nullopt},
    };
    FakerRoute slow = fixed("GET", "/slow", "slow");
    slow.delayMs = 600'000;
    project.routes = {fixed("GET", "/s", "s"), slow, fixed("POST", "/up", "up")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnectionOptions options;
        options.maxConnections = static_cast<qsizetype>(c.occupants.size());
        options.requestTimeoutMs = 600'000; // no deadline of the real clock runs out meanwhile
        const quint16 port = start(options);
        const auto begun = clock.steady();
        std::vector<std::unique_ptr<RawHttpClient>> clients(c.occupants.size());
        std::vector<size_t> order(c.occupants.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return c.occupants[a].atMs < c.occupants[b].atMs; });
        qsizetype accepted = 0;
        for (const size_t i : order) {
            const Occupant& o = c.occupants[i];
            clock.advance(begun + std::chrono::milliseconds(o.atMs) - clock.steady());
            auto& client = clients[i];
            client = std::make_unique<RawHttpClient>(port);
            switch (o.sent) {
            case Sent::idle:
                client->send(get("/s"));
                ASSERT_TRUE(client->read());
                break;
            case Sent::head:
                client->send(get("/s").left(o.bytes));
                break;
            case Sent::body:
                client->send("POST /up HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" +
                             QByteArray(o.bytes, 'x'));
                break;
            case Sent::answering:
                client->send(get("/slow"));
                ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
                break;
            case Sent::nothing:
                break;
            }
            ASSERT_TRUE(waitUntil([&] { return client->socket().bytesToWrite() == 0; }));
            // Accepted and read at its time.
            ++accepted;
            ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == accepted; }));
            processPendingEvents();
        }
        clock.advance(begun + std::chrono::seconds(60) - clock.steady());
        RawHttpClient newcomer(port);
        newcomer.send(get("/s"));
        if (c.evicted) {
            const auto answer = newcomer.read();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->body, R"({"v":"s"})");
            EXPECT_TRUE(clients[*c.evicted]->waitClosed());
        } else {
            processPendingEvents();
            EXPECT_TRUE(newcomer.buffered().isEmpty() && newcomer.socket().bytesAvailable() == 0);
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            EXPECT_EQ(clients[i]->connected(), i != c.evicted) << i;
        }
        if (!c.evicted) {
            clients[0]->socket().abort(); // a place comes free: the newcomer is answered
            const auto answer = newcomer.read();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->body, R"({"v":"s"})");
        }
        server.stop();
        processPendingEvents();
    }
}

// Clients that trickle their heads and reopen at once when cut, more of them than the cap, lock
// no one out: a client that sends its request whole is answered at once, every time.
TEST_P(FakerServerWire, ClientsTricklingHeadsAtTheCapHoldUpNoOne) {
    project.routes = {fixed("GET", "/s", "s")};
    HttpConnectionOptions options;
    options.maxConnections = 20;
    options.requestTimeoutMs = 600'000;
    const quint16 port = start(options);
    const QByteArray head = get("/s");
    std::vector<std::unique_ptr<RawHttpClient>> tricklers(24);
    std::vector<qsizetype> sent(tricklers.size(), 0);
    for (int round = 0; round < 13; ++round) {
        clock.advance(std::chrono::seconds(1));
        for (size_t i = 0; i < tricklers.size(); ++i) {
            auto& t = tricklers[i];
            if (!t || t->socket().state() != QAbstractSocket::ConnectedState) {
                t = std::make_unique<RawHttpClient>(port);
                sent[i] = 0;
            }
            if (sent[i] < head.size() - 2) { // never the whole head
                t->send(head.mid(sent[i]++, 1));
            }
        }
        processPendingEvents();
        if (round == 0) {
            continue; // the tricklers within their grace
        }
        RawHttpClient client(port);
        client.send(get("/s"));
        const auto answer = client.read();
        ASSERT_TRUE(answer) << round;
        EXPECT_EQ(answer->body, R"({"v":"s"})") << round;
    }
}

// Beside clients that trickle request heads at 100 bytes a second and reopen at once when cut,
// more of them than the cap, each honest shape keeps its one connection to the end, and a GET sent
// whole every second is answered within the grace of the attackers that have just reopened: one
// idle for two seconds between requests, one uploading 24 KB at 1.2 KB a second, one sending each
// request 50 ms after it connects.
TEST_P(FakerServerWire, HonestSlowClientsKeepTheirPlacesBesideAnAttackAtTheCap) {
    enum class Shape { keepAlive, upload, late };
    const struct {
        const char* name;
        Shape shape;
    } cases[] = {{"idle between requests", Shape::keepAlive},
                 {"a slow upload", Shape::upload},
                 {"a request 50 ms after connecting", Shape::late}};
    project.routes = {fixed("GET", "/s", "s"), fixed("POST", "/up", "up")};
    constexpr int kRounds = 21;
    constexpr qsizetype kUpload = 24 * 1024;
    constexpr qsizetype kStep = 1229;                                                 // bytes a second
    const QByteArray attack = "GET /s HTTP/1.1\r\nX-Pad: " + QByteArray(60'000, 'a'); // never ends
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnectionOptions options;
        options.maxConnections = 12;
        options.requestTimeoutMs = 600'000; // no deadline of the real clock runs out meanwhile
        const quint16 port = start(options);
        std::vector<std::unique_ptr<RawHttpClient>> attackers(16);
        std::vector<qsizetype> sent(attackers.size(), 0);
        const auto attackStep = [&] {
            for (size_t i = 0; i < attackers.size(); ++i) {
                auto& a = attackers[i];
                if (!a || a->socket().state() != QAbstractSocket::ConnectedState) {
                    a = std::make_unique<RawHttpClient>(port);
                    sent[i] = 0;
                }
                a->send(attack.mid(sent[i], 100));
                sent[i] += 100;
            }
            processPendingEvents();
        };
        // The cap full of attackers past their grace, more of them waiting.
        attackStep();
        clock.advance(std::chrono::seconds(1));
        attackStep();
        std::unique_ptr<RawHttpClient> honest;
        int answered = 0;
        // The upload's bytes of its nth second, each sent at the start of its second.
        const auto uploadStep = [&](int second) {
            const qsizetype left = kUpload - qsizetype{second} * kStep;
            if (left > 0) {
                honest->send(QByteArray(std::min(left, kStep), 'x'));
                processPendingEvents();
            }
        };
        if (c.shape == Shape::keepAlive) {
            honest = std::make_unique<RawHttpClient>(port);
            honest->send(get("/s"));
            ASSERT_TRUE(honest->read());
        } else if (c.shape == Shape::upload) {
            honest = std::make_unique<RawHttpClient>(port);
            honest->send("POST /up HTTP/1.1\r\nContent-Length: " + QByteArray::number(kUpload) + "\r\n\r\n");
            uploadStep(0);
        }
        for (int round = 1; round <= kRounds; ++round) {
            SCOPED_TRACE(round);
            if (c.shape == Shape::late) {
                clock.advance(std::chrono::milliseconds(950));
                honest = std::make_unique<RawHttpClient>(port);
                processPendingEvents();
                clock.advance(std::chrono::milliseconds(50));
                attackStep();
                ASSERT_TRUE(honest->connected()) << "cut within its grace";
                honest->send(get("/s"));
                const auto r = honest->read();
                ASSERT_TRUE(r);
                EXPECT_EQ(r->body, R"({"v":"s"})");
                ++answered;
                honest.reset();
            } else {
                clock.advance(std::chrono::milliseconds(499)); // and the GET's wait below
                if (c.shape == Shape::upload) {
                    uploadStep(round); // before the second's newcomers come
                }
                attackStep();
                ASSERT_TRUE(honest->connected());
                if (c.shape == Shape::keepAlive && round % 2 == 0) {
                    honest->send(get("/s"));
                    const auto r = honest->read();
                    ASSERT_TRUE(r);
                    EXPECT_EQ(r->body, R"({"v":"s"})");
                    ++answered;
                }
            }
            RawHttpClient whole(port);
            whole.send(get("/s"));
            processPendingEvents();
            clock.advance(std::chrono::milliseconds(501)); // the reopened attackers past their grace
            const auto r = whole.read();
            ASSERT_TRUE(r) << "a GET sent whole beside the attack";
            EXPECT_EQ(r->body, R"({"v":"s"})");
        }
        if (c.shape == Shape::upload) {
            const auto r = honest->read();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->body, R"({"v":"up"})");
        } else {
            EXPECT_EQ(answered, c.shape == Shape::late ? kRounds : kRounds / 2);
        }
        server.stop();
        processPendingEvents();
    }
}

// At the cap, a silent connection whose request has reached the system but not yet been read is
// not slow: a newcomer arriving in the same turn of the event loop waits instead of cutting it,
// and takes its place once it has gone. Several turns, so that either order of the two events
// comes up.
TEST_P(FakerServerWire, AtTheCapARequestNotYetReadIsNotCutForANewcomer) {
    project.routes = {fixed("GET", "/s", "s")};
    HttpConnectionOptions options;
    options.maxConnections = 1;
    const quint16 port = start(options);
    for (int i = 0; i < 6; ++i) {
        RawHttpClient occupant(port);
        ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1; })) << i;
        clock.advance(std::chrono::seconds(1)); // silent past its grace
        occupant.send(get("/s"));
        RawHttpClient newcomer(port);
        const auto answer = occupant.read();
        ASSERT_TRUE(answer) << "the request sent before the newcomer came is answered " << i;
        EXPECT_EQ(answer->body, R"({"v":"s"})");
        occupant.socket().abort();
        newcomer.send(get("/s"));
        ASSERT_TRUE(newcomer.read()) << i;
        newcomer.socket().abort();
        ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 0; })) << i;
    }
}

TEST_P(FakerServerWire, TargetsThatCannotBeReadAnswer400) {
    project.routes = {echoing("/users/{id}", "id", "req.params.id")};
    project.routes[0].method = QStringLiteral("GET");
    const quint16 port = start();
    RawHttpClient c(port);
    c.send(get("/users/%FF"));
    auto r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->body, R"({"error":"Сегмент пути не является текстом UTF-8","code":400})");
    EXPECT_EQ(r->header("access-control-allow-origin"), QByteArray("*"));
    c.send(get("/users/%D0%B6"));
    r = c.read();
    ASSERT_TRUE(r) << "the connection goes on";
    EXPECT_EQ(r->body, R"({"id":"ж"})");
    RawHttpClient chunked(port);
    chunked.send("POST /users/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray(20, 'F') +
                 "\r\nab");
    r = chunked.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << "a chunk size past 64 bits";
    ASSERT_TRUE(waitUntil([&] { return logs.size() == 2; }));
    EXPECT_EQ(logs[0].status, 400);
}

// Escapes that are not UTF-8 (an overlong form, a byte no text holds, a sequence cut short, a
// surrogate) are refused with the same 400 wherever the request carries them, in the query or in
// a form body, by a route with rules or without, whether the request is answered on the server's
// thread or, with a large body, on the pool; a path segment is refused with its own text.
TEST_P(FakerServerWire, EscapesThatAreNotUtf8AnswerTheSame400Everywhere) {
    FakerRoute checked = echoing("/checked/{id}", "id", "req.params.id");
    FakerFieldRule s = rule("s", "string");
    s.required = true;
    checked.requestFields = {s};
    project.routes = {echoing("/users/{id}", "id", "req.params.id"), checked};
    const quint16 port = start();
    const QByteArray json = "Content-Type: application/json\r\n";
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
    const QByteArray large = "[" + QByteArray("1,").repeated(40 * 1024) + "1]"; // past the quick size
    const QByteArray notUtf8 = R"({"error":"Параметры запроса не являются текстом UTF-8","code":400})";
    const char* const escapes[] = {"a%C0%AFb", "%FF", "%E2%82", "%ED%A0%80"};
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray& path, const QByteArray& escape)> request;
    } places[] = {
        {"query value",
         [&](auto& path, auto& e) { return post(QByteArray(path + "?s=" + e).constData(), "{}", json); }},
        {"query name",
         [&](auto& path, auto& e) {
             return post(QByteArray(path + "?" + e + "=1").constData(), "{}", json);
         }},
        {"query with a large body",
         [&](auto& path, auto& e) { return post(QByteArray(path + "?s=" + e).constData(), large, json); }},
        {"form value", [&](auto& path, auto& e) { return post(path.constData(), "s=" + e, form); }},
        {"form name", [&](auto& path, auto& e) { return post(path.constData(), e + "=1&s=x", form); }},
    };
    RawHttpClient c(port);
    for (const char* const route : {"/users/1", "/checked/1", "/nowhere"}) {
        for (const auto& place : places) {
            for (const char* const escape : escapes) {
                SCOPED_TRACE(std::string(route) + " " + place.name + " " + escape);
                c.send(place.request(route, escape));
                const auto r = c.read();
                ASSERT_TRUE(r);
                EXPECT_EQ(r->status, 400);
                EXPECT_EQ(r->body, notUtf8);
                EXPECT_EQ(r->header("access-control-allow-origin"), QByteArray("*"));
            }
        }
    }
    c.send(post("/users/%FF", "{}", json));
    auto r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->body, R"({"error":"Сегмент пути не является текстом UTF-8","code":400})");
    c.send(post("/checked/7?a=%D0%B6", "s=%D0%B6", form));
    r = c.read();
    ASSERT_TRUE(r) << "the connection goes on";
    EXPECT_EQ(r->body, R"({"id":"7"})");
}

// A request that needs more than a quick attempt is evaluated off the server's thread: while one
// is held there (its clock waits on the test), the server's thread answers other clients; a small
// one, dates and a short list included, is answered on the server's thread itself (the held clock
// would stop it anywhere else).
TEST(FakerServerThreads, AHeldEvaluationHoldsUpNeitherTheServerNorOtherClients) {
    // Each reading off the test's thread waits until the test lets it go.
    struct HeldClock : Clock {
        QThread* free = QThread::currentThread();
        mutable QSemaphore entered, release;
        qint64 wallMicros() const override {
            if (QThread::currentThread() != free) {
                entered.release();
                release.acquire();
            }
            return kTestNow;
        }
        std::chrono::microseconds steady() const override { return {}; }
    } clock;
    QSemaphore& entered = clock.entered;
    QSemaphore& release = clock.release;
    FakerServer server(nullptr, {}, clock);
    FakerProject project;
    FakerRoute held = route("GET", "/held");
    // More values than a quick attempt makes.
    held.responseFields = {grid("at", 100, 30, "date")};
    FakerRoute fast = route("GET", "/fast");
    FakerFieldRule v = rule("v", "any");
    v.value = QStringLiteral("fast");
    fast.responseFields = {v};
    FakerRoute dated = route("GET", "/dated");
    dated.responseFields = {rule("at", "date"), grid("list", 10, 1, "date")};
    project.routes = {held, fast, dated};
    server.start(0, [&] { return project; });
    const auto port = static_cast<quint16>(*server.port());
    RawHttpClient a(port), b(port);
    a.send(get("/held"));
    ASSERT_TRUE(waitUntil([&] { return entered.available() > 0; }));
    b.send(get("/fast") + get("/fast"));
    for (int i = 0; i < 2; ++i) {
        const auto r = b.read();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->body, R"({"v":"fast"})");
    }
    b.send(get("/dated"));
    const auto dates = b.read();
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->status, 200);
    release.release(100 * 30 * 2); // the held request and any further reading of the clock
    const auto r = a.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

// A pattern that backtracks without end, on a body at the limit, costs its budget: the request
// gets its usual answer (a search that fails counts as a match) and another client is answered
// meanwhile.
TEST_P(FakerServerWire, ACatastrophicPatternCostsItsBudget) {
    FakerRoute checked = echoing("/p", "ok", "req.method");
    FakerFieldRule text = rule("text", "string");
    text.pattern = QStringLiteral("(a+)+$");
    checked.requestFields = {text};
    project.routes = {checked, fixed("GET", "/fast", "fast")};
    const quint16 port = start();
    QByteArray runs;
    while (runs.size() < 1000 * 1000) {
        runs += QByteArray(18, 'a') + '!';
    }
    RawHttpClient big(port), other(port);
    QElapsedTimer stopwatch;
    stopwatch.start();
    big.send(post("/p", R"({"text":")" + runs + R"("})", "Content-Type: application/json\r\n"));
    other.send(get("/fast"));
    const auto fastAnswer = other.read();
    ASSERT_TRUE(fastAnswer);
    EXPECT_EQ(fastAnswer->body, R"({"v":"fast"})");
    const auto r = big.read(false, std::chrono::seconds(30));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, R"({"ok":"POST"})");
    EXPECT_LT(stopwatch.elapsed(), 5000) << "budgets are tens of milliseconds; sanitizers slow them";
}

INSTANTIATE_TEST_SUITE_P(Paths, FakerServerWire,
                         ::testing::Values(FakerServerPaths::byPlan, FakerServerPaths::owner,
                                           FakerServerPaths::pool),
                         pathsName);

} // namespace
