/*
 * Checks how the user record and the API documentation projects pass between their models and what
 * is stored, with credentials kept apart from the readable text. The tests seed or inspect the
 * preferences, the fake secure store and the project file directly, because a getter joins the
 * parts again and so hides where each one lies. A restart between saving and reading makes the
 * service work from what was stored.
 */
#include "support/storage_fixture.h"

using namespace velmora;
using velmora::test::FakeSecureStore;
using velmora::test::runTask;

namespace {

class StorageRecordsTest : public velmora::test::StorageTest {};

TEST_F(StorageRecordsTest, UserIsStoredWithoutItsConsumerKey) {
    const User user{QStringLiteral("анна"), QStringLiteral("ck-SECRET"), QStringLiteral("sess-1")};
    runTask(storage->saveConsumerKey(QStringLiteral("ck-SECRET")));
    runTask(storage->saveUser(user));
    EXPECT_EQ(prefs.getString(QStringLiteral("user")),
              QStringLiteral("{\"login\":\"анна\",\"sessionId\":\"sess-1\"}"));
    // The stored text has no key, so the user compares equal only because the read adds the key
    // saved separately above.
    EXPECT_EQ(runTask(storage->getUser()), user);

    const int changes = prefs.changes;
    runTask(storage->saveUser(user));
    EXPECT_EQ(prefs.changes, changes);
}

TEST_F(StorageRecordsTest, UnreadableUserTextsGiveNone) {
    // In turn: no JSON at all, an array, a bare string, a login of the wrong type, and an empty
    // text. Each gives no user instead of an error.
    for (const char* text : {"not json", "[1]", "\"anna\"", "{\"login\": 5}", ""}) {
        prefs.setString(QStringLiteral("user"), QString::fromUtf8(text));
        EXPECT_EQ(runTask(storage->getUser()), std::nullopt) << text;
    }
    // An older shape is still accepted: "username" stands in for the login, and the number 42 is
    // read as the text "42". No key was stored anywhere, so it stays unset.
    prefs.setString(QStringLiteral("user"), QStringLiteral("{\"username\":\"old\",\"sessionId\":42}"));
    const auto user = runTask(storage->getUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->login, QStringLiteral("old"));
    EXPECT_EQ(user->sessionId, QStringLiteral("42"));
    EXPECT_EQ(user->consumerKey, std::nullopt);
}

TEST_F(StorageRecordsTest, ClearConsumerKeyOfAnEarlierUserTextMovesToTheSecureStore) {
    const QString legacy = QStringLiteral("{\"login\":\"a\",\"consumerKey\":\"ck-old\",\"sessionId\":\"s\"}");
    // The store refuses: the text stays as it was, so the key is not lost.
    secure.mode = FakeSecureStore::Mode::RefusesWrites;
    prefs.setString(QStringLiteral("user"), legacy);
    EXPECT_EQ(runTask(storage->getUser())->consumerKey, QStringLiteral("ck-old"));
    EXPECT_EQ(prefs.getString(QStringLiteral("user")), legacy);

    // With the store working, the same read moves the key: the value goes to the secure store and
    // the user text is rewritten without it.
    restart();
    secure.mode = FakeSecureStore::Mode::Works;
    EXPECT_EQ(runTask(storage->getUser())->consumerKey, QStringLiteral("ck-old"));
    EXPECT_EQ(secure.values[QStringLiteral("consumer_key")], QStringLiteral("ck-old"));
    EXPECT_EQ(prefs.getString(QStringLiteral("user")),
              QStringLiteral("{\"login\":\"a\",\"sessionId\":\"s\"}"));
}

// Holds credentials on two levels, in the project and in one request, so a save that protects only
// the project's own would be noticed. Their values are distinctive enough to be searched for in
// the raw file.
ApiDocumentationProject sampleProject() {
    const Json json = {
        {"id", "1700000000000000"},
        {"name", "Платежи"},
        {"baseUrl", "https://api.example.test"},
        {"authConfig", {{"type", "bearer"}, {"token", "proj-TOKEN"}}},
        {"collections", Json::array({"Auth"})},
        {"requests",
         Json::array({Json{
             {"id", "r1"},
             {"group", "Auth"},
             {"name", "Login"},
             {"method", "post"},
             {"path", "/login"},
             {"useProjectAuth", false},
             {"authConfig", {{"type", "apiKey"}, {"apiKey", "req-APIKEY"}, {"password", "req-PASSWORD"}}}}})},
        {"createdAt", "2025-03-01T14:05:09.123456"},
        {"updatedAt", "2025-03-01T14:05:09.123Z"}};
    return ApiDocumentationProject::fromJson(json);
}

TEST_F(StorageRecordsTest, ProjectsRoundTripThroughTheirModelWithCredentialsProtected) {
    const ApiDocumentationProject project = sampleProject();
    runTask(storage->saveApiDocumentationProjects({project}));
    const QByteArray bytes = fileBytes(QStringLiteral("api_docs_projects.json"));
    for (const char* secret : {"proj-TOKEN", "req-APIKEY", "req-PASSWORD"}) {
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    }

    // The write has to be finished before the restart, as the next read relies on the file being
    // complete.
    files->finishPendingWork();
    restart();
    const auto list = runTask(storage->getApiDocumentationProjects());
    ASSERT_EQ(list.size(), 1);
    // Comparing the written JSON covers the fields of the model at once, credentials included.
    EXPECT_EQ(writeJson(list[0].toJson()), writeJson(project.toJson()));
    EXPECT_EQ(list[0].authConfig().token(), QStringLiteral("proj-TOKEN"));
    EXPECT_EQ(list[0].requests()[0].authConfig().apiKey(), QStringLiteral("req-APIKEY"));

    // Read and saved back unchanged: no disk write.
    const int writes = files->writeCount();
    runTask(storage->saveApiDocumentationProjects(list));
    EXPECT_EQ(files->writeCount(), writes);
}

} // namespace
