/*
 * Hands requests straight to the faker engine and checks the answer's status, content type,
 * headers, delay and exact body bytes. A test sets up an EngineHolder, puts routes into its
 * project and calls handle; the engine sees the project as it is at that call, so several tests
 * edit the routes between two requests. The tests go from unmatched and invalid requests through
 * fixed bodies and templates to generated fields, arrays, size limits and repeatable random
 * values. Where a value is random, they check its shape or the range of many draws instead of one
 * result.
 */
#include "services/faker/faker_engine.h"

#include "faker_test_support.h"
#include "platform/regex/js_regex.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

std::string bodyOf(const FakerEngineResult& r) {
    return r.body.toStdString();
}

TEST(FakerAnswers, UnmatchedRequests) {
    EngineHolder h;
    // The error repeats the target as it came, with its query, including the "b" that has no
    // value.
    const auto notFound = h.engine.handle(request("GET", "/nope?a=1&b"));
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.contentType, QStringLiteral("application/json; charset=utf-8"));
    EXPECT_EQ(bodyOf(notFound), R"({"error":"Not Found","code":404,"method":"GET","url":"/nope?a=1&b"})");
    // The method is matched without regard to case, and an unmatched OPTIONS gets an empty 204
    // where other methods, HEAD included, get 404.
    const auto preflight = h.engine.handle(request("options", "/nope"));
    EXPECT_EQ(preflight.status, 204);
    EXPECT_TRUE(preflight.contentType.isEmpty());
    EXPECT_TRUE(preflight.body.isEmpty());
    EXPECT_EQ(h.engine.handle(request("HEAD", "/nope")).status, 404);
}

TEST(FakerAnswers, ValidationFailure) {
    EngineHolder h;
    FakerRoute r = route("GET", "/user/{id}");
    FakerFieldRule id = rule("id", "integer");
    // Limits are stored as text and compared as numbers for an integer field: the path gives 0,
    // which is below 1, so the request fails.
    id.min = QStringLiteral("1");
    r.pathParams = {id};
    // Both delays are set to show which one wins: responseDelayMs gives 70, and once it is reset
    // further down, delayMs gives 30.
    r.delayMs = 30;
    r.responseDelayMs = 70;
    r.responseHeaders.set(QStringLiteral("X-Route"), QStringLiteral("1"));
    h.project.routes = {r};
    const auto answer = h.engine.handle(request("GET", "/user/0"));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(bodyOf(answer),
              R"({"error":"Validation failed","code":400,"details":[{"location":"pathParams",)"
              R"("field":"pathParams.id","message":"должно быть >= 1"}]})");
    // The route's own X-Route header is not put on a validation failure.
    EXPECT_TRUE(answer.headers.isEmpty());
    EXPECT_EQ(answer.delayMs, 70);
    // The project holds a copy of r, so later changes have to go through h.project; changing r
    // would have no effect.
    h.project.routes[0].validationCode = 422;
    h.project.routes[0].validationMessage = QStringLiteral("Плохо");
    h.project.routes[0].responseDelayMs.reset();
    const auto custom = h.engine.handle(request("GET", "/user/0"));
    EXPECT_EQ(custom.status, 422);
    EXPECT_EQ(custom.delayMs, 30);
    // rfind with position 0 can match only at the start, so this is a prefix check; the details
    // after it are left open.
    EXPECT_EQ(bodyOf(custom).rfind(R"({"error":"Плохо","code":422,"details":[)", 0), 0u);
}

