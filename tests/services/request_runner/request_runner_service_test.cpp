// Runs of documented requests against scripted loopback peers: the events and their order, the
// answer, the body cap, redirects, cancelling, and the request bytes on the wire.

#include "platform/http/scripted_http_peer.h"
#include "platform/time/manual_clock.h"
#include "request_runner_fixture.h"
#include "utils/version.h"

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// A request with no headers, parameters or credentials. Tests that need them take fields(), change
// the copy and build a new definition from it.
ApiRequestDefinition request(const char* method, const QString& path,
                             const QString& mode = ApiBodyModes::None) {
    ApiRequestDefinition::Fields f;
    f.id = QStringLiteral("r");
    f.method = QString::fromLatin1(method);
    f.path = path;
    f.bodyMode = mode;
    return ApiRequestDefinition(f);
}

// Calls done before resolve returns, so the runner is also tested with an answer that comes at
// once. An empty list stands for a host that cannot be resolved.
RequestRunnerService::Dependencies resolvingTo(QList<QHostAddress> addresses) {
    RequestRunnerService::Dependencies d;
    d.resolve = [addresses](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
        done(addresses);
    };
    return d;
}

// Sets the limit inside the runner, whose expiry is a failed event; it does not change how long
// the test waits.
RequestRunnerService::Dependencies withDeadline(std::chrono::milliseconds limit) {
    RequestRunnerService::Dependencies d;
    d.exchangeTimeout = limit;
    return d;
}

