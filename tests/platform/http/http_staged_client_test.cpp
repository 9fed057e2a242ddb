/*
 * Runs HttpStagedClient against scripted servers on the local machine and checks the stages it
 * reports, the bytes it delivers and the error it ends with. send() creates an exchange, lets
 * record() turn its signals into lines of a Trace, starts it and spins the event loop until it
 * ends. The tests then compare the trace with what the peer saw, such as its number of connections
 * and the requests it received. They cover framing, connecting, deadlines, connection reuse,
 * redirects and aborting.
 */
#include "platform/http/http_staged_client.h"

#include "platform/http/scripted_http_peer.h"
#include "support/event_loop.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// What an exchange reported, one line per signal.
struct Trace {
    QStringList lines;
    // Body data is gathered here and adds no line, because the number of bodyReceived signals
    // depends on how the network cuts the data.
    QByteArray body;
    // Set by either finished or failed, so a waiting test stops in both cases.
    bool ended = false;
    QString error;

    bool has(const QString& line) const { return lines.contains(line); }
};

// The exchange is also the context object of each connection, so the lambdas go away with it. They
// hold the trace by reference, which means the trace must outlive the signals.
void record(HttpExchange* exchange, Trace& t) {
    QObject::connect(exchange, &HttpExchange::resolving, exchange,
                     [&t](const QString& h) { t.lines << "resolving " + h; });
    QObject::connect(exchange, &HttpExchange::connecting, exchange,
                     [&t](const QHostAddress& a, quint16 port) {
                         t.lines << QStringLiteral("connecting %1:%2").arg(a.toString()).arg(port);
                     });
    QObject::connect(exchange, &HttpExchange::handshake, exchange,
                     [&t](const QString& h) { t.lines << "handshake " + h; });
    QObject::connect(exchange, &HttpExchange::requestWriting, exchange,
                     [&t](int redirects) { t.lines << QStringLiteral("writing %1").arg(redirects); });
    QObject::connect(exchange, &HttpExchange::headReceived, exchange,
                     [&t](const HttpResponseHead& h) { t.lines << QStringLiteral("head %1").arg(h.status); });
    // The view does not own its bytes, so they are copied during the signal.
    QObject::connect(exchange, &HttpExchange::bodyReceived, exchange,
                     [&t](QByteArrayView b) { t.body.append(b); });
    QObject::connect(exchange, &HttpExchange::finished, exchange, [&t] {
        t.lines << QStringLiteral("finished");
        t.ended = true;
    });
    QObject::connect(exchange, &HttpExchange::failed, exchange, [&t](const HttpClientError& e) {
        t.lines << QStringLiteral("failed");
        t.error = e.message;
        t.ended = true;
    });
}

// For valid addresses only, as std::get throws when the parse gave an error text.
HttpClientRequest get(const QString& url, QByteArray method = "GET") {
    HttpClientRequest r;
    r.method = std::move(method);
    r.url = std::get<HttpUrl>(HttpUrl::parse(url));
    return r;
}

// Runs one exchange to its end. The deadline is the test's own guard, apart from the time-outs of
// the client: when it passes, the check fails and prints the stages reached so far.
Trace send(HttpStagedClient& client, HttpClientRequest request, QList<QByteArray> credentials = {},
           std::chrono::milliseconds deadline = 10s) {
    Trace t;
    HttpExchange* exchange = client.request(std::move(request), std::move(credentials));
    // Connected before start(), so that a signal sent from within start() is recorded too.
    record(exchange, t);
    exchange->start();
    EXPECT_TRUE(waitUntil([&t] { return t.ended; }, deadline)) << t.lines.join(u", ").toStdString();
    return t;
}

HttpClientOptions options() {
    HttpClientOptions o;
    // Below the 10 seconds send() waits by default, so a stuck connection ends with the client's
    // own error rather than the test's.
    o.connectTimeout = 5s;
    return o;
}