// A body of many wrong items gets the usual answer with the first problems and a count: the
// same members, each entry an object of the same three members.
TEST(FakerAnswers, AValidationAnswerOfManyProblemsKeepsItsShape) {
    EngineHolder h;
    FakerRoute r = route("POST", "/users");
    FakerFieldRule users = rule("users", "array");
    users.max = QStringLiteral("100");
    users.items = rule("user", "object");
    users.items->children = {rule("id", "integer")};
    r.requestFields = {users};
    h.project.routes = {r};
    std::string text = R"({"users":[)";
    // Each item is a text where an object is expected, which gives 209000 problems; the length
    // over 100 adds one more, hence the 209001 in the last message.
    for (int i = 0; i < 209000; ++i) {
        text += i == 0 ? R"("x")" : R"(,"x")";
    }
    text += "]}";
    const auto answer = h.engine.handle(request("POST", "/users", jsonBody(text.c_str())));
    EXPECT_EQ(answer.status, 400);
    // The size of the answer must not grow with the number of problems.
    EXPECT_LT(answer.body.size(), 16 * 1024);
    const Json body = parseJson(std::string_view(answer.body.constData(), answer.body.size()));
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body.begin().key(), "error");
    EXPECT_EQ(body["code"], 400);
    const Json& details = body["details"];
    // 100 problems and one closing entry. Entry 0 is the array's length, entries 1 to 99 are
    // users[0] to users[98], and entry 100 carries the count in its message and takes its place
    // from the next problem, users[99].
    ASSERT_EQ(details.size(), 101u);
    for (const Json& d : details) {
        ASSERT_EQ(d.size(), 3u);
        EXPECT_TRUE(d["location"].is_string() && d["field"].is_string() && d["message"].is_string());
    }
    EXPECT_EQ(
        writeJson(details[0]),
        R"({"location":"request.body","field":"request.body.users","message":"элементов должно быть <= 100"})");
    EXPECT_EQ(
        writeJson(details[1]),
        R"({"location":"request.body","field":"request.body.users[0]","message":"должен быть объектом"})");
    EXPECT_EQ(writeJson(details[100]), R"({"location":"request.body","field":"request.body.users[99]",)"
                                       R"("message":"Показаны первые 100 ошибок из 209001"})");
}

// Each row pins one choice. Code 204 and the type "empty" send no body, but 204 keeps its content
// type. A responseBody wins over the template unless it is blank. A JSON responseBody is filled in
// and written compactly, with 2.0 keeping its fraction; one that does not parse is only filled in.
// A template keeps its spaces even for JSON, the type is matched without regard to case, and a
// route with neither text answers "{}".
TEST(FakerAnswers, ContentTypesAndBodies) {
    const struct {
        const char* type;
        qint64 code;
        const char* body;  // responseBody, or nullptr
        const char* templ; // responseTemplate, or nullptr
        const char* contentType;
        const char* expected;
    } cases[] = {
        {"json", 204, nullptr, nullptr, "application/json; charset=utf-8", ""},
        {"empty", 200, "x", nullptr, "", ""},
        {"json", 200, R"({ "id" : "{req.params.id}", "n": [1, 2.0] })", nullptr,
         "application/json; charset=utf-8", R"({"id":"7","n":[1,2.0]})"},
        {"json", 200, "not json {req.params.id}", nullptr, "application/json; charset=utf-8", "not json 7"},
        {"text", 200, "id={req.params.id}", "ignored", "text/plain; charset=utf-8", "id=7"},
        {"html", 200, "   ", "<b>{req.params.id}</b>", "text/html; charset=utf-8", "<b>7</b>"},
        {"xml", 200, nullptr, "<id>{req.params.id}</id>", "application/xml; charset=utf-8", "<id>7</id>"},
        {"JSON", 200, nullptr, " { \"a\" : 1 } ", "application/json; charset=utf-8", " { \"a\" : 1 } "},
        {"text", 200, nullptr, nullptr, "text/plain; charset=utf-8", "{}"},
    };
    for (const auto& c : cases) {
        EngineHolder h;
        FakerRoute r = route("GET", "/x/{id}");
        r.responseType = QString::fromUtf8(c.type);
        r.responseCode = c.code;
        // A null pointer leaves the field unset, which is a different case from the blank "   "
        // text in the table.
        if (c.body) {
            r.responseBody = QString::fromUtf8(c.body);
        }
        if (c.templ) {
            r.responseTemplate = QString::fromUtf8(c.templ);
        }
        h.project.routes = {r};
        const auto answer = h.engine.handle(request("GET", "/x/7"));
        EXPECT_EQ(answer.status, c.code);
        EXPECT_EQ(answer.contentType, QString::fromUtf8(c.contentType)) << c.type;
        EXPECT_EQ(bodyOf(answer), c.expected)
            << c.type << " " << (c.body ? c.body : "") << (c.templ ? c.templ : "");
    }
}

