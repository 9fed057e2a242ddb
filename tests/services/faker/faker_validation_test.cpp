/*
 * Checks which issues the validation of a request reports, and in what order. A test fills an
 * EngineHolder's project with a route and its field rules, sends a request through issuesOf and
 * compares the result with strings of the form section|path|message. The lists are compared whole,
 * so they also fix the order: path, then query, then headers, then body. JSON bodies come from
 * jsonBody, which decodes them with the reader that is the test's parameter. A route is copied
 * into the project, so later changes go through h.project.routes and not through the local
 * variable.
 */
#include "services/faker/faker_engine.h"
#include "services/faker/faker_request_decoding.h"

#include "faker_test_support.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Every case runs with the body read by each reader: both must give the same issues.
class FakerValidation : public ::testing::TestWithParam<FakerJsonReader> {
protected:
    // The content type is fixed to JSON, so the reader under test is the one thing that varies.
    // Bodies that are plain text are built as a FakerValue by the tests and do not pass through
    // here.
    FakerValue jsonBody(const char* text) const {
        return decodeRequestBody(QByteArray(text), QByteArrayLiteral("application/json"), GetParam());
    }
};

// One wrong value in each of three sections: "abc" is no integer, page is absent, and the email is
// the number 5, which is reported as a bad format and not as a wrong type. In the second request
// 42 and 2 arrive as text and still pass as integers.
TEST_P(FakerValidation, TheWorkedExample) {
    EngineHolder h;
    FakerRoute r = route("POST", "/user/{id}");
    r.pathParams = {rule("id", "integer")};
    FakerFieldRule page = rule("page", "integer");
    page.required = true;
    r.queryArgs = {page};
    r.requestFields = {rule("email", "email")};
    h.project.routes = {r};
    EXPECT_EQ(issuesOf(h, request("POST", "/user/abc", jsonBody(R"({"email": 5})"))),
              (QStringList{"pathParams|pathParams.id|неверный тип значения",
                           "queryArgs|queryArgs.page|обязательное поле",
                           "request.body|request.body.email|неверный формат email"}));
    EXPECT_TRUE(issuesOf(h, request("POST", "/user/42?page=2", jsonBody(R"({"email": "a@b.c"})"))).isEmpty());
}

// A segment without a rule takes any text: {free} matches "anything" and an encoded space. The
// rule of {id} applies although its required flag is off: 0 is below the minimum of 1 and is
// reported, 5 passes.
TEST_P(FakerValidation, PathParamsAreAlwaysRequired) {
    EngineHolder h;
    FakerRoute r = route("GET", "/a/{id}/{free}");
    FakerFieldRule id = rule("id", "integer");
    id.required = false;
    id.min = QStringLiteral("1");
    r.pathParams = {id};
    h.project.routes = {r};
    EXPECT_EQ(issuesOf(h, request("GET", "/a/0/anything")),
              (QStringList{"pathParams|pathParams.id|должно быть >= 1"}));
    EXPECT_TRUE(issuesOf(h, request("GET", "/a/5/%20")).isEmpty());
}

// The query has page while the rule says Page, so the argument counts as absent. Issues spell a
// name as its rule does, not as the request did.
TEST_P(FakerValidation, QueryNamesAreExactHeaderNamesAreNot) {
    EngineHolder h;
    FakerRoute r = route("GET", "/q");
    FakerFieldRule page = rule("Page", "integer");
    page.required = true;
    FakerFieldRule key = rule("X-Api-Key", "string");
    key.required = true;
    r.queryArgs = {page};
    r.requestHeaders = {key};
    h.project.routes = {r};
    FakerRequestData req = request("GET", "/q?page=1");
    EXPECT_EQ(issuesOf(h, req), (QStringList{"queryArgs|queryArgs.Page|обязательное поле",
                                             "requestHeaders|requestHeaders.X-Api-Key|обязательное поле"}));
    // The same request gains a header in lower case, which satisfies the rule for X-Api-Key. Just
    // the query issue is left.
    req.headers.set(QStringLiteral("x-api-key"), QStringLiteral("k"));
    EXPECT_EQ(issuesOf(h, req), (QStringList{"queryArgs|queryArgs.Page|обязательное поле"}));
}

