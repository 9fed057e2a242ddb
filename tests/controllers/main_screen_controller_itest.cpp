// The main-screen controller on the real services against the local log service: the first
// load, live messages of a joined collaboration, and the list following another user's changes
// through "collaborations:changed" on the stream.
#include "controllers/main_screen_controller.h"

#include "services/console/service_fixture.h"
#include "services/console/web_socket_service.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Gives each test a signed-in member on this device, a second user who acts through plain HTTP
// calls, and a controller wired to the fixture's API and storage. A test signs in first and starts
// the controller afterwards, since the stream is built from the stored session.
class ControllerOnServiceTest : public ServiceTest {
protected:
    void TearDown() override {
        // The controller uses the API client and the storage of the base fixture, so it has to go
        // before they do.
        controller.reset();
        ServiceTest::TearDown();
    }

    // Signs in here; the other user acts from a second client with its own token.
    void signInHereAndElsewhere() {
        memberLogin = uniqueLogin();
        const Json creds = {{"login", memberLogin.toStdString()}, {"pass", "secret"}};
        ASSERT_EQ(service->post(QStringLiteral("/registration"), creds).status, 200);
        // The member signs in through the real API client, unlike the owner below, so that this
        // device's session is the one the controller and its stream run on.
        ASSERT_EQ(outcomeOf(api->auth(memberLogin, QStringLiteral("secret"))).kind, Outcome::Ok);
        ownerToken =
            QString::fromStdString(service->registerAndLogin(uniqueLogin(), "secret").value("token", ""));
        // A missing token was turned into an empty text above, so it is caught here and not in a
        // later call.
        ASSERT_FALSE(ownerToken.isEmpty());
    }

    Json ownerCreates(const char* name) {
        const HttpResult r =
            service->callAs(ownerToken, "POST", QStringLiteral("/collaborations"), {{"name", name}});
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(r.status, 200);
        return r.json()["collaboration"];
    }

    void startController() {
        MainScreenController::Dependencies deps;
        deps.api = api.get();
        deps.storage = storage;
        // The controller calls this when it needs its stream, and the session is read from the
        // storage at that moment. The lambda refers to the fixture, which outlives the controller.
        deps.createStream = [this] {
            return std::make_unique<WebSocketService>(
                WebSocketService::ofStoredSession(*storage, config, nullptr));
        };
        controller = std::make_unique<MainScreenController>(std::move(deps));
        // The stored state is loaded before the stream connects, and the helper returns once the
        // connection is up, so tests can rely on both.
        runTask(controller->initialize());
        runTask(controller->connectWebSocket([this] { ++connectedRuns; }));
        ASSERT_TRUE(waitUntil([&] { return controller->isConnected(); }));
    }

    QString memberLogin;
    QString ownerToken;
    int connectedRuns = 0;
    std::unique_ptr<MainScreenController> controller;
};

