// How a documentation value keeps its fields (only those off their defaults, shared between
// copies) and its reading straight from the text against the reading of the parsed tree.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_cursor.h"
#include "platform/json/json_utf8.h"
#include "platform/time/manual_clock.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace velmora;

namespace {

TEST(ApiDocsRecord, KeepsWhatDiffersFromTheDefaultsAndGivesTheDefaultsForTheRest) {
    EXPECT_TRUE(ApiRequestDefinition().holdsDefaultsOnly());
    // Set to what the defaults are: empty texts, an empty list, the default flag and auth.
    EXPECT_TRUE(ApiRequestDefinition({.name = QStringLiteral(""),
                                      .method = QStringLiteral("GET"),
                                      .headers = {},
                                      .useProjectAuth = true,
                                      .authConfig = ApiAuthConfig::defaults()})
                    .holdsDefaultsOnly());

    const ApiRequestDefinition request({.id = QStringLiteral("r"),
                                        .bodyMode = QStringLiteral("json"),
                                        .headers = {ApiKeyValueEntry({.key = QStringLiteral("A")})},
                                        .useProjectAuth = false,
                                        .authConfig = ApiAuthConfig({.type = QStringLiteral("bearer")})});
    EXPECT_FALSE(request.holdsDefaultsOnly());
    EXPECT_EQ(request.id(), QStringLiteral("r"));
    EXPECT_EQ(request.method(), QStringLiteral("GET"));
    EXPECT_EQ(request.bodyMode(), QStringLiteral("json"));
    EXPECT_EQ(request.headers().size(), 1);
    EXPECT_TRUE(request.headers()[0].enabled());
    EXPECT_FALSE(request.useProjectAuth());
    EXPECT_EQ(request.authConfig().type(), QStringLiteral("bearer"));
    EXPECT_EQ(request.authConfig().scheme(), QStringLiteral("Bearer"));
    EXPECT_TRUE(request.responses().isEmpty());

    // Both values of a flag, beside each other.
    const ApiParameterDefinition param({.required = true, .isArray = false, .isDictionary = true});
    EXPECT_TRUE(param.required());
    EXPECT_FALSE(param.isArray());
    EXPECT_TRUE(param.isDictionary());
    EXPECT_EQ(param.type(), QStringLiteral("string"));

    // An edit back to the defaults gives a value that keeps nothing.
    EXPECT_TRUE(request.copyWith([](ApiRequestDefinition::Fields& f) { f = ApiRequestDefinition::Fields(); })
                    .holdsDefaultsOnly());
}

TEST(ApiDocsRecord, AnEditInPlaceLeavesTheCopiesAsTheyWere) {
    const ApiAuthConfig original({.type = QStringLiteral("basic"), .password = QStringLiteral("sealed")});
    struct Case {
        const char* name;
        QString ApiAuthConfig::Fields::*member;
    };
    const Case cases[] = {
        {"a member the value keeps", &ApiAuthConfig::Fields::password},
        {"a member at its default", &ApiAuthConfig::Fields::token},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiAuthConfig copy = original;
        copy.edit(c.member) = QStringLiteral("open");
        EXPECT_EQ(copy.fields().*c.member, QStringLiteral("open"));
        EXPECT_EQ(copy.type(), QStringLiteral("basic"));
        EXPECT_EQ(original.password(), QStringLiteral("sealed"));
        EXPECT_TRUE(original.token().isEmpty());
        // The copy holds the block alone now: a second edit changes it where it is.
        const QString* place = &copy.edit(c.member);
        EXPECT_EQ(&copy.edit(c.member), place);
    }
    ApiAuthConfig blank;
    blank.edit(&ApiAuthConfig::Fields::apiKey) = QStringLiteral("k");
    EXPECT_EQ(blank.apiKey(), QStringLiteral("k"));
    EXPECT_TRUE(ApiAuthConfig().apiKey().isEmpty());
}

// One request's text read by readFrom and by fromJson of its tree: the same value, written the
// same. Each case holds what one rule of the tolerant reading is about.
TEST(ApiDocsReadFrom, GivesWhatTheTreeReadingGives) {
    const ManualClock clock(1'750'000'000'000'000);
    const ScopedApiDocsClock useClock(clock);
    const char* cases[] = {
        "{}",
        R"({"id": "r", "method": "post", "bodyMode": "JSON", "useProjectAuth": false})",
        R"({"id": 7, "name": null, "description": ["a", {"b": 1}], "path": 1.50, "group": true})",
        R"({"name": "a", "name": "b", "method": null, "bodyMode": "graphql", "graphqlQuery": "q"})",
        R"({"bodyFields": [{"name": "x"}], "requestBody": ""})",
        R"({"requestBody": "{\"a\": 1}", "bodyMode": 5})",
        R"({"responses": [{"statusCode": "201"}, {"statusCode": 2.0}, {"statusCode": 1e30},
                          {"statusCode": -0}, {"statusCode": "0x1F"}, {"statusCode": 9223372036854775807},
                          {"statusCode": 9223372036854775808}, {"statusCode": true}, 4]})",
        R"({"successResponse": {"ok": [1, 2.5, "\u00e9"]}, "responses": []})",
        R"({"successResponse": "plain", "responses": "none"})",
        R"({"headers": [{"key": "A", "value": 1, "enabled": "false"}, {"enabled": false}, [], null]})",
        R"({"queryParams": [{"isArray": 1, "required": true, "dictionaryEntries": [{"value": "v"}, 3]}]})",
        R"({"bodyFields": [{"children": [{"children": [{"name": "deep", "filePath": "/f"}]}]}]})",
        R"({"payloadPresets": [{"pathValues": {"a": 1, "b": null, "a": "again"}, "queryValues": [1]}]})",
        R"({"authConfig": {"type": "apiKey", "apiKey": "k", "apiKeyLocation": null}, "useProjectAuth": 0})",
        R"({"authConfig": "bearer", "headers": {"not": "a list"}})",
        R"({"name": "\ud83d\ude00 \u0000 \t", "description": "\ufeff", "path": "/\u00e9/"})",
        R"({"unknown": {"deep": [[{"x": null}]]}, "id": "after"})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        JsonCursor in{std::string_view(text)};
        const ApiRequestDefinition direct = ApiRequestDefinition::readFrom(in);
        in.finish();
        const ApiRequestDefinition fromTree =
            ApiRequestDefinition::fromJson(parseJson(std::string_view(text)));
        // A response made where none was read takes an id of its own in each reading.
        static const std::regex made("1750000[0-9]{9}");
        EXPECT_EQ(std::regex_replace(writeJson(direct.toJson()), made, "<made>"),
                  std::regex_replace(writeJson(fromTree.toJson()), made, "<made>"));
    }
}

} // namespace
