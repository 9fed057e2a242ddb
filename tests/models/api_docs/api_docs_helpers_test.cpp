// The builder's shared functions: paths and placeholders, body modes, badge colours, fields read
// from JSON, the empty request, collection names and file-name slugs.
#include "models/api_docs/api_docs_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Both texts are UTF-8 and go through QString::fromUtf8, since some rows hold Cyrillic.
struct Case {
    const char* input;
    const char* expected;
};

// The number goes up before it is used, so a count of 0 gives "1_body" for the prefix "body". The
// count belongs to the test, which lets several calls continue one sequence, and it must outlive
// the returned function.
ApiDocsIdMaker counter(int* n) {
    return
        [n](const QString& prefix) -> QString { return QString::number(++*n) + QLatin1Char('_') + prefix; };
}

// Blanks are trimmed before the slash is looked for, so "  /a " gives "/a" and not a second slash.
// A blank path becomes the root.
TEST(ApiDocsPaths, NormaliseAddsTheLeadingSlash) {
    for (const Case c : {Case{"", "/"},
                         {"   ", "/"},
                         {"users/{id}", "/users/{id}"},
                         {"/users", "/users"},
                         {"  /a ", "/a"}}) {
        EXPECT_EQ(normalizeApiDocsRequestPath(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
    }
}

// A segment goes only when the placeholder is all of it: "/f/{id}.json" stays whole, while
// "/a/{id}/b/{id}" loses two segments and gives "/a/b". Empty segments go as well, so doubled and
// trailing slashes vanish, and a path with nothing left is "/".
TEST(ApiDocsPaths, RemovePlaceholderDropsItsSegmentsAndEmptyOnes) {
    for (const Case c : {Case{"/users/{id}/", "/users"},
                         {"//a//{id}", "/a"},
                         {"/f/{id}.json", "/f/{id}.json"},
                         {"{id}", "/"},
                         {"/a/{id}/b/{id}", "/a/b"}}) {
        EXPECT_EQ(removeApiDocsPathPlaceholder(QString::fromUtf8(c.input), QStringLiteral("id")),
                  QString::fromUtf8(c.expected))
            << c.input;
    }
}

// The arguments are the new name, the previous name and the path.
TEST(ApiDocsPaths, ResolveRenamesEveryOccurrenceAndNeverAddsOne) {
    const QString path = QStringLiteral("/users/{id}/posts/{id}");
    EXPECT_EQ(resolveApiDocsPathPlaceholder(QStringLiteral("userId"), QStringLiteral("id"), path),
              QStringLiteral("/users/{userId}/posts/{userId}"));
    // With no previous name, or an empty one, there is nothing to replace, so the path must come
    // back unchanged and without a {userId} added.
    EXPECT_EQ(resolveApiDocsPathPlaceholder(QStringLiteral("userId"), std::nullopt, path), path);
    EXPECT_EQ(resolveApiDocsPathPlaceholder(QStringLiteral("userId"), QString(), path), path);
    // The previous name doesn't occur in this path, so only the missing leading slash is supplied.
    EXPECT_EQ(
        resolveApiDocsPathPlaceholder(QStringLiteral("x"), QStringLiteral("slug"), QStringLiteral("users")),
        QStringLiteral("/users"));
}

// The closing brace is part of the text searched for: "{ids}" doesn't contain "{id}", but "{id}x"
// does, even though it isn't a whole segment.
TEST(ApiDocsPaths, ContainsIsASubstringTest) {
    EXPECT_FALSE(apiDocsPathContainsPlaceholder(QStringLiteral("/users/{ids}"), QStringLiteral("id")));
    EXPECT_TRUE(apiDocsPathContainsPlaceholder(QStringLiteral("/users/{id}x"), QStringLiteral("id")));
    // The name is wrapped as given, with its blanks kept.
    EXPECT_EQ(apiDocsPathPlaceholder(QStringLiteral(" a ")), QStringLiteral("{ a }"));
}

// Modes are matched by exact case, so "JSON" and the empty text get the same label as "none".
TEST(ApiDocsBodyModes, LabelsAndHelpTexts) {
    const std::pair<const char*, const char*> labels[] = {
        {"none", "Без тела"},       {"json", "JSON"},
        {"form-data", "form-data"}, {"x-www-form-urlencoded", "x-www-form-urlencoded"},
        {"file", "Файл"},           {"graphql", "GraphQL"},
        {"JSON", "Без тела"},       {"", "Без тела"}};
    for (const auto& [mode, label] : labels) {
        EXPECT_EQ(apiDocsBodyModeLabel(QString::fromUtf8(mode)), QString::fromUtf8(label)) << mode;
    }
    // An unknown mode gets a help text too, saying that the body isn't used.
    EXPECT_EQ(apiDocsBodyModeHelpText(QStringLiteral("xml")),
              QStringLiteral("Тело запроса не используется."));
    EXPECT_TRUE(apiDocsBodyModeHelpText(QStringLiteral("graphql"))
                    .contains(QStringLiteral("{\"query\": \"...\", \"variables\": {...}}")));
    EXPECT_EQ(apiDocsBodyModes().size(), 6);
}

// Integer and number share one colour. Type names are matched by exact case, so "String" doesn't
// get the colour of "string" and ends up with the same one as "file".
TEST(ApiDocsBadges, ColourByType) {
    const std::pair<const char*, QRgb> colours[] = {
        {"string", 0xFF3F7AE0}, {"integer", 0xFF1F9D72}, {"number", 0xFF1F9D72}, {"boolean", 0xFFB77A1A},
        {"object", 0xFF7A56D6}, {"array", 0xFF0F8D9D},   {"file", 0xFF5B5BD6},   {"String", 0xFF5B5BD6}};
    for (const auto& [type, argb] : colours) {
        EXPECT_EQ(apiDocsFieldBadgeColor(QString::fromUtf8(type)).rgba(), argb) << type;
    }
}

// Members become fields in the order of the text, so the indexes below follow the JSON: user is 0,
// count 1, whole 2, list 3, grid 4, none 5, empty 6 and nulls 7.
TEST(ApiDocsBodyFields, ReadFromAJsonObject) {
    int n = 0;
    const Json object =
        parseJson(std::string_view(R"({"user": {"id": 1, "tags": ["a"]}, "count": 2.5, "whole": 2.0,
        "list": [{"x": true}, {"y": 1}], "grid": [[1]], "none": null, "empty": [], "nulls": [null]})"));
    const auto fields = buildApiDocsBodyFieldsFromJsonObject(object, counter(&n));
    // All eight members give a field, the null and the empty list included.
    ASSERT_EQ(fields.size(), 8);
    const ApiBodyFieldDefinition& user = fields[0];
    EXPECT_EQ(user.type(), QStringLiteral("object"));
    EXPECT_EQ(user.id(), QStringLiteral("1_body")) << "a field's id is made before its children's";
    ASSERT_EQ(user.children().size(), 2);
    EXPECT_EQ(user.children()[0].type(), QStringLiteral("integer"));
    EXPECT_EQ(user.children()[0].example(), QStringLiteral("1"));
    EXPECT_EQ(user.children()[1].type(), QStringLiteral("array"));
    EXPECT_TRUE(user.children()[1].isArray());
    EXPECT_EQ(user.children()[1].arrayItemType(), QStringLiteral("string"));
    EXPECT_EQ(user.children()[1].arrayItemExample(), QStringLiteral("a"));
    EXPECT_EQ(fields[1].type(), QStringLiteral("number"));
    EXPECT_EQ(fields[1].example(), QStringLiteral("2.5"));
    EXPECT_EQ(fields[2].type(), QStringLiteral("number")) << "2.0 has a fraction";
    EXPECT_EQ(fields[2].example(), QStringLiteral("2.0"));
    EXPECT_EQ(fields[3].arrayItemType(), QStringLiteral("object"));
    ASSERT_EQ(fields[3].children().size(), 1) << "only the first item's members";
    EXPECT_EQ(fields[3].children()[0].name(), QStringLiteral("x"));
    // A list inside a list is described by its item type alone.
    EXPECT_EQ(fields[4].arrayItemType(), QStringLiteral("array"));
    // A null tells nothing about its type, so it is read as a string with an empty example.
    EXPECT_EQ(fields[5].type(), QStringLiteral("string"));
    EXPECT_EQ(fields[5].example(), QString());
    // An empty list and a list holding just a null both fall back to string items.
    EXPECT_EQ(fields[6].arrayItemType(), QStringLiteral("string"));
    EXPECT_EQ(fields[7].arrayItemType(), QStringLiteral("string"));
    EXPECT_EQ(fields[7].arrayItemExample(), QString());
    for (const auto& f : fields) {
        EXPECT_FALSE(f.required());
        EXPECT_FALSE(f.isDictionary());
    }
}

// The index counts from 0 and the name from 1, so index 4 gives number 5.
TEST(ApiDocsNewEntries, EmptyRequestAndResponse) {
    int n = 0;
    const ApiRequestDefinition r =
        createEmptyApiDocsRequest(4, QStringLiteral("  Users "), counter(&n), normalizeApiDocsGroupName);
    EXPECT_EQ(r.name(), QStringLiteral("Новый запрос 5"));
    EXPECT_EQ(r.id(), QStringLiteral("1_request"));
    EXPECT_EQ(r.group(), QStringLiteral("Users"));
    EXPECT_EQ(r.method(), QStringLiteral("GET"));
    EXPECT_EQ(r.path(), QStringLiteral("/resource"));
    EXPECT_EQ(r.bodyMode(), QStringLiteral("none"));
    EXPECT_TRUE(r.useProjectAuth());
    ASSERT_EQ(r.responses().size(), 1);
    // The request takes its id first and its response the next one, hence 1 and 2 from the same
    // counter.
    EXPECT_EQ(r.responses()[0].id(), QStringLiteral("2_response"));
    EXPECT_EQ(r.responses()[0].statusCode(), 200);
    EXPECT_EQ(r.responses()[0].description(), QStringLiteral("Успешный ответ"));
    EXPECT_EQ(r.responses()[0].bodyExample(), QStringLiteral("{\n  \"success\": true\n}"));
    // Without a group the result is an empty text, not the display name used for requests that
    // have no collection.
    EXPECT_EQ(createEmptyApiDocsRequest(0, std::nullopt, counter(&n), normalizeApiDocsGroupName).group(),
              QString());
}

// Only the ends of a group name are trimmed: the two blanks inside "A  b" stay. A name that is
// blank after trimming is shown with the fallback label.
TEST(ApiDocsNames, GroupNamesAndSlugs) {
    EXPECT_EQ(normalizeApiDocsGroupName(QStringLiteral("  Users \t")), QStringLiteral("Users"));
    EXPECT_EQ(normalizeApiDocsGroupName(QStringLiteral(" A  b ")), QStringLiteral("A  b"));
    EXPECT_EQ(displayApiDocsGroupName(QStringLiteral("   "), normalizeApiDocsGroupName),
              QStringLiteral("Без коллекции"));
    // Latin letters are lowered, and each run of other characters between kept ones becomes one
    // underscore, with none left at the ends. "Проект" leaves nothing and takes the default name,
    // while "Проект 2" still has its digit and gives "2".
    for (const Case c : {Case{"My API 2", "my_api_2"},
                         {"  Orders -- Service  ", "orders_service"},
                         {"Проект", "api_project"},
                         {"__A__b__", "a_b"},
                         {"", "api_project"},
                         {"Проект 2", "2"}}) {
        EXPECT_EQ(apiDocsSlug(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    }
}

} // namespace