TEST(FakerAnswers, FieldsAndSingleTextMembers) {
    EngineHolder h;
    FakerRoute r = route("GET", "/t");
    r.responseType = QStringLiteral("text");
    // A lone text member of a non-JSON answer is sent bare, so the body starts with the sentence
    // and not with a brace.
    r.responseFields = {rule("s", "lorem.sentence")};
    h.project.routes = {r};
    const std::string sentence = bodyOf(h.engine.handle(request("GET", "/t")));
    EXPECT_EQ(sentence.back(), '.');
    EXPECT_NE(sentence.front(), '{');
    // With a second member the same route has to answer with a JSON object, since bare text could
    // not tell the two apart.
    h.project.routes[0].responseFields.append(rule("w", "lorem.word"));
    EXPECT_EQ(bodyOf(h.engine.handle(request("GET", "/t"))).front(), '{');
    // One member of an answer that is not JSON: a text or a date goes bare, anything else as JSON,
    // and two fields of one name are one member.
    FakerFieldRule first = rule("s", "any");
    // Both rules are named "s", so they merge before the members are counted: one member remains,
    // it goes bare, and the later value wins.
    first.value = QStringLiteral("first");
    FakerFieldRule again = rule("s", "any");
    again.value = QStringLiteral("again");
    const struct {
        QList<FakerFieldRule> fields;
        const char* body; // nullptr: checked below
    } lone[] = {
        {{first, again}, "again"},
        {{rule("n", "boolean")}, nullptr},
        {{rule("d", "date.past")}, nullptr},
    };
    for (const auto& c : lone) {
        h.project.routes[0].responseFields = c.fields;
        const std::string body = bodyOf(h.engine.handle(request("GET", "/t")));
        if (c.body != nullptr) {
            EXPECT_EQ(body, c.body);
        } else if (c.fields[0].type == u"boolean") {
            EXPECT_TRUE(body == R"({"n":true})" || body == R"({"n":false})") << body;
        } else {
            // The date is random, so the test only asks that the bare text can be read as a date;
            // quotes or braces around it would show up here.
            EXPECT_TRUE(parseFakerDate(QString::fromStdString(body))) << body;
        }
    }
    // A later rule of the same name replaces the value in the first one's place.
    FakerRoute j = route("GET", "/j");
    FakerFieldRule a = rule("a", "any");
    a.value = QStringLiteral("1");
    FakerFieldRule b = rule("b", "any");
    b.value = QStringLiteral("2");
    // The value "3" takes the place of "1" ahead of "b". It stays a quoted text although the
    // rule's type is integer, because a fixed value is not converted.
    FakerFieldRule a2 = rule("a", "integer");
    a2.value = QStringLiteral("3");
    j.responseFields = {a, b, a2};
    h.project.routes = {j};
    EXPECT_EQ(bodyOf(h.engine.handle(request("GET", "/j"))), R"({"a":"3","b":"2"})");
}

// The fields go into the body as they are made: names and texts that need escapes and values of
// every kind read back as the route's members in its order, and the reading written again is the
// body byte for byte.
TEST(FakerAnswers, WrittenFieldsReadBackAsTheRoutesMembers) {
    // The names and values cover quotes, backslashes, a control character, Cyrillic and a
    // character outside the basic plane, because a name is escaped in the same way as a value.
    struct Case {
        const char* name;
        const char* type;
        const char* value; // a fixed value, or none
    };
    const Case cases[] = {
        {"plain", "integer", nullptr},
        {"quote\"d", "any", "say \"hi\"\n"},
        {"back\\slash", "any", "C:\\dir\ttab"},
        {"имя", "person.fullName", nullptr},
        {"ctl\x01", "boolean", nullptr},
        {"emoji \xF0\x9F\x98\x80", "any", "\xF0\x9F\x98\x80 \xC3\xBC \x7F"},
        {"when", "date.past", nullptr},
        {"price", "number", nullptr},
        {"nested", "object", nullptr},
        {"list", "array", nullptr},
        {"unknown", "no.such.type", nullptr},
    };
    EngineHolder h;
    FakerRoute r = route("GET", "/w");
    for (const Case& c : cases) {
        FakerFieldRule field = rule(c.name, c.type);
        if (c.value != nullptr) {
            field.value = QString::fromUtf8(c.value);
        }
        if (field.type == u"object") {
            // The child name holds a quote as well, so escaping is also checked one level down.
            field.children = {rule("inner\"", "lorem.word"), rule("n", "integer")};
        }
        if (field.type == u"array") {
            field.items = rule("item", "uuid");
            field.count = QStringLiteral("3");
        }
        r.responseFields.append(field);
    }
    h.project.routes = {r};
    // Most values are random, so the check is repeated to reach different numbers, dates and
    // words.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string body = bodyOf(h.engine.handle(request("GET", "/w")));
        const Json read = parseJson(body);
        ASSERT_TRUE(read.is_object()) << body;
        std::vector<std::string> names;
        for (const auto& [name, value] : read.items()) {
            names.push_back(name);
        }
        std::vector<std::string> expected;
        for (const Case& c : cases) {
            expected.emplace_back(c.name);
        }
        EXPECT_EQ(names, expected) << body;
        // This holds only while the engine writes escapes, numbers and spacing exactly as
        // writeJson does; a change to one of them has to be made in the other.
        EXPECT_EQ(writeJson(read), body);
        for (const Case& c : cases) {
            if (c.value != nullptr) {
                EXPECT_EQ(read[c.name], c.value) << c.name;
            }
        }
        EXPECT_EQ(read["list"].size(), 3u) << body;
        EXPECT_TRUE(read["when"].is_string()) << body;
    }
}

