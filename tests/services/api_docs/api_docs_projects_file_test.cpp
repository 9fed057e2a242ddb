/*
 * Saves lists of API documentation projects through the storage service, reads them back, and
 * checks what this leaves in the file, the legacy preference and the fake secure store. A loaded
 * list holds credentials in plain form, while the file holds them sealed under a key from the
 * secure store. Tests restart between saving and loading where the result has to come from what
 * was stored. Some work goes on after a call returns, so finishPendingWork() comes before looking
 * at its effects on disk.
 */
#include "support/storage_fixture.h"

using namespace velmora;
using velmora::test::FakeSecureStore;
using velmora::test::runTask;

namespace {

const QString kFile = QStringLiteral("api_docs_projects.json");
const QString kLegacy = QStringLiteral("api_documentation_projects");
const QString kKeySecret = QStringLiteral("api_docs.credential_key.v1");

// Each credential is passed separately, so a test can count and tell apart what gets sealed; one
// left out is an empty string. The request has its own authConfig, whose token stays empty.
Json project(const char* id, const char* token, const char* requestPassword = "", const char* apiKey = "") {
    return Json{
        {"schemaVersion", 1},
        {"id", id},
        {"name", std::string("Project ") + id},
        {"authConfig", {{"type", "bearer"}, {"token", token}, {"password", ""}, {"apiKey", ""}}},
        {"requests",
         Json::array({Json{
             {"id", "r1"},
             {"name", "Login"},
             {"authConfig",
              {{"type", "basic"}, {"token", ""}, {"password", requestPassword}, {"apiKey", apiKey}}}}})}};
}

std::string token(const Json& p) {
    return p["authConfig"]["token"].get<std::string>();
}
std::string requestAuth(const Json& p, const char* field) {
    return p["requests"][0]["authConfig"][field].get<std::string>();
}

// The list is taken by value because a coroutine keeps its parameters in its frame, while storage
// and done are only referred to and must outlive the task. The flag turns true only once the
// awaited save has finished.
QCoro::Task<> saveThenFlag(StorageService& storage, std::vector<Json> list, bool* done) {
    co_await storage.saveApiDocumentationProjectsJson(std::move(list));
    *done = true;
}

class ProjectsFileTest : public velmora::test::StorageTest {
protected:
    std::vector<Json> load() { return runTask(storage->getApiDocumentationProjectsJson()); }
    void save(std::vector<Json> list) { runTask(storage->saveApiDocumentationProjectsJson(std::move(list))); }
};

TEST_F(ProjectsFileTest, CredentialsAreProtectedOnDiskAndPlainWhenRead) {
    save({project("p1", "tok-SECRET-1", "pw-SECRET-2", "key-SECRET-3"), project("p2", "")});
    const QByteArray bytes = fileBytes(kFile);
    EXPECT_FALSE(bytes.contains("SECRET")) << bytes.toStdString();
    // p1 has three filled credentials (project token, request password, request apiKey) and p2 has
    // none, so a count of three also shows that empty strings are stored unsealed.
    EXPECT_EQ(bytes.count("vprot:v1:aes-256-gcm:"), 3);
    ASSERT_TRUE(secure.values.count(kKeySecret));
    EXPECT_EQ(QByteArray::fromBase64(secure.values[kKeySecret].toLatin1()).size(), 32);

    restart();
    const auto list = load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(token(list[0]), "tok-SECRET-1");
    EXPECT_EQ(requestAuth(list[0], "password"), "pw-SECRET-2");
    EXPECT_EQ(requestAuth(list[0], "apiKey"), "key-SECRET-3");
    EXPECT_EQ(token(list[1]), "");
    EXPECT_EQ(list[1]["name"], "Project p2");
}

TEST_F(ProjectsFileTest, PlainCredentialsOfAnEarlierFileAreReadAndResavedProtected) {
    const Json earlier = Json::array({project("p1", "plain-token", "plain-pw")});
    putFile(kFile, QByteArray::fromStdString(writeJson(earlier)));
    const auto list = load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(token(list[0]), "plain-token");
    EXPECT_EQ(requestAuth(list[0], "password"), "plain-pw");
    // No save is called here: the load itself starts the rewrite with sealed values, and without
    // this wait the bytes read below could still be the plain ones.
    files->finishPendingWork();
    const QByteArray bytes = fileBytes(kFile);
    EXPECT_FALSE(bytes.contains("plain-token"));
    EXPECT_FALSE(bytes.contains("plain-pw"));
    EXPECT_TRUE(bytes.contains("vprot:v1:"));
}

TEST_F(ProjectsFileTest, ValueThatDoesNotOpenReadsEmptyAndKeepsItsProtectedText) {
    save({project("p1", "tok-1", "pw-1"), project("p2", "tok-2")});
    const QByteArray written = fileBytes(kFile);
    // Another machine, or a keyring that was reset: the key is not the one that sealed the values.
    restart();
    secure.values.erase(kKeySecret);
    auto list = load();
    ASSERT_EQ(list.size(), 2u);
    for (const Json& p : list) {
        EXPECT_EQ(token(p), "") << "a protected text must never pass for the credential";
    }
    EXPECT_EQ(requestAuth(list[0], "password"), "");
    // Failing to open a value must not cause a rewrite, since that would lose the sealed text that
    // the right key could still open.
    EXPECT_EQ(fileBytes(kFile), written);

    // An edit elsewhere is saved; the values that did not open go back unchanged.
    list[1]["name"] = "Renamed";
    // The list carries the empty strings that load() gave for the unopened values. Written as they
    // stand they would erase the credentials, so the save has to put the earlier sealed texts back
    // in their place.
    save(list);
    const QByteArray after = fileBytes(kFile);
    const Json before = parseJson(std::string_view(written.constData(), written.size()));
    EXPECT_TRUE(
        after.contains(QByteArray::fromStdString(before[0]["authConfig"]["token"].get<std::string>())));
    EXPECT_TRUE(
        after.contains(QByteArray::fromStdString(before[1]["authConfig"]["token"].get<std::string>())));
    EXPECT_TRUE(after.contains("Renamed"));
    // A credential the user sets anew replaces the one that could not be read.
    list[0]["authConfig"]["token"] = "fresh";
    save(list);
    restart();
    EXPECT_EQ(token(load()[0]), "fresh");
}

// A project imported twice carries the same ids as its twin: each keeps its own credentials.
TEST_F(ProjectsFileTest, RepeatedIdsKeepTheirOwnCredentials) {
    save({project("same", "tok-A", "pw-A"), project("same", "tok-B", "pw-B")});
    restart();
    auto list = load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(token(list[1]), "tok-B");
    const int writes = files->writeCount();
    // Both projects have the id "same" and a request r1, so ids alone cannot lead a credential to
    // its sealed text. Mixing up tok-A and tok-B would look like a change and cause a write.
    save(list);
    EXPECT_EQ(files->writeCount(), writes) << "the unchanged list was written again";

    const QByteArray written = fileBytes(kFile);
    restart();
    secure.values.erase(kKeySecret);
    list = load();
    list[0]["name"] = "Renamed";
    save(list);
    const QByteArray after = fileBytes(kFile);
    const Json was = parseJson(std::string_view(written.constData(), written.size()));
    const Json now = parseJson(std::string_view(after.constData(), after.size()));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(now[i]["authConfig"]["token"], was[i]["authConfig"]["token"]) << i;
        EXPECT_EQ(now[i]["requests"][0]["authConfig"]["password"],
                  was[i]["requests"][0]["authConfig"]["password"])
            << i;
    }
}

