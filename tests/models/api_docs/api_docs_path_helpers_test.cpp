/*
 * Pins down the text helpers for request paths with {name} placeholders, and the labels and badge
 * colours given for body modes and field types. The path functions take and return plain strings.
 * Normalising trims a path and gives it a leading slash, and renaming a placeholder returns that
 * form even when there is nothing to rename. Removal works on whole segments and rebuilds the path
 * from those left.
 */
#include "models/api_docs/api_docs_helpers.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(ApiDocsPaths, NormaliseAndFindPlaceholders) {
    EXPECT_EQ(normalizeApiDocsRequestPath(QString()), QStringLiteral("/"));
    EXPECT_EQ(normalizeApiDocsRequestPath(QStringLiteral("   ")), QStringLiteral("/"));
    EXPECT_EQ(normalizeApiDocsRequestPath(QStringLiteral(" users/{id} ")), QStringLiteral("/users/{id}"));
    EXPECT_EQ(normalizeApiDocsRequestPath(QStringLiteral("/users")), QStringLiteral("/users"));
    // The closing brace is part of the match, so {ids} is not taken for id, while text after the
    // brace, as in {id}x, does not matter.
    EXPECT_FALSE(apiDocsPathContainsPlaceholder(QStringLiteral("/users/{ids}"), QStringLiteral("id")));
    EXPECT_TRUE(apiDocsPathContainsPlaceholder(QStringLiteral("/users/{id}x"), QStringLiteral("id")));
}

TEST(ApiDocsPaths, ResolveRenamesOnlyAPresentNonEmptyPreviousPlaceholder) {
    struct Case {
        QString newName;
        std::optional<QString> previous;
        QString path;
        QString expected;
    };
    // Renaming replaces every occurrence. Without a previous name the path is still normalised, so
    // users/{id} gains its slash. An empty previous name must not match the literal {}.
    const Case cases[] = {
        {"userId", QStringLiteral("id"), "/users/{id}/posts/{id}", "/users/{userId}/posts/{userId}"},
        {"userId", std::nullopt, "users/{id}", "/users/{id}"},
        {"userId", QStringLiteral("other"), "/users/{id}", "/users/{id}"},
        {"x", QString(), "/a/{}", "/a/{}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveApiDocsPathPlaceholder(c.newName, c.previous, c.path), c.expected)
            << c.path.toStdString();
    }
}

TEST(ApiDocsPaths, RemoveDropsThePlaceholderSegmentsAndEmptyOnes) {
    EXPECT_EQ(removeApiDocsPathPlaceholder(QStringLiteral("/users/{id}/posts"), QStringLiteral("id")),
              QStringLiteral("/users/posts"));
    EXPECT_EQ(removeApiDocsPathPlaceholder(QStringLiteral("/{id}"), QStringLiteral("id")),
              QStringLiteral("/"));
    EXPECT_EQ(removeApiDocsPathPlaceholder(QStringLiteral("/users/{id}/"), QStringLiteral("id")),
              QStringLiteral("/users"));
    EXPECT_EQ(removeApiDocsPathPlaceholder(QStringLiteral("//a//{id}"), QStringLiteral("id")),
              QStringLiteral("/a"));
    // A segment is dropped when it is exactly {id}; the suffix keeps this one.
    EXPECT_EQ(removeApiDocsPathPlaceholder(QStringLiteral("/f/{id}.json"), QStringLiteral("id")),
              QStringLiteral("/f/{id}.json"));
}

TEST(ApiDocsLabels, BodyModesAndBadgeColours) {
    EXPECT_EQ(apiDocsBodyModeLabel(QStringLiteral("json")), QStringLiteral("JSON"));
    // Mode names are case sensitive: capitals make this an unknown mode, which gets the label for
    // no body.
    EXPECT_EQ(apiDocsBodyModeLabel(QStringLiteral("JSON")), QStringLiteral("Без тела"));
    EXPECT_EQ(apiDocsBodyModeLabel(QStringLiteral("file")), QStringLiteral("Файл"));
    EXPECT_EQ(apiDocsBodyModeLabel(QStringLiteral("x-www-form-urlencoded")),
              QStringLiteral("x-www-form-urlencoded"));
    EXPECT_EQ(apiDocsFieldBadgeColor(QStringLiteral("number")).rgba(), 0xFF1F9D72);
    EXPECT_EQ(apiDocsFieldBadgeColor(QStringLiteral("file")).rgba(), 0xFF5B5BD6);
}

} // namespace
