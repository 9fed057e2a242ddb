/*
 * Starts the development service as a process of its own and checks it over HTTP, from its life
 * cycle to the answers of its REST paths. The first two tests cover the port, the record of
 * requests, a restart and the end of the process when its input closes. The long test is one story
 * of two accounts: a token, session id or invite made by one step is the input of later ones, so
 * the steps cannot be reordered freely. Account sends its current token with each call, and
 * expectAnswer makes the checks that the answers share.
 */
#include "support/dev_service.h"

#include "services/console/token_payload.h"

#include <gtest/gtest.h>

using velmora::Json;
using velmora::test::DevService;
using velmora::test::HttpResult;

namespace {

TEST(DevService, StartsOnAFreeLoopbackPortAndRecordsRequests) {
    DevService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    EXPECT_GT(service.port(), 0);
    ASSERT_TRUE(service.setSwitches({{"example", true}}));
    // The reply is not looked at: what counts is that the request stands last in the record.
    service.get(QStringLiteral("/no-such-path"));
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().value("path", ""), "/no-such-path");
    // The port was picked at the first start and must survive the restart, or a client that holds
    // the address would lose the service.
    const int port = service.port();
    ASSERT_TRUE(service.restart());
    EXPECT_EQ(service.port(), port);
}

// The service ends with the program that started it: that program's end, an abort included,
// closes the pipe the service reads, and the service goes with it.
TEST(DevService, EndsWhenThePipeFromItsParentCloses) {
    DevService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    // An answered request shows that the service was really up; without it, a process that had
    // ended early would pass the checks below.
    EXPECT_EQ(service.get(QStringLiteral("/__test/requests")).status, 200);
    service.closeInput();
    EXPECT_TRUE(service.waitForExit(std::chrono::seconds(10))) << "the service outlived its parent";
    EXPECT_FALSE(service.isRunning());
}

// One account's view of the service: its calls carry its token.
struct Account {
    // Held by reference, so the service must outlive the account.
    DevService& service;
    // Empty until the test fills it from an answer. It is read at the time of each call, so a new
    // value takes effect from the next call on.
    std::string token;

    HttpResult call(const QByteArray& method, const QString& path, const Json& body = Json()) const {
        return service.callAs(QString::fromStdString(token), method, path, body);
    }
};

// Refusals are held to the same rule as successes: a 404 must carry a JSON object too. The checks
// do not stop the test, and step names the call that failed among many similar ones.
void expectAnswer(const HttpResult& result, int status, const char* step) {
    EXPECT_EQ(result.status, status) << step << ": " << result.body.toStdString();
    EXPECT_TRUE(result.json().is_object()) << step << ": every answer is a JSON object";
}