// Shows the order in which a field finds its value: the fixed value, then the reference, then the
// fallback, and last a generated one. The fields are sent in one request, and each sets just
// enough to stop at a different step.
TEST(FakerAnswers, ValueReferenceFallbackAndType) {
    EngineHolder h;
    FakerRoute r = route("POST", "/u/{id}");
    FakerFieldRule constant = rule("constant", "integer");
    // The fixed value beats the reference below and has its placeholder filled in, giving the text
    // "5 42" even for an integer field.
    constant.value = QStringLiteral("5 {req.params.id}");
    constant.reference = QStringLiteral("req.params.id");
    FakerFieldRule id = rule("id", "integer");
    id.reference = QStringLiteral("req.params.id");
    FakerFieldRule page = rule("page", "integer");
    // The request has no query, so the fallback "1" is used and read by the field type, giving the
    // number 1.
    page.reference = QStringLiteral("req.query.page");
    page.fallback = QStringLiteral("1");
    FakerFieldRule when = rule("when", "date");
    when.reference = QStringLiteral("req.body.when");
    FakerFieldRule whenFallback = rule("since", "date.past");
    whenFallback.reference = QStringLiteral("req.body.nothing");
    // The offset is folded into UTC: 10:00 at +02:00 comes out as 08:00 with a Z.
    whenFallback.fallback = QStringLiteral("2024-01-15T10:00:00+02:00");
    FakerFieldRule obj = rule("copy", "string");
    // A list or object taken from the request is copied as JSON, even into a field of type string.
    obj.reference = QStringLiteral("req.body.tags");
    FakerFieldRule unknown = rule("odd", "mystery");
    unknown.fallback = QStringLiteral("{req.params.id}");
    FakerFieldRule blank = rule("blank", "mystery");
    FakerFieldRule generated = rule("gen", "boolean");
    // The reference finds nothing and there is no fallback, so the value is generated.
    generated.reference = QStringLiteral("req.query.none");
    r.responseFields = {constant, id, page, when, whenFallback, obj, unknown, blank, generated};
    h.project.routes = {r};
    const auto answer = h.engine.handle(
        request("POST", "/u/42", jsonBody(R"({"when":"2024-03-01T00:00:00Z","tags":["a",{"b":2}]})")));
    ASSERT_EQ(answer.status, 200);
    const Json body = parseJson(bodyOf(answer));
    EXPECT_EQ(body["constant"], Json("5 42"));
    EXPECT_EQ(body["id"], Json(42));
    EXPECT_EQ(body["page"], Json(1));
    EXPECT_EQ(body["when"], Json("2024-03-01T00:00:00.000Z")) << "a date reference is written as ISO text";
    EXPECT_EQ(body["since"], Json("2024-01-15T08:00:00.000Z"));
    EXPECT_EQ(writeJson(body["copy"]), R"(["a",{"b":2}])");
    EXPECT_EQ(body["odd"], Json("{req.params.id}")) << "an unknown type gives the fallback as stored";
    EXPECT_EQ(body["blank"], Json(""));
    EXPECT_TRUE(body["gen"].is_boolean());
}

