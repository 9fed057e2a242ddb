// The engine reads a route's rules once per project and checks every request against what it
// read: the answers must be those the rules give when read for each value, and an edit or a
// reference to the request must still count.

#include "services/faker/faker_engine.h"
#include "services/faker/faker_request_decoding.h"

#include "faker_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// One row of the table below. Rows are mostly filled by position, so the order of the members
// matters, and a row that needs a late one must spell out those before it: a row with length 3
// passes null bounds, an empty query, an empty list and a null pattern first. A pointer left null
// means the rule does not have that setting at all.
struct RuleCase {
    const char* type;
    const char* value;    // the member "v" of the body, as JSON
    const char* expected; // the one issue's field and message, or nullptr: valid
    const char* min = nullptr;
    const char* max = nullptr;
    const char* query = ""; // the request's query, for bounds that name it
    QList<QString> enumValues = {};
    const char* pattern = nullptr;
    std::optional<qint64> length = std::nullopt;
    const char* items = nullptr; // an array's element type, with min "1"
    const char* child = nullptr; // an object's one required member, of type integer
};

// Keeps a setting that is absent apart from one that is present but empty: null becomes nullopt,
// while "" would become an empty string. The text is read as UTF-8, so the Cyrillic patterns of
// the table arrive intact.
std::optional<QString> opt(const char* text) {
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// Turns a row into the rule under test. The field is named "v" here and in the body that post()
// builds, which is why the expected issues start with request.body.v. Renaming it means changing
// the rule, the body and the expected texts together.
FakerFieldRule ruleOf(const RuleCase& c) {
    FakerFieldRule r = rule("v", c.type);
    r.min = opt(c.min);
    r.max = opt(c.max);
    r.enumValues = c.enumValues;
    r.pattern = opt(c.pattern);
    r.length = c.length;
    // The element rule carries a bound of its own, so a list can be well formed and still hold a
    // bad element. With items "integer", [1, 0] fails at index 1 because 0 is below 1, and the
    // issue names request.body.v[1].
    if (c.items) {
        FakerFieldRule element = rule("item", c.items);
        element.min = QStringLiteral("1");
        r.items = element;
    }
    // The member is required but has no bounds, so what is tested is its presence: {} gives an
    // issue at request.body.v.id, while {"id": 0} passes.
    if (c.child) {
        FakerFieldRule member = rule(c.child, "integer");
        member.required = true;
        r.children = {member};
    }
    return r;
}

// "field|message" of each issue of the answer; empty for an answer that passed.
QStringList issuesOf(const FakerEngineResult& answer) {
    QStringList out;
    // A refusal is the one answer with issues to list. A status that is neither 200 nor 400 comes
    // back as the text "status N", so an unexpected 500 cannot pass for an empty list of issues
    // and the failure shows the code.
    if (answer.status != 400) {
        return answer.status == 200 ? out : QStringList{QStringLiteral("status %1").arg(answer.status)};
    }
    // The view borrows the bytes of the answer's body and takes its length from the body's size,
    // so parsing does not depend on a closing zero.
    const Json body =
        parseJson(std::string_view(answer.body.constData(), static_cast<size_t>(answer.body.size())));
    // The order of the answer's details is kept, and the comparison in the tests is of whole
    // lists: an extra issue fails a test just as a missing one does.
    for (const Json& issue : body["details"]) {
        out.append(QString::fromStdString(issue["field"].get<std::string>() + "|" +
                                          issue["message"].get<std::string>()));
    }
    return out;
}

// The project: one route, POST /c, checking the body's member "v" by the rule.
void serve(EngineHolder& h, const FakerFieldRule& v) {
    // Replaces the project's whole list of routes, so a test that calls this has exactly one route
    // to reach.
    FakerRoute r = route("POST", "/c");
    r.requestFields = {v};
    h.project.routes = {r};
}

// Sends one request to the engine directly, with no socket. With a reader given, the body goes
// through decodeRequestBody with that reader; without one, jsonBody prepares it.
FakerEngineResult post(EngineHolder& h, const char* query, const char* value,
                       std::optional<FakerJsonReader> reader = std::nullopt) {
    // The question mark is added for a non-empty query alone: "lo=10" gives /c?lo=10, and "" gives
    // /c.
    const std::string target = std::string("/c") + (*query ? "?" : "") + query;
    // The value is pasted in as raw JSON, so a text must bring its own quotes: 12 makes {"v": 12},
    // a number, while "12" with quotes makes {"v": "12"}, a text.
    const std::string body = "{\"v\": " + std::string(value) + "}";
    return h.engine.handle(request("POST", target.c_str(),
                                   reader ? decodeRequestBody(QByteArray::fromStdString(body),
                                                              QByteArrayLiteral("application/json"), *reader)
                                          : jsonBody(body.c_str())));
}

// Runs the table through the engine with both body readers, two requests for each row. A row
// expects either no issue or exactly one, so it also fixes which check speaks first: "toolong" is
// in its value list but is longer than 3, and the answer is the length issue.
TEST(FakerRulePlan, EveryTypeAndBoundAnswersAsItsRuleSays) {
    // Bounds are texts, and the rows fix how they are read. " 5 " is trimmed, "0x10" counts as 16,
    // and "abc", blanks or a query reference with no value set no limit. For texts 1.5 rounds to
    // 2, so "a" is too short. "жж😀" has length 4, since the emoji takes two UTF-16 units. The
    // pattern "[" does not compile and refuses nothing.
    const RuleCase cases[] = {
        // integer, its bounds in every form a bound can take
        {"integer", "0", "request.body.v|должно быть >= 1", "1", "150"},
        {"integer", "151", "request.body.v|должно быть <= 150", "1", "150"},
        {"integer", "150", nullptr, "1", "150"},
        {"integer", "4", "request.body.v|должно быть >= 5", " 5 "},
        {"integer", "4", "request.body.v|должно быть >= 5.0", "5.0"},
        {"integer", "15", "request.body.v|должно быть >= 16", "0x10"},
        {"integer", "-100", nullptr, "abc"},
        {"integer", "-100", nullptr, "   "},
        {"integer", "9", "request.body.v|должно быть >= 10", "{req.query.lo}", nullptr, "lo=10"},
        {"integer", "9", nullptr, "{req.query.lo}", nullptr, "lo=3"},
        {"integer", "9", nullptr, "{req.query.lo}"},
        {"integer", "1.5", "request.body.v|должно быть целым числом"},
        {"integer", "\"12\"", nullptr, "1", "20"},
        {"integer", "\"12\"", "request.body.v|должно быть <= 10", nullptr, "10"},
        {"integer", "\"x\"", "request.body.v|неверный тип значения"},
        {" Integer ", "0", "request.body.v|должно быть >= 1", "1"},
        {"long", "0", "request.body.v|должно быть >= 1", "1"},
        // reals
        {"number", "0.25", "request.body.v|должно быть >= 0.5", "0.5"},
        {"number", "2.5", "request.body.v|должно быть <= 2", nullptr, "2"},
        {"number", "true", "request.body.v|должно быть числом"},
        {"number", "\"1e3\"", "request.body.v|должно быть <= 999.5", nullptr, "999.5"},
        {"price", "-1", "request.body.v|должно быть >= 0", "0"},
        {"timestamp", "1.5", "request.body.v|должно быть числом (мс)"},
        {"timestamp", "999", "request.body.v|должно быть >= 1000", "1000"},
        // texts: lengths are UTF-16 units, bounds rounded
        {"string", "\"a\"", "request.body.v|длина должна быть >= 2", "2"},
        {"string", "\"a\"", "request.body.v|длина должна быть >= 2", "1.5"},
        {"string", "\"abcd\"", "request.body.v|длина должна быть <= 3", nullptr, "3"},
        {"string", "\"жжж\"", "request.body.v|длина должна быть <= 2", nullptr, "2"},
        {"string", "\"жж😀\"", nullptr, nullptr, "4"},
        {"string", "\"abc\"", "request.body.v|длина должна быть <= 2", nullptr, "{req.query.n}", "n=2"},
        {"string", "\"ab\"", "request.body.v|длина должна быть 3", nullptr, nullptr, "", {}, nullptr, 3},
        {"string", "\"ba\"", "request.body.v|не соответствует шаблону", nullptr, nullptr, "", {}, "^a"},
        {"string", "\"жa\"", nullptr, nullptr, nullptr, "", {}, "^жa$"},
        {"string", "\"ba\"", nullptr, nullptr, nullptr, "", {}, "["},
        {"string", "5", "request.body.v|должно быть строкой"},
        {"text", "\"abcd\"", "request.body.v|длина должна быть <= 3", nullptr, "3"},
        // the other checked types
        {"boolean", "\"yes\"", nullptr},
        {"boolean", "1", "request.body.v|должно быть true или false"},
        {"boolean", "\"maybe\"", "request.body.v|неверный тип значения"},
        {"uuid", "\"A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11\"", nullptr},
        {"guid", "\"a0eebc99-9c0b\"", "request.body.v|неверный формат UUID"},
        {"email", "\"a@b.c\"", nullptr},
        {"email", "\"a@b\"", "request.body.v|неверный формат email"},
        {"email", "\"ж@почта.рф\"", nullptr},
        {"email", "\"a b@c.d\"", "request.body.v|неверный формат email"},
        {"internet.email", "5", "request.body.v|неверный формат email"},
        {"url", "\"https://x.y/z\"", nullptr},
        {"uri", "\"HTTP://x.y\"", "request.body.v|неверный формат URL"},
        {"ipv4", "\"1.2.3.256\"", "request.body.v|неверный формат IPv4"},
        {"ipv4", "\"01.2.3.4\"", nullptr},
        {"date", "\"2023-12-31T00:00:00Z\"", "request.body.v|должно быть не раньше 2024-01-01 00:00:00.000Z",
         "2024-01-01T00:00:00Z"},
        {"date", "\"soon\"", "request.body.v|неверный тип значения"},
        {"date", "5", "request.body.v|должно быть датой"},
        {"date.past", "\"2020-01-01\"", nullptr},
        // value lists: texts compared as texts, other values by their text form
        {"enum", "\"c\"", "request.body.v|допустимые значения: a, b", nullptr, nullptr, "", {"a", "b"}},
        {"enum", "\"b\"", nullptr, nullptr, nullptr, "", {"a", "b"}},
        {"enum", "\"ж\"", nullptr, nullptr, nullptr, "", {"ё", "ж"}},
        {"enum", "5", nullptr, nullptr, nullptr, "", {"5"}},
        {"enum", "\"c\"", nullptr},
        {"any", "5.0", "request.body.v|допустимые значения: 5, 6", nullptr, nullptr, "", {"5", "6"}},
        {"any", "true", nullptr, nullptr, nullptr, "", {"true"}},
        {"string", "\"admin\"", nullptr, nullptr, "10", "", {"admin", "viewer"}},
        {"string",
         "\"root\"",
         "request.body.v|допустимые значения: admin, viewer",
         nullptr,
         "10",
         "",
         {"admin", "viewer"}},
        {"string", "\"toolong\"", "request.body.v|длина должна быть <= 3", nullptr, "3", "", {"toolong"}},
        {"integer", "\"7\"", nullptr, nullptr, nullptr, "", {"7"}},
        {"mystery", "\"y\"", "request.body.v|допустимые значения: x", nullptr, nullptr, "", {"x"}},
        {"mystery", "[1]", nullptr},
        // lists and objects
        {"array", "[1]", "request.body.v|элементов должно быть >= 2", "2"},
        {"array", "[1, 2]", "request.body.v|элементов должно быть <= 1", nullptr, "1"},
        {"array", "[1, 2]", "request.body.v|элементов должно быть <= 1", nullptr, "{req.query.n}", "n=1"},
        {"array", "{}", "request.body.v|должен быть массивом"},
        {.type = "array",
         .value = "[1, 0]",
         .expected = "request.body.v[1]|должно быть >= 1",
         .items = "integer"},
        {.type = "array", .value = "[1, null]", .expected = nullptr, .items = "integer"},
        {.type = "object", .value = "{}", .expected = "request.body.v.id|обязательное поле", .child = "id"},
        {.type = "object", .value = "5", .expected = "request.body.v|должен быть объектом", .child = "id"},
        {.type = "object", .value = "{\"id\": 0}", .expected = nullptr, .child = "id"},
    };
    // Each case with the body read by each reader.
    for (const FakerJsonReader reader : {FakerJsonReader::fast, FakerJsonReader::tree}) {
        for (const RuleCase& c : cases) {
            // A new engine and project for each row and reader, so nothing read for an earlier
            // rule is left over: the first round is a first reading of this rule and the second
            // round a repeat.
            EngineHolder h;
            serve(h, ruleOf(c));
            // A null expectation becomes an empty list, which issuesOf returns for status 200
            // alone.
            const QStringList expected =
                c.expected ? QStringList{QString::fromUtf8(c.expected)} : QStringList{};
            // Twice: the second request is checked against what the first one read.
            for (int round = 0; round < 2; ++round) {
                // Every row fails at this same statement, so the message has to identify the row,
                // its bounds, its query and the reader; a dash stands for a bound that is not set.
                EXPECT_EQ(issuesOf(post(h, c.query, c.value, reader)), expected)
                    << c.type << " " << c.value << " min " << (c.min ? c.min : "-") << " max "
                    << (c.max ? c.max : "-") << " ?" << c.query
                    << (reader == FakerJsonReader::fast ? " (fast reader)" : " (tree reader)");
            }
        }
    }
}

// One rule and one engine serve three queries in turn. The value stays 7 while the limit moves: 5
// refuses it, 9 lets it through. Had the limit of the first request been kept, the second would be
// refused too.
TEST(FakerRulePlan, ABoundThatNamesTheRequestIsReadForEachRequest) {
    EngineHolder h;
    FakerFieldRule v = rule("v", "integer");
    v.max = QStringLiteral("{req.query.top}");
    serve(h, v);
    EXPECT_EQ(issuesOf(post(h, "top=5", "7")), QStringList{"request.body.v|должно быть <= 5"});
    EXPECT_TRUE(issuesOf(post(h, "top=9", "7")).isEmpty());
    // For an integer a fractional bound is compared as it stands, without rounding: 7 is above
    // 6.5, while a limit rounded up to 7 would have let it pass. The message repeats 6.5 as well.
    EXPECT_EQ(issuesOf(post(h, "top=6.5", "7")), QStringList{"request.body.v|должно быть <= 6.5"});
}

// The value 7 is sent three times and the rule is edited between requests, so a change in the
// answers can come from the edits alone.
TEST(FakerRulePlan, AnEditAppliesAtTheNextRequest) {
    EngineHolder h;
    FakerFieldRule v = rule("v", "integer");
    v.min = QStringLiteral("10");
    serve(h, v);
    EXPECT_EQ(issuesOf(post(h, "", "7")), QStringList{"request.body.v|должно быть >= 10"});
    // The edit is made in place, deep inside the route, with the list of routes and the route's
    // method and path unchanged. What was read for the first request must be given up even so.
    h.project.routes[0].requestFields[0].min = QStringLiteral("5");
    EXPECT_TRUE(issuesOf(post(h, "", "7")).isEmpty());
    // The bound "5" is still set and would now be a length, but the number 7 is not a text, so the
    // issue about the type is the one reported.
    h.project.routes[0].requestFields[0].type = QStringLiteral("string");
    EXPECT_EQ(issuesOf(post(h, "", "7")), QStringList{"request.body.v|должно быть строкой"});
}

// The server finds the route on its own thread and answers on a worker; the project may change
// in between, and the answer keeps to the rules it was found with.
TEST(FakerRulePlan, AnAnswerAfterAnEditKeepsTheRulesItWasFoundWith) {
    EngineHolder h;
    FakerFieldRule v = rule("v", "string");
    // The body sent below breaks both settings: "bcd" has 3 units where 2 are allowed, and it does
    // not begin with a. The length issue alone is expected, so the pattern is not reported once
    // the length has failed.
    v.max = QStringLiteral("2");
    v.pattern = QStringLiteral("^a");
    serve(h, v);
    // This must come before the edit: the dispatch is what has to carry the old rules past the
    // replacement of the routes.
    const FakerEngine::Dispatch before = h.engine.dispatch(QStringLiteral("POST"), QStringLiteral("/c"));
    // The new route has the same method and path but checks nothing, so the second dispatch still
    // finds a route and its answer is 200, not 404.
    h.project.routes = {route("POST", "/c")};
    const FakerEngine::Dispatch after = h.engine.dispatch(QStringLiteral("POST"), QStringLiteral("/c"));
    // Both dispatches answer this same request, so the difference between 400 and 200 comes from
    // when each was taken.
    const FakerRequestData req = request("POST", "/c", jsonBody(R"({"v": "bcd"})"));
    EXPECT_EQ(issuesOf(h.engine.answer(before, req)), (QStringList{"request.body.v|длина должна быть <= 2"}));
    EXPECT_EQ(h.engine.answer(after, req).status, 200);
}

// A route's plan says once whether its requests may be tried on the server's own thread: unless
// they search a pattern or fill in a long text, whose work neither the body's size nor the budget
// of values bounds.
TEST(FakerRulePlan, ARoutesPlanTellsWhereItIsAnswered) {
    // Makes n generated fields with distinct names, f0, f1 and so on. The temporary byte arrays
    // that hold a name live until the end of the append statement, so the pointer is valid
    // throughout the call to rule().
    const auto fields = [](int n) {
        QList<FakerFieldRule> out;
        for (int i = 0; i < n; ++i) {
            out.append(rule(QByteArray("f" + QByteArray::number(i)).constData(), "lorem.word"));
        }
        return out;
    };
    // The name is a parameter because the same rule is tried in the body, the query and the
    // headers.
    const auto patterned = [](const char* name) {
        FakerFieldRule r = rule(name, "string");
        r.pattern = QStringLiteral("^[a-z]+$");
        return r;
    };
    FakerFieldRule listed = rule("role", "enum");
    listed.enumValues = {"a", "b"};
    FakerFieldRule nested = rule("user", "object");
    nested.children = {rule("id", "uuid"), rule("name", "person.fullName")};
    FakerFieldRule list = rule("tags", "array");
    list.count = QStringLiteral("3");
    list.items = rule("t", "lorem.word");
    // Puts the list one level below an object, so that the plan meets it through children and not
    // directly among the response fields.
    FakerFieldRule deep = rule("outer", "object");
    deep.children = {list};
    struct Case {
        const char* name;
        FakerRoute route;
        bool onOwner;
    };
    std::vector<Case> cases;
    // Starts each case from a bare route and lets the callback set just what the case is about.
    // The callback runs before add returns, so capturing the local rules by reference is fine.
    const auto add = [&](const char* name, bool onOwner, const std::function<void(FakerRoute&)>& set) {
        FakerRoute r = route("GET", "/r/{id}");
        set(r);
        cases.push_back({name, r, onOwner});
    };
    add("no rules at all", true, [](FakerRoute&) {});
    add("generated fields", true, [&](FakerRoute& r) { r.responseFields = fields(7); });
    add("a nested object", true, [&](FakerRoute& r) { r.responseFields = {nested}; });
    add("checks of the path, the query and headers", true, [&](FakerRoute& r) {
        r.pathParams = {rule("id", "integer")};
        r.queryArgs = {listed};
        r.requestHeaders = {rule("x-key", "string")};
    });
    add("a written answer", true,
        [](FakerRoute& r) { r.responseBody = QStringLiteral(R"({"id": {req.params.id}})"); });
    add("a body to check", true, [](FakerRoute& r) { r.requestFields = {rule("name", "string")}; });
    // The next three cases put a pattern in one place each. A plan that looked for patterns in the
    // body alone would pass this case and fail the other two.
    add("a body pattern", false, [&](FakerRoute& r) { r.requestFields = {patterned("name")}; });
    add("a query pattern", false, [&](FakerRoute& r) { r.queryArgs = {patterned("q")}; });
    add("a header pattern", false, [&](FakerRoute& r) { r.requestHeaders = {patterned("x-q")}; });
    add("a list", true, [&](FakerRoute& r) { r.responseFields = {list}; });
    add("a list inside an object", true, [&](FakerRoute& r) { r.responseFields = {deep}; });
    // The number of fields does not by itself move a route off the owner's thread: 65 of them are
    // treated like the 7 above.
    add("many fields", true, [&](FakerRoute& r) { r.responseFields = fields(65); });
    // The template is 20,000 characters of plain text with no references in it, so its length
    // alone decides the case.
    add("a long template", false, [](FakerRoute& r) { r.responseTemplate = QString(20'000, u'x'); });
    for (const Case& c : cases) {
        // The plan is built straight from the route, without an engine or a request: the choice
        // depends on the rules and not on the data sent.
        EXPECT_EQ(FakerRoutePlan(c.route).answersOnOwner, c.onOwner) << c.name;
    }
}

} // namespace
