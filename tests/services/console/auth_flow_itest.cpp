// Signing in, registering, signing out and the identity checks against the local service: what is
// stored, what each failure reads, and the sessions calls with ids from outside.

#include "service_fixture.h"

#include "platform/time/manual_clock.h"
#include "services/console/auth_repository.h"
#include "services/console/session_repository.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// A snapshot of everything a sign-in leaves in storage. The optionals keep "nothing stored" apart
// from "stored but empty".
struct Stored {
    std::optional<QString> token, consumerKey, sessionId;
    std::optional<User> user;
};

// A token whose payload is the given JSON (the client checks no signature).
std::string tokenWithPayload(const Json& payload) {
    // A token is three parts joined by dots, and the payload is the middle one. It has to be
    // base64url without padding, since "+", "/" and "=" do not belong in that form. The outer two
    // parts are the same for any payload.
    const QByteArray body = QByteArray::fromStdString(writeJson(payload))
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return "eyJhbGciOiJIUzI1NiJ9." + body.toStdString() + ".c2ln";
}

class AuthFlowTest : public ServiceTest {
protected:
    Stored stored() {
        // The values fill Stored by position, so their order must follow its members. The three
        // QStrings would be mixed up without a compile error if two of them were swapped.
        return {runTask(storage->getToken()), runTask(storage->getConsumerKey()),
                runTask(storage->getSessionId()), runTask(storage->getUser())};
    }

    // An account that exists on the service; the client's storage stays empty.
    QString account(const QString& password = QStringLiteral("secret")) {
        const QString login = uniqueLogin();
        const Json creds = {{"login", login.toStdString()}, {"pass", password.toStdString()}};
        // Sent through the service helper and not through api, so the client saves nothing. An
        // EXPECT is used because ASSERT macros only compile in functions returning void.
        EXPECT_EQ(service->post(QStringLiteral("/registration"), creds).status, 200);
        return login;
    }
};

TEST_F(AuthFlowTest, LoginStoresTokenKeyFromTheTokenUserAndSessionId) {
    const QString login = account();
    const Outcome out = outcomeOf(api->auth(login, QStringLiteral("secret")));
    ASSERT_EQ(out.kind, Outcome::Ok) << out.text.toStdString();
    const Stored s = stored();
    // Stops the test if anything is missing, as all four optionals are dereferenced below.
    ASSERT_TRUE(s.token && s.consumerKey && s.sessionId && s.user);
    EXPECT_EQ(s.token->toStdString(), out.answer.value("token", ""));
    EXPECT_EQ(s.sessionId->toStdString(), out.answer.value("sessionId", ""));
    EXPECT_EQ(s.user->login, login);
    EXPECT_TRUE(s.consumerKey->startsWith(QStringLiteral("ck_")));
    // The user object has a key field of its own, which must agree with the key stored separately.
    EXPECT_EQ(s.user->consumerKey, s.consumerKey);
    // The secrets went to the secure store, the user and the session id to the preferences.
    EXPECT_EQ(secure.values["jwt_token"], *s.token);
    EXPECT_EQ(secure.values["consumer_key"], *s.consumerKey);
    EXPECT_EQ(prefs.getString(QStringLiteral("session_id")), s.sessionId);
    const Json storedUser = parseJson(prefs.getString(QStringLiteral("user")).value_or(QString()));
    EXPECT_EQ(storedUser.value("login", ""), login.toStdString());
    // Finding the secrets in the secure store is not enough: a second copy under the same names in
    // the preferences must fail too.
    EXPECT_FALSE(prefs.contains(QStringLiteral("jwt_token")) ||
                 prefs.contains(QStringLiteral("consumer_key")));
    // The stored session is accepted by the service.
    EXPECT_TRUE(runTask(api->checkAuth()));
    // The body went out with the names the service reads.
    const auto requests = received("/auth");
    // The account was made through /registration, so the one request to /auth is the client's own.
    // The body is then compared as a whole, and an extra field would fail.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(parseJson(requests[0].value("body", "")),
              Json({{"login", login.toStdString()}, {"pass", "secret"}}));
}