TEST_F(ProjectsFileTest, TamperedProtectedValueReadsEmpty) {
    save({project("p1", "tok-1")});
    QByteArray bytes = fileBytes(kFile);
    // The prefix is 21 characters long, so 30 lands on the tenth character of the encoded part. An
    // A becomes B and anything else becomes A, so the byte always differs yet stays a base64
    // letter, which leaves the change for GCM's authentication to catch.
    const qsizetype at = bytes.indexOf("vprot:v1:aes-256-gcm:") + 30;
    bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
    putFile(kFile, bytes);
    restart();
    const auto list = load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(token(list[0]), "");
}

// Contents that cannot be read (whole or in part): what the list gives, and whether a copy of the
// file is kept before any save may overwrite it. The file itself is never changed by the read.
TEST_F(ProjectsFileTest, UnreadableFilesAreKeptBesideThemselves) {
    const Json good = project("p1", "");
    const struct {
        const char* name;
        QByteArray bytes;
        size_t projects;
        bool copyKept;
    } cases[] = {
        {"empty file", "", 0, false},
        {"empty array", "[]", 0, false},
        {"object instead of array", "{\"id\":\"p1\"}", 0, true},
        {"not JSON", "[{\"id\":\"p1\",", 0, true},
        {"number among projects", QByteArray("[1,").append(writeJson(good)).append("]"), 1, true},
        {"invalid UTF-8", "[{\"id\":\"\xff\xfe\"}]", 0, true},
    };
    for (const auto& c : cases) {
        // Copies kept by an earlier case would count in this one, so the data folder is cleared
        // first. The legacy preference is then set again, because an existing file, even an
        // unreadable one, must keep it from being used.
        QDir(base.path() + QStringLiteral("/data")).removeRecursively();
        prefs.setString(kLegacy, QString::fromStdString(writeJson(Json::array({project("legacy", "")}))));
        restart();
        putFile(kFile, c.bytes);
        EXPECT_EQ(load().size(), c.projects) << c.name;
        files->finishPendingWork();
        EXPECT_EQ(fileBytes(kFile), c.bytes) << c.name;
        EXPECT_TRUE(prefs.contains(kLegacy))
            << c.name << ": an existing file wins over the legacy preference";
        const QStringList copies = unreadableCopies();
        ASSERT_EQ(copies.size(), c.copyKept ? 1 : 0) << c.name;
        if (c.copyKept) {
            save({project("new", "")});
            EXPECT_EQ(fileBytes(copies.first()), c.bytes) << c.name;
            EXPECT_EQ(unreadableCopies().size(), 1) << c.name;
        }
    }
}