TEST_F(ControllerOnServiceTest, JoinedCollaborationStreamsAndFollowsTheOwnersChanges) {
    signInHereAndElsewhere();
    const Json team = ownerCreates("Team");
    startController();
    EXPECT_EQ(controller->username(), memberLogin);
    ASSERT_TRUE(controller->consumerKey());
    EXPECT_TRUE(controller->authStatus().isAuthenticated);
    EXPECT_EQ(connectedRuns, 1);
    // The team exists already, but this user has not joined it, so it must not be listed.
    EXPECT_TRUE(controller->collaborations().isEmpty());

    // An invitation as it might be pasted from a chat: the controller has to find the token
    // between the path and the query added at the end.
    const QString link = service->baseUrl() + QStringLiteral("/join/") +
                         QString::fromStdString(team.value("inviteToken", "")) + QStringLiteral("?utm=chat");
    const Json answer = runTask(controller->joinByInvite(link));
    // The default is the opposite of the expected value, so an answer without the field fails. The
    // second join below turns it round for the same reason.
    EXPECT_EQ(answer.value("alreadyMember", true), false);
    const qint64 teamId = team.value("id", 0);
    EXPECT_EQ(controller->activeCollaborationId(), teamId);
    ASSERT_EQ(controller->collaborations().size(), 1);
    EXPECT_EQ(controller->activeSourceName(), QStringLiteral("Team"));
    EXPECT_EQ(runTask(controller->joinByInvite(link)).value("alreadyMember", false), true);

    // Messages of the team's key and of the own key both arrive; each source shows its own.
    const std::string teamKey = team.value("consumerKey", "");
    ASSERT_EQ(service->post(QStringLiteral("/sendmess"), {{"key", teamKey}, {"msg", "from the team"}}).status,
              200);
    ASSERT_EQ(service
                  ->post(QStringLiteral("/sendmess"),
                         {{"key", controller->consumerKey()->toStdString()}, {"msg", "mine"}})
                  .status,
              200);
    // Both messages are held, though the active source shows one of them. Switching the source
    // then changes what is shown without another delivery.
    ASSERT_TRUE(waitUntil([&] { return controller->messageCount() == 2; }));
    EXPECT_EQ(controller->activeMessages().size(), 1);
    EXPECT_EQ(controller->activeMessages().front()->displayContent(), QStringLiteral("from the team"));
    controller->selectSource(std::nullopt);
    EXPECT_EQ(controller->activeMessages().front()->displayContent(), QStringLiteral("mine"));
    controller->selectSource(teamId);

    // The owner adds a second collaboration for nobody else and then removes this user from the
    // team: only the removal concerns this user, and the stream says so.
    ownerCreates("Private");
    const Json details =
        service->callAs(ownerToken, "GET", QStringLiteral("/collaborations/%1").arg(teamId)).json();
    // The owner's view of the team is the source of the member's id, found by login, because the
    // removal below addresses members by id.
    qint64 memberId = 0;
    for (const Json& m : details["collaboration"]["members"]) {
        if (m.value("login", "") == memberLogin.toStdString()) {
            memberId = m.value("id", 0);
        }
    }
    // Counts the notifications during which the list shows as loading. The refresh caused by the
    // stream must stay silent, so the count has to remain 0.
    int loadingShown = 0;
    QObject::connect(controller.get(), &MainScreenController::changed, controller.get(),
                     [&] { loadingShown += controller->isLoadingCollaborations() ? 1 : 0; });
    ASSERT_EQ(service
                  ->callAs(ownerToken, "DELETE",
                           QStringLiteral("/collaborations/%1/members/%2").arg(teamId).arg(memberId))
                  .status,
              200);
    // Nothing here asks for the list; the removal gets through by the stream. With the active team
    // gone, the controller falls back to the own key.
    ASSERT_TRUE(waitUntil([&] { return controller->collaborations().isEmpty(); }));
    EXPECT_EQ(controller->activeCollaborationId(), std::nullopt);
    EXPECT_EQ(controller->activeSourceName(), QStringLiteral("Мой ключ"));
    EXPECT_EQ(loadingShown, 0);
}

TEST_F(ControllerOnServiceTest, OwnCollaborationsThroughTheController) {
    signInHereAndElsewhere();
    startController();
    const Collaboration mine = runTask(controller->createCollaboration(QStringLiteral("Мой проект")));
    EXPECT_EQ(controller->activeCollaborationId(), mine.id);
    ASSERT_EQ(controller->collaborations().size(), 1);
    EXPECT_TRUE(controller->collaborations()[0].isOwner);
    EXPECT_EQ(controller->activeSourceKey(), mine.consumerKey);

    // Refused by the service: the failure reaches the caller and the state stays.
    const Json other = ownerCreates("Other");
    // This user is not a member of the other collaboration, and the service's refusal comes back
    // as an API failure.
    const Outcome refused = outcomeOf(controller->leaveCollaboration(other.value("id", 0)));
    EXPECT_EQ(refused.kind, Outcome::Api);
    EXPECT_EQ(controller->activeCollaborationId(), mine.id);
    // An owner trying to leave their own collaboration is refused too, but with a different kind
    // of failure than the case above.
    const Outcome owner = outcomeOf(controller->leaveCollaboration(mine.id));
    EXPECT_EQ(owner.kind, Outcome::Auth);

    // Empties the service's record of requests, so that the empty record below proves the
    // unreadable link was turned down before anything was sent.
    ASSERT_EQ(service->post(QStringLiteral("/__test/reset-requests"), Json::object()).status, 200);
    const Outcome unreadable = outcomeOf(controller->joinByInvite(QStringLiteral("https://h/invite/abc")));
    EXPECT_EQ(unreadable.text, QStringLiteral("Не удалось распознать ссылку-приглашение"));
    EXPECT_TRUE(service->requests().empty());

    runTask(controller->deleteCollaboration(mine.id));
    EXPECT_EQ(controller->activeCollaborationId(), std::nullopt);
    EXPECT_TRUE(controller->collaborations().isEmpty());

    controller->dispose();
    // The service sees the closed stream a little later than dispose() returns, so its list of
    // open streams is polled until it is empty.
    ASSERT_TRUE(
        waitUntil([&] { return service->get(QStringLiteral("/__test/stream")).json()["open"].empty(); }));
}

