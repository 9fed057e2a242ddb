// The runner dialog's state against loopback peers, without a widget: the stages as they come
// and their times on a manual clock, the answer, the failure and a repeat, and a dropped
// controller that aborts its run.

#include "controllers/request_runner_controller.h"
#include "platform/http/scripted_http_peer.h"
#include "platform/time/manual_clock.h"
#include "services/request_runner/request_runner_fixture.h"

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// The members stand in build order: the service takes the clock's address and the controller takes
// both, so they come first and, since destruction runs backwards, outlive the controller. Moving
// the controller up would leave it with pointers to members not yet built.
struct Runner {
    explicit Runner(const QString& base) : controller({&service, &clock}, inputFor(base)) {
        QObject::connect(&controller, &RequestRunnerController::changed, &controller, [this] { ++changes; });
    }
    static RequestRunInput inputFor(const QString& base) {
        return {ApiRequestDefinition({.id = QStringLiteral("r"),
                                      .name = QStringLiteral("Список"),
                                      .path = QStringLiteral("/items?x=1#frag")}),
                projectWith(base),
                QString(),
                {},
                {}};
    }
    // Gives false after 20 seconds instead of hanging, so callers wrap it in ASSERT_TRUE before
    // they read a result.
    bool finished() {
        return waitUntil([this] { return controller.isFinished(); }, std::chrono::seconds(20));
    }

    ManualClock clock;
    RequestRunnerService service{[this] {
        RequestRunnerService::Dependencies deps;
        deps.clock = &clock;
        return deps;
    }()};
    RequestRunnerController controller;
    int changes = 0;
};

} // namespace

TEST(RequestRunnerController, TheStagesThenTheAnswerOnTheClockItIsGiven) {
    // The head goes out at once and the two body bytes are held until release(), which keeps the
    // run open in its waiting stage while the test looks at it.
    ScriptedHttpPeer peer(
        PeerScript{{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", 0}, {"ok", PeerScript::kHeld}}});
    Runner r(peer.base());
    EXPECT_EQ(r.controller.url(), peer.base() + QStringLiteral("/items?x=1"));
    EXPECT_FALSE(r.controller.isRunning()) << "nothing runs before start";
    r.controller.start();
    EXPECT_TRUE(r.controller.isRunning());
    ASSERT_TRUE(waitUntil([&] { return peer.holds(); }));
    ASSERT_TRUE(waitUntil([&] { return r.controller.stages().current == RequestStage::waiting; }));
    EXPECT_FALSE(r.controller.isFinished());
    EXPECT_EQ(r.controller.stages().seen,
              QList<RequestStage>({RequestStage::resolving, RequestStage::connecting, RequestStage::sending,
                                   RequestStage::waiting}));
    // The clock moves only here, while the body is held. That is why elapsed can be compared with
    // exactly 250 ms, however long the real exchange took.
    r.clock.advance(250ms);
    peer.release();
    ASSERT_TRUE(r.finished());
    ASSERT_TRUE(r.controller.result());
    EXPECT_EQ(r.controller.result()->statusCode, 200);
    EXPECT_EQ(r.controller.result()->bodyBytes, "ok");
    EXPECT_EQ(r.controller.result()->elapsed, 250ms);
    EXPECT_FALSE(r.controller.stages().current);
    // Every stage came without the clock moving.
    for (const auto& [stage, ms] : r.controller.stages().times) {
        EXPECT_EQ(ms, 0) << int(stage);
    }
    // A lower bound, so additional change signals do not break the test.
    EXPECT_GE(r.changes, 6);
    EXPECT_FALSE(r.controller.isRunning());
}

TEST(RequestRunnerController, AFailureEndsTheRunAndAStartBeginsAgainFromEmptyStages) {
    ScriptedHttpPeer peer(PeerScript::answer("HTTP/1.1 204 No Content\r\n\r\n"));
    // The port is read while the peer still listens. Once it stops, the number belongs to a real
    // loopback port where nobody accepts, and the connection is refused.
    const quint16 port = peer.port();
    peer.stopListening();
    Runner r(QStringLiteral("http://127.0.0.1:%1").arg(port));
    r.controller.start();
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(r.controller.errorText(), QStringLiteral("Сервер не принимает соединения"));
    EXPECT_EQ(r.controller.stages().seen.back(), RequestStage::failed);
    EXPECT_EQ(r.controller.stages().details.at(RequestStage::failed),
              QStringLiteral("Сервер не принимает соединения"));
    EXPECT_FALSE(r.controller.result());

    ScriptedHttpPeer again(PeerScript::answer("HTTP/1.1 204 No Content\r\n\r\n"));
    Runner second(again.base());
    second.controller.start();
    // The request count of 1 below proves that this call sent nothing.
    second.controller.start(); // while it runs: nothing
    ASSERT_TRUE(second.finished());
    EXPECT_EQ(again.requests.size(), 1);
    // The checks right after this call run before the event loop is entered again, so they see the
    // state start() itself has reset.
    second.controller.start(); // once it has finished: from empty stages
    EXPECT_FALSE(second.controller.isFinished());
    EXPECT_TRUE(second.controller.stages().seen.isEmpty());
    EXPECT_FALSE(second.controller.result());
    ASSERT_TRUE(second.finished());
    EXPECT_EQ(again.requests.size(), 2);
    EXPECT_EQ(second.controller.result()->statusCode, 204);
}

TEST(RequestRunnerController, DroppingTheControllerAbortsItsRun) {
    ScriptedHttpPeer peer(PeerScript{{{"HTTP/1.1 200 OK\r\n\r\n", 0}}, false, -1});
    // Held by pointer so that the controller can be destroyed while the peer lives on to count the
    // closed connection.
    auto r = std::make_unique<Runner>(peer.base());
    r->controller.start();
    // Waits until part of the answer has been sent, so the drop hits a run in progress and not one
    // that has yet to connect.
    ASSERT_TRUE(waitUntil([&] { return peer.streamed > 0; }));
    r.reset();
    EXPECT_TRUE(waitUntil([&] { return peer.closedByClient == 1; }));
}
