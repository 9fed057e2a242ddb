// The Socket.IO layer against the real socket.io server of tools/dev-service.
#include "platform/socket_io/socket_io_client.h"

#include "support/dev_service.h"
#include "support/event_loop.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora::sio;
using velmora::Json;
using velmora::test::DevService;
using velmora::test::processPendingEvents;
using velmora::test::waitUntil;

namespace {

// One delivered event. The payload is a copy, because a listener is handed only a reference to it,
// and the position in the vector gives the order of delivery across event names.
struct Seen {
    std::string event;
    Json payload;
};

class SocketIoClientTest : public ::testing::Test {
protected:
    // Has to run before makeClient, optionsWithToken or stream, which all go through the service.
    // The token is issued for the key CK-1, so the same key is what "consumer" brings and what
    // later pushes are addressed to.
    void startService(QStringList args = {}) {
        service = std::make_unique<DevService>(std::move(args));
        ASSERT_TRUE(service->start()) << service->output().toStdString();
        token = QString::fromStdString(
            service->post(QStringLiteral("/__test/token"), {{"login", "ann"}, {"consumerKey", "CK-1"}})
                .json()
                .value("token", ""));
        ASSERT_FALSE(token.isEmpty());
    }

    ClientOptions optionsWithToken(const QString& t) const {
        ClientOptions o;
        // The token travels twice, in the cookie and in the query, so a test can check on the
        // server that each of the two arrived.
        o.extraHeaders = {{"Cookie", "token=" + t.toUtf8()}, {"Origin", service->wsUrl().toUtf8()}};
        o.query = {{QStringLiteral("token"), t}};
        return o;
    }

    std::unique_ptr<SocketIoClient> makeClient(ClientOptions options) {
        auto c = std::make_unique<SocketIoClient>(QUrl(service->wsUrl()), std::move(options));
        // Only the names listed here leave a trace in seen. Capturing the loop pointer by value is
        // enough, as it points to a string literal that lives as long as the program.
        for (const char* e : {"connect", "connect_error", "disconnect", "consumer", "pushMess", "later"}) {
            c->on(QString::fromLatin1(e), [this, e](const Json& p) { seen.push_back({e, p}); });
        }
        return c;
    }

    // Looks through all that was recorded, so an event from before the call counts at once. A test
    // that goes through several rounds has to clear seen between them, and a check that an event
    // does not come takes the whole deadline.
    bool saw(const std::string& event, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        return waitUntil(
            [&] {
                for (const auto& s : seen) {
                    if (s.event == event) {
                        return true;
                    }
                }
                return false;
            },
            deadline);
    }

    // Null if the event has not come. The pointer leads into the vector, so it holds only until
    // the next event is recorded or seen is cleared.
    const Seen* first(const std::string& event) const {
        for (const auto& s : seen) {
            if (s.event == event) {
                return &s;
            }
        }
        return nullptr;
    }

    // Asks the server anew on each call, so it can be polled inside waitUntil for a state that the
    // server reaches a little later than the client.
    Json stream() { return service->get(QStringLiteral("/__test/stream")).json(); }

    // A client that has its consumer key, over long-polling only or the web socket first.
    std::unique_ptr<SocketIoClient> connectedOver(bool polling) {
        // Without this the "consumer" of the round before would satisfy the wait below at once.
        seen.clear();
        // Set before connect, since it decides how the handshake goes, and set for false too,
        // because the service is shared by the rounds and would keep the last value.
        EXPECT_TRUE(service->setSwitches({{"pollingOnly", polling}}));
        auto client = makeClient(optionsWithToken(token));
        client->connect();
        // Not an ASSERT: a fatal assertion needs a function that returns nothing, and this one
        // returns the client.
        EXPECT_TRUE(saw("consumer")) << "polling " << polling;
        return client;
    }