// A field taken from the path is read by its type where the type can read it, and answered as
// the request gave it where it cannot ("abc" for an integer).
TEST(FakerAnswers, ARequestTextIsReadByTheFieldTypeOrAnsweredAsItCame) {
    const struct {
        const char* type;
        const char* target;
        const char* expected;
    } cases[] = {
        {"integer", "/users/42", "42"},
        {"integer", "/users/abc", R"("abc")"},
        {"number", "/users/2.5", "2.5"},
        {"boolean", "/users/yes", "true"},
        {"boolean", "/users/maybe", R"("maybe")"},
        {"string", "/users/abc", R"("abc")"},
        {"any", "/users/abc", R"("abc")"},
    };
    for (const auto& c : cases) {
        EngineHolder h;
        FakerRoute r = route("GET", "/users/{id}");
        FakerFieldRule id = rule("id", c.type);
        id.reference = QStringLiteral("req.params.id");
        // The fallback stands in for a missing value, not an unreadable one: "abc" for an integer
        // is answered as "abc" and not as 0.
        id.fallback = QStringLiteral("0");
        r.responseFields = {id};
        h.project.routes = {r};
        const auto answer = h.engine.handle(request("GET", c.target));
        ASSERT_EQ(answer.status, 200) << c.type << " " << c.target;
        // Written back as JSON so that the quotes count: 42 the number and "42" the text would
        // differ here.
        EXPECT_EQ(writeJson(parseJson(bodyOf(answer))["id"]), c.expected) << c.type << " " << c.target;
    }
}

TEST(FakerAnswers, TheWorkedExampleFromTheHelp) {
    EngineHolder h;
    FakerRoute r = route("GET", "/user/{name}");
    FakerFieldRule name = rule("name", "string");
    name.reference = QStringLiteral("req.params.name");
    name.fallback = QStringLiteral("anonymous");
    FakerFieldRule tags = rule("tags", "array");
    tags.count = QStringLiteral("2");
    tags.items = rule("tag", "lorem.word");
    r.responseFields = {rule("id", "uuid"), name, tags};
    h.project.routes = {r};
    const Json body = parseJson(bodyOf(h.engine.handle(request("GET", "/user/ann"))));
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body.begin().key(), "id");
    // The pattern is anchored at both ends, so the id has to be exactly 36 lower-case hex digits
    // or hyphens.
    EXPECT_EQ(JsRegex(QStringLiteral("^[0-9a-f-]{36}$"))
                  .search(QString::fromStdString(body["id"].get<std::string>())),
              JsRegex::Result::Found);
    EXPECT_EQ(body["name"], Json("ann"));
    EXPECT_EQ(body["tags"].size(), 2u);
    EXPECT_TRUE(body["tags"][0].is_string());
}

// The first rows bend a bad count into range: "abc" gives 1, "500" is cut to 100 and "-3" is
// raised to 0. A blank count is treated as none, and a max of 2 below a min of 5 gives 5. Without
// limits the size is 1 to 3, and a min of 4 alone gives 4 to 6. The last row takes its count of 4
// from the query, which wins over the limits of 9.
TEST(FakerAnswers, ArrayCounts) {
    const struct {
        const char* count;
        const char* min;
        const char* max;
        // The smallest and largest size that must turn up over the repeated requests, not just
        // bounds.
        size_t low, high;
    } cases[] = {
        {"abc", nullptr, nullptr, 1, 1},   {"500", nullptr, nullptr, 100, 100},
        {"-3", nullptr, nullptr, 0, 0},    {"  ", "5", "2", 5, 5},
        {nullptr, nullptr, nullptr, 1, 3}, {nullptr, "4", nullptr, 4, 6},
        {"{req.query.n}", "9", "9", 4, 4},
    };
    for (const auto& c : cases) {
        EngineHolder h;
        FakerRoute r = route("GET", "/a");
        FakerFieldRule list = rule("list", "array");
        // Keeps an unset field apart from a blank one, which the "  " row depends on.
        auto text = [](const char* s) {
            return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
        };
        list.count = text(c.count);
        list.min = text(c.min);
        list.max = text(c.max);
        r.responseFields = {list};
        h.project.routes = {r};
        std::set<size_t> sizes;
        // Enough draws to meet both ends of a range: if three sizes are equally likely, missing a
        // given one 60 times in a row has a chance of about 3 in 100 billion.
        for (int i = 0; i < 60; ++i) {
            const Json body = parseJson(bodyOf(h.engine.handle(request("GET", "/a?n=4"))));
            sizes.insert(body["list"].size());
            EXPECT_TRUE(body["list"].empty() || body["list"][0].is_string()) << "default items are words";
        }
        // A std::set is sorted, so its first and last entries are the smallest and largest size
        // seen.
        EXPECT_EQ(*sizes.begin(), c.low) << (c.count ? c.count : "-");
        EXPECT_EQ(*sizes.rbegin(), c.high) << (c.count ? c.count : "-");
    }
}