TEST_F(AuthFlowTest, TheTokensKeyReplacesTheKeyTheUserObjectCarries) {
    // The two keys differ so that the result tells where it came from: CK-token sits in the
    // token's payload, CK-other in the user object.
    answerWith(QStringLiteral("/auth"), 200,
               {{"json",
                 {{"status", "ok"},
                  {"token", tokenWithPayload({{"consumerKey", "CK-token"}})},
                  {"user", {{"login", "ann"}, {"consumerKey", "CK-other"}}},
                  {"sessionId", "S-1"}}}});
    ASSERT_EQ(outcomeOf(api->auth(QStringLiteral("ann"), QStringLiteral("x"))).kind, Outcome::Ok);
    const Stored s = stored();
    EXPECT_EQ(s.consumerKey, QStringLiteral("CK-token"));
    ASSERT_TRUE(s.user);
    // The user is saved with the token's key written into it, so CK-other survives nowhere in what
    // is stored.
    EXPECT_EQ(s.user->consumerKey, QStringLiteral("CK-token"));
    EXPECT_EQ(s.sessionId, QStringLiteral("S-1"));
}

TEST_F(AuthFlowTest, ATokenWithoutKeyFallsBackToTheAnswersKeyOnlyForRegistration) {
    ASSERT_TRUE(service->setSwitches({{"tokenWithoutConsumerKey", true}}));
    const QString login = uniqueLogin();
    const Outcome reg = outcomeOf(api->registerUser(login, QStringLiteral("pw")));
    ASSERT_EQ(reg.kind, Outcome::Ok) << reg.text.toStdString();
    EXPECT_EQ(stored().consumerKey->toStdString(), reg.answer.value("consumerKey", ""));

    // The registration has just stored a key. Left in place, it would hide that the login below
    // stores none.
    runTask(storage->clearAuthData());
    ASSERT_EQ(outcomeOf(api->auth(login, QStringLiteral("pw"))).kind, Outcome::Ok);
    const Stored s = stored();
    EXPECT_TRUE(s.token.has_value());
    // A login without a key still succeeds and keeps the token; the absence shows only in storage.
    EXPECT_FALSE(s.consumerKey.has_value());
}

TEST_F(AuthFlowTest, AnOkAnswerWithoutStatusOkStoresNothingAndTheRepositoryReportsIt) {
    for (const char* path : {"/auth", "/registration"}) {
        SCOPED_TRACE(path);
        answerWith(QString::fromLatin1(path), 200,
                   {{"json", {{"status", "error"}, {"msg", "Аккаунт заблокирован"}}}});
        // The two layers differ. The api call hands the answer back as a normal result although
        // its status is "error"; the repository below turns the same answer into a failure that
        // carries msg.
        const Json answer = std::string(path) == "/auth"
                                ? runTask(api->auth(QStringLiteral("ann"), QStringLiteral("x")))
                                : runTask(api->registerUser(QStringLiteral("ann"), QStringLiteral("x")));
        EXPECT_EQ(answer.value("status", ""), "error");
        const AuthRepository repository({api.get(), storage});
        const Outcome out =
            std::string(path) == "/auth"
                ? outcomeOf(repository.login(QStringLiteral("ann"), QStringLiteral("x")))
                : outcomeOf(repository.registerUser(QStringLiteral("ann"), QStringLiteral("x")));
        EXPECT_EQ(out.kind, Outcome::Api);
        EXPECT_EQ(out.text, QStringLiteral("Аккаунт заблокирован"));
        // Read after both calls, so it covers the direct one and the one through the repository.
        const Stored s = stored();
        EXPECT_FALSE(s.token || s.consumerKey || s.sessionId || s.user);
    }
    // With neither status nor msg the repository has no text to pass on and uses its own wording
    // for a failed login.
    answerWith(QStringLiteral("/auth"), 200, {{"json", Json::object()}});
    const Outcome out =
        outcomeOf(AuthRepository({api.get(), storage}).login(QStringLiteral("ann"), QStringLiteral("x")));
    EXPECT_EQ(out.text, QStringLiteral("Не удалось войти"));
}

// A login that must fail: the switches to set on the service, then the expected kind and text.
// Empty switches leave the service to answer by itself.
struct FailureCase {
    const char* name;
    Json switches;
    Outcome::Kind kind;
    const char* text;
};