// Signing this device out from elsewhere reaches the running stream: the service drops it, its
// reconnect is refused, and the controller reports the refused session, on which the screen
// returns to sign-in. Signing out only the other device leaves this one streaming.
TEST_F(ControllerOnServiceTest, EndingThisSessionElsewhereEndsTheStreamHere) {
    struct Case {
        const char* name;
        // Done from the other device with its token; the id is this device's session.
        std::function<HttpResult(DevService&, const QString& token, const QString& id)> end;
        // True when the action also ends this device's session, false when the stream here has to
        // survive it.
        bool endsHere;
    };
    const std::vector<Case> cases = {
        {"everywhere",
         [](DevService& s, const QString& token, const QString&) {
             return s.callAs(token, "POST", QStringLiteral("/logout-all"));
         },
         true},
        {"this session from the sessions list",
         [](DevService& s, const QString& token, const QString& id) {
             return s.callAs(token, "DELETE", QStringLiteral("/sessions/") + id);
         },
         true},
        {"only the other device",
         [](DevService& s, const QString& token, const QString&) {
             return s.callAs(token, "POST", QStringLiteral("/logout"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's controller still runs on the old session, so it goes before a new
        // user signs in on the same storage.
        controller.reset();
        signInHereAndElsewhere();
        const Json creds = {{"login", memberLogin.toStdString()}, {"pass", "secret"}};
        // A plain request signs the same user in a second time. The token stays in this variable
        // and the stored session of this device is not replaced.
        const QString otherDevice =
            QString::fromStdString(service->post(QStringLiteral("/auth"), creds).json().value("token", ""));
        ASSERT_FALSE(otherDevice.isEmpty());
        // Read before the session is ended, as the case that removes one entry from the sessions
        // list needs this id.
        const std::optional<QString> here = runTask(storage->getSessionId());
        ASSERT_TRUE(here);
        startController();
        int refused = 0;
        QObject::connect(controller.get(), &MainScreenController::sessionRefused, controller.get(),
                         [&] { ++refused; });

        ASSERT_EQ(c.end(*service, otherDevice, *here).status, 200);
        if (c.endsHere) {
            ASSERT_TRUE(waitUntil([&] { return !controller->isConnected(); }));
            // The drop is noticed first and the refusal follows with the reconnect, so the two are
            // waited for in that order.
            ASSERT_TRUE(waitUntil([&] { return refused == 1; }));
            // The last connection the service saw is the reconnect, and it was not admitted.
            const Json seen = service->get(QStringLiteral("/__test/stream")).json()["seen"].back();
            EXPECT_EQ(seen["admitted"], false);
            continue;
        }
        // A message sent after the other device left still arrives here.
        ASSERT_EQ(service
                      ->post(QStringLiteral("/sendmess"),
                             {{"key", controller->consumerKey()->toStdString()}, {"msg", "still here"}})
                      .status,
                  200);
        ASSERT_TRUE(waitUntil([&] { return controller->messageCount() == 1; }));
        EXPECT_TRUE(controller->isConnected());
        // Checked after the message has arrived, so the stream has been shown to work past the
        // other device's sign-out.
        EXPECT_EQ(refused, 0);
    }
}

} // namespace