// Where no body is required, an empty object and a blank text count as no body, and the required
// email is not asked for. An empty array is not such a body: it fails the shape check. An object
// whose email is null is not empty either, and the null counts as a missing field.
TEST_P(FakerValidation, BodyEmptinessAndShape) {
    EngineHolder h;
    FakerRoute r = route("POST", "/b");
    FakerFieldRule email = rule("email", "email");
    email.required = true;
    r.requestFields = {email};
    h.project.routes = {r};
    const auto plain = FakerValue(QStringLiteral("hello"));
    EXPECT_TRUE(issuesOf(h, request("POST", "/b", jsonBody("{}"))).isEmpty()) << "empty and not required";
    EXPECT_TRUE(issuesOf(h, request("POST", "/b", FakerValue(QStringLiteral("  ")))).isEmpty());
    EXPECT_EQ(issuesOf(h, request("POST", "/b", jsonBody("[]"))),
              (QStringList{"request.body|request.body|должен быть объектом"}));
    EXPECT_EQ(issuesOf(h, request("POST", "/b", plain)),
              (QStringList{"request.body|request.body|должен быть объектом"}));
    EXPECT_EQ(issuesOf(h, request("POST", "/b", jsonBody(R"({"email":null})"))),
              (QStringList{"request.body|request.body.email|обязательное поле"}));
    // With the body itself required, the empty object gives one issue at request.body and none for
    // the email inside it.
    h.project.routes[0].requestRequired = true;
    EXPECT_EQ(issuesOf(h, request("POST", "/b", jsonBody("{}"))),
              (QStringList{"request.body|request.body|обязательное поле"}));
    // The shape check comes with the field rules: the text that failed above passes once they are
    // gone.
    h.project.routes[0].requestFields.clear();
    h.project.routes[0].requestRequired = false;
    EXPECT_TRUE(issuesOf(h, request("POST", "/b", plain)).isEmpty()) << "no body rules, no shape check";
}

// For an array, min and max bound the number of elements, and the items rule is applied to each
// element under an indexed path such as tags[0].
TEST_P(FakerValidation, NestedObjectsAndArrays) {
    EngineHolder h;
    FakerRoute r = route("POST", "/n");
    FakerFieldRule user = rule("user", "object");
    user.required = true;
    FakerFieldRule email = rule("email", "email");
    email.required = true;
    user.children = {email};
    FakerFieldRule tags = rule("tags", "array");
    tags.min = QStringLiteral("2");
    tags.max = QStringLiteral("{req.query.max}");
    tags.items = rule("tag", "integer");
    // An optional object with a required child: when profile is absent, its email is not reported.
    FakerFieldRule profile = rule("profile", "object");
    profile.children = {email};
    r.requestFields = {user, tags, profile};
    h.project.routes = {r};
    // With max=0 the single tag breaks both bounds, 1 < 2 and 1 > 0, and both are reported before
    // the element's own issue. The missing user gives one issue, with none for user.email below
    // it.
    EXPECT_EQ(issuesOf(h, request("POST", "/n?max=0", jsonBody(R"({"tags":["x"]})"))),
              (QStringList{"request.body|request.body.user|обязательное поле",
                           "request.body|request.body.tags|элементов должно быть >= 2",
                           "request.body|request.body.tags|элементов должно быть <= 0",
                           "request.body|request.body.tags[0]|неверный тип значения"}));
    // Two tags lie within 2 and 5, so just the element 2.5 is reported: a number that is not whole
    // has its own message, unlike the text "x" above. A profile that is no object is reported
    // once, without going into its children.
    EXPECT_EQ(issuesOf(h, request("POST", "/n?max=5",
                                  jsonBody(R"({"user":{"email":"x"},"tags":[1,2.5],"profile":1})"))),
              (QStringList{"request.body|request.body.user.email|неверный формат email",
                           "request.body|request.body.tags[1]|должно быть целым числом",
                           "request.body|request.body.profile|должен быть объектом"}));
    // A text with a comma is not split into a list.
    EXPECT_EQ(issuesOf(h, request("POST", "/n", jsonBody(R"({"user":{"email":"a@b.c"},"tags":"1,2"})"))),
              (QStringList{"request.body|request.body.tags|должен быть массивом"}));
}

