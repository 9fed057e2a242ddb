// The live stream client against the real socket.io server of tools/dev-service: credentials,
// events and their payloads.
#include "services/console/stream_fixture.h"

#include "platform/time/manual_clock.h"

#include <QDateTime>

using velmora::ConnectionStatus;
using velmora::Json;
using velmora::test::waitUntil;

namespace {

class WebSocketServiceTest : public velmora::test::StreamFixture {};

TEST_F(WebSocketServiceTest, ConnectsWithTheTokenInQueryCookieAndOrigin) {
    // Besides starting the service, this issues the token for CK-1 and starts the clock the
    // recorders read, so it has to run before connectStream().
    startService();
    makeStream();
    connectStream();
    ASSERT_TRUE(established());
    EXPECT_EQ(savedKeys, std::vector<QString>{QStringLiteral("CK-1")});
    // The console takes the key from the stream itself, before it hears of the connection.
    EXPECT_EQ(confirmedKeys, std::vector<QString>{QStringLiteral("CK-1")});
    // The recorder copies changes.size() when the key arrives. The field also starts at 0, so the
    // count means something only together with the confirmedKeys check above.
    EXPECT_EQ(changesBeforeConfirm, 0u);
    EXPECT_TRUE(stream->status().isConnected);
    ASSERT_TRUE(stream->status().latencyMs);
    EXPECT_GE(*stream->status().latencyMs, 0);
    // true only after "consumer": the status of "connect" came first.
    EXPECT_EQ(changes, std::vector<bool>{true});
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_FALSE(statuses.front().isConnected);
    EXPECT_TRUE(statuses[1].isConnected);

    const Json seen = streamState()["seen"].back();
    EXPECT_EQ(seen["admitted"], true);
    EXPECT_EQ(seen["query"]["token"], token.toStdString());
    EXPECT_EQ(seen["cookie"], "token=" + token.toStdString());
    EXPECT_EQ(seen["origin"], service->wsUrl().toStdString());
}

TEST_F(WebSocketServiceTest, WithoutATokenNothingCarriesOne) {
    startService();
    // The fixture's readToken looks at isNull(): a null QString is handed on as nullopt, one that
    // isn't null as an optional holding it.
    for (const QString& stored : {QString(), QStringLiteral("")}) {
        token = stored;
        makeStream();
        connectStream();
        ASSERT_TRUE(waitUntil([&] { return stream->status().lastError.has_value(); }));
        EXPECT_EQ(stream->status().lastError, QStringLiteral("Unauthorized token"));
        const Json seen = streamState()["seen"].back();
        EXPECT_EQ(seen["admitted"], false);
        EXPECT_FALSE(seen["query"].contains("token"));
        EXPECT_TRUE(seen["cookie"].is_null());
        EXPECT_TRUE(seen["origin"].is_null());
        stream->disconnect();
    }
}

TEST_F(WebSocketServiceTest, RefusedTokenReportsTheReasonAndSchedulesAReconnect) {
    startService();
    token = QStringLiteral("forged.token.value");
    makeStream();
    int refusals = 0;
    // The fixture doesn't record sessionRefused, so it is counted here, hooked up before
    // connecting so that no refusal is missed.
    QObject::connect(stream.get(), &velmora::WebSocketService::sessionRefused, stream.get(),
                     [&] { ++refusals; });
    connectStream();
    ASSERT_TRUE(waitUntil([&] { return stream->status().isReconnecting; }));
    EXPECT_EQ(refusals, 1) << "the service's 401 ends the session";
    const ConnectionStatus s = stream->status();
    EXPECT_EQ(s.lastError, QStringLiteral("Unauthorized token"));
    // Both counters go up when an attempt is scheduled, not when it runs, so they already read 1
    // while the first reconnect is still waiting.
    EXPECT_EQ(s.reconnectAttempts, 1);
    EXPECT_EQ(s.totalReconnects, 1);
    EXPECT_FALSE(s.isConnected);
    // A refused handshake is reported as a connection change too, although this stream was never
    // up.
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_FALSE(stream->hasSocket());
    // Cancels the reconnect that is still due.
    stream->disconnect();
}

TEST_F(WebSocketServiceTest, ErrorTextsNeverShowTheToken) {
    startService();
    ASSERT_TRUE(service->setSwitches({{"refusalEchoesToken", true}}));
    token = QStringLiteral("forged.secret-token.value");
    makeStream();
    connectStream();
    ASSERT_TRUE(waitUntil([&] { return stream->status().lastError.has_value(); }));
    EXPECT_FALSE(stream->status().lastError->contains(token)) << stream->status().lastError->toStdString();
    // Only the start is compared: with the switch on, the service's own text goes on after these
    // words.
    EXPECT_TRUE(stream->status().lastError->startsWith(QStringLiteral("Unauthorized token")));
    stream->disconnect();

    // The same for an "error" event quoting it on a live connection.
    token = issueToken();
    // The recorders aren't cleared for the second stream. established() looks at the last change,
    // which the refusal left as false, so it waits for the new stream's own true.
    makeStream();
    connectStream();
    ASSERT_TRUE(established());
    emitEvent("error", "bad session " + token.toStdString());
    ASSERT_TRUE(waitUntil([&] { return stream->status().lastError.has_value(); }));
    // The whole token is replaced by the mask and the text around it stays.
    EXPECT_EQ(stream->status().lastError, QStringLiteral("bad session ***"));
}

TEST_F(WebSocketServiceTest, EventsArriveInOrderAndConnectIsHandledBeforeTheRestOfItsBatch) {
    startService();
    // Over long-polling "40", "consumer" and these pushes come back in one response body.
    ASSERT_TRUE(service->setSwitches(
        {{"pollingOnly", true},
         {"emitOnConnect",
          Json::array({Json::array({"pushMess", "first"}), Json::array({"pushMess", "second"})})}}));
    makeStream();
    connectStream();
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(savedKeys, std::vector<QString>{QStringLiteral("CK-1")});
    EXPECT_EQ(messages[0]->displayContent(), QStringLiteral("first"));
    EXPECT_EQ(messages[1]->displayContent(), QStringLiteral("second"));
    // Each timestamp doubles as a sequence number. The two messages sent on connect come first, so
    // push i lands at index i + 2, the last one (19) at index 21.
    for (int i = 0; i < 20; ++i) {
        push({{"msg", i}, {"timestamp", i}});
    }
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 22; }));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(messages[size_t(i) + 2]->timestamp(), i);
    }
}