TEST_F(ProjectsFileTest, LegacyPreferenceMovesIntoTheFileProtected) {
    prefs.setString(kLegacy, QString::fromStdString(writeJson(Json::array({project("p1", "legacy-token")}))));
    const auto list = load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(token(list[0]), "legacy-token");
    EXPECT_FALSE(prefs.contains(kLegacy));
    EXPECT_TRUE(fileBytes(kFile).contains("vprot:v1:"));
    EXPECT_FALSE(fileBytes(kFile).contains("legacy-token"));

    restart();
    EXPECT_EQ(token(load()[0]), "legacy-token");
}

TEST_F(ProjectsFileTest, UnparsableLegacyPreferenceMovesAsItIs) {
    prefs.setString(kLegacy, QStringLiteral("[{broken"));
    EXPECT_TRUE(load().empty());
    // Text that cannot be parsed is moved byte for byte rather than dropped, and a copy is kept
    // beside the file as for other unreadable contents.
    EXPECT_EQ(fileBytes(kFile), "[{broken");
    EXPECT_FALSE(prefs.contains(kLegacy));
    EXPECT_EQ(unreadableCopies().size(), 1);
}

TEST_F(ProjectsFileTest, BlockedDataFolderKeepsTheListInTheLegacyPreferenceUntilItClears) {
    blockDataFolder();
    save({project("p1", "tok-blocked")});
    const auto legacy = prefs.getString(kLegacy);
    ASSERT_TRUE(legacy);
    EXPECT_FALSE(legacy->contains(QStringLiteral("tok-blocked")));
    EXPECT_TRUE(legacy->contains(QStringLiteral("vprot:v1:")));

    const int changes = prefs.changes;
    save({project("p1", "tok-blocked")}); // the same text again: the preference is left alone
    // Sealing uses a random nonce, so sealing tok-blocked anew would give a different text. The
    // count stays put only if nothing is sealed and stored afresh.
    EXPECT_EQ(prefs.changes, changes);

    restart();
    auto list = load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(token(list[0]), "tok-blocked");
    EXPECT_TRUE(prefs.contains(kLegacy));

    unblockDataFolder();
    // The list moves into the file when a new run loads it with the folder clear again, and only
    // then does the preference go.
    restart();
    list = load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(token(list[0]), "tok-blocked");
    EXPECT_FALSE(prefs.contains(kLegacy));
    EXPECT_TRUE(fileExists(kFile));
}

TEST_F(ProjectsFileTest, UnchangedListCostsNoDiskWrite) {
    save({project("p1", "tok-1", "pw"), project("p2", "tok-2")});
    restart();
    auto list = load();
    const int writes = files->writeCount();
    save(list);
    save(list);
    EXPECT_EQ(files->writeCount(), writes);
    list[1]["authConfig"]["token"] = "tok-2b";
    save(list);
    EXPECT_EQ(files->writeCount(), writes + 1);
}

TEST_F(ProjectsFileTest, ReadDuringAPendingSaveGivesTheSavedList) {
    save({project("old", "")});
    bool saved = false;
    // A QCoro task runs at once up to its first suspension, so the save is under way here without
    // being awaited. The load below must give its list, not the old one from the disk.
    auto pending = saveThenFlag(*storage, {project("new", "t")}, &saved);
    ASSERT_FALSE(saved) << "the save should still be on its way to the disk";
    const auto list = load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "new");
    EXPECT_EQ(token(list[0]), "t");
    // Waiting here also keeps the flag alive until the coroutine has written through its pointer.
    ASSERT_TRUE(velmora::test::waitUntil([&] { return saved; }));
}

TEST_F(ProjectsFileTest, OverlappingSavesEndWithTheLastList) {
    std::vector<QCoro::Task<>> saves;
    for (int i = 0; i < 5; ++i) {
        // All five saves are started before the first is awaited. Their ids run from 0 to 4 and
        // the order of the calls decides, so the next run must read 4.
        saves.push_back(storage->saveApiDocumentationProjectsJson({project(std::to_string(i).c_str(), "t")}));
    }
    for (auto& s : saves) {
        runTask(std::move(s));
    }
    restart();
    const auto list = load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "4");
}

TEST_F(ProjectsFileTest, UnavailableKeyringNeverLeadsToPlainCredentialsOrAReplacedKey) {
    // The key is put straight into the map, so the write count stays 0 unless the storage itself
    // stores a key. A key out of reach must not be taken for a missing one: replacing it would
    // leave values sealed under it closed for good.
    secure.values[kKeySecret] = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    secure.mode = FakeSecureStore::Mode::Unavailable;
    save({project("p1", "tok-nokeyring")});
    EXPECT_FALSE(fileBytes(kFile).contains("tok-nokeyring"));
    EXPECT_EQ(token(load()[0]), "tok-nokeyring") << "readable within the run";
    secure.mode = FakeSecureStore::Mode::Works;
    EXPECT_EQ(secure.values[kKeySecret], QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    EXPECT_EQ(secure.writes, 0);
}

} // namespace