    std::unique_ptr<DevService> service;
    QString token;
    std::vector<Seen> seen;
};

TEST_F(SocketIoClientTest, ConnectsOverWebSocketWithTokenInQueryCookieAndOrigin) {
    startService();
    auto client = makeClient(optionsWithToken(token));
    client->connect();
    ASSERT_TRUE(saw("consumer"));
    EXPECT_TRUE(client->isConnected());
    EXPECT_FALSE(client->id().isEmpty());
    EXPECT_EQ(client->transportName(), QStringLiteral("websocket"));
    EXPECT_EQ(first("consumer")->payload, Json("CK-1"));
    // "connect" came first, "consumer" right after it.
    EXPECT_EQ(seen.front().event, "connect");

    // This "seen" is the server's own list of handshakes, not the fixture's vector; its last entry
    // belongs to the newest connection.
    const Json seenByServer = stream()["seen"].back();
    EXPECT_EQ(seenByServer["transport"], "websocket");
    EXPECT_EQ(seenByServer["query"]["token"], token.toStdString());
    // The Engine.IO protocol revision. The options hold only the token, so the client added this
    // to the query itself.
    EXPECT_EQ(seenByServer["query"]["EIO"], "4");
    EXPECT_EQ(seenByServer["cookie"], "token=" + token.toStdString());
    EXPECT_EQ(seenByServer["origin"], service->wsUrl().toStdString());
}

TEST_F(SocketIoClientTest, FallsBackToPollingAndDeliversInOrder) {
    startService();
    // Each entry is an event name with its payload. The server sends them right after connecting,
    // so a polling response can carry several packets at once.
    ASSERT_TRUE(service->setSwitches(
        {{"pollingOnly", true},
         {"emitOnConnect",
          Json::array({Json::array({"pushMess", "one"}), Json::array({"pushMess", {{"n", 2}}})})}}));
    auto client = makeClient(optionsWithToken(token));
    // The listener added by "connect" must see the packets that follow in the same response.
    int afterConnect = 0;
    client->on(QStringLiteral("connect"), [&](const Json&) {
        client->once(QStringLiteral("consumer"), [&](const Json&) { ++afterConnect; });
    });
    client->connect();
    // Counts instead of calling saw, which would be content with the first of the two pushes.
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.event == "pushMess"; }) ==
               2;
    }));
    EXPECT_EQ(afterConnect, 1);
    EXPECT_EQ(client->transportName(), QStringLiteral("polling"));
    std::vector<std::string> order;
    for (const auto& s : seen) {
        order.push_back(s.event);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"connect", "consumer", "pushMess", "pushMess"}));
    // Index 0 is "connect" and 1 is "consumer", so 2 is the first push, "one", and 3 is the object
    // with n = 2.
    EXPECT_EQ(seen[2].payload, Json("one"));

    // Later pushes arrive over the long poll too, and the server saw our credentials there.
    service->post(QStringLiteral("/__test/push"), {{"key", "CK-1"}, {"payload", "three"}});
    ASSERT_TRUE(waitUntil([&] { return seen.back().payload == Json("three"); }));
    const Json s = stream()["seen"].back();
    EXPECT_EQ(s["transport"], "polling");
    EXPECT_EQ(s["cookie"], "token=" + token.toStdString());
    EXPECT_EQ(s["origin"], service->wsUrl().toStdString());

    client->disconnect();
    // Checked with no wait in between: the event is delivered inside disconnect itself, before the
    // call returns.
    EXPECT_EQ(seen.back().event, "disconnect");
    EXPECT_EQ(seen.back().payload, Json("io client disconnect"));
    // The server learns of the end later than the client, hence the wait. Zero engines means that
    // the session under the namespace is gone too, not just the namespace connection.
    ASSERT_TRUE(waitUntil([&] { return stream()["engines"] == 0; }));
}

