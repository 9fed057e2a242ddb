// The stream client's own reconnection against tools/dev-service: its schedule and limit, manual
// reconnects and disconnects racing pending timers, and servers that go away.
#include "services/console/stream_fixture.h"

#include <algorithm>

using velmora::ConnectionStatus;
using velmora::Json;
using velmora::WebSocketService;
using velmora::test::processPendingEvents;
using velmora::test::waitUntil;

namespace {

class StreamReconnectTest : public velmora::test::StreamFixture {};

TEST_F(StreamReconnectTest, FiveAttemptsSpacedOneTwoThreeThreeThreeThenItStops) {
    startService();
    ASSERT_TRUE(service->setSwitches({{"refuseHandshake", true}}));
    delayDivisor = 10; // 100, 200, 300, 300, 300 ms
    makeStream();
    connectStream();
    ASSERT_TRUE(waitUntil([&] { return tokenReads.size() == 6 && !stream->status().isReconnecting; },
                          std::chrono::seconds(15)));
    ASSERT_TRUE(idleWithoutSocket());
    EXPECT_EQ(tokenReads.size(), 6u) << "no sixth attempt";
    // From the report of attempt n being scheduled to the next open (its token read).
    const qint64 expected[] = {100, 200, 300, 300, 300};
    int attempt = 0;
    for (size_t i = 0; i < statuses.size(); ++i) {
        if (statuses[i].isReconnecting && statuses[i].reconnectAttempts == attempt + 1) {
            ASSERT_LT(size_t(attempt + 1), tokenReads.size());
            const qint64 wait = tokenReads[size_t(attempt) + 1] - statusTimes[i];
            EXPECT_GE(wait, expected[attempt] - 5) << "attempt " << attempt + 1;
            EXPECT_LT(wait, expected[attempt] + 400) << "attempt " << attempt + 1;
            ++attempt;
        }
    }
    EXPECT_EQ(attempt, 5);
    const ConnectionStatus s = stream->status();
    EXPECT_EQ(s.reconnectAttempts, 5);
    EXPECT_EQ(s.totalReconnects, 5);
    EXPECT_FALSE(s.isReconnecting);
    EXPECT_FALSE(s.isConnected);
    ASSERT_TRUE(s.lastError);
    EXPECT_FALSE(s.lastError->isEmpty());
    EXPECT_FALSE(stream->hasPendingReconnect());
}

// A status listener that disconnects once the stream gives up is never called from inside itself:
// the report of its disconnect follows once it returns, and the stream ends there.
TEST_F(StreamReconnectTest, AListenerThatDisconnectsOnGivingUpIsNotCalledFromInsideItself) {
    url = QStringLiteral("ws://127.0.0.1:1"); // nothing listens: every attempt is refused
    delayDivisor = 10;
    clock.start();
    token = QStringLiteral("abcd");
    makeStream();
    int depth = 0;
    int deepest = 0;
    bool disconnected = false;
    size_t reportsBeforeItsOwn = 0;
    // Connected after the fixture's recorder, so statuses already holds the report being heard.
    QObject::connect(stream.get(), &velmora::LiveStream::statusChanged, stream.get(),
                     [&](const ConnectionStatus& s) {
                         deepest = std::max(deepest, ++depth);
                         if (!disconnected && !s.isReconnecting &&
                             s.reconnectAttempts == WebSocketService::kMaxReconnectAttempts) {
                             disconnected = true;
                             stream->disconnect();
                             reportsBeforeItsOwn = statuses.size();
                         }
                         --depth;
                     });
    connectStream();
    ASSERT_TRUE(waitUntil([&] { return disconnected; }, std::chrono::seconds(15)));
    EXPECT_EQ(deepest, 1);
    ASSERT_EQ(statuses.size(), reportsBeforeItsOwn + 1) << "what disconnect reports is delivered after";
    EXPECT_FALSE(statuses.back().isConnected);
    EXPECT_FALSE(statuses.back().isReconnecting);
    EXPECT_EQ(statuses.back().reconnectAttempts, WebSocketService::kMaxReconnectAttempts);
    EXPECT_TRUE(idleWithoutSocket());
    EXPECT_EQ(statuses.size(), reportsBeforeItsOwn + 1);
}

TEST_F(StreamReconnectTest, SuccessAfterThreeFailuresResetsAttemptsButNotTheTotal) {
    startService();
    ASSERT_TRUE(service->setSwitches({{"refuseHandshake", true}}));
    delayDivisor = 10;
    // The third attempt waits its whole 3 s, time enough to let handshakes through again before it.
    fullDelayFromAttempt = 3;
    makeStream();
    connectStream();
    ASSERT_TRUE(waitUntil([&] { return stream->status().reconnectAttempts == 3; }, std::chrono::seconds(5)));
    ASSERT_TRUE(service->setSwitches({{"refuseHandshake", false}}));
    ASSERT_TRUE(established());
    const ConnectionStatus s = stream->status();
    EXPECT_EQ(s.reconnectAttempts, 0);
    EXPECT_EQ(s.totalReconnects, 3);
    EXPECT_FALSE(s.lastError);
    EXPECT_FALSE(s.isReconnecting);
}

TEST_F(StreamReconnectTest, ManualReconnectGivesExactlyOneSocket) {
    startService();
    makeStream(); // the real delays: an automatic attempt would come 1 s after the close
    connectStream();
    ASSERT_TRUE(established());
    changes.clear();
    statuses.clear();
    stream->reconnect();
    EXPECT_EQ(changes, std::vector<bool>{false});
    ASSERT_FALSE(statuses.empty());
    EXPECT_TRUE(statuses.back().isReconnecting);
    EXPECT_EQ(statuses.back().reconnectAttempts, 0);
    EXPECT_EQ(statuses.back().totalReconnects, 0);
    EXPECT_FALSE(stream->hasSocket());
    ASSERT_TRUE(established());
    // No automatic attempt is left behind by the close: none is due and the old socket is gone.
    processPendingEvents();
    EXPECT_FALSE(stream->hasPendingReconnect());
    EXPECT_EQ(stream->socketsCreated(), 2);
    EXPECT_TRUE(serviceCountsOpen(1));
    EXPECT_EQ(stream->status().totalReconnects, 0);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(StreamReconnectTest, NothingOpensAfterADisconnectOrDisposalDuringAPendingReconnect) {
    startService();
    delayDivisor = 5; // the automatic attempt after a drop waits 200 ms
    struct Case {
        const char* name;
        bool manualReconnect; // else a server drop starts an automatic reconnect
        bool dispose;         // else disconnect()
    };
    const Case cases[] = {
        {"disconnect during the manual reopen delay", true, false},
        {"disposal during the manual reopen delay", true, true},
        {"disconnect during an automatic reconnect", false, false},
        {"disposal during an automatic reconnect", false, true},
    };
    for (const auto& c : cases) {
        changes.clear();
        makeStream();
        connectStream();
        ASSERT_TRUE(established()) << c.name;
        if (c.manualReconnect) {
            stream->reconnect();
        } else {
            ASSERT_TRUE(service->setSwitches({{"dropSockets", true}}));
            ASSERT_TRUE(waitUntil([&] { return stream->status().isReconnecting; })) << c.name;
        }
        ASSERT_TRUE(stream->hasPendingReconnect()) << c.name;
        const int created = stream->socketsCreated();
        if (c.dispose) {
            stream.reset();
        } else {
            stream->disconnect();
            EXPECT_FALSE(stream->hasPendingReconnect()) << c.name;
            EXPECT_FALSE(stream->status().isReconnecting) << c.name;
        }
        EXPECT_TRUE(serviceCountsOpen(0)) << c.name;
        if (stream) {
            EXPECT_TRUE(idleWithoutSocket()) << c.name;
            EXPECT_EQ(stream->socketsCreated(), created) << c.name;
        }
    }
}

TEST_F(StreamReconnectTest, AfterDisconnectTheOldSocketStartsNothing) {
    startService();
    delayDivisor = 10;
    makeStream();
    connectStream();
    ASSERT_TRUE(established());
    statuses.clear();
    changes.clear();
    stream->disconnect();
    // The close itself reports "disconnect" (manual: false and a status), then disconnect() does.
    EXPECT_EQ(changes, (std::vector<bool>{false, false}));
    ASSERT_FALSE(statuses.empty());
    EXPECT_FALSE(statuses.back().isConnected);
    EXPECT_FALSE(statuses.back().isReconnecting);
    service->setSwitches({{"dropSockets", true}});
    EXPECT_TRUE(serviceCountsOpen(0));
    EXPECT_TRUE(idleWithoutSocket());
    EXPECT_EQ(stream->socketsCreated(), 1);
}

TEST_F(StreamReconnectTest, AServerThatStopsPingingCountsAsALoss) {
    startService({QStringLiteral("--ping-interval"), QStringLiteral("300"), QStringLiteral("--ping-timeout"),
                  QStringLiteral("300")});
    makeStream();
    connectStream();
    ASSERT_TRUE(established());
    // Healthy heartbeats keep the connection across several ping periods.
    const int pongs = streamState()["pongs"].get<int>();
    ASSERT_TRUE(waitUntil([&] { return streamState()["pongs"].get<int>() >= pongs + 4; }));
    EXPECT_EQ(changes, std::vector<bool>{true});
    ASSERT_TRUE(service->setSwitches({{"stopPings", true}}));
    ASSERT_TRUE(waitUntil([&] { return changes.back() == false; }, std::chrono::seconds(3)));
    EXPECT_EQ(stream->status().lastError, QStringLiteral("Соединение разорвано"));
    EXPECT_TRUE(stream->status().isReconnecting);
    ASSERT_TRUE(service->setSwitches({{"stopPings", false}}));
    ASSERT_TRUE(established(std::chrono::seconds(4)));
    EXPECT_EQ(stream->status().totalReconnects, 1);
}

TEST_F(StreamReconnectTest, ServerKilledAndRestartedMidStream) {
    startService();
    // The real spacing (1, 2, 3, 3, 3 s): a loaded machine may take seconds to start the service
    // again, and the attempts must not all be spent before it listens.
    delayDivisor = 1;
    makeStream();
    connectStream();
    ASSERT_TRUE(established());
    push("before");
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));

    ASSERT_TRUE(service->restart()) << service->output().toStdString();
    // The restarted service signs with a new key: the stored token of a real account would
    // survive, so the test hands the client a fresh one.
    token = issueToken();
    ASSERT_TRUE(waitUntil([&] { return changes.size() >= 2 && changes.back(); }, std::chrono::seconds(20)));
    EXPECT_EQ(changes[1], false);
    EXPECT_GE(stream->status().totalReconnects, 1);
    EXPECT_EQ(stream->status().reconnectAttempts, 0);
    push("after");
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages.back()->displayContent(), QStringLiteral("after"));
    EXPECT_EQ(openSockets(), 1u);
}

} // namespace