TEST(HttpStagedClient, AnswersOverTheWire) {
    const struct {
        const char* name;
        // Each piece pairs bytes with a pause in milliseconds. The first row cuts a header name in
        // two, "Cont" and "ent-Length", across 150 ms.
        PeerScript script;
        QByteArray method;
        bool ok;
        QByteArray body;
        const char* error;
    } cases[] = {
        {"length in slow pieces",
         {{{"HTTP/1.1 200 OK\r\nCont", 0}, {"ent-Length: 4\r\n\r\nab", 150}, {"cd", 150}}, true, 0},
         "GET",
         true,
         "abcd",
         nullptr},
        {"chunked",
         PeerScript::answer(
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\r\nab\r\n0\r\nT: 1\r\n\r\n"),
         "GET", true, "ab", nullptr},
        {"close-delimited", PeerScript::answer("HTTP/1.1 200 OK\r\n\r\nto the end"), "GET", true,
         "to the end", nullptr},
        {"interim then final",
         {{{"HTTP/1.1 100 Continue\r\n\r\n", 0}, {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 100}},
          true,
          false},
         "POST",
         true,
         "ok",
         nullptr},
        {"HEAD", PeerScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", false), "HEAD", true, "",
         nullptr},
        {"early close", PeerScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), "GET", false,
         "abc", "Соединение закрылось до конца ответа"},
        {"no answer", PeerScript::answer(""), "GET", false, "", "Сервер закрыл соединение, не ответив"},
        {"garbage", PeerScript::answer("hello\r\n\r\n"), "GET", false, "", "Некорректный ответ сервера"},
    };
    for (const auto& c : cases) {
        // A new peer and client for each row, so no kept connection carries over into the next
        // one.
        ScriptedHttpPeer peer(c.script);
        HttpStagedClient client(options());
        const Trace t = send(client, get(peer.base() + "/x", c.method));
        EXPECT_EQ(t.lines.last(), c.ok ? "finished" : "failed") << c.name << ": " << t.error.toStdString();
        // Checked for failures too: in the "early close" row the three bytes "abc" are delivered
        // before the error, so a receiver may hold part of a body when failed arrives.
        EXPECT_EQ(t.body, c.body) << c.name;
        if (c.error) {
            EXPECT_TRUE(t.error.startsWith(QString::fromUtf8(c.error)))
                << c.name << ": " << t.error.toStdString();
        }
    }
}

TEST(HttpStagedClient, StagesOfAConnection) {
    ScriptedHttpPeer peer(PeerScript::answer("HTTP/1.1 204 No Content\r\n\r\n"));
    HttpStagedClient client(options());
    const Trace t = send(client, get(peer.base("localhost") + "/"));
    // The complete list, so an extra stage fails as well. Plain http has no handshake, and the 0
    // after "writing" is the number of redirects followed so far.
    EXPECT_EQ(t.lines,
              QStringList({"resolving localhost", QStringLiteral("connecting 127.0.0.1:%1").arg(peer.port()),
                           "writing 0", "head 204", "finished"}));
}

