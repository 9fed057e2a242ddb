/*
 * Talks raw HTTP to a running mock server and checks what comes back on the wire: status, headers,
 * framing and body. Each server test fills the fixture's project, starts the server and reads
 * answers through a raw client, often several on one connection, so that bytes left over from one
 * answer would spoil the next. The server asks for the project through a callback, which lets a
 * test change routes after the start. These tests are repeated for three ways of placing requests,
 * with the same answers expected; one more test checks the unavailable answer without a server.
 */
#include "faker_server_fixture.h"

#include "services/faker/faker_http_answers.h"

using namespace velmora;
using namespace velmora::test;

namespace {

using FakerServerAnswers = FakerServerTest;

// The route copies a query value into a response header. Decoded, a%0D%0AX-Injected:%201 holds a
// line break followed by "X-Injected: 1", which would read as a header of its own. The answer is a
// 500 without X-Echo, not a header with the characters stripped.
TEST_P(FakerServerAnswers, RequestDataCannotBecomeAHeaderLine) {
    FakerRoute echo = fixed("GET", "/inj", "x");
    echo.responseHeaders.set(QStringLiteral("X-Echo"), QStringLiteral("{req.query.x}"));
    project.routes = {echo};
    const quint16 port = start();
    RawHttpClient c(port);
    // Covers a full CRLF, a bare line feed and a zero byte, since each of them alone has to be
    // refused.
    for (const char* x : {"a%0D%0AX-Injected:%201", "a%0AX-Injected:%201", "a%00b"}) {
        c.send(get(QByteArray(QByteArray("/inj?x=") + x).constData()));
        const auto r = c.read();
        ASSERT_TRUE(r) << x;
        EXPECT_EQ(r->status, 500) << x;
        EXPECT_FALSE(r->head.toLower().contains("x-injected")) << x;
        EXPECT_FALSE(r->header("x-echo")) << x;
    }
    // The connection still works after three refusals, and a letter outside ASCII is no reason to
    // refuse: %D0%B6 is ж in UTF-8.
    c.send(get("/inj?x=%D0%B6%20ok"));
    EXPECT_EQ(c.read()->header("x-echo"), QByteArray("ж ok"));
}

TEST_P(FakerServerAnswers, FramingHeadersStayTheServersOwn) {
    // The four headers contradict the real answer. {"v":"framed"} is 14 bytes, so a length of 0
    // would make a client take the body for the start of the next answer.
    FakerRoute r = fixed("GET", "/f", "framed");
    r.responseHeaders = OrderedStringMap{{"Content-Length", "0"},
                                         {"Transfer-Encoding", "chunked"},
                                         {"Connection", "close"},
                                         {"Upgrade", "h2c"}};
    project.routes = {r};
    const quint16 port = start();
    RawHttpClient c(port);
    // Both requests go out together. The second answer can be read only if the connection stayed
    // open despite the route's "close" and the first answer's length was right.
    c.send(get("/f") + get("/f"));
    for (int i = 0; i < 2; ++i) {
        const auto a = c.read();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->body, R"({"v":"framed"})");
        EXPECT_EQ(a->header("content-length"), QByteArray("14"));
        EXPECT_FALSE(a->header("transfer-encoding"));
        EXPECT_FALSE(a->header("upgrade"));
    }
}

TEST_P(FakerServerAnswers, StatusCodesTheWireCannotCarry) {
    // Codes below 200 or above 599 become a 500 with a body. 204 and 304 are kept but go out
    // without the route's body, as HTTP demands, and 299 shows that an unusual code in range
    // passes unchanged.
    const struct {
        qint64 code;
        int status;
        bool body;
    } cases[] = {{99, 500, true}, {100, 500, true},  {199, 500, true},  {600, 500, true},
                 {-1, 500, true}, {204, 204, false}, {304, 304, false}, {299, 299, true}};
    for (const auto& c : cases) {
        FakerRoute r = fixed("GET", "/c", "x");
        r.responseCode = c.code;
        project.routes = {r};
        // The server starts on the first pass alone; later passes change the project under it and
        // connect to the same port with a new client.
        if (!server.isRunning()) {
            start();
        }
        RawHttpClient client(static_cast<quint16>(*server.port()));
        // A second request behind the first shows the framing held.
        client.send(get("/c") + get("/none"));
        const auto a = client.read();
        ASSERT_TRUE(a) << c.code;
        EXPECT_EQ(a->status, c.status) << c.code;
        EXPECT_EQ(!a->body.isEmpty(), c.body) << c.code;
        const auto b = client.read();
        ASSERT_TRUE(b) << c.code;
        // No route matches /none, so a clean 404 here means that reading resumed exactly where the
        // first answer ended.
        EXPECT_EQ(b->status, 404) << c.code;
    }
}