TEST_F(SocketIoClientTest, AnOwningListenerTakesThePayloadAfterTheOthersHaveSeenIt) {
    startService();
    // Long text, a nested list and a null: if the owning listener took the value before the plain
    // one had copied it, the comparison of that copy with pushed would fail.
    const Json pushed = {
        {"n", 2}, {"text", std::string(300, 'x')}, {"list", Json::array({1, "two", nullptr})}};
    ASSERT_TRUE(service->setSwitches({{"emitOnConnect", Json::array({Json::array({"pushMess", pushed}),
                                                                     Json::array({"later", "plain"})})}}));
    auto client = makeClient(optionsWithToken(token));
    std::vector<Json> owned;
    // This listener receives an rvalue and may empty it, so it has to run after every listener
    // that only reads. Here it is also registered after the plain one from makeClient.
    client->onOwning(QStringLiteral("pushMess"), [&](Json&& payload) {
        // The plain listener of the event ran first and kept its own copy.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().event, "pushMess");
        owned.push_back(std::move(payload));
    });
    client->connect();
    // "later" is sent behind "pushMess", so once it is here both listeners of "pushMess" have had
    // their turn.
    ASSERT_TRUE(saw("later"));
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(owned.front(), pushed);
    EXPECT_EQ(first("pushMess")->payload, pushed);

    // Off removes it with the others.
    client->off(QStringLiteral("pushMess"));
    service->post(QStringLiteral("/__test/push"), {{"key", "CK-1"}, {"payload", "three"}});
    // Serves as a fence: it follows the push on the same ordered stream, so when it arrives the
    // push has already gone by, and an unchanged count in owned proves that nobody received it.
    service->post(QStringLiteral("/__test/emit"), {{"event", "later"}, {"payload", "end"}});
    // Waits for the payload "end" and not for the event name, because a "later" with "plain" is
    // already recorded.
    ASSERT_TRUE(waitUntil([&] { return seen.back().payload == Json("end"); }));
    EXPECT_EQ(owned.size(), 1u);
}

TEST_F(SocketIoClientTest, RefusedTokenEndsInConnectErrorAndClosesTheEngine) {
    startService();
    auto client = makeClient(optionsWithToken(QStringLiteral("forged.token.value")));
    client->connect();
    ASSERT_TRUE(saw("connect_error"));
    // The payload is the bare message text of the refusal, not an object around it.
    EXPECT_EQ(first("connect_error")->payload, Json("Unauthorized token"));
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(first("connect"));
    // The server would keep the refused engine session alive; we must have ended it.
    EXPECT_TRUE(waitUntil([&] { return stream()["engines"] == 0; }));
}

TEST_F(SocketIoClientTest, RefusedHandshakeOnBothTransports) {
    startService();
    ASSERT_TRUE(service->setSwitches({{"refuseHandshake", true}}));
    auto client = makeClient(optionsWithToken(token));
    client->connect();
    ASSERT_TRUE(saw("connect_error"));
    const QString reason = velmora::jsonString(first("connect_error")->payload);
    // The token is part of the request address, and Qt's own network error texts can quote that
    // address. A reason handed on unchanged could therefore show both the token and the host.
    EXPECT_FALSE(reason.contains(token));
    EXPECT_FALSE(reason.contains(QStringLiteral("127.0.0.1")));
}

TEST_F(SocketIoClientTest, LossesEndInDisconnectWithTheirReason) {
    // A client gives up on a silent server after interval plus timeout, here 300 + 300 = 600 ms,
    // which fits well into the three seconds allowed for the disconnect below.
    startService({QStringLiteral("--ping-interval"), QStringLiteral("300"), QStringLiteral("--ping-timeout"),
                  QStringLiteral("300")});
    struct Case {
        const char* name;
        Json switches;
        const char* reason; // empty: any
    };
    // The three losses differ in who ends the connection: the server by a namespace packet, the
    // transport by breaking off, and the client itself when its heartbeat wait runs out.
    const Case cases[] = {
        {"namespace disconnect", {{"dropSockets", "server"}}, "io server disconnect"},
        {"transport cut", {{"dropSockets", true}}, ""},
        {"server stops pinging", {{"stopPings", true}}, "Сервер перестал отвечать"},
    };
    for (const auto& c : cases) {
        seen.clear();
        // The service outlives the rounds, so each one starts with pings running, whatever was set
        // before.
        service->setSwitches({{"stopPings", false}});
        auto client = makeClient(optionsWithToken(token));
        client->connect();
        ASSERT_TRUE(saw("consumer")) << c.name;
        // Heartbeats keep a healthy connection up across several ping periods.
        if (std::string(c.name) == "server stops pinging") {
            // 1500 ms is five ping intervals and more than twice the 600 ms limit, so a client
            // that did not restart its wait on each ping would have dropped the connection by now.
            EXPECT_FALSE(saw("disconnect", std::chrono::milliseconds(1500))) << c.name;
        }
        ASSERT_TRUE(service->setSwitches(c.switches));
        ASSERT_TRUE(saw("disconnect", std::chrono::seconds(3))) << c.name;
        EXPECT_FALSE(client->isConnected());
        if (*c.reason) {
            EXPECT_EQ(first("disconnect")->payload, Json(c.reason)) << c.name;
        }
    }
}