TEST(HttpStagedClient, TriesEveryAddressInOrder) {
    // localhost as many systems resolve it, while the server listens on IPv4 only.
    ScriptedHttpPeer peer(PeerScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    HttpClientOptions o = options();
    // Replaces the system's lookup, which makes the order of addresses certain. done is called
    // before resolve returns, so the client has to cope with an immediate answer as well as a late
    // one.
    o.resolve = [](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
        done({QHostAddress::LocalHostIPv6, QHostAddress::LocalHost});
    };
    HttpStagedClient client(o);
    const Trace t = send(client, get(peer.base("localhost") + "/"));
    // The refused IPv6 attempt is reported but does not end the exchange; the next address gets
    // its turn on the same port.
    EXPECT_EQ(t.lines.mid(0, 3),
              QStringList({"resolving localhost", QStringLiteral("connecting ::1:%1").arg(peer.port()),
                           QStringLiteral("connecting 127.0.0.1:%1").arg(peer.port())}));
    EXPECT_EQ(t.lines.last(), "finished");
}

TEST(HttpStagedClient, ConnectionFailures) {
    quint16 closedPort = 0;
    {
        QTcpServer s;
        // Port 0 lets the system choose a free port. The server is gone at the end of the block,
        // so connecting to that port is refused.
        s.listen(QHostAddress::LocalHost, 0);
        closedPort = s.serverPort();
    }
    HttpClientOptions unknown = options();
    // An empty list is how a resolver reports that it found nothing. No connecting line may
    // follow.
    unknown.resolve = [](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
        done({});
    };
    HttpStagedClient noAddress(unknown);
    const Trace lookup = send(noAddress, get("http://no-such-host.invalid/"));
    EXPECT_EQ(lookup.lines, QStringList({"resolving no-such-host.invalid", "failed"}));
    EXPECT_EQ(lookup.error, "Не удалось разрешить адрес");

    HttpStagedClient client(options());
    const Trace refused = send(client, get(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    // Resolving, connecting and failed: even a numeric address is reported as resolving first.
    EXPECT_EQ(refused.lines.size(), 3);
    EXPECT_EQ(refused.lines.last(), "failed");
    EXPECT_EQ(refused.error, "Сервер не принимает соединения");

    // A server that takes the connection and never speaks TLS: the connection budget ends it.
    ScriptedHttpPeer silent([](const HttpRequest&, int) { return PeerScript{}; });
    HttpClientOptions quick = options();
    // Short, so the test need not wait the usual 5 seconds. The handshake line below shows that
    // the TCP connection was made, so this budget covers TLS as well as connecting.
    quick.connectTimeout = 300ms;
    HttpStagedClient impatient(quick);
    const Trace stalled = send(impatient, get(QStringLiteral("https://127.0.0.1:%1/").arg(silent.port())));
    EXPECT_TRUE(stalled.has("handshake 127.0.0.1"));
    EXPECT_EQ(stalled.error, "Истекло время ожидания соединения (300 мс)");
}

// Processor time of the whole process (the peers included), in milliseconds.
qint64 cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time together. The microseconds are added before the division, so the
    // fractions are rounded down once: 1.25 s and 0.9 s give 1000 + 1150000 / 1000 = 2150.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Sends the head at once, then the given number of single bytes with a pause for each.
PeerScript trickle(const QByteArray& head, int bytes, int pauseMs) {
    PeerScript script{{{head, 0}}, true, 0};
    for (int i = 0; i < bytes; ++i) {
        script.pieces.append({"a", pauseMs});
    }
    return script;
}

TEST(HttpStagedClient, TheWholeExchangeHasADeadline) {
    const struct {
        const char* name;
        PeerScript script;
        // The text depends on how far the answer got: without a complete head the server "did not
        // answer", after it the answer "was not received in full". The trickle row would need 100
        // × 50 ms = 5 s, so bytes that keep coming do not extend the 400 ms.
        const char* error;
        bool idle; // waiting on the peer costs the process next to nothing
    } cases[] = {
        {"silent after the request", PeerScript{{}, false, 0}, "Сервер не ответил за 400 мс", true},
        {"a head that never ends", PeerScript{{{"HTTP/1.1 200 OK\r\nX-A: 1\r\n", 0}}, false, 0},
         "Сервер не ответил за 400 мс", true},
        {"a body a byte at a time", trickle("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 100, 50),
         "Ответ сервера не получен целиком за 400 мс", true},
        {"an endless body", PeerScript{{{"HTTP/1.1 200 OK\r\n\r\n", 0}}, false, -1},
         "Ответ сервера не получен целиком за 400 мс", false},
    };
    for (const auto& c : cases) {
        ScriptedHttpPeer peer(c.script);
        HttpClientOptions o = options();
        o.exchangeTimeout = 400ms;
        HttpStagedClient client(o);
        // Read after the peer and client are set up, so their construction is not counted.
        const qint64 cpuBefore = cpuMs();
        QElapsedTimer clock;
        clock.start();
        const Trace t = send(client, get(peer.base() + "/"));
        const qint64 wall = clock.elapsed();
        EXPECT_EQ(t.lines.last(), "failed") << c.name;
        EXPECT_EQ(t.error, QString::fromUtf8(c.error)) << c.name;
        // The 50 ms below the limit allow for a timer that fires a little early.
        EXPECT_GE(wall, 350) << c.name;
        if (c.idle) {
            // A loop that polls instead of sleeping would use about as much processor time as wall
            // time. The endless body is left out, since moving its data keeps the process busy
            // anyway.
            EXPECT_LT(cpuMs() - cpuBefore, wall / 2) << c.name;
        }
    }
}

TEST(HttpStagedClient, AFloodOfInterimAnswersEndsAtItsCap) {
    // Far more interim answers than allowed, then the peer keeps the connection open: the cap
    // ends the exchange, not the deadline.
    ScriptedHttpPeer peer(
        PeerScript{{{QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(20000), 0}}, false, 0});
    HttpClientOptions o = options();
    // The time limit is far above the 5 seconds checked below, so an exchange that only ended at
    // its deadline would fail the test.
    o.exchangeTimeout = 10s;
    HttpStagedClient client(o);
    QElapsedTimer clock;
    clock.start();
    const Trace t = send(client, get(peer.base() + "/", "POST"));
    EXPECT_EQ(t.lines.last(), "failed");
    EXPECT_EQ(t.error, "Сервер прислал больше 32 промежуточных ответов (1xx)");
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(HttpStagedClient, IdleTimeIsNoReadTimeOut) {
    // The answer pauses longer than the idle time-out: that is no reason to give up.
    ScriptedHttpPeer peer(
        PeerScript{{{"HTTP/1.1 200 OK\r\n", 0}, {"Content-Length: 1\r\n\r\nx", 400}}, true, 0});
    HttpClientOptions o = options();
    // A quarter of the 400 ms pause in the answer. The idle time applies to kept connections that
    // wait for a next request, not to an exchange under way.
    o.idleTimeout = 100ms;
    HttpStagedClient client(o);
    EXPECT_EQ(send(client, get(peer.base() + "/")).lines.last(), "finished");
}

TEST(HttpStagedClient, KeptConnectionLivesForTheIdleTime) {
    ScriptedHttpPeer peer(PeerScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", false));
    HttpClientOptions o = options();
    o.idleTimeout = 300ms;
    HttpStagedClient client(o);
    // The peer leaves the connection open and the answer has a length, so the client can keep the
    // connection for the next request.
    send(client, get(peer.base() + "/1"));
    const Trace second = send(client, get(peer.base() + "/2"));
    EXPECT_EQ(second.lines, QStringList({"writing 0", "head 200", "finished"})); // no new connection
    EXPECT_EQ(peer.connections, 1);
    EXPECT_EQ(client.idleConnections(), 1);
    // After 300 ms without use the client closes the connection by itself. The third request then
    // has to open a new one, which makes two in all.
    EXPECT_TRUE(waitUntil([&] { return client.idleConnections() == 0; }, 3s));
    send(client, get(peer.base() + "/3"));
    EXPECT_EQ(peer.connections, 2);
}

TEST(HttpStagedClient, ExtraBytesAfterAnAnswerEndTheConnection) {
    ScriptedHttpPeer peer(
        PeerScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxHTTP/1.1 200 OK\r\n", false));
    HttpStagedClient client(options());
    EXPECT_EQ(send(client, get(peer.base() + "/1")).body, "x");
    // The peer does not close here, so it is the client that drops the connection. Kept, its
    // surplus bytes would be read as the start of the next answer.
    EXPECT_EQ(client.idleConnections(), 0);
    EXPECT_EQ(send(client, get(peer.base() + "/2")).lines.last(), "finished");
    EXPECT_EQ(peer.connections, 2);
}

TEST(HttpStagedClient, RedirectsOnTheSameOriginReuseTheConnection) {
    ScriptedHttpPeer peer([](const HttpRequest& r, int) {
        return r.target == "/start"
                   ? PeerScript::answer(
                         "HTTP/1.1 302 Found\r\nLocation: /end\r\nContent-Length: 3\r\n\r\nbye", false)
                   : PeerScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone", false);
    });
    HttpStagedClient client(options());
    HttpClientRequest r = get(peer.base() + "/start");
    setHttpHeader(r.headers, "Authorization", "Bearer t");
    const Trace t = send(client, r);
    // Leaves out resolving and connecting. The 302 gives no head line: only the final answer is
    // reported, and the redirect shows as "writing 1".
    EXPECT_EQ(t.lines.mid(2), QStringList({"writing 0", "writing 1", "head 200", "finished"}));
    EXPECT_EQ(t.body, "done"); // the redirect's own body is not part of the answer
    EXPECT_EQ(peer.connections, 1);
    ASSERT_EQ(peer.requests.size(), 2);
    // Same scheme, host and port, so the credentials go along.
    EXPECT_EQ(peer.requests[1].header("authorization"), QByteArray("Bearer t"));
}

TEST(HttpStagedClient, RedirectToAnotherOriginCarriesNoCredentials) {
    // Shared by all rows, so its requests pile up and each row looks at the last one. It differs
    // from the origin peer only in its port, which is enough to count as another origin.
    ScriptedHttpPeer target(PeerScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    const struct {
        int status;
        QByteArray method;
        QByteArray methodAfter;
        // Method and body change together: 303 turns PUT into GET and 302 turns POST into GET,
        // both without the body. 307 and 308 repeat the request unchanged, and so does 301 for
        // DELETE.
        bool bodyAfter;
    } cases[] = {
        {307, "PUT", "PUT", true},   {308, "POST", "POST", true},     {303, "PUT", "GET", false},
        {302, "POST", "GET", false}, {301, "DELETE", "DELETE", true},
    };
    for (const auto& c : cases) {
        const QByteArray location = target.base().toLatin1() + "/landed";
        ScriptedHttpPeer origin(PeerScript::answer("HTTP/1.1 " + QByteArray::number(c.status) +
                                                   " Moved\r\nLocation: " + location +
                                                   "\r\nContent-Length: 0\r\n\r\n"));
        HttpStagedClient client(options());
        HttpClientRequest r = get(origin.base() + "/from", c.method);
        for (const char* name :
             {"Authorization", "Proxy-Authorization", "Cookie", "X-Api-Token", "X-Kept", "Content-Type"}) {
            setHttpHeader(r.headers, name, "v");
        }
        r.body = "payload";
        // Names a header that is secret for this caller beyond the three well-known ones. It is
        // given in lower case but set as "X-Api-Token", so case must not matter.
        const Trace t = send(client, r, {"x-api-token"});
        ASSERT_EQ(t.lines.last(), "finished") << c.status << t.error.toStdString();
        // The second connection announces itself again, after the first request went out.
        EXPECT_EQ(t.lines.count(QStringLiteral("resolving 127.0.0.1")), 2);
        EXPECT_LT(t.lines.indexOf("writing 0"), t.lines.lastIndexOf("resolving 127.0.0.1"));
        const HttpRequest& landed = target.requests.last();
        EXPECT_EQ(landed.target, "/landed");
        EXPECT_EQ(landed.method, c.methodAfter) << c.status;
        for (const char* name : {"authorization", "proxy-authorization", "cookie", "x-api-token"}) {
            EXPECT_FALSE(landed.header(name)) << name << " after " << c.status;
        }
        EXPECT_EQ(landed.header("x-kept"), QByteArray("v"));
        EXPECT_EQ(landed.body, c.bodyAfter ? "payload" : "") << c.status;
        // The content type describes the body, so it leaves with it, while X-Kept stays in either
        // case.
        EXPECT_EQ(landed.header("content-type").has_value(), c.bodyAfter) << c.status;
        EXPECT_EQ(landed.header("host"), target.base().mid(7).toLatin1());
    }
}

TEST(HttpStagedClient, FollowsFiveRedirectsNotSix) {
    for (const int hops : {5, 6}) {
        ScriptedHttpPeer peer([hops](const HttpRequest& r, int) {
            // The path is the step: "/0" redirects to "/1", and so on until the number reaches
            // hops.
            const int n = r.target.mid(1).toInt();
            return n < hops
                       ? PeerScript::answer("HTTP/1.1 302 Found\r\nLocation: /" + QByteArray::number(n + 1) +
                                                "\r\nContent-Length: 0\r\n\r\n",
                                            false)
                       : PeerScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false);
        });
        HttpStagedClient client(options());
        const Trace t = send(client, get(peer.base() + "/0"));
        if (hops == 5) {
            EXPECT_EQ(t.lines.last(), "finished");
        } else {
            EXPECT_EQ(t.error, "Слишком много перенаправлений (больше 5)");
            // "/0" to "/5" are six requests and the answer to the last is a sixth redirect. It is
            // refused before "/6" is asked for. With five hops "/5" is the final answer.
            EXPECT_EQ(peer.requests.size(), 6);
        }
    }
}

TEST(HttpStagedClient, AbortCutsTheConnection) {
    ScriptedHttpPeer peer(PeerScript{{{"HTTP/1.1 200 OK\r\n\r\n", 0}}, false, -1});
    HttpStagedClient client(options());
    Trace t;
    HttpExchange* exchange = client.request(get(peer.base() + "/stream"));
    record(exchange, t);
    exchange->start();
    // Makes sure the body is well under way, so the abort hits a connection with data still
    // arriving.
    ASSERT_TRUE(waitUntil([&] { return t.body.size() > 1'000'000; }));
    exchange->abort();
    // Taken right after abort(), before the event loop runs again, so any later delivery shows as
    // growth.
    const qsizetype seen = t.body.size();
    EXPECT_TRUE(waitUntil([&] { return peer.closedByClient == 1; }));
    processPendingEvents(); // what was read before the cut and not yet delivered

    EXPECT_EQ(t.body.size(), seen);
    // An abort reports neither finished nor failed, so a caller that aborts must do its own
    // cleaning up rather than wait for a signal.
    EXPECT_FALSE(t.ended);
}

TEST(HttpStagedClient, RefusedRequestOpensNoConnection) {
    ScriptedHttpPeer peer(PeerScript::answer("HTTP/1.1 200 OK\r\n\r\n"));
    HttpStagedClient client(options());
    HttpClientRequest r = get(peer.base() + "/");
    // The request is built without complaint; the bad value is found only when the exchange
    // starts.
    setHttpHeader(r.headers, "X-Evil", "a\r\nInjected: 1");
    const Trace t = send(client, r);
    // Not even a resolving line: the check comes before any network activity.
    EXPECT_EQ(t.lines, QStringList({"failed"}));
    EXPECT_EQ(t.error, "Недопустимый символ в значении заголовка «X-Evil»");
    EXPECT_EQ(peer.connections, 0);
}

} // namespace