TEST_P(FakerServerAnswers, CrossOriginHeaders) {
    // This route sets one cross-origin header itself. Its value replaces the server's, while the
    // allowed headers it does not mention still come out as "*".
    FakerRoute own = fixed("GET", "/own", "x");
    own.responseHeaders.set(QStringLiteral("Access-Control-Allow-Origin"),
                            QStringLiteral("https://a.example"));
    project.routes = {own, fixed("ALL", "/all", "all")};
    const quint16 port = start();
    RawHttpClient c(port);
    // No route matches this path, yet the preflight gets a 204, and the header names it asks for
    // are returned as the allowed ones.
    c.send("OPTIONS /nothing HTTP/1.1\r\nOrigin: https://b.example\r\nAccess-Control-Request-Method: GET\r\n"
           "Access-Control-Request-Headers: Authorization, X-Api-Key\r\n\r\n");
    const auto preflight = c.read();
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->header("access-control-allow-headers"), QByteArray("Authorization, X-Api-Key"));
    EXPECT_EQ(preflight->header("access-control-allow-methods"),
              QByteArray("GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD"));
    EXPECT_EQ(preflight->header("access-control-max-age"), QByteArray("600"));
    EXPECT_EQ(preflight->header("content-type"), QByteArray("text/plain; charset=utf-8"));
    EXPECT_EQ(preflight->header("x-content-type-options"), QByteArray("nosniff"));
    EXPECT_TRUE(preflight->body.isEmpty());
    c.send(get("/own"));
    const auto own_ = c.read();
    EXPECT_EQ(own_->header("access-control-allow-origin"), QByteArray("https://a.example"));
    EXPECT_EQ(own_->header("access-control-allow-headers"), QByteArray("*"));
    // The length of a HEAD answer is that of the body a GET would bring: {"v":"all"} is 11 bytes.
    c.send("HEAD /all HTTP/1.1\r\n\r\n");
    const auto head = c.read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header("content-length"), QByteArray("11"));
    c.send(get("/all"));
    EXPECT_EQ(c.read()->body, R"({"v":"all"})") << "nothing of the HEAD body was sent";
    // The header names on the wire are lower case.
    EXPECT_FALSE(head->head.contains("Access-Control"));
}