TEST_F(SocketIoClientTest, BinaryEventsAreSkippedWithoutLosingTheStream) {
    startService();
    // The transports carry attachments differently, as binary frames on a web socket and as base64
    // text in a polling response, so skipping them is tried on both.
    for (const bool polling : {false, true}) {
        auto client = connectedOver(polling);
        // A binary event is a header packet followed by its attachments. The client has to consume
        // those as well, or it would take an attachment for the next packet and "later" would not
        // come through intact.
        service->post(QStringLiteral("/__test/emit"),
                      {{"event", "pushMess"}, {"binary", true}, {"payload", 1}});
        service->post(QStringLiteral("/__test/emit"), {{"event", "later"}, {"payload", "after"}});
        ASSERT_TRUE(saw("later")) << polling;
        EXPECT_FALSE(first("pushMess")) << polling;
        EXPECT_EQ(first("later")->payload, Json("after"));
        EXPECT_TRUE(client->isConnected());
    }
}

// One message over the limit costs no more than the limit: long-polling drops it and goes on; the
// web socket cannot skip a message, so it ends with a reason that says why.
TEST_F(SocketIoClientTest, MessagesOverTheLimitAreDropped) {
    startService();
    for (const bool polling : {true, false}) {
        auto client = connectedOver(polling);
        // The payload alone is 1000 over the limit, so the message is too long whatever the packet
        // framing adds.
        service->post(
            QStringLiteral("/__test/flood"),
            {{"key", "CK-1"}, {"count", 1}, {"size", kMaxIncomingMessageBytes + 1000}, {"random", true}});
        if (polling) {
            service->post(QStringLiteral("/__test/emit"), {{"event", "later"}, {"payload", "after"}});
            ASSERT_TRUE(saw("later", std::chrono::seconds(20)));
            EXPECT_TRUE(client->isConnected());
        } else {
            ASSERT_TRUE(saw("disconnect", std::chrono::seconds(20)));
            EXPECT_EQ(first("disconnect")->payload, Json("Сервер прислал слишком большое сообщение"));
        }
        // Checked last, when the event behind the message or the disconnect shows that the message
        // has been dealt with.
        EXPECT_FALSE(first("pushMess")) << polling;
    }
}

// A flood of pings gets a few pongs, not one each, and the stream goes on meanwhile.
TEST_F(SocketIoClientTest, PingFloodsAreAnsweredSparingly) {
    startService();
    for (const bool polling : {false, true}) {
        auto client = connectedOver(polling);
        // The server's counter runs on over both rounds, so only the difference from this value
        // belongs to the flood.
        const int before = stream()["pongs"].get<int>();
        service->post(QStringLiteral("/__test/ping-flood"), {{"count", 20000}});
        service->post(QStringLiteral("/__test/emit"), {{"event", "later"}, {"payload", "after"}});
        ASSERT_TRUE(saw("later", std::chrono::seconds(20))) << polling;
        // The pong at once and the one due a little later, which answers the rest of the flood.
        ASSERT_TRUE(waitUntil([&] { return stream()["pongs"].get<int>() >= before + 2; })) << polling;
        const int pongs = stream()["pongs"].get<int>() - before;
        EXPECT_GE(pongs, 1) << polling;
        // 200 pongs for 20000 pings is one in a hundred. The bound is loose, as more than one
        // delayed pong may fall due while the flood is still coming in.
        EXPECT_LT(pongs, 200) << polling;
        EXPECT_TRUE(client->isConnected()) << polling;
    }
}