// All three arguments are present with an empty text. For the integer n that counts as missing; nn
// may be null, so it passes although required. For the nullable string s the empty text stays a
// value of length 0, and the minimum of 1 rejects it.
TEST_P(FakerValidation, EmptyTextsAndNullable) {
    EngineHolder h;
    FakerRoute r = route("GET", "/e");
    FakerFieldRule n = rule("n", "integer");
    n.required = true;
    FakerFieldRule nn = rule("nn", "integer");
    nn.required = true;
    nn.nullable = true;
    FakerFieldRule s = rule("s", "string");
    s.nullable = true;
    s.min = QStringLiteral("1");
    r.queryArgs = {n, nn, s};
    h.project.routes = {r};
    EXPECT_EQ(issuesOf(h, request("GET", "/e?n=&nn=&s=")),
              (QStringList{"queryArgs|queryArgs.n|обязательное поле",
                           "queryArgs|queryArgs.s|длина должна быть >= 1"}));
}

// A list entry is a text, and a value is matched by its text form: the JSON number 5 matches "5",
// while 5.0 does not. The value q=6 is in its list but above the maximum, so the bound alone is
// reported. A rule of the unknown type "mystery" raises no type issue, yet its list still applies.
TEST_P(FakerValidation, ValueListsAfterTheValidator) {
    EngineHolder h;
    FakerRoute r = route("POST", "/v");
    FakerFieldRule any = rule("a", "any");
    any.enumValues = {"5", "6"};
    FakerFieldRule q = rule("q", "integer");
    q.enumValues = {"5", "6"};
    q.max = QStringLiteral("5");
    FakerFieldRule unknown = rule("u", "mystery");
    unknown.enumValues = {"x"};
    r.requestFields = {any};
    r.queryArgs = {q, unknown};
    h.project.routes = {r};
    EXPECT_TRUE(issuesOf(h, request("POST", "/v?q=5", jsonBody(R"({"a":5})"))).isEmpty());
    EXPECT_EQ(
        issuesOf(h, request("POST", "/v?q=6&u=y", jsonBody(R"({"a":5.0})"))),
        (QStringList{"queryArgs|queryArgs.q|должно быть <= 5", "queryArgs|queryArgs.u|допустимые значения: x",
                     "request.body|request.body.a|допустимые значения: 5, 6"}));
}

// The raw text of n is no integer. It passes because the reference is first replaced by the value
// of m, which is 4.
TEST_P(FakerValidation, IncomingTextsAreInterpolatedBeforeTheirTypeIsChecked) {
    EngineHolder h;
    FakerRoute r = route("GET", "/i");
    r.queryArgs = {rule("n", "integer")};
    h.project.routes = {r};
    EXPECT_TRUE(issuesOf(h, request("GET", "/i?n={req.query.m}&m=4")).isEmpty());
}

// Bounds are read once per request when they hold no reference; each item of a list and each
// rule still gets its own answer, and a bound that reads the request follows it.
TEST_P(FakerValidation, BoundsReadOnceGiveEachValueItsAnswer) {
    EngineHolder h;
    FakerRoute r = route("POST", "/b");
    FakerFieldRule id = rule("id", "integer");
    id.min = QStringLiteral("1");
    // The spaces around a bound are ignored: 11 is reported against 10, and the message shows the
    // trimmed number.
    id.max = QStringLiteral(" 10 ");
    FakerFieldRule name = rule("name", "string");
    name.min = QStringLiteral("1"); // the same text as another rule's bound
    name.max = QStringLiteral("{req.query.max}");
    FakerFieldRule score = rule("score", "number");
    score.min = QStringLiteral("0.5");
    FakerFieldRule item = rule("item", "object");
    item.children = {id, name, score};
    FakerFieldRule items = rule("items", "array");
    items.min = QStringLiteral("1");
    items.items = item;
    r.requestFields = {items};
    h.project.routes = {r};
    const char* body =
        R"({"items": [{"id": 0, "name": "abc", "score": 0.5}, {"id": 11, "name": "", "score": 0.4},)"
        R"( {"id": 5, "name": "abcdef", "score": 1}]})";
    // With max=3 the name "abc" and the score 0.5 sit exactly on their bounds and pass. The empty
    // name of the second item raises no issue despite the minimum of 1, as name is neither
    // required nor nullable.
    const QStringList atThree = issuesOf(h, request("POST", "/b?max=3", jsonBody(body)));
    EXPECT_EQ(atThree, (QStringList{"request.body|request.body.items[0].id|должно быть >= 1",
                                    "request.body|request.body.items[1].id|должно быть <= 10",
                                    "request.body|request.body.items[1].score|должно быть >= 0.5",
                                    "request.body|request.body.items[2].name|длина должна быть <= 3"}));
    // The same holder and body with max=6: "abcdef" now fits, and the other three issues stay. A
    // bound kept from the first request would still report the name.
    const QStringList atSix = issuesOf(h, request("POST", "/b?max=6", jsonBody(body)));
    EXPECT_EQ(atSix.size(), 3) << atSix.join(u'\n').toStdString();
    EXPECT_FALSE(atSix.join(u'\n').contains(u"items[2].name"));
}