// The length lets the client finish without waiting for the connection to close.
const QByteArray kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST(RequestRunner, StagesInOrder) {
    ScriptedHttpPeer peer(PeerScript::answer(kOk));
    ScriptedHttpPeer redirecting(PeerScript::answer(
        "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + peer.base().toLatin1() + "/to\r\n\r\n"));
    // Sends nothing and keeps the connection open, so the run can end by its time limit alone.
    ScriptedHttpPeer silent(PeerScript{{}, false, 0});
    // Takes a free port from the system and releases it at the end of the block. Nothing listens
    // there afterwards, so a connection is refused.
    quint16 closedPort = 0;
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        closedPort = s.serverPort();
    }
    const QString to = QStringLiteral("connecting 127.0.0.1:%1").arg(peer.port());
    // Each address that is tried gives its own connecting line, as with ::1 before 127.0.0.1. A
    // redirect to another origin resolves and connects again, yet sending and waiting appear once
    // in the whole run. A bad address or method fails before anything is resolved, which leaves a
    // single line.
    const struct {
        const char* name;
        RequestRunnerService::Dependencies deps;
        ApiRequestDefinition request;
        QString base;
        QString body;
        // The size after "sending" counts UTF-8 bytes, not characters: {"a":"é"} has 9 characters
        // and 10 bytes. A JSON request with empty text is reported as having no body.
        QStringList stages;
    } cases[] = {
        {"GET",
         {},
         request("GET", "/x"),
         peer.base(),
         {},
         {"resolving 127.0.0.1", to, QStringLiteral("sending без тела"), "waiting", "done"}},
        {"POST with a body",
         {},
         request("POST", "/x", ApiBodyModes::Json),
         peer.base(),
         QStringLiteral("{\"a\":\"é\"}"),
         {"resolving 127.0.0.1", to, QStringLiteral("sending 10 Б"), "waiting", "done"}},
        {"JSON body emptied",
         {},
         request("POST", "/x", ApiBodyModes::Json),
         peer.base(),
         {},
         {"resolving 127.0.0.1", to, QStringLiteral("sending без тела"), "waiting", "done"}},
        {"localhost, IPv6 first",
         resolvingTo({QHostAddress::LocalHostIPv6, QHostAddress::LocalHost}),
         request("GET", "/x"),
         peer.base(QStringLiteral("localhost")),
         {},
         {"resolving localhost", QStringLiteral("connecting ::1:%1").arg(peer.port()), to,
          QStringLiteral("sending без тела"), "waiting", "done"}},
        {"redirect to another origin",
         {},
         request("PUT", "/x", ApiBodyModes::Json),
         redirecting.base(),
         QStringLiteral("{}"),
         {"resolving 127.0.0.1", QStringLiteral("connecting 127.0.0.1:%1").arg(redirecting.port()),
          QStringLiteral("sending 2 Б"), "resolving 127.0.0.1", to, "waiting", "done"}},
        {"unknown host",
         resolvingTo({}),
         request("GET", "/x"),
         QStringLiteral("http://nowhere.invalid"),
         {},
         {"resolving nowhere.invalid", QStringLiteral("failed Не удалось разрешить адрес")}},
        {"refused",
         {},
         request("GET", "/x"),
         QStringLiteral("http://127.0.0.1:%1").arg(closedPort),
         {},
         {"resolving 127.0.0.1", QStringLiteral("connecting 127.0.0.1:%1").arg(closedPort),
          QStringLiteral("failed Сервер не принимает соединения")}},
        {"silent server",
         withDeadline(300ms),
         request("GET", "/x"),
         silent.base(),
         {},
         {"resolving 127.0.0.1", QStringLiteral("connecting 127.0.0.1:%1").arg(silent.port()),
          QStringLiteral("sending без тела"), QStringLiteral("failed Сервер не ответил за 300 мс")}},
        {"no base address",
         {},
         request("GET", "/x"),
         {},
         {},
         {QStringLiteral("failed В адресе запроса нет схемы и хоста: /x")}},
        {"unsupported method",
         {},
         request("GE T", "/x"),
         peer.base(),
         {},
         {QStringLiteral("failed Недопустимый метод запроса «GE T»")}},
    };
    for (const auto& c : cases) {
        const RunRecord r = runToEnd(RequestRunnerService(c.deps), c.request, projectWith(c.base), c.body);
        // Compared before the fatal check below, so a run that did not end still shows how far it
        // got.
        EXPECT_EQ(r.lines, c.stages) << c.name << ": " << r.lines.join(u" | ").toStdString();
        ASSERT_TRUE(r.ended()) << c.name;
        // A final event carries a result exactly when it is done and, by the next check, an error
        // exactly when it is failed.
        EXPECT_EQ(r.last->result.has_value(), r.last->stage == RequestStage::done) << c.name;
        EXPECT_EQ(r.last->error.has_value(), r.last->stage == RequestStage::failed) << c.name;
    }
}

TEST(RequestRunner, TheAnswer) {
    // The first piece stops in the middle of the headers and the last chunk comes separately, so
    // the parser must carry its state from read to read. The 100 answer in front is interim and
    // must be skipped: the status is 201.
    ScriptedHttpPeer peer(
        PeerScript{{{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created Here\r\nX-B: 1\r\n", 0},
                    {"Content-Type: Text/HTML; charset=utf-8\r\nx-b: 2\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n3\r\n\xd0\x96\xff\r\n",
                     100},
                    {"0\r\n\r\n", 100}},
                   true,
                   0});
    const RunRecord r = runToEnd(RequestRunnerService(), request("GET", "/x"), projectWith(peer.base()));
    ASSERT_EQ(r.last->stage, RequestStage::done) << r.lines.join(u" | ").toStdString();
    const RequestRunResult& a = r.result();
    EXPECT_EQ(a.statusCode, 201);
    EXPECT_EQ(a.reasonPhrase, QStringLiteral("Created Here"));
    // Names are stored in lower case. X-B and x-b become one entry "1, 2" at the place of the
    // first, although they came in different pieces.
    EXPECT_EQ(a.headers.entries(), (OrderedStringMap{{"x-b", "1, 2"},
                                                     {"content-type", "Text/HTML; charset=utf-8"},
                                                     {"transfer-encoding", "chunked"}}
                                        .entries()));
    // The body keeps the raw bytes. Only the text view decodes them: D0 96 is Ж, and FF, which is
    // not valid UTF-8, becomes U+FFFD.
    EXPECT_EQ(a.bodyBytes, "\xd0\x96\xff");
    EXPECT_EQ(a.bodyText(), QStringLiteral("Ж\uFFFD"));
    EXPECT_EQ(a.mimeType(), QStringLiteral("text/html"));
    EXPECT_TRUE(a.isHtml());
    EXPECT_FALSE(a.truncated);
    // The second and third pieces are each held back by 100 ms, so the measured time has to cover
    // the body and not stop at the first bytes.
    EXPECT_GE(a.elapsed, 200ms);
}

// A small cap lets the tests cross the limit with little data.
RequestRunnerService::Dependencies cappedAt(qsizetype cap) {
    RequestRunnerService::Dependencies d;
    d.bodyCap = cap;
    return d;
}

TEST(RequestRunner, BodyCap) {
    const qsizetype cap = 100'000;
    const struct {
        QByteArray head;
        // The number of filler bytes after the head. Exactly 100,000 is not truncated, 100,001 is,
        // and 700,003 still ends as done, because the excess is read and dropped instead of
        // failing the run.
        qsizetype size;
    } cases[] = {
        // Close-delimited: the answer ends only when the peer closes.
        {"HTTP/1.1 200 OK\r\n\r\n", cap},
        {"HTTP/1.1 200 OK\r\n\r\n", cap + 1},
        {"HTTP/1.1 200 OK\r\n\r\n", 7 * cap + 3},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", cap},
        {"HTTP/1.1 200 OK\r\nContent-Length: 300001\r\n\r\n", 3 * cap + 1},
    };
    for (const auto& c : cases) {
        ScriptedHttpPeer peer(PeerScript{{{c.head, 0}}, true, c.size});
        const RunRecord r =
            runToEnd(RequestRunnerService(cappedAt(cap)), request("GET", "/big"), projectWith(peer.base()));
        ASSERT_EQ(r.last->stage, RequestStage::done) << c.size;
        // No case is shorter than the cap, so the kept body has the same length in all of them.
        EXPECT_EQ(r.result().bodyBytes, QByteArray(cap, 'a')) << c.size;
        EXPECT_EQ(r.result().truncated, c.size > cap) << c.size;
    }
}

TEST(RequestRunner, BodyCapOfTwentyFiveMebibytes) {
    // One byte past the default cap is the smallest body that counts as truncated.
    ScriptedHttpPeer peer(PeerScript{{{"HTTP/1.1 200 OK\r\n\r\n", 0}}, true, RequestRunResult::kBodyCap + 1});
    // A slow machine may need longer than the runner's own limit.
    const RunRecord r = runToEnd(RequestRunnerService(withDeadline(120s)), request("GET", "/big"),
                                 projectWith(peer.base()), {}, std::chrono::seconds(120));
    ASSERT_EQ(r.last->stage, RequestStage::done);
    // 25 × 1024 × 1024, written out so that a changed constant shows up here.
    EXPECT_EQ(r.result().bodyBytes.size(), 26'214'400);
    EXPECT_TRUE(r.result().truncated);
    EXPECT_EQ(r.result().sizeLabel(), QStringLiteral("25.00 МБ"));
}

TEST(RequestRunner, AnAnswerOfManyReadsIsKeptWhole) {
    // The client reads a bounded piece per turn; a peer that closes after a burst loses nothing.
    for (const QByteArray& head : {QByteArray("HTTP/1.1 200 OK\r\n\r\n"),
                                   QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3145728\r\n\r\n")}) {
        // 3 MiB is 3,145,728 bytes, the length given in the second head, and lies well below the
        // default cap, so nothing may be cut.
        ScriptedHttpPeer peer(PeerScript{{{head, 0}}, true, 3 * 1024 * 1024});
        const RunRecord r =
            runToEnd(RequestRunnerService(), request("GET", "/big"), projectWith(peer.base()));
        ASSERT_EQ(r.last->stage, RequestStage::done) << head.constData();
        EXPECT_EQ(r.result().bodyBytes, QByteArray(3 * 1024 * 1024, 'a')) << head.constData();
        EXPECT_FALSE(r.result().truncated);
    }
}

TEST(RequestRunner, ABodyInPiecesOfEverySizeArrivesWhole) {
    // Bytes that tell their positions apart, sent in pieces of every size from 1 byte up, as
    // chunks and as script pieces; the cap falls inside a piece or on its edge.
    QByteArray body(1'500'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        // Steps of 7 through 26 letters repeat every 26 bytes; the i / 251 term moves the pattern
        // on by one letter every 251 bytes. At 251 the letter is q, where the plain steps would
        // give p. A piece lost, doubled or moved is therefore likely to show.
        body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    // Both scripts carry the same body. This one holds all its chunks in one script piece; the
    // other sends the body under a fixed length, split into many pieces.
    PeerScript chunks{{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 0}}, true, 0};
    PeerScript pieces{{{"HTTP/1.1 200 OK\r\nContent-Length: 1500000\r\n\r\n", 0}}, true, 0};
    QByteArray chunked;
    // The offset moves on by the old size before the size changes. Sizes run 1, 3, 7, 15 and so
    // on, wrap around at 100,003, and the + 1 keeps them from reaching zero, which would stop the
    // loop from advancing.
    for (qsizetype at = 0, size = 1; at < body.size(); at += size, size = size * 2 % 100'003 + 1) {
        const QByteArray piece = body.mid(at, size);
        // The chunk size is in hexadecimal and comes from the piece, not from size, because mid()
        // shortens the last piece at the end of the body.
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        pieces.pieces.append({piece, 0});
    }
    // The zero-sized chunk and the empty line end the body.
    chunks.pieces.append({chunked + "0\r\n\r\n", 0});
    // The first pieces end after 1 and 4 bytes, so a cap of 1 falls on an edge and a cap of 3
    // inside the second piece. The last cap equals the body, which must then come whole and not
    // truncated.
    for (const qsizetype cap : {qsizetype(1), qsizetype(3), qsizetype(1'000'003), body.size()}) {
        for (const PeerScript& script : {chunks, pieces}) {
            ScriptedHttpPeer peer(script);
            const RunRecord r = runToEnd(RequestRunnerService(cappedAt(cap)), request("GET", "/big"),
                                         projectWith(peer.base()));
            ASSERT_EQ(r.last->stage, RequestStage::done) << cap;
            // Compared inside EXPECT_TRUE, so a failure does not print up to 1.5 million bytes.
            EXPECT_TRUE(r.result().bodyBytes == body.left(cap)) << "cap " << cap;
            EXPECT_EQ(r.result().truncated, cap < body.size()) << cap;
        }
    }
}

TEST(RequestRunner, EndlessAnswerPastTheCapIsDrainedUntilCancelled) {
    // The size of -1 makes the peer stream without end, so no close can finish this run.
    ScriptedHttpPeer peer(PeerScript{{{"HTTP/1.1 200 OK\r\n\r\n", 0}}, false, -1});
    QObject context;
    RunRecord record;
    RequestRunnerService::Dependencies deps = cappedAt(1000);
    // Longer than the 60 s wait below, so the runner's own limit does not end the run first.
    deps.exchangeTimeout = 120s;
    // The service is a temporary that is gone after this statement; the run goes on through its
    // handle.
    RequestRunHandle handle =
        RequestRunnerService(deps).run(request("GET", "/stream"), projectWith(peer.base()), {}, {}, {});
    recordRun(handle, &context, record);
    // The count is taken on the sending side. A client that stopped reading at 1000 bytes would
    // let the socket buffers fill up and the count would come to a halt.
    ASSERT_TRUE(waitUntil([&] { return peer.streamed > 4 * 1024 * 1024; }, 60s));
    EXPECT_TRUE(handle.isRunning());
    EXPECT_FALSE(record.ended());
    // Passing the cap raises no event of its own.
    EXPECT_EQ(record.lines.last(), "waiting");
    handle.cancel();
    // The peer learns of the close through the event loop, so this has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return peer.closedByClient == 1; }));
    EXPECT_FALSE(handle.isRunning());
}

TEST(RequestRunner, EventsWaitForTheirListener) {
    ScriptedHttpPeer peer(PeerScript::answer(kOk));
    RequestRunHandle handle =
        RequestRunnerService().run(request("GET", "/x"), projectWith(peer.base()), {}, {}, {});
    // The run finishes with nobody listening, so its events must be held until a listener comes.
    ASSERT_TRUE(waitUntil([&] { return !handle.isRunning(); }));
    QObject context;
    RunRecord record;
    recordRun(handle, &context, record);
    EXPECT_TRUE(record.lines.isEmpty()); // delivered on a later turn, not inside listen()
    ASSERT_TRUE(waitUntil([&] { return record.ended(); }));
    // Resolving, connecting, sending, waiting and done: the late listener gets the whole run, not
    // just its end.
    EXPECT_EQ(record.lines.size(), 5);
    EXPECT_EQ(record.lines.last(), "done");
}

TEST(RequestRunner, RunsLeftBehindAreAborted) {
    // Dropping the handle, cancelling it and destroying the listener all cut the connection.
    for (int way = 0; way < 3; ++way) {
        ScriptedHttpPeer peer(PeerScript{{{"HTTP/1.1 200 OK\r\n\r\n", 0}}, false, -1});
        // Declared before the context and the handle, so it outlives both and the listener's
        // reference stays valid.
        RunRecord record;
        auto context = std::make_unique<QObject>();
        // Held in an optional so that one of the three ways can destroy it in the middle of the
        // run.
        std::optional<RequestRunHandle> handle =
            RequestRunnerService().run(request("GET", "/stream"), projectWith(peer.base()), {}, {}, {});
        recordRun(*handle, context.get(), record);
        // More than 1 MiB has been streamed by now, so the cut falls within the body and not
        // during connecting.
        ASSERT_TRUE(waitUntil([&] { return peer.streamed > 1024 * 1024; }));
        if (way == 0) {
            handle.reset();
        } else if (way == 1) {
            handle->cancel();
        } else {
            context.reset();
        }
        // Taken right after the cut, before the event loop turns again; whatever is added later
        // came too late.
        const qsizetype seen = record.lines.size();
        EXPECT_TRUE(waitUntil([&] { return peer.closedByClient == 1; })) << way;
        processPendingEvents(); // what was read before the cut and not yet delivered
        // An abandoned run goes silent: not even a failed event may follow.
        EXPECT_EQ(record.lines.size(), seen) << way;
    }
}

TEST(RequestRunner, CredentialsStayWithTheirOrigin) {
    ScriptedHttpPeer other(PeerScript::answer(kOk));
    // /same is redirected by a relative Location to this peer, any other path by a full address to
    // the second peer. The two differ in their port, which is enough to make another origin.
    // Content-Length: 0 ends the redirect without a close.
    ScriptedHttpPeer origin([&other](const HttpRequest& r, int) {
        const QByteArray to =
            r.target == "/same" ? QByteArray("/landed") : other.base().toLatin1() + "/landed";
        return r.target == "/landed"
                   ? PeerScript::answer(kOk, false)
                   : PeerScript::answer(
                         "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n", false);
    });
    const ApiAuthConfig apiKey = ApiAuthConfig().copyWith(QStringLiteral("apiKey"), [&](auto& f) {
        f.apiKey = QStringLiteral("k");
        f.apiKeyName = QStringLiteral("X-Key");
    });
    // A bearer whose settings still hold a query location from an earlier API key.
    const ApiAuthConfig leftover = bearer("t", "X-Token").copyWith(QStringLiteral("bearer"), [&](auto& f) {
        // The type is still bearer, so this setting must have no effect: the expectations below
        // are the same as for the plain bearer.
        f.apiKeyLocation = QStringLiteral("query");
    });
    for (const ApiAuthConfig& auth : {bearer("t", "X-Token"), leftover, apiKey}) {
        for (const char* path : {"/same", "/elsewhere"}) {
            ApiRequestDefinition::Fields f = request("GET", QString::fromLatin1(path)).fields();
            f.headers = {header("Cookie", "c=1"), header("X-Plain", "p")};
            // The record is not used; what counts is what the peer at the end of the redirect
            // received.
            runToEnd(RequestRunnerService(), ApiRequestDefinition(f), projectWith(origin.base(), auth));
            const bool same = std::strcmp(path, "/same") == 0;
            // The origin saw two requests for /same, and the last of them is the redirected one.
            const HttpRequest& landed = same ? origin.requests.last() : other.requests.last();
            EXPECT_EQ(landed.target, "/landed");
            // One comparison covers both directions: the credential must be present on the same
            // origin and absent on the other. The header to look for depends on the type, X-Token
            // or X-Key.
            EXPECT_EQ(landed.header(auth.type() == u"bearer" ? "x-token" : "x-key").has_value(), same)
                << path;
            EXPECT_EQ(landed.header("cookie").has_value(), same) << path;
            // Checked for both paths, so dropping all headers on a redirect would fail here.
            EXPECT_EQ(landed.header("x-plain"), QByteArray("p"));
        }
    }
}

TEST(RequestRunner, FieldsThatCannotBeSentNameThemselves) {
    ScriptedHttpPeer peer(PeerScript::answer(kOk));
    // A carriage return, a line feed or the pair could end a header line and begin another, so
    // each has a case. A quote in a form-data name would end the quoted name early.
    const struct {
        QList<ApiKeyValueEntry> headers;
        QString mode;
        const char* body;
        // Line breaks in a bad header name are shown as \r\n in letters, which keeps the message
        // on one line. For a bad value the message names the header but does not repeat the value.
        const char* error;
    } cases[] = {
        {{header("X-Evil\r\nInjected", "1")},
         ApiBodyModes::None,
         "",
         "Недопустимое имя заголовка «X-Evil\\r\\nInjected»"},
        {{header("X-Ok", "1\r\nInjected: 2")},
         ApiBodyModes::None,
         "",
         "Недопустимый символ в значении заголовка «X-Ok»"},
        {{header("X-Cr", "1\rInjected: 2")},
         ApiBodyModes::None,
         "",
         "Недопустимый символ в значении заголовка «X-Cr»"},
        {{header("X-Lf", "1\nInjected: 2")},
         ApiBodyModes::None,
         "",
         "Недопустимый символ в значении заголовка «X-Lf»"},
        {{}, ApiBodyModes::FormData, "a\"b=1", "Недопустимый символ в имени поля form-data «a\"b»"},
    };
    for (const auto& c : cases) {
        ApiRequestDefinition::Fields f = request("POST", "/x", c.mode).fields();
        f.headers = c.headers;
        const RunRecord r = runToEnd(RequestRunnerService(), ApiRequestDefinition(f),
                                     projectWith(peer.base()), QString::fromUtf8(c.body));
        // A single line means that the request was refused before the resolving stage.
        EXPECT_EQ(r.lines, QStringList({QStringLiteral("failed ") + QString::fromUtf8(c.error)}));
    }
    // The count covers all the cases together: none of them opened a connection.
    EXPECT_EQ(peer.connections, 0);
}

// The request as it arrives, byte for byte.
TEST(RequestRunner, RequestBytesOnTheWire) {
    // The multipart boundary ends in the digits of the clock, so a fixed time makes its bytes
    // predictable. useClock has to stay in scope while the requests are built.
    const ManualClock clock{1700000000000002};
    const ScopedApiDocsClock useClock(clock);
    ScriptedHttpPeer peer(PeerScript::answer(kOk));
    // The port is part of the Host header because it is not the default one for http.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(peer.port()) + "\r\n";
    const QByteArray agent = "User-Agent: Velmora/" + AppVersion::fullVersion().toLatin1() + "\r\n";
    const QByteArray boundary = "----VelmoraBoundary1700000000000002";
    // The delimiter that follows the value closes the body with two extra dashes. The expected
    // Content-Length is computed from this array, so it covers the delimiters as well as the
    // value.
    const QByteArray multipart = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--" + boundary +
                                 "--\r\n";
    const ApiAuthConfig queryKey = ApiAuthConfig().copyWith(QStringLiteral("apiKey"), [&](auto& f) {
        f.apiKey = QStringLiteral("k y");
        f.apiKeyLocation = QStringLiteral("query");
        // An empty name falls back to X-API-Key, as the expected query of the form case shows.
        f.apiKeyName = {};
    });
    // The expected dTpw is the Base64 form of "u:p".
    const ApiAuthConfig basic = ApiAuthConfig().copyWith(QStringLiteral("basic"), [&](auto& f) {
        f.username = QStringLiteral("u");
        f.password = QStringLiteral("p");
    });
    const struct {
        const char* name;
        // The first case fills {id} with a/b as a%2Fb, so the slash does not split the path,
        // writes the space of q as +, adds page after the query already in the path and drops
        // #top.
        ApiRequestDefinition::Fields request;
        ApiAuthConfig auth;
        // The text becomes a body only if the mode has one: the DELETE case passes "ignored" and
        // sends neither body nor Content-Length. The form text "a=1 2\nb=é" becomes
        // a=1+2&b=%C3%A9, which is 14 bytes.
        const char* body;
        // Host comes first, then the user's headers in their order and spelling. Authorization
        // from the project takes the place of the user's own, while a user's Accept or
        // Content-Type keeps the default one out. User-Agent and Content-Length come last.
        QByteArray wire;
    } cases[] = {
        {"GET with parameters and headers",
         {.method = "GET",
          .path = "/users/{id}?q=a%20b#top",
          .headers = {header("X-Trace", "1"), header("authorization", "user's"),
                      header("ACCEPT", "text/plain")},
          .queryParams = {param("page", "2")},
          .pathParams = {param("id", "a/b")}},
         bearer("t"),
         "",
         "GET /users/a%2Fb?q=a+b&page=2 HTTP/1.1\r\n" + host +
             "X-Trace: 1\r\nAuthorization: Bearer t\r\nACCEPT: text/plain\r\n" + agent + "\r\n"},
        {"JSON with its type last",
         {.method = "POST", .path = "/j", .bodyMode = ApiBodyModes::Json, .headers = {header("X-A", "1")}},
         basic,
         "{\"a\": 1}",
         "POST /j HTTP/1.1\r\n" + host +
             "X-A: 1\r\nAuthorization: Basic dTpw\r\nAccept: */*\r\n"
             "Content-Type: application/json\r\n" +
             agent + "Content-Length: 8\r\n\r\n{\"a\": 1}"},
        {"a user content type wins",
         {.method = "PATCH",
          .path = "/g",
          .bodyMode = ApiBodyModes::GraphQl,
          .headers = {header("content-type", "application/graphql+json")}},
         {},
         "{}",
         "PATCH /g HTTP/1.1\r\n" + host + "content-type: application/graphql+json\r\nAccept: */*\r\n" +
             agent + "Content-Length: 2\r\n\r\n{}"},
        {"form with the key in the query",
         {.method = "POST", .path = "/f?x=1", .bodyMode = ApiBodyModes::UrlEncoded},
         queryKey,
         "a=1 2\nb=é",
         "POST /f?x=1&X-API-Key=k+y HTTP/1.1\r\n" + host +
             "Accept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n" + agent +
             "Content-Length: 14\r\n\r\na=1+2&b=%C3%A9"},
        {"multipart",
         {.method = "POST", .path = "/m", .bodyMode = ApiBodyModes::FormData},
         {},
         "k=v",
         "POST /m HTTP/1.1\r\n" + host +
             "Accept: */*\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n" + agent +
             "Content-Length: " + QByteArray::number(multipart.size()) + "\r\n\r\n" + multipart},
        {"DELETE without a body",
         {.method = "DELETE", .path = "/d", .bodyMode = ApiBodyModes::None},
         {},
         "ignored",
         "DELETE /d HTTP/1.1\r\n" + host + "Accept: */*\r\n" + agent + "\r\n"},
    };
    for (const auto& c : cases) {
        ApiRequestDefinition::Fields f = c.request;
        // The cases leave the id out, so it is filled in here for all of them.
        f.id = QStringLiteral("r");
        const RunRecord r = runToEnd(RequestRunnerService(), ApiRequestDefinition(f),
                                     projectWith(peer.base(), c.auth), QString::fromUtf8(c.body));
        ASSERT_EQ(r.last->stage, RequestStage::done) << c.name << r.lines.join(u" | ").toStdString();
        // One peer serves all the cases, so the last raw request belongs to the current one. The
        // fatal check above makes sure that the exchange took place.
        EXPECT_EQ(peer.rawRequests.last(), c.wire) << c.name;
    }
}

TEST(RequestRunResult, DerivedProperties) {
    const struct {
        const char* contentType; // null: no such header
        // The body counts when the type does not say JSON: " \t\r\n[1]" is JSON by its first
        // character after the white space. A JSON type is enough even with an empty body.
        QByteArray body;
        const char* mime;
        // The flags do not exclude each other: text/html with a body of "{" is both JSON and HTML.
        // An answer without a type counts as text.
        bool json, html, image, text;
    } cases[] = {
        {nullptr, " \t\r\n[1]", "", true, false, false, true},
        {nullptr, "plain", "", false, false, false, true},
        {nullptr, "", "", false, false, false, true},
        {"Application/JSON; charset=utf-8", "", "application/json", true, false, false, true},
        {"text/plain", "{\"a\":1}", "text/plain", true, false, false, true},
        {"text/html", "{", "text/html", true, true, false, true},
        {"image/png", "\x89PNG", "image/png", false, false, true, false},
        {"application/octet-stream", "\x00\x01", "application/octet-stream", false, false, false, false},
        {"application/xml", "<a/>", "application/xml", false, false, false, true},
        {" text/javascript ;x", "", "text/javascript", false, false, false, true},
        {"application/graphql", "", "application/graphql", false, false, false, true},
    };
    for (const auto& c : cases) {
        RequestRunResult r;
        // Puts another header in front, so the type has to be found by its name and not by its
        // position.
        r.headers.set(QStringLiteral("x-first"), QStringLiteral("1"));
        if (c.contentType) {
            r.headers.set(QStringLiteral("content-type"), QString::fromLatin1(c.contentType));
        }
        r.bodyBytes = c.body;
        EXPECT_EQ(r.mimeType(), QString::fromLatin1(c.mime)) << c.contentType;
        EXPECT_EQ(r.isJson(), c.json) << c.contentType << " " << c.body.toStdString();
        EXPECT_EQ(r.isHtml(), c.html) << c.contentType;
        EXPECT_EQ(r.isImage(), c.image) << c.contentType;
        EXPECT_EQ(r.isText(), c.text) << c.contentType;
    }
    // The unit is chosen before rounding, so 1,048,575 bytes is still shown in КБ, as 1024.0, and
    // one byte more gives 1.00 МБ. КБ has one decimal, МБ has two.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 Б"},
        {1023, "1023 Б"},
        {1024, "1.0 КБ"},
        {1536, "1.5 КБ"},
        {1048575, "1024.0 КБ"},
        {1048576, "1.00 МБ"},
        {26214400, "25.00 МБ"},
    };
    for (const auto& [bytes, label] : sizes) {
        EXPECT_EQ(RequestRunResult::sizeLabel(bytes), QString::fromUtf8(label)) << bytes;
    }
    // The TLS kind adds a prefix to the message, while a socket error shows its message as it is.
    EXPECT_EQ((RequestRunError{RequestRunError::Kind::Tls, QStringLiteral("bad")}).text(),
              QStringLiteral("TLS: bad"));
    EXPECT_EQ((RequestRunError{RequestRunError::Kind::Socket, QStringLiteral("bad")}).text(),
              QStringLiteral("bad"));
}

} // namespace