// A server that answers with a broken open packet was reached: the error says what was wrong
// with its answer, and no other transport's failure takes its place.
TEST_F(SocketIoClientTest, ABrokenOpenPacketIsNamed) {
    // Speaks web sockets only. A client that went on to try long-polling here would fail again,
    // with an error that says nothing of the packet.
    QWebSocketServer fake(QStringLiteral("fake"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(fake.listen(QHostAddress::LocalHost));
    QString open;
    QObject::connect(&fake, &QWebSocketServer::newConnection, &fake, [&] {
        QWebSocket* socket = fake.nextPendingConnection();
        // Ties the socket's life to the server, so it is not lost when the handler returns.
        socket->setParent(&fake);
        socket->sendTextMessage(open);
    });
    // The leading 0 is the Engine.IO type of an open packet. What follows fails at a different
    // stage each time: an object without its sid, valid JSON that is no object, and text that does
    // not parse.
    const struct {
        const char* open;
        const char* problem;
    } cases[] = {
        {R"(0{"upgrades":[]})", "в пакете открытия сессии нет идентификатора sid"},
        {"0[1]", "пакет открытия сессии не является объектом JSON"},
        {"0{oops", "пакет открытия сессии не является JSON"},
    };
    for (const auto& c : cases) {
        // The handler reads this variable by reference when a connection arrives, so it has to be
        // set before connect.
        open = QString::fromUtf8(c.open);
        SocketIoClient client(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(fake.serverPort())),
                              ClientOptions{});
        std::vector<Json> errors;
        client.on(QStringLiteral("connect_error"), [&](const Json& p) { errors.push_back(p); });
        client.connect();
        ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }, std::chrono::seconds(5))) << c.open;
        EXPECT_EQ(errors.front(), Json("Неверный ответ сервера: " + std::string(c.problem))) << c.open;
    }
}

TEST_F(SocketIoClientTest, SilentServerTimesOut) {
    // Accepts the TCP connection and never answers, so connecting succeeds and only the client's
    // own time limit can end the attempt.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent,
                     [&] { accepted.push_back(silent.nextPendingConnection()); });
    ClientOptions o;
    o.timeout = std::chrono::milliseconds(400);
    SocketIoClient client(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort())), o);
    std::vector<Json> errors;
    client.on(QStringLiteral("connect_error"), [&](const Json& p) { errors.push_back(p); });
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }, std::chrono::seconds(3)));
    EXPECT_EQ(errors.front(), Json(SocketIoClient::timeoutText().toStdString()));
    EXPECT_FALSE(client.isActive());
    // Nothing more follows the time-out: an inactive client holds no timer and no socket, so
    // only what is already posted could still arrive.
    processPendingEvents();
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(SocketIoClientTest, DisconnectWhileConnectingIsSilentAndUnusableAddressesAreRefused) {
    startService();
    auto client = makeClient(optionsWithToken(token));
    client->connect();
    // No event loop has run since connect, so the attempt is still under way when it is called
    // off.
    client->disconnect();
    EXPECT_FALSE(saw("connect", std::chrono::milliseconds(500)));
    // Not even "disconnect" or "connect_error" was recorded: an attempt that the caller ends
    // reports nothing, unlike the established connection of the polling test.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(waitUntil([&] { return stream()["open"].empty(); }));

    // The addresses include one with no scheme, one with a scheme of another protocol and one with
    // no host. The constructor throws, so no client comes to exist and connect is never reached.
    for (const char* bad : {"", "not a url", "ftp://127.0.0.1:1", "ws://"}) {
        EXPECT_THROW(SocketIoClient(QUrl(QString::fromLatin1(bad)), ClientOptions{}), std::invalid_argument)
            << bad;
    }
}

} // namespace