TEST(FakerAnswers, UniqueArraysRetryButKeepTheFifthRepeat) {
    EngineHolder h;
    FakerRoute r = route("GET", "/u");
    FakerFieldRule flags = rule("flags", "array");
    // Four unique booleans cannot exist, so this shows that the retries end and that a repeat is
    // kept instead of shortening the array.
    flags.count = QStringLiteral("4");
    flags.unique = true;
    flags.items = rule("f", "boolean");
    FakerFieldRule words = rule("words", "array");
    words.count = QStringLiteral("50");
    words.unique = true;
    words.items = rule("w", "lorem.word");
    r.responseFields = {flags, words};
    h.project.routes = {r};
    const Json body = parseJson(bodyOf(h.engine.handle(request("GET", "/u"))));
    EXPECT_EQ(body["flags"].size(), 4u);
    QSet<QString> distinct;
    for (const auto& w : body["words"]) {
        distinct.insert(QString::fromStdString(w.get<std::string>()));
    }
    // A limited number of retries can still let a repeat through, so the test allows up to five
    // and does not ask for 50 distinct words.
    EXPECT_GE(distinct.size(), 45) << "retries remove most repeats among 600 words";
}

TEST(FakerAnswers, NestedArraysStopAtTheBudget) {
    EngineHolder h;
    FakerRoute r = route("GET", "/big");
    FakerFieldRule level = rule("leaf", "lorem.word");
    // Each pass wraps the rule so far in an array of 100, so four passes ask for 100 * 100 * 100 *
    // 100, or 100 million words. The engine has to stop while generating, not after the body is
    // built.
    for (int depth = 0; depth < 4; ++depth) {
        FakerFieldRule outer = rule("l", "array");
        outer.count = QStringLiteral("100");
        outer.items = level;
        level = outer;
    }
    r.responseFields = {level};
    h.project.routes = {r};
    EXPECT_THROW(h.engine.handle(request("GET", "/big")), FakerBudgetExceeded);
    // A referenced 1 MiB body copied 100 times is stopped the same way.
    FakerRoute copies = route("POST", "/copies");
    FakerFieldRule list = rule("l", "array");
    list.count = QStringLiteral("100");
    FakerFieldRule item = rule("i", "any");
    item.reference = QStringLiteral("req.body");
    list.items = item;
    copies.responseFields = {list};
    h.project.routes = {copies};
    // Only 100 items are made here, far fewer than above, so the budget has to count the size of
    // copied values as well: 1,048,576 characters taken 100 times.
    EXPECT_THROW(h.engine.handle(request("POST", "/copies", FakerValue(QString(1 << 20, u'x')))),
                 FakerBudgetExceeded);
}

TEST(FakerAnswers, HeadersAreInterpolatedAfterTheBody) {
    EngineHolder h;
    FakerRoute r = route("GET", "/h");
    r.responseHeaders.set(QStringLiteral("X-Total-Count"), QStringLiteral("{req.query.n}"));
    // A reference that finds nothing leaves the placeholder in the header as written, and the
    // headers keep the route's order.
    r.responseHeaders.set(QStringLiteral("X-Miss"), QStringLiteral("{req.query.none}"));
    h.project.routes = {r};
    const auto answer = h.engine.handle(request("GET", "/h?n=12"));
    EXPECT_EQ(answer.headers.entries(),
              (QList<OrderedStringMap::Entry>{{"X-Total-Count", "12"}, {"X-Miss", "{req.query.none}"}}));
}

TEST(FakerAnswers, SeededRequestsRepeatTheirAnswers) {
    auto answer = [] {
        // A new holder for each call, so both answers start from the same random state; two
        // requests to one engine are not compared here.
        EngineHolder h;
        FakerRoute r = route("GET", "/s");
        r.responseFields = {rule("id", "uuid"), rule("name", "person.fullName"), rule("n", "integer"),
                            rule("when", "date")};
        h.project.routes = {r};
        return bodyOf(h.engine.handle(request("GET", "/s")));
    };
    EXPECT_EQ(answer(), answer());
}

} // namespace