TEST_F(WebSocketServiceTest, PayloadsBecomeMessages) {
    startService();
    makeStream();
    connectStream();
    ASSERT_TRUE(established());
    // Messages that bring no usable timestamp are stamped by the client, so their time must fall
    // between this reading and the one taken after the last has arrived.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    push("plain text");
    push(42);
    push({{"mess", {{"a", 1}}}, {"module", "auth"}, {"key", "CK-1"}});
    push({{"msg", "stamped"}, {"timestamp", 5}});
    push({{"msg", "null stamp"}, {"timestamp", nullptr}});
    push({{"msg", "dropped"}, {"module", 5}});
    // Posted directly because emitEvent() puts a payload into each request.
    service->post(QStringLiteral("/__test/emit"), {{"event", "pushMess"}}); // no payload at all
    push(Json::array({1, "a"}));
    // Eight events are sent and seven become messages. Events keep their order, so once the array,
    // sent last, is here, the dropped one has been handled as well. From there on indexes are one
    // lower than the order of sending: the event without a payload is sent seventh and sits at
    // index 5.
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 7; }));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // Both ends are included, since a message may be stamped in the same millisecond as either
    // reading.
    const auto inWindow = [&](qint64 t) { return t >= before && t <= after; };

    EXPECT_EQ(messages[0]->msg(), Json("plain text"));
    EXPECT_EQ(messages[0]->mode(), QStringLiteral("light"));
    EXPECT_TRUE(inWindow(messages[0]->timestamp()));
    // A bare number becomes text: the expected value is the string "42", not the number 42.
    EXPECT_EQ(messages[1]->msg(), Json("42"));
    // An object under "mess" serves as the content and is displayed as compact JSON, unlike the
    // bare array below, whose text has a space after the comma and no quotes around a.
    EXPECT_EQ(messages[2]->displayContent(), QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(messages[2]->module(), QStringLiteral("auth"));
    EXPECT_TRUE(inWindow(messages[2]->timestamp()));
    EXPECT_EQ(messages[3]->timestamp(), 5);
    // A null timestamp counts as none, so the client's clock is used.
    EXPECT_TRUE(inWindow(messages[4]->timestamp()));
    // The numeric "module" was dropped; the stream went on.
    EXPECT_EQ(messages[5]->msg(), Json("null"));
    EXPECT_EQ(messages[5]->mode(), QStringLiteral("light"));
    EXPECT_EQ(messages[6]->msg(), Json("[1, a]"));
}