TEST_P(FakerServerAnswers, BodiesByMediaType) {
    FakerRoute echo = route("POST", "/echo");
    // The answer returns the request's body as the server understood it; the fallback "none" shows
    // when there was nothing to read.
    FakerFieldRule whole = rule("body", "any");
    whole.reference = QStringLiteral("req.body");
    whole.fallback = QStringLiteral("none");
    echo.responseFields = {whole};
    project.routes = {echo};
    const quint16 port = start();
    RawHttpClient c(port);
    // JSON is recognised by content, even under text/plain, and 2.0 keeps its form. In a form the
    // last of two equal names wins, a plus is a space, and a name without a value gives "". Blank
    // text counts as no body, and a byte that is not UTF-8 becomes U+FFFD. A null expectation
    // means that the body comes back unchanged as text.
    const struct {
        QByteArray body;
        QByteArray contentType;
        const char* expected;
    } cases[] = {
        {"{not json", "application/json", R"({"body":"{not json"})"},
        {" [1, 2.0]", "text/plain", R"({"body":[1,2.0]})"},
        {"a=1&b=x+y&a=2&c", "application/x-www-form-urlencoded", R"({"body":{"a":"2","b":"x y","c":""}})"},
        {"   ", "text/plain", R"({"body":"none"})"},
        {"plain \xff text", "text/plain", "{\"body\":\"plain \xEF\xBF\xBD text\"}"},
        {QByteArray(200000, '['), "application/json", nullptr},
    };
    for (const auto& t : cases) {
        c.send(post("/echo", t.body, "Content-Type: " + t.contentType + "\r\n"));
        const auto r = c.read();
        ASSERT_TRUE(r) << t.contentType.toStdString();
        EXPECT_EQ(r->status, 200);
        if (t.expected != nullptr) {
            EXPECT_EQ(r->body, t.expected) << t.body.left(20).toStdString();
        } else {
            EXPECT_EQ(r->body, R"({"body":")" + t.body + R"("})") << "not JSON, however deep: kept as text";
        }
    }
    // Valid JSON nested past what the reader takes is refused; 1 MiB of it reaches the limit.
    for (const int depth : {129, 512 * 1024}) {
        // 129 is one level past the limit; 512 * 1024 brackets each way make exactly 1,048,576
        // bytes.
        c.send(
            post("/echo", QByteArray(depth, '[') + QByteArray(depth, ']'), "Content-Type: text/plain\r\n"));
        const auto r = c.read();
        ASSERT_TRUE(r) << depth;
        EXPECT_EQ(r->status, 500) << depth;
        EXPECT_EQ(r->body, R"({"error":"Тело запроса JSON вложено глубже 128 уровней","code":500})");
    }
    c.send(post("/echo", QByteArray(128, '[') + QByteArray(128, ']')));
    EXPECT_EQ(c.read()->status, 200) << "the limit itself is read";
}

TEST_P(FakerServerAnswers, EditsApplyAtTheNextRequest) {
    project.routes = {fixed("GET", "/e", "before")};
    const quint16 port = start();
    RawHttpClient c(port);
    c.send(get("/e"));
    EXPECT_EQ(c.read()->body, R"({"v":"before"})");
    // The edit touches the test's own project; the running server is not told of it and has to
    // pick it up through its callback.
    project.routes[0].responseFields[0].value = QStringLiteral("after");
    c.send(get("/e"));
    EXPECT_EQ(c.read()->body, R"({"v":"after"})");
    project.routes.clear();
    c.send(get("/e"));
    EXPECT_EQ(c.read()->status, 404);
}

TEST_P(FakerServerAnswers, TheHelpExampleEndToEnd) {
    FakerRoute user = route("GET", "/user/{id}");
    // Two rules are named id: this one checks the path, while the one below fills the answer from
    // the same path value.
    FakerFieldRule idRule = rule("id", "integer");
    idRule.min = QStringLiteral("1");
    user.pathParams = {idRule};
    user.queryArgs = {rule("page", "integer")};
    FakerFieldRule id = rule("id", "integer");
    id.reference = QStringLiteral("req.params.id");
    FakerFieldRule page = rule("page", "integer");
    page.reference = QStringLiteral("req.query.page");
    page.fallback = QStringLiteral("1");
    user.responseFields = {id, page, rule("name", "person.fullName"), rule("email", "internet.email"),
                           rule("active", "boolean")};
    project.routes = {user};
    const quint16 port = start();
    RawHttpClient c(port);
    c.send(get("/user/42?page=2"));
    const Json body = parseJson(c.read()->body.toStdString());
    // The address carries text, but integer fields come back as JSON numbers. The page is 2
    // because a value in the query beats the fallback 1.
    EXPECT_EQ(body["id"], Json(42));
    EXPECT_EQ(body["page"], Json(2));
    // Names, emails and flags are generated, so their types are checked and not their values.
    EXPECT_TRUE(body["name"].is_string());
    EXPECT_TRUE(body["email"].is_string());
    EXPECT_TRUE(body["active"].is_boolean());
    // 0 is below the minimum 1, so the request is refused before the answer is generated, and the
    // issue names the path parameter.
    c.send(get("/user/0"));
    const auto invalid = c.read();
    EXPECT_EQ(invalid->status, 400);
    EXPECT_EQ(invalid->body, R"({"error":"Validation failed","code":400,"details":[{"location":"pathParams",)"
                             R"("field":"pathParams.id","message":"должно быть >= 1"}]})");
}

TEST(FakerServerAnswer, UnavailableCarriesNoCrossOriginHeaders) {
    const HttpResponse r = fakerUnavailableAnswer();
    EXPECT_EQ(r.status, 503);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_TRUE(r.header("access-control-allow-origin").isEmpty());
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
}

// Without this the TEST_P cases would not run at all. pathsName gives each run a readable suffix,
// such as byPlan, in place of an index.
INSTANTIATE_TEST_SUITE_P(Paths, FakerServerAnswers,
                         ::testing::Values(FakerServerPaths::byPlan, FakerServerPaths::owner,
                                           FakerServerPaths::pool),
                         pathsName);

} // namespace
