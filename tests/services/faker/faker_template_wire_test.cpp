/*
 * Sends requests to a running server and compares the bodies it answers, to pin which source fills
 * a response field when a rule has several. Each case puts one route with one field into the
 * fixture's project and then asks for /user/42?page=2. The suite runs once for each of the three
 * server paths.
 */
#include "faker_server_fixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

using FakerTemplateWire = FakerServerTest;

// The string template stands after the fixed value and the request reference (or its fallback)
// and before the type's own generator.
TEST_P(FakerTemplateWire, TheTemplateIsFilledFromTheRequestWhenNothingEarlierGivesTheValue) {
    struct Case {
        const char* name;
        const char* value;
        const char* reference;
        const char* fallback;
        const char* type;
        QByteArray body;
    };
    // Text from the template stays text even for an integer field, while a reference or fallback
    // takes the field's type: page=2 answers as the number 2. The fixed value is filled from the
    // request too, so v={req.params.id} answers v=42.
    const Case cases[] = {
        {"template alone", nullptr, nullptr, nullptr, "integer", R"({"f":"Пользователь 42 стр. 2"})"},
        {"a fixed value wins", "v={req.params.id}", nullptr, nullptr, "string", R"({"f":"v=42"})"},
        {"a found reference wins", nullptr, "req.query.page", nullptr, "integer", R"({"f":2})"},
        {"the fallback wins", nullptr, "req.query.missing", "7", "integer", R"({"f":7})"},
        {"a missing reference falls to the template", nullptr, "req.query.missing", nullptr, "string",
         R"({"f":"Пользователь 42 стр. 2"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakerRoute r = route("GET", "/user/{id}");
        FakerFieldRule f = rule("f", c.type);
        f.template_ = QStringLiteral("Пользователь {req.params.id} стр. {req.query.page}");
        if (c.value) {
            f.value = QString::fromUtf8(c.value);
        }
        if (c.reference) {
            f.reference = QString::fromUtf8(c.reference);
        }
        if (c.fallback) {
            f.fallback = QString::fromUtf8(c.fallback);
        }
        r.responseFields = {f};
        project.routes = {r};
        // Only the first case starts the server. Later cases keep its port, so the server must
        // answer from routes replaced while it runs.
        const quint16 port = server.port() ? static_cast<quint16>(*server.port()) : start();
        RawHttpClient client(port);
        client.send(get("/user/42?page=2"));
        const auto answer = client.read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, c.body);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FakerTemplateWire,
                         ::testing::Values(FakerServerPaths::byPlan, FakerServerPaths::owner,
                                           FakerServerPaths::pool),
                         pathsName);

} // namespace