TEST_F(WebSocketServiceTest, TheHandshakeIsTimedAndABarePayloadStampedOnTheStreamsClock) {
    // The clock is set in microseconds, hence the factor 1000. Advanced by 250 ms, it gives the
    // message stamp 1'700'000'000'250 in milliseconds.
    velmora::ManualClock manual(qint64(1'700'000'000'000) * 1000);
    // dependencies() copies this pointer when the stream is made, so it must be set before
    // makeStream().
    streamClock = &manual;
    startService();
    makeStream();
    connectStream();
    // The handshake is still on its way: the event loop has not run since the socket opened.
    manual.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(established());
    // An exact value can be expected because only advance() moves this clock; the real time the
    // handshake takes doesn't count.
    EXPECT_EQ(stream->status().latencyMs, 250);
    push("bare");
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0]->timestamp(), qint64(1'700'000'000'250));
    // The stream holds a pointer to the local clock, and as a fixture member it would outlive it,
    // so it is destroyed first.
    stream.reset();
}

TEST_F(WebSocketServiceTest, StatusEventsAndCollaborationNotices) {
    startService();
    makeStream();
    connectStream();
    ASSERT_TRUE(established());
    const auto waitLatency = [&](qint64 v) {
        return waitUntil([&] { return stream->status().latencyMs == v; });
    };
    // Halves round away from zero: 12.5 gives 13 and, below, -12.5 gives -13, where rounding up
    // would give -12.
    emitEvent("pong", 12.5);
    EXPECT_TRUE(waitLatency(13));
    emitEvent("pong", -12.5);
    EXPECT_TRUE(waitLatency(-13));
    const size_t reported = statuses.size();
    // This event has no visible effect to wait for. The "error" sent after it serves as the
    // marker: once "boom" shows, the text "pong" has been handled.
    emitEvent("pong", "fast");
    emitEvent("error", "boom");
    ASSERT_TRUE(waitUntil([&] { return stream->status().lastError == QStringLiteral("boom"); }));
    // The text "pong" changed nothing and reported nothing; "error" reported once, no reconnect.
    EXPECT_EQ(statuses.size(), reported + 1);
    EXPECT_EQ(stream->status().latencyMs, -13);
    EXPECT_FALSE(stream->status().isReconnecting);
    EXPECT_TRUE(stream->status().isConnected);
    // An "error" with a null payload clears the last error instead of setting one.
    service->post(QStringLiteral("/__test/emit"), {{"event", "error"}, {"payload", nullptr}});
    ASSERT_TRUE(waitUntil([&] { return !stream->status().lastError; }));

    service->post(QStringLiteral("/__test/emit"),
                  {{"event", "collaborations:changed"}, {"payload", {{"x", 1}}}});
    ASSERT_TRUE(waitUntil([&] { return collaborationNotices == 1; }));

    // A second connect opens nothing and reports once.
    const size_t before = statuses.size();
    // The extra status is there as soon as the call returns, so no wait is needed before counting.
    connectStream();
    EXPECT_EQ(statuses.size(), before + 1);
    EXPECT_EQ(stream->socketsCreated(), 1);
}

TEST_F(WebSocketServiceTest, FallsBackToPollingWhenTheWebSocketIsRefused) {
    startService();
    ASSERT_TRUE(service->setSwitches({{"pollingOnly", true}}));
    makeStream();
    connectStream();
    ASSERT_TRUE(established());
    EXPECT_EQ(streamState()["open"].back()["transport"], "polling");
    push("over polling");
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0]->displayContent(), QStringLiteral("over polling"));
    stream->disconnect();
    // A polling client counts as open at the service too, so the disconnect has to reach it before
    // the count drops to 0.
    EXPECT_TRUE(waitUntil([&] { return openSockets() == 0; }));
}

TEST_F(WebSocketServiceTest, UnusableAddressCreatesNoSocketAndRetries) {
    startService();
    // A non-empty url takes the place of the service's own address in streamUrl.
    url = QStringLiteral("not a stream address");
    // The delays of 1, 2, 3, 3 and 3 s shrink to 100, 200, 300, 300 and 300 ms, so the stream
    // gives up after about 1.2 s instead of 12.
    delayDivisor = 10;
    makeStream();
    connectStream();
    // Checked without waiting: a bad address fails within connect() itself, and the first retry is
    // already scheduled when it returns.
    EXPECT_FALSE(stream->hasSocket());
    EXPECT_EQ(stream->status().lastError, QStringLiteral("Не удалось создать WebSocket"));
    EXPECT_TRUE(stream->status().isReconnecting);
    ASSERT_TRUE(waitUntil([&] { return !stream->status().isReconnecting; }));
    EXPECT_EQ(stream->status().reconnectAttempts, 5);
    // The counter follows sockets, not attempts: five retries leave it at 0.
    EXPECT_EQ(stream->socketsCreated(), 0);
}

} // namespace
