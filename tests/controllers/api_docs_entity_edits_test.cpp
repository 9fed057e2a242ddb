/*
 * Checks the functions that work out an edited request or project, and the texts shown before a
 * creation or deletion, with plain values and no controller, storage or event loop. Edits return a
 * changed copy and leave their argument as it was, so the tests can reuse one request for several
 * edits. Editing a path parameter has to change the parameter list and the path together. An index
 * outside the list leaves the request as it was instead of failing.
 */
#include "controllers/api_docs_entity_edits.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The id is built from the name, so "id" gives "id_param"; the tests compare names, not ids.
ApiParameterDefinition param(const QString& name, bool required = true) {
    ApiParameterDefinition::Fields f;
    f.id = name + QStringLiteral("_param");
    f.name = name;
    f.required = required;
    return ApiParameterDefinition(std::move(f));
}

// Each request carries the headers A and B, which the list test edits. The path and its parameters
// are passed separately, so the caller has to keep them matching.
ApiRequestDefinition request(const QString& path, QList<ApiParameterDefinition> pathParams) {
    ApiRequestDefinition::Fields f;
    f.id = QStringLiteral("r");
    f.name = QStringLiteral("Посты");
    f.path = path;
    f.pathParams = std::move(pathParams);
    f.headers = {ApiKeyValueEntry({.key = QStringLiteral("A")}),
                 ApiKeyValueEntry({.key = QStringLiteral("B")})};
    return ApiRequestDefinition(std::move(f));
}

QStringList names(const QList<ApiParameterDefinition>& params) {
    QStringList out;
    for (const auto& p : params) {
        out << p.name();
    }
    return out;
}

// The template argument names the list field to edit; the lambda receives that list and returns
// the new one, which goes into a copy of the request. Each edit starts again from A and B:
// appending C gives A, B, C, replacing index 0 gives C, B, and removing index 1 leaves A.
TEST(EntityEdits, ListsGetOneItemAppendedReplacedOrRemovedAndNothingElse) {
    const ApiRequestDefinition r = request(QStringLiteral("/a"), {});
    const auto keys = [](const ApiRequestDefinition& x) {
        QStringList out;
        for (const auto& h : x.headers()) {
            out << h.key();
        }
        return out;
    };
    const ApiKeyValueEntry c({.key = QStringLiteral("C")});
    EXPECT_EQ(keys(apiDocsEditedList<&ApiRequestDefinition::Fields::headers>(
                  r, [&](auto list) { return apiDocsAppended(std::move(list), c); })),
              (QStringList{"A", "B", "C"}));
    EXPECT_EQ(keys(apiDocsEditedList<&ApiRequestDefinition::Fields::headers>(
                  r, [&](auto list) { return apiDocsReplaced(std::move(list), 0, c); })),
              (QStringList{"C", "B"}));
    EXPECT_EQ(keys(apiDocsEditedList<&ApiRequestDefinition::Fields::headers>(
                  r, [&](auto list) { return apiDocsRemoved(std::move(list), 1); })),
              (QStringList{"A"}));
    // An index that is no longer there changes nothing.
    EXPECT_EQ(keys(apiDocsEditedList<&ApiRequestDefinition::Fields::headers>(
                  r, [&](auto list) { return apiDocsReplaced(std::move(list), 5, c); })),
              (QStringList{"A", "B"}));
    EXPECT_EQ(keys(apiDocsEditedList<&ApiRequestDefinition::Fields::headers>(
                  r, [&](auto list) { return apiDocsRemoved(std::move(list), -1); })),
              (QStringList{"A", "B"}));
    // All the edits above worked on copies, so the source still has its two headers.
    EXPECT_EQ(keys(r), (QStringList{"A", "B"}));
}