// Every REST row the program calls, in the order a user meets them, with the members it reads.
TEST(DevService, AnswersEveryRowOfTheServiceContract) {
    DevService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    Account ann{service, {}};
    Account bob{service, {}};
    const Json annCredentials = {{"login", "ann"}, {"pass", "secret"}};

    HttpResult r = ann.call("POST", QStringLiteral("/registration"), annCredentials);
    expectAnswer(r, 200, "registration");
    Json j = r.json();
    EXPECT_EQ(j.value("status", ""), "ok");
    EXPECT_EQ(j["user"].value("login", ""), "ann");
    const std::string annKey = j.value("consumerKey", "");
    EXPECT_FALSE(annKey.empty());
    // The name is taken by now, so the same credentials give 409; the call after this one repeats
    // the attempt to read the message.
    expectAnswer(ann.call("POST", QStringLiteral("/registration"), annCredentials), 409, "login taken");
    EXPECT_EQ(ann.call("POST", QStringLiteral("/registration"), annCredentials).json().value("msg", ""),
              "Логин занят");

    // A failed login must not open a session, or the count of two further down would be three.
    expectAnswer(ann.call("POST", QStringLiteral("/auth"), {{"login", "ann"}, {"pass", "wrong"}}), 401,
                 "wrong password");
    r = ann.call("POST", QStringLiteral("/auth"), annCredentials);
    expectAnswer(r, 200, "login");
    j = r.json();
    EXPECT_EQ(j.value("status", ""), "ok");
    ann.token = j.value("token", "");
    EXPECT_EQ(velmora::extractConsumerKeyFromJWT(QString::fromStdString(ann.token)),
              QString::fromStdString(annKey))
        << "the token's payload carries the consumer key";

    expectAnswer(ann.call("GET", QStringLiteral("/whoami")), 200, "whoami");
    EXPECT_EQ(ann.call("GET", QStringLiteral("/whoami")).json().value("status", ""), "ok");
    // A temporary account with an empty token plays a caller who has not logged in.
    expectAnswer(Account{service, {}}.call("GET", QStringLiteral("/whoami")), 401, "whoami unsigned");

    // The registration opened a session of its own: two now, this one marked.
    r = ann.call("GET", QStringLiteral("/sessions"));
    expectAnswer(r, 200, "sessions");
    const Json sessions = r.json().value("sessions", Json::array());
    ASSERT_EQ(sessions.size(), 2u);
    std::string otherSession;
    // The token in use came from the login, so the entry not marked as current is the session
    // opened by the registration.
    for (const Json& s : sessions) {
        EXPECT_TRUE(s.contains("lastActive"));
        if (!s.value("current", false)) {
            otherSession = s.value("sessionId", "");
        }
    }
    // With an empty id the path below would name no session, so the test cannot usefully go on.
    ASSERT_FALSE(otherSession.empty());
    // Ends the other session only: ann's own token must keep working for the steps that follow.
    r = ann.call("DELETE", QStringLiteral("/sessions/") + QString::fromStdString(otherSession));
    expectAnswer(r, 200, "terminate session");
    EXPECT_EQ(r.json().value("status", ""), "ok");
    expectAnswer(ann.call("DELETE", QStringLiteral("/sessions/no-such")), 404, "unknown session");

    r = ann.call("POST", QStringLiteral("/collaborations"), {{"name", "QA Team"}});
    expectAnswer(r, 200, "create collaboration");
    const Json created = r.json().value("collaboration", Json::object());
    // The service gives ids as numbers, while the paths below need them as text.
    const QString id = QString::number(created.value("id", 0));
    const std::string invite = created.value("inviteToken", "");
    const std::string sharedKey = created.value("consumerKey", "");
    EXPECT_TRUE(created.value("isOwner", false));
    EXPECT_FALSE(invite.empty());
    r = ann.call("GET", QStringLiteral("/collaborations"));
    expectAnswer(r, 200, "list collaborations");
    EXPECT_EQ(r.json().value("collaborations", Json::array()).size(), 1u);

    r = bob.call("POST", QStringLiteral("/registration"), {{"login", "bob"}, {"pass", "pw"}});
    // Bob takes his token from the registration answer and never logs in, which works because
    // registering opens a session.
    bob.token = r.json().value("token", "");
    const QString join = QStringLiteral("/collaborations/join/") + QString::fromStdString(invite);
    r = bob.call("POST", join);
    expectAnswer(r, 200, "join");
    // The default is the opposite of the expected value, here and in the repeated join below, so
    // an answer that lacks the member fails the check.
    EXPECT_EQ(r.json().value("alreadyMember", true), false);
    EXPECT_EQ(QString::number(r.json().value("collaborationId", 0)), id);
    EXPECT_EQ(bob.call("POST", join).json().value("alreadyMember", false), true);
    expectAnswer(bob.call("POST", QStringLiteral("/collaborations/join/nope")), 404, "unknown invite");

    r = bob.call("GET", QStringLiteral("/collaborations/") + id);
    expectAnswer(r, 200, "details");
    const Json members = r.json()["collaboration"].value("members", Json::array());
    ASSERT_EQ(members.size(), 2u);
    // Bob is read from the second place, which relies on the owner being listed first.
    const QString bobId = QString::number(members[1].value("id", 0));
    EXPECT_EQ(members[1].value("role", ""), "member");

    // Messages sent with the shared key reach the members; an unknown key is refused.
    expectAnswer(service.post(QStringLiteral("/sendmess"), {{"key", sharedKey}, {"mess", "hi"}}), 200,
                 "sendmess");
    // Neither message is sent on behalf of an account; the key in the body alone decides between
    // 200 and 404.
    expectAnswer(service.post(QStringLiteral("/sendmess"), {{"key", "ck_unknown"}, {"mess", "hi"}}), 404,
                 "sendmess unknown key");

    const QString bobMember = QStringLiteral("/collaborations/") + id + QStringLiteral("/members/") + bobId;
    expectAnswer(bob.call("DELETE", bobMember), 403, "member removes a member");
    expectAnswer(ann.call("DELETE", bobMember), 200, "owner removes a member");
    // As a plain member bob got 403 for a removal he may not make. Once removed he gets 404, the
    // answer given for things that do not exist.
    expectAnswer(bob.call("GET", QStringLiteral("/collaborations/") + id), 404, "removed member");
    // The invite outlives the removal. Bob has to be a member again for the leave to mean
    // something, and after it he is the non-member that the delete step needs.
    expectAnswer(bob.call("POST", join), 200, "join again");
    expectAnswer(bob.call("POST", QStringLiteral("/collaborations/") + id + QStringLiteral("/leave")), 200,
                 "leave");
    expectAnswer(bob.call("DELETE", QStringLiteral("/collaborations/") + id), 404, "delete by a non-member");
    expectAnswer(ann.call("DELETE", QStringLiteral("/collaborations/") + id), 200, "delete");
    EXPECT_TRUE(
        ann.call("GET", QStringLiteral("/collaborations")).json().value("collaborations", Json()).empty());

    expectAnswer(ann.call("POST", QStringLiteral("/logout")), 200, "logout");
    // The token that worked up to here must be refused once its session is closed; bob's is
    // checked the same way after logout-all.
    expectAnswer(ann.call("GET", QStringLiteral("/whoami")), 401, "after logout");
    expectAnswer(bob.call("POST", QStringLiteral("/logout-all")), 200, "logout-all");
    expectAnswer(bob.call("GET", QStringLiteral("/whoami")), 401, "after logout-all");
}

} // namespace
