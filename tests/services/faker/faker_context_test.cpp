/*
 * Checks how the engine's context reads references to request data, such as {req.params.id}, and
 * how it turns rule bounds into numbers. Each test builds its own context through ContextHolder,
 * from sampleRequest() or a small hand-made request, so no state passes between tests. Whole texts
 * go through interpolate, which leaves in place what it can't resolve, while a single reference
 * goes through resolve, which gives an empty value instead. Bounds go through intOf and numberOf,
 * which accept plain numbers as well as references.
 */
#include "services/faker/faker_context.h"

#include "faker_test_support.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::ContextHolder;

namespace {

// The query is filled by hand and not parsed from url, so page resolves even though the url
// carries only x.
FakerRequestData sampleRequest() {
    FakerRequestData r;
    r.method = QStringLiteral("GET");
    r.path = QStringLiteral("/user/7");
    r.url = QStringLiteral("/user/7?x=1");
    r.query.set(QStringLiteral("page"), QStringLiteral("3"));
    r.query.set(QStringLiteral("x"), QStringLiteral("1"));
    r.headers.set(QStringLiteral("X-Api-Key"), QStringLiteral("k1"));
    // The body holds the awkward values: n is a real that must keep its text 5.0, nil is present
    // but null and counts as unresolved, and the empty member name is what {body..a} reaches
    // between its two dots.
    r.body = FakerValue(parseJson(std::string_view(
        R"({"items":[{"id":1},{"id":2}],"login":"ann","n":5.0,"deep":{"a":{"b":true}},"nil":null,"":{"a":"empty key"}})")));
    return r;
}

// Only the innermost pair of braces forms a reference, so {{req.params.id}} becomes {42} with the
// outer pair kept. Header names resolve in lower case only, whatever case the request used. Extra
// path after req.method is ignored, but after a query value it makes the reference unresolved.
TEST(FakerReferences, InterpolateReplacesWhatResolves) {
    ContextHolder c(sampleRequest(), OrderedStringMap{{"id", "42"}});
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Пользователь {req.params.id}", "Пользователь 42"},
        {"{params.id}", "42"},
        {"{pathParams.id}", "42"},
        {"{ req.params.id }", "42"},
        {"{req.params.missing}", "{req.params.missing}"},
        {"{nothing}", "{nothing}"},
        {"{}", "{}"},
        {"{{req.params.id}}", "{42}"},
        {"{req.query.page}/{queryArgs.x}", "3/1"},
        {"{req.headers.x-api-key}", "k1"},
        {"{req.headers.X-Api-Key}", "{req.headers.X-Api-Key}"},
        {"{req.body.items.1.id}", "2"},
        {"{req.body.items.2.id}", "{req.body.items.2.id}"},
        {"{req.body.items.-1.id}", "{req.body.items.-1.id}"},
        {"{req.body.items}", "[{id: 1}, {id: 2}]"},
        {"{req.body.n}", "5.0"},
        {"{req.body.deep}", "{a: {b: true}}"},
        {"{req.body.nil}", "{req.body.nil}"},
        {"{body..a}", "empty key"},
        {"{req.method} {req.path}", "GET /user/7"},
        {"{req.method.anything}", "GET"},
        {"{req.url}|{req.ip}", "/user/7?x=1|127.0.0.1"},
        {"{req.query.page.more}", "{req.query.page.more}"},
        {"{REQ.method}", "{REQ.method}"},
        {"a{b{req.method}c}d", "a{bGETc}d"},
        {"{req.body.login}{", "ann{"},
        {"no references", "no references"},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(c->interpolate(QString::fromUtf8(t.text)), QString::fromUtf8(t.expected)) << t.text;
    }
}

// Replacement is a single pass: the query value is itself written as a reference, and it must come
// out as text, not as GET. Otherwise a client could have its own input expanded.
TEST(FakerReferences, ReplacedValuesAreNotScannedAgain) {
    FakerRequestData r;
    r.query.set(QStringLiteral("q"), QStringLiteral("{req.method}"));
    r.method = QStringLiteral("GET");
    ContextHolder c(r);
    EXPECT_EQ(c->interpolate(QStringLiteral("{req.query.q}")), QStringLiteral("{req.method}"));
}

// Unlike interpolate, resolve takes the whole text as one reference, so single braces give nothing
// here.
TEST(FakerReferences, ReferenceFieldTakesBareOrDoubleBraces) {
    ContextHolder c(sampleRequest(), OrderedStringMap{{"id", "42"}});
    for (const char* e : {"req.params.id", "params.id", "{{req.params.id}}", " {{ req.params.id }} "}) {
        EXPECT_EQ(c->resolve(QString::fromUtf8(e)).textForm(), QStringLiteral("42")) << e;
    }
    for (const char* e : {"{req.params.id}", "", "req.", "cookies.a"}) {
        EXPECT_TRUE(c->resolve(QString::fromUtf8(e)).isNone()) << e;
    }
    EXPECT_TRUE(c->resolve(std::nullopt).isNone());
    EXPECT_TRUE(c->resolve(QStringLiteral("req.body")).isMap());
    // A resolved value keeps its JSON kind: 5.0 stays a real rather than becoming an integer or a
    // text.
    EXPECT_TRUE(c->resolve(QStringLiteral("req.body.n")).toJson().is_number_float());
    ContextHolder empty;
    EXPECT_TRUE(empty->resolve(QStringLiteral("req.body")).isNone());
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A finite value beyond 64 bits is
// clamped, as 1e30 shows, while 1e400 overflows a double and gives nothing. Values too small for a
// double become zero and keep their sign in the real form.
TEST(FakerBounds, NumbersAndIntegers) {
    FakerRequestData r;
    r.query.set(QStringLiteral("limit"), QStringLiteral("3"));
    ContextHolder c(r);
    const struct {
        const char* text;
        std::optional<qint64> integer;
        const char* number; // text form, or nullptr for none
    } cases[] = {
        {"{req.query.limit}", 3, "3"},
        {" 10 ", 10, "10"},
        {"0x10", 16, "16"},
        {"+5", 5, "5"},
        {"2.5", 3, "2.5"},
        {"-2.5", -3, "-2.5"},
        {"1e3", 1000, "1000.0"},
        {".5", 1, "0.5"},
        {"5.", 5, "5.0"},
        {"1e400", std::nullopt, nullptr},
        {"-1e-400", 0, "-0.0"},
        {"0.1e-330", 0, "0.0"},
        {"1e30", 9223372036854775807LL, "1e+30"},
        {"abc", std::nullopt, nullptr},
        {"  ", std::nullopt, nullptr},
        {"inf", std::nullopt, nullptr},
        {"NaN", std::nullopt, nullptr},
        {"Infinity", std::nullopt, nullptr},
        {"1e", std::nullopt, nullptr},
        {"{req.query.none}", std::nullopt, nullptr},
    };
    for (const auto& t : cases) {
        const QString text = QString::fromUtf8(t.text);
        EXPECT_EQ(c->intOf(text), t.integer) << t.text;
        // A missing number is compared as the text "none", so one assertion covers both absence
        // and a wrong value.
        const auto n = c->numberOf(text);
        EXPECT_EQ(n ? n->text().toStdString() : std::string("none"), t.number ? t.number : "none") << t.text;
    }
    EXPECT_FALSE(c->intOf(std::nullopt));
}

} // namespace