// A byte order mark that opens a value is one of its characters, wherever the value comes from:
// the patterns, the value lists and the formats see it as the length checks count it, and an
// echo gives it back.
TEST_P(FakerValidation, AValueKeepsTheMarkItBeginsWith) {
    EngineHolder h;
    FakerRoute r = route("POST", "/m/{p}");
    r.pathParams = {rule("p", "any")};
    r.pathParams[0].enumValues = {"abc"};
    const auto checked = [](const char* name, const char* type) {
        FakerFieldRule f = rule(name, type);
        f.enumValues = {"abc"};
        return f;
    };
    r.queryArgs = {checked("q", "string")};
    r.requestHeaders = {checked("x-k", "any")};
    FakerFieldRule email = rule("e", "email");
    FakerFieldRule listed = checked("k", "string");
    FakerFieldRule patterned = rule("s", "string");
    // The mark counts as white space for this pattern, so the text fails. Had the mark been
    // dropped, the first character would be "a" and the pattern would match.
    patterned.pattern = QStringLiteral("^\\S");
    FakerFieldRule sized = rule("n", "string");
    // The mark and "abc" make four characters, so this field is the one that raises no issue.
    sized.length = 4;
    r.requestFields = {email, listed, patterned, sized};
    // The response copies k, a text, and l, a list that has no request rule, so the mark is
    // followed both at the top of a value and inside an element.
    FakerFieldRule echo = rule("echo", "any");
    echo.reference = QStringLiteral("req.body.k");
    FakerFieldRule list = rule("list", "any");
    list.reference = QStringLiteral("req.body.l");
    r.responseFields = {echo, list};
    h.project.routes = {r};

    // Kept apart from the letters after it: a hex escape takes in every hex digit that follows, so
    // "abc" in the same literal would become part of the last byte.
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray body = R"({"e":")" + bom + R"(a@b.c","k":")" + bom + R"(abc","s":")" + bom +
                            R"(abc","n":")" + bom + R"(abc","l":[")" + bom + R"(abc"]})";
    // Built as a raw HTTP request, so that the percent-encoded path and query and the header bytes
    // go through fakerRequestData as well.
    HttpRequest http;
    http.method = "POST";
    http.target = "/m/%EF%BB%BFabc?q=%EF%BB%BFabc";
    http.headers = {{"X-K", bom + "abc"}, {"Content-Type", "application/json"}};
    http.body = body;
    FakerRequestData req = fakerRequestData(http, "127.0.0.1");
    // Replaces the decoded body with one read by the reader under test.
    req.body = decodeRequestBody(body, "application/json", GetParam());
    EXPECT_EQ(issuesOf(h, req), (QStringList{"pathParams|pathParams.p|допустимые значения: abc",
                                             "queryArgs|queryArgs.q|допустимые значения: abc",
                                             "requestHeaders|requestHeaders.x-k|допустимые значения: abc",
                                             "request.body|request.body.e|неверный формат email",
                                             "request.body|request.body.k|допустимые значения: abc",
                                             "request.body|request.body.s|не соответствует шаблону"}))
        << "the length of four counts the mark, and so does every other check";

    // Takes away the rules that rejected the request, so that the same request can get its answer.
    h.project.routes[0].pathParams[0].enumValues.clear();
    h.project.routes[0].queryArgs.clear();
    h.project.routes[0].requestHeaders.clear();
    h.project.routes[0].requestFields.clear();
    const auto answer = h.engine.handle(req);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, QByteArray(R"({"echo":")" + bom + R"(abc","list":[")" + bom + R"(abc"]})"));
}

INSTANTIATE_TEST_SUITE_P(Readers, FakerValidation,
                         ::testing::Values(FakerJsonReader::fast, FakerJsonReader::tree),
                         [](const ::testing::TestParamInfo<FakerJsonReader>& reader) {
                             // Names the two runs by reader in the test output, in place of an
                             // index.
                             return std::string(reader.param == FakerJsonReader::fast ? "fast" : "tree");
                         });

} // namespace