// The parameter list and the placeholders in the path describe the same thing twice, so each
// operation is checked on both.
TEST(EntityEdits, PathParametersKeepThePathInStep) {
    const ApiRequestDefinition r = request(QStringLiteral("/users/{id}/posts/{postId}"),
                                           {param(QStringLiteral("id")), param(QStringLiteral("postId"))});
    EXPECT_EQ(apiDocsTakenPathParamNames(r), (QStringList{"id", "postId"}));
    // The index leaves out the parameter being edited, so that its own name does not count as
    // taken when it is kept.
    EXPECT_EQ(apiDocsTakenPathParamNames(r, 0), (QStringList{"postId"}));

    // The caller supplies the new path along with the parameter, and the result carries that path
    // as given.
    const ApiRequestDefinition added = apiDocsWithPathParamAdded(
        r, {param(QStringLiteral("tag")), QStringLiteral("/users/{id}/posts/{postId}/{tag}")});
    EXPECT_EQ(added.path(), QStringLiteral("/users/{id}/posts/{postId}/{tag}"));
    EXPECT_EQ(names(added.pathParams()), (QStringList{"id", "postId", "tag"}));

    const ApiRequestDefinition edited = apiDocsWithPathParamEdited(
        r, 0, {param(QStringLiteral("userId"), false), QStringLiteral("/users/{userId}/posts/{postId}")});
    EXPECT_EQ(edited.path(), QStringLiteral("/users/{userId}/posts/{postId}"));
    EXPECT_EQ(names(edited.pathParams()), (QStringList{"userId", "postId"}));
    // The edit passes required as false, yet the result is required: a path cannot be filled in
    // without its parameter.
    EXPECT_TRUE(edited.pathParams().first().required());

    struct Case {
        QString path;
        QString expected;
    };
    // Only a segment that is exactly the placeholder is dropped. In "users/{id}/{id}.json" the
    // middle segment goes, "{id}.json" stays because it holds more than the placeholder, and a
    // leading slash is added. "/{id}" shrinks to "/" and not to an empty path.
    const Case removals[] = {
        {"/users/{id}/posts", "/users/posts"}, {"/{id}", "/"}, {"users/{id}/{id}.json", "/users/{id}.json"}};
    for (const Case& c : removals) {
        const ApiRequestDefinition one = request(c.path, {param(QStringLiteral("id"))});
        const ApiRequestDefinition removed = apiDocsWithPathParamRemoved(one, 0);
        EXPECT_EQ(removed.path(), c.expected) << c.path.toStdString();
        EXPECT_TRUE(removed.pathParams().isEmpty());
    }
    // The request has two parameters, so index 7 matches none and the path stays whole.
    EXPECT_EQ(apiDocsWithPathParamRemoved(r, 7).path(), r.path());
}

// The time is passed in, so the update stamp can be compared exactly, while the creation time must
// stay. The edits of a request take no time, and their results carry only the new setting.
TEST(EntityEdits, AuthSettingsOfTheProjectMarkItChanged) {
    const ApiDocumentationProject project = ApiDocumentationProject::createEmpty();
    const ApiAuthConfig bearer = ApiAuthConfig::defaults().copyWith(QStringLiteral("bearer"));
    const ApiDateTime now = ApiDateTime::fromEpochMicros(1'800'000'000'000'000, false);
    const ApiDocumentationProject changed = apiDocsWithProjectAuth(project, bearer, now);
    EXPECT_EQ(changed.authConfig().type(), QStringLiteral("bearer"));
    EXPECT_EQ(changed.updatedAt(), now);
    EXPECT_EQ(changed.createdAt(), project.createdAt());
    const ApiRequestDefinition r = request(QStringLiteral("/"), {});
    EXPECT_EQ(apiDocsWithRequestAuth(r, bearer).authConfig().type(), QStringLiteral("bearer"));
    EXPECT_FALSE(apiDocsWithUseProjectAuth(r, false).useProjectAuth());
}

// The name is trimmed before it is compared, so "  Users " clashes with "Users". A taken name
// gives a warning and no name; a blank one gives neither, which lets the caller tell the two apart
// and stay silent on blank input.
TEST(EntityEdits, ACollectionThatExistsIsNotCreatedTwice) {
    const QStringList groups{QStringLiteral("Users"), QStringLiteral("Orders")};
    EXPECT_EQ(apiDocsCollectionCreation(QStringLiteral(" Billing "), groups).name, QStringLiteral("Billing"));
    const ApiDocsCollectionCreation taken = apiDocsCollectionCreation(QStringLiteral("  Users "), groups);
    EXPECT_FALSE(taken.name);
    EXPECT_EQ(taken.warning, QStringLiteral("Коллекция \"Users\" уже существует"));
    const ApiDocsCollectionCreation blank = apiDocsCollectionCreation(QStringLiteral("   "), groups);
    EXPECT_FALSE(blank.name);
    EXPECT_TRUE(blank.warning.isEmpty());
}

// The questions quote the name of what will be deleted. An empty project already has a default
// name to quote, and a collection name is trimmed first, so " Users " appears without its spaces.
TEST(EntityEdits, DeletionQuestions) {
    ApiDocumentationProject project = ApiDocumentationProject::createEmpty();
    EXPECT_EQ(apiDocsDeleteProjectConfirmation(project).title, QStringLiteral("Удалить проект?"));
    EXPECT_EQ(apiDocsDeleteProjectConfirmation(project).message,
              QStringLiteral("Проект \"Новый проект\" будет удалён безвозвратно."));
    EXPECT_EQ(
        apiDocsDeleteCollectionConfirmation(QStringLiteral(" Users ")).message,
        QStringLiteral(
            "Коллекция \"Users\" будет удалена. Запросы из неё останутся и перейдут в \"Без коллекции\"."));
    EXPECT_EQ(apiDocsDeleteRequestConfirmation(request(QStringLiteral("/"), {})).message,
              QStringLiteral("Запрос \"Посты\" будет удалён безвозвратно."));
    EXPECT_EQ(apiDocsDeleteRequestConfirmation(request(QStringLiteral("/"), {})).title,
              QStringLiteral("Удалить запрос?"));
}

} // namespace
