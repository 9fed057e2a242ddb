// The common request against the local service: the headers it sends, how every kind of answer
// maps to a result or a failure, the limit on the answer's head, redirects and path segments.

#include "service_fixture.h"

#include <QElapsedTimer>

using namespace velmora;
using namespace velmora::test;

namespace {

// Adds nothing to ServiceTest but a suite name of its own; the api, storage, service and config
// used below come from that fixture.
class ApiRequestTest : public ServiceTest {};

// Header names in the order they arrived, lower-cased.
std::vector<std::string> headerNames(const Json& request) {
    std::vector<std::string> names;
    const Json& raw = request.at("rawHeaders");
    // The raw list alternates name and value, so the step of two visits names only: ["Host", "h",
    // "Accept", "a"] gives "host", "accept". Order and repeats are kept, which the exact
    // comparisons below depend on.
    for (size_t i = 0; i < raw.size(); i += 2) {
        names.push_back(QString::fromStdString(raw[i].get<std::string>()).toLower().toStdString());
    }
    return names;
}

std::vector<std::string> ourHeaders(const Json& request) {
    std::vector<std::string> out;
    // Drops whatever the HTTP stack adds by itself, such as Host, so that a test can compare the
    // complete list. A header sent twice stays in the result twice and fails the comparison.
    for (const auto& name : headerNames(request)) {
        if (name == "content-type" || name == "accept" || name == "cookie" || name == "authorization") {
            out.push_back(name);
        }
    }
    return out;
}

TEST_F(ApiRequestTest, WithNothingStoredOnlyTheJsonHeadersGoOut) {
    runTask(api->checkAuth());
    const auto requests = received("/whoami");
    // An ASSERT, because requests[0] is read next; with an empty list the test has to stop here.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ourHeaders(requests[0]), (std::vector<std::string>{"content-type", "accept"}));
    EXPECT_EQ(requests[0]["headers"].value("content-type", ""), "application/json");
    EXPECT_EQ(requests[0]["headers"].value("accept", ""), "application/json");
}

TEST_F(ApiRequestTest, StoredSessionAddsCookieThenAuthorizationAndACookieSetByTheServiceIsNotSentBack) {
    // Every answer sets another session cookie; the stored one must still be the one sent. The
    // session is taken, as a refused one would be removed.
    ASSERT_TRUE(service->setSwitches(
        {{"setCookie", "sessionId=fromServer; Path=/"},
         {"answers", Json::array({{{"path", "/whoami"}, {"status", 200}, {"json", {{"status", "ok"}}}}})}}));
    runTask(storage->saveSessionId(QStringLiteral("sid-1")));
    runTask(storage->saveToken(QStringLiteral("tok-1")));
    // Two calls are needed: the first answer brings the service's cookie, so only the second
    // request could carry it back. A cookie kept by the network layer would show there as another
    // value or as one more cookie header.
    runTask(api->checkAuth());
    runTask(api->checkAuth());
    const auto requests = received("/whoami");
    ASSERT_EQ(requests.size(), 2u);
    for (const Json& r : requests) {
        EXPECT_EQ(ourHeaders(r),
                  (std::vector<std::string>{"content-type", "accept", "cookie", "authorization"}));
        EXPECT_EQ(r["headers"].value("cookie", ""), "sessionId=sid-1");
        EXPECT_EQ(r["headers"].value("authorization", ""), "Bearer tok-1");
    }
}

TEST_F(ApiRequestTest, StoredEmptyValuesStillSendTheirHeaders) {
    // A stored empty string is not the same as nothing stored: the header goes out with its value
    // left blank, while the test above, with nothing stored, expects no cookie or authorization at
    // all.
    runTask(storage->saveSessionId(QString()));
    runTask(storage->saveToken(QString()));
    runTask(api->checkAuth());
    const auto requests = received("/whoami");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ourHeaders(requests[0]),
              (std::vector<std::string>{"content-type", "accept", "cookie", "authorization"}));
    EXPECT_EQ(requests[0]["headers"].value("cookie", "x"), "sessionId=");
}

TEST_F(ApiRequestTest, PostWithoutBodySendsAnEmptyBodyWithTheJsonContentType) {
    runTask(storage->saveToken(QStringLiteral("tok")));
    // The outcome is deliberately dropped. What matters is the request that was recorded, whether
    // or not the service accepts this made-up token.
    outcomeOf(api->logout());
    const auto requests = received("/logout");
    ASSERT_EQ(requests.size(), 1u);
    // The default of -1 keeps a missing bodyLength apart from a real length of 0.
    EXPECT_EQ(requests[0].value("bodyLength", -1), 0);
    EXPECT_EQ(requests[0]["headers"].value("content-type", ""), "application/json");
}

struct MappingCase {
    const char* name;
    int status;
    Json fields; // what the service answers: json, raw or rawBase64
    Outcome::Kind kind;
    const char* text;
};