TEST_F(AuthFlowTest, LoginFailuresReadAsTheServiceOrTheTransportSays) {
    const QString login = account();
    // The account exists and the password sent is wrong in every round, so the first case gets the
    // service's own refusal. In the others the switches decide the answer. The unreadable page is
    // of kind Format here, while the common mapping makes it Api.
    const std::vector<FailureCase> cases = {
        {"wrong password", Json::object(), Outcome::Auth, "Неверный логин или пароль"},
        {"refused with 401 and no msg",
         {{"refuseLogins", {{"status", 401}, {"msg", nullptr}}}},
         Outcome::Auth,
         "Сессия истекла"},
        // Unlike every other call, a 403 to the login shows the service's text.
        {"refused with 403 and msg",
         {{"refuseLogins", {{"status", 403}, {"msg", "Вход временно запрещён"}}}},
         Outcome::Api,
         "Вход временно запрещён"},
        {"refused with 403 and no msg",
         {{"refuseLogins", {{"status", 403}, {"msg", nullptr}}}},
         Outcome::Api,
         "Ошибка 403"},
        {"empty body", {{"emptyBody", {{"status", 200}}}}, Outcome::Api, "Пустой ответ от сервера"},
        // No "Ошибка соединения: " in front: the login passes these on as they are.
        {"HTML page", {{"htmlError", {{"status", 502}}}}, Outcome::Format, "Ответ сервера не является JSON"},
        {"head too late", {{"slowHead", {{"ms", 4000}}}}, Outcome::Api, "Сервер не ответил за 1500 мс"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Short only where the head is held back: a loaded machine answers the rest slowly too.
        api->setHeadTimeout(c.switches.contains("slowHead") ? std::chrono::milliseconds(1500)
                                                            : std::chrono::milliseconds(8000));
        // Switches stay on until they are reset or changed, so without this the empty body of one
        // case would still be in force when the HTML page is due.
        ASSERT_EQ(service->post(QStringLiteral("/__test/reset-switches"), Json::object()).status, 200);
        if (!c.switches.empty()) {
            ASSERT_TRUE(service->setSwitches(c.switches));
        }
        const Outcome out = outcomeOf(api->auth(login, QStringLiteral("wrong")));
        EXPECT_STREQ(kindName(out.kind), kindName(c.kind));
        EXPECT_EQ(out.text.toStdString(), c.text);
    }
    // Checked once after all rounds: a token saved by any of the failed logins would still be
    // there.
    EXPECT_FALSE(stored().token.has_value());
}

TEST_F(AuthFlowTest, RegistrationFailuresGoThroughTheCommonMapping) {
    // Registered beforehand, so the refusal below is the service's genuine answer to a login in
    // use.
    const QString taken = account();
    Outcome out = outcomeOf(api->registerUser(taken, QStringLiteral("pw")));
    EXPECT_EQ(out.kind, Outcome::Api);
    EXPECT_EQ(out.text, QStringLiteral("Логин занят"));

    ASSERT_TRUE(service->setSwitches({{"htmlError", {{"status", 502}}}}));
    out = outcomeOf(api->registerUser(uniqueLogin(), QStringLiteral("pw")));
    EXPECT_EQ(out.text, QStringLiteral("Ошибка соединения: Ответ сервера не является JSON"));

    // The HTML page from the step above must be switched off by name, because setting new switches
    // leaves the earlier ones on.
    ASSERT_TRUE(service->setSwitches(
        {{"htmlError", false}, {"answers", {{{"path", "/registration"}, {"status", 403}}}}}));
    out = outcomeOf(api->registerUser(uniqueLogin(), QStringLiteral("pw")));
    EXPECT_EQ(out.kind, Outcome::Auth);
    EXPECT_EQ(out.text, QStringLiteral("Доступ запрещен"));
}

TEST_F(AuthFlowTest, LogoutEndsTheSessionOnTheServiceAndClearsIt) {
    const QString login = account();
    ASSERT_EQ(outcomeOf(api->auth(login, QStringLiteral("secret"))).kind, Outcome::Ok);
    // Copied before the logout, which wipes it from storage. It is put back afterwards to show
    // that the session has ended on the service and was not merely forgotten by the client.
    const QString token = *stored().token;
    ASSERT_EQ(outcomeOf(api->logout()).kind, Outcome::Ok);
    const Stored s = stored();
    EXPECT_FALSE(s.token || s.consumerKey || s.sessionId || s.user);
    // The old token no longer works.
    runTask(storage->saveToken(token));
    EXPECT_EQ(runTask(api->getAuthStatusInfo()).message, QStringLiteral("Сессия истекла"));
}

TEST_F(AuthFlowTest, LogoutAllEndsEverySessionOfTheUser) {
    const QString login = account();
    // A second session of the same user, opened past the client so that its token never enters
    // storage. The client then signs in with a session of its own.
    const Json other =
        service->post(QStringLiteral("/auth"), {{"login", login.toStdString()}, {"pass", "secret"}}).json();
    ASSERT_EQ(outcomeOf(api->auth(login, QStringLiteral("secret"))).kind, Outcome::Ok);
    ASSERT_EQ(outcomeOf(api->logoutAll()).kind, Outcome::Ok);
    // The client's storage is filled with the other session's token, so the false below speaks for
    // that session and not for the one that called logoutAll.
    runTask(storage->saveToken(QString::fromStdString(other.value("token", ""))));
    EXPECT_FALSE(runTask(api->checkAuth()));
}

TEST_F(AuthFlowTest, LogoutWhileTheServiceIsUnreachableStillClearsAndReportsTheFailure) {
    // All four values are filled in by hand. With empty storage the final check would pass even if
    // logout cleared nothing.
    runTask(storage->saveToken(QStringLiteral("t")));
    runTask(storage->saveConsumerKey(QStringLiteral("k")));
    runTask(storage->saveSessionId(QStringLiteral("s")));
    runTask(storage->saveUser(User{QStringLiteral("ann"), {}, {}}));
    DevService gone;
    ASSERT_TRUE(gone.start());
    const QString url = gone.baseUrl();
    gone.stop();
    pointConfigAt(config, url);
    // Both halves matter: the caller learns that the service was not reached, and the local data
    // is gone all the same.
    const Outcome out = outcomeOf(api->logout());
    EXPECT_EQ(out.kind, Outcome::Api);
    EXPECT_EQ(out.text, QStringLiteral("Ошибка соединения: Сервер не принимает соединения"));
    const Stored s = stored();
    EXPECT_FALSE(s.token || s.consumerKey || s.sessionId || s.user);
}

TEST_F(AuthFlowTest, StatusInfoReadsTheAnswerOrTheFailure) {
    struct Case {
        const char* name;
        Json switches;
        bool authenticated;
        const char* message;
    };
    // A msg that is not text is tolerated in a 200 answer: the number 7 becomes the message "7".
    // In the common mapping a numeric msg under a 401 is a failure about the field itself.
    const std::vector<Case> cases = {
        {"not ok with msg",
         {{"answers", {{{"path", "/whoami"}, {"json", {{"status", "error"}, {"msg", 7}}}}}}},
         false,
         "7"},
        {"empty object",
         {{"answers", {{{"path", "/whoami"}, {"json", Json::object()}}}}},
         false,
         "Не авторизован"},
        {"401 empty object",
         {{"answers", {{{"path", "/whoami"}, {"status", 401}, {"json", Json::object()}}}}},
         false,
         "Сессия истекла"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service->setSwitches(c.switches));
        const AuthStatusInfo info = runTask(api->getAuthStatusInfo());
        EXPECT_EQ(info.isAuthenticated, c.authenticated);
        EXPECT_EQ(info.message.toStdString(), c.message);
        // The scripted answer has no limit on its uses, so checkAuth sees the same one and has to
        // agree with the status info.
        EXPECT_FALSE(runTask(api->checkAuth()));
    }
}

TEST_F(AuthFlowTest, StatusInfoTimesTheWholeCheck) {
    ASSERT_EQ(outcomeOf(api->auth(account(), QStringLiteral("secret"))).kind, Outcome::Ok);
    // The check takes 300 ms of the clock it is timed on.
    struct SlowCheck : ApiService {
        SlowCheck(Dependencies deps, ManualClock& manual) : ApiService(deps), clock(manual) {}
        // Works because getAuthStatusInfo reaches this override through the virtual call. The
        // clock is moved between its start and end readings, and then the real check runs.
        QCoro::Task<Json> whoami() override {
            clock.advance(std::chrono::milliseconds(300));
            co_return co_await ApiService::whoami();
        }
        ManualClock& clock;
    };
    // Declared before slow, which keeps a reference to it; locals are destroyed in reverse order,
    // so the clock lives longer.
    ManualClock clock;
    // Shares the fixture's storage, so the new client finds the session that api has just signed
    // in. It is given the same clock that the override advances.
    ApiService::Dependencies deps{storage, &config, &http};
    deps.clock = &clock;
    SlowCheck slow(deps, clock);
    const AuthStatusInfo info = runTask(slow.getAuthStatusInfo());
    EXPECT_TRUE(info.isAuthenticated);
    EXPECT_EQ(info.message, QStringLiteral("Авторизация подтверждена"));
    // An exact value is possible since the manual clock stands still unless it is advanced; the
    // real duration of the request does not count.
    EXPECT_EQ(info.elapsedMs, 300);
}

TEST_F(AuthFlowTest, SessionsAreListedAndAnotherOneCanBeEnded) {
    const QString login = account();
    // Opens a session outside the client, which api does not know as its own.
    service->post(QStringLiteral("/auth"), {{"login", login.toStdString()}, {"pass", "secret"}});
    ASSERT_EQ(outcomeOf(api->auth(login, QStringLiteral("secret"))).kind, Outcome::Ok);
    // The registration made a session too: three in all, one of them ours.
    std::vector<SessionModel> sessions = runTask(SessionRepository({api.get()}).getSessions());
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(std::count_if(sessions.begin(), sessions.end(), [](const auto& s) { return s.isCurrent; }), 1);
    const auto other =
        std::find_if(sessions.begin(), sessions.end(), [](const auto& s) { return !s.isCurrent; });
    // The iterator points into sessions, so the id has to be used before the vector is assigned
    // again on the next line.
    EXPECT_TRUE(runTask(api->terminateSession(other->id)));
    sessions = runTask(SessionRepository({api.get()}).getSessions());
    // Three sessions less the one ended. The current one must remain, or this listing would itself
    // be refused.
    EXPECT_EQ(sessions.size(), 2u);
}

TEST_F(AuthFlowTest, ASessionIdFromOutsideStaysOneSegmentOfItsOwnPath) {
    ASSERT_EQ(outcomeOf(api->auth(account(), QStringLiteral("secret"))).kind, Outcome::Ok);
    // The id holds the characters that could change the address: "/" would start a new segment,
    // "?" a query and "#" a fragment.
    const Outcome out = outcomeOf(api->terminateSession(QStringLiteral("../collaborations/5?x#y")));
    EXPECT_EQ(out.text, QStringLiteral("Сессия не найдена"));
    const auto requests = service->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().value("method", ""), "DELETE");
    // Compared in raw form, since a decoded path would hide the difference: "/" travels as %2F,
    // "?" as %3F and "#" as %23. The leading dots can stay, because they are now part of a longer
    // segment.
    EXPECT_EQ(requests.back().value("rawPath", ""), "/sessions/..%2Fcollaborations%2F5%3Fx%23y");

    // Dots alone would be resolved into another path: refused before anything is sent.
    for (const QString& id : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("")}) {
        // The list is emptied in each round, so that a request found afterwards can only come from
        // the call under test.
        ASSERT_EQ(service->post(QStringLiteral("/__test/reset-requests"), Json::object()).status, 200);
        const Outcome refused = outcomeOf(api->terminateSession(id));
        EXPECT_EQ(refused.kind, Outcome::Api);
        EXPECT_EQ(refused.text, QStringLiteral("Некорректный идентификатор сессии"));
        EXPECT_TRUE(service->requests().empty());
    }
}

TEST_F(AuthFlowTest, SessionsThatAreNoListFailAndMissingOnesAreEmpty) {
    // Three shapes, three results: no sessions field gives an empty list, a field that is not a
    // list is a Format failure, and a list with odd elements keeps those it can read.
    ASSERT_TRUE(service->setSwitches({{"answers", {{{"path", "/sessions"}, {"json", Json::object()}}}}}));
    EXPECT_TRUE(runTask(SessionRepository({api.get()}).getSessions()).empty());
    ASSERT_TRUE(
        service->setSwitches({{"answers", {{{"path", "/sessions"}, {"json", {{"sessions", "x"}}}}}}}));
    EXPECT_EQ(outcomeOf(api->getSessions()).kind, Outcome::Format);
    // The elements 1 and "x" are no objects and are skipped; {"id": 17} stays, and its numeric id
    // becomes the text "17".
    ASSERT_TRUE(service->setSwitches(
        {{"answers", {{{"path", "/sessions"}, {"json", {{"sessions", {1, {{"id", 17}}, "x"}}}}}}}}));
    const auto sessions = runTask(SessionRepository({api.get()}).getSessions());
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, QStringLiteral("17"));
}

} // namespace