TEST_F(ApiRequestTest, EveryKindOfAnswerMapsToItsResultOrFailure) {
    // The status picks the kind: 401 and 403 give Auth, other failures Api. A 401 uses msg or
    // falls back to a fixed text, a 403 ignores msg, and the rest use msg or "Ошибка" with the
    // number. An answer that cannot be read comes out as Api with the connection prefix even under
    // 401, as the numeric msg shows. An empty body has its own text without that prefix.
    const std::vector<MappingCase> cases = {
        {"object", 200, {{"json", {{"status", "ok"}}}}, Outcome::Ok, ""},
        {"array",
         200,
         {{"json", Json::array()}},
         Outcome::Api,
         "Ошибка соединения: Ответ сервера не является JSON-объектом"},
        {"401 with msg", 401, {{"json", {{"msg", "Токен отозван"}}}}, Outcome::Auth, "Токен отозван"},
        {"401 without msg", 401, {{"json", Json::object()}}, Outcome::Auth, "Сессия истекла"},
        {"401 with null msg", 401, {{"json", {{"msg", nullptr}}}}, Outcome::Auth, "Сессия истекла"},
        {"401 with numeric msg",
         401,
         {{"json", {{"msg", 5}}}},
         Outcome::Api,
         "Ошибка соединения: Поле msg в ответе сервера не является текстом"},
        {"403 ignores msg", 403, {{"json", {{"msg", "Нет прав"}}}}, Outcome::Auth, "Доступ запрещен"},
        {"404 without msg", 404, {{"json", Json::object()}}, Outcome::Api, "Ошибка 404"},
        {"409 with msg", 409, {{"json", {{"msg", "Логин занят"}}}}, Outcome::Api, "Логин занят"},
        {"500 with msg", 500, {{"json", {{"msg", "boom"}}}}, Outcome::Api, "boom"},
        {"not JSON",
         200,
         {{"raw", "hello"}},
         Outcome::Api,
         "Ошибка соединения: Ответ сервера не является JSON"},
        // {"a":"\xff"}: a string holding a byte that is not UTF-8.
        {"not UTF-8",
         200,
         {{"rawBase64", "eyJhIjoi/yJ9"}},
         Outcome::Api,
         "Ошибка соединения: Ответ сервера не является JSON"},
        {"204 no content", 204, {{"raw", ""}}, Outcome::Api, "Пустой ответ от сервера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same in every round, so the answer set here has to take the place of the
        // one from the round before.
        answerWith(QStringLiteral("/whoami"), c.status, c.fields);
        const Outcome out = outcomeOf(api->whoami());
        // Comparing the names instead of the enum values makes a mismatch print as readable words.
        EXPECT_STREQ(kindName(out.kind), kindName(c.kind));
        EXPECT_EQ(out.text.toStdString(), c.text);
    }
}

TEST_F(ApiRequestTest, ARefusedSessionIsRemovedAndReportedButAForbiddenCallKeepsIt) {
    int told = 0;
    api->setSessionRefusedListener([&] { ++told; });
    // The 403 has to come first, because the counter runs on through both rounds: it must still be
    // 0 after the 403 and reach 1 after the 401. In the other order the 403 round would already
    // find 1.
    for (const auto& [status, refused] : {std::pair{403, false}, std::pair{401, true}}) {
        SCOPED_TRACE(status);
        runTask(storage->saveToken(QStringLiteral("tok")));
        answerWith(QStringLiteral("/whoami"), status, {{"json", Json::object()}});
        EXPECT_EQ(outcomeOf(api->whoami()).kind, Outcome::Auth);
        EXPECT_EQ(runTask(storage->getToken()).has_value(), !refused);
        // Lets a notification that is still queued in the event loop arrive before the counter is
        // read. Without it a listener called late could be missed, both the expected call after
        // the 401 and an unwanted one after the 403.
        QCoreApplication::processEvents();
        EXPECT_EQ(told, refused ? 1 : 0);
    }
    // The listener holds a reference to the local told, while api belongs to the fixture and
    // outlives this function, so it is detached before told goes away. The checks in the loop are
    // EXPECTs and do not return early, so a failed one still leads here.
    api->setSessionRefusedListener({});
}

TEST_F(ApiRequestTest, EmptyBodyFailsWhateverTheStatus) {
    // The 401 is the telling case: with a body it would be Auth, but the empty body is noticed
    // before the status is mapped, so it reads the same as the 200 and the 500.
    for (int status : {200, 401, 500}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(service->setSwitches({{"emptyBody", {{"status", status}}}}));
        const Outcome out = outcomeOf(api->whoami());
        EXPECT_EQ(out.kind, Outcome::Api);
        EXPECT_EQ(out.text, QStringLiteral("Пустой ответ от сервера"));
    }
}

TEST_F(ApiRequestTest, HtmlErrorPageIsAnUnreadableAnswerNotAStatusError) {
    // The body is parsed before the status is considered, so the text speaks of JSON and not of
    // "Ошибка 502".
    ASSERT_TRUE(service->setSwitches({{"htmlError", {{"status", 502}}}}));
    const Outcome out = outcomeOf(api->whoami());
    EXPECT_EQ(out.kind, Outcome::Api);
    EXPECT_EQ(out.text, QStringLiteral("Ошибка соединения: Ответ сервера не является JSON"));
}

TEST_F(ApiRequestTest, AHeadLaterThanTheLimitFailsAtTheLimit) {
    // The limit is far below the 5000 ms for which the head is held back, so a failure at the
    // limit can be told from one at the end of the wait.
    api->setHeadTimeout(std::chrono::milliseconds(1500));
    ASSERT_TRUE(service->setSwitches({{"slowHead", {{"ms", 5000}}}}));
    QElapsedTimer clock;
    clock.start();
    const Outcome out = outcomeOf(api->whoami());
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(out.kind, Outcome::Api);
    EXPECT_EQ(out.text, QStringLiteral("Ошибка соединения: Сервер не ответил за 1500 мс"));
    EXPECT_GE(elapsed, 1500);
    // The lower bound shows the call did not give up early. The upper one leaves a loaded machine
    // 3000 ms of slack and still lies below 5000, so the call cannot have waited for the head.
    EXPECT_LT(elapsed, 4500);
    // checkAuth turns the time-out into false rather than a failure.
    EXPECT_FALSE(runTask(api->checkAuth()));
}

TEST_F(ApiRequestTest, ABodySlowerThanTheLimitStillSucceeds) {
    // The body takes 3000 ms, twice the limit. The call succeeds because the limit covers the wait
    // for the head and not the reading of what follows.
    api->setHeadTimeout(std::chrono::milliseconds(1500));
    // A real login, because no answer is scripted here: the service must accept the token for
    // whoami to return "ok".
    const Json login = service->registerAndLogin(uniqueLogin(), QStringLiteral("secret"));
    runTask(storage->saveToken(QString::fromStdString(login.value("token", ""))));
    ASSERT_TRUE(service->setSwitches({{"slowBody", {{"ms", 3000}}}}));
    QElapsedTimer clock;
    clock.start();
    const Outcome out = outcomeOf(api->whoami());
    EXPECT_EQ(out.kind, Outcome::Ok) << out.text.toStdString();
    EXPECT_EQ(out.answer.value("status", ""), "ok");
    // Below the nominal 3000 to allow for timer tolerance, yet well past the 1500 limit, which
    // proves that the limit did run out during the call.
    EXPECT_GE(clock.elapsed(), 2500);
}

TEST_F(ApiRequestTest, TheDefaultHeadLimitIsEightSeconds) {
    EXPECT_EQ(api->headTimeout(), std::chrono::milliseconds(8000));
}

TEST_F(ApiRequestTest, ARedirectToAnotherOriginIsNotFollowed) {
    // Both services run at the same time, so their base URLs differ and the redirect leads to
    // another origin.
    DevService other;
    ASSERT_TRUE(other.start());
    runTask(storage->saveToken(QStringLiteral("secret-token")));
    answerWith(
        QStringLiteral("/whoami"), 302,
        {{"raw", ""}, {"headers", {{"Location", QString(other.baseUrl() + "/whoami").toStdString()}}}});
    const Outcome out = outcomeOf(api->whoami());
    EXPECT_EQ(out.kind, Outcome::Api);
    EXPECT_EQ(out.text, QStringLiteral("Ошибка соединения: Сервер перенаправил запрос на другой адрес"));
    EXPECT_TRUE(other.requests().empty()) << "the token must not reach another origin";
}

TEST_F(ApiRequestTest, ARedirectWithinTheServiceIsFollowed) {
    const Json login = service->registerAndLogin(uniqueLogin(), QStringLiteral("secret"));
    runTask(storage->saveToken(QString::fromStdString(login.value("token", ""))));
    // Once only, so the redirected request gets the real answer.
    answerWith(QStringLiteral("/whoami"), 307,
               {{"raw", ""}, {"times", 1}, {"headers", {{"Location", "/whoami"}}}});
    const Outcome out = outcomeOf(api->whoami());
    EXPECT_EQ(out.kind, Outcome::Ok) << out.text.toStdString();
    // The redirect and the request it led to; Qt may resend a request whose pooled connection the
    // service closed at that moment, so a loaded machine can show one more.
    const auto requests = received("/whoami");
    ASSERT_GE(requests.size(), 2u);
    // The last request is the one that got the real answer; it has to carry the token as well, or
    // the service would have refused it.
    EXPECT_EQ(requests.back()["headers"].value("authorization", ""), "Bearer " + login.value("token", ""));
}

TEST_F(ApiRequestTest, NoServiceListeningIsAConnectionFailure) {
    DevService gone;
    ASSERT_TRUE(gone.start());
    const QString url = gone.baseUrl();
    // Starting and stopping a service yields a well-formed local address where nothing listens any
    // more, so the connection is refused at once and the head limit plays no part.
    gone.stop();
    pointConfigAt(config, url);
    const Outcome out = outcomeOf(api->whoami());
    EXPECT_EQ(out.kind, Outcome::Api);
    EXPECT_EQ(out.text, QStringLiteral("Ошибка соединения: Сервер не принимает соединения"));
}

} // namespace
