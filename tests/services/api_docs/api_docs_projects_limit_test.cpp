// The projects file's one limit (what is written can be read back), a file over it at the start,
// and the stored form that leaves out what the reader fills in.
#include "platform/json/json_utf8.h"
#include "services/api_docs/api_docs_projects_stored_form.h"
#include "support/storage_fixture.h"

#include <QFile>

using namespace velmora;
using velmora::test::runTask;

namespace {

const QString kFile = QStringLiteral("api_docs_projects.json");
const QString kLegacy = QStringLiteral("api_documentation_projects");

// A project whose text takes about the given bytes (its one request's body).
Json sized(const char* id, int bodyBytes) {
    // Nothing here is a credential, so nothing gets sealed and the size on disk follows from the
    // body's length alone.
    return Json{{"schemaVersion", 1},
                {"id", id},
                {"name", std::string("Project ") + id},
                {"requests", Json::array({Json{{"id", std::string("r-") + id},
                                               {"responses", Json::array()},
                                               {"requestBody", std::string(size_t(bodyBytes), 'b')}}})}};
}

class ProjectsLimitTest : public velmora::test::StorageTest {
protected:
    static constexpr qint64 kLimit = 4096;
    void SetUp() override {
        StorageTest::SetUp();
        storage->setApiDocumentationProjectsMaxBytes(kLimit);
    }
    // The limit is set on the storage object, so it is set again after a restart and before the
    // first load, which checks the file's size against it.
    void restartWithLimit() {
        restart();
        storage->setApiDocumentationProjectsMaxBytes(kLimit);
    }
    std::vector<Json> load() { return runTask(storage->getApiDocumentationProjectsJson()); }
    void save(std::vector<Json> list) { runTask(storage->saveApiDocumentationProjectsJson(std::move(list))); }
};

TEST_F(ProjectsLimitTest, AListPastTheLimitIsNeverWrittenAndTheFileStaysAsItWas) {
    struct Case {
        const char* what;
        bool now; // the end-of-run write
    };
    // Both ways of writing go through the same steps. The second round finds the file the first
    // one left at the limit, and the first save below replaces it with the small one.
    for (const Case c : {Case{"a save", false}, Case{"the save at the end of the run", true}}) {
        SCOPED_TRACE(c.what);
        const auto write = [&](std::vector<Json> list) {
            if (c.now) {
                storage->saveApiDocumentationProjectItemsNow(ApiDocsProjectsFile::itemsOf(std::move(list)));
            } else {
                save(std::move(list));
            }
            // Without this wait a late write could go unnoticed, and an unchanged file would prove
            // nothing.
            files->finishPendingWork();
        };
        save({sized("p1", 1000)});
        const QByteArray before = fileBytes(kFile);
        ASSERT_FALSE(before.isEmpty());
        // The bodies alone take 1000 + 4000 = 5000 bytes, past the 4096 allowed. The refusal
        // covers the whole list and leaves the earlier file in place.
        write({sized("p1", 1000), sized("p2", 4000)});
        EXPECT_EQ(fileBytes(kFile), before);
        EXPECT_FALSE(prefs.contains(kLegacy)) << "nor kept in the preferences instead";
        // Just under the limit is written, and read back whole.
        save({sized("p1", 1000), sized("p2", 2700)});
        EXPECT_LE(fileBytes(kFile).size(), kLimit);
        // The size check above would also pass if the save had been refused and the old file were
        // still there, so the content has to differ as well.
        EXPECT_NE(fileBytes(kFile), before);
        restartWithLimit();
        EXPECT_EQ(load().size(), 2u);

        // Exactly at the limit as well (each byte of the body is a byte of the file); one byte
        // more is not written.
        const int atLimit = 2700 + int(kLimit - fileBytes(kFile).size());
        // The spare room of the last file went into p2's body: a file of 4000 bytes would leave
        // 96, giving a body of 2796.
        write({sized("p1", 1000), sized("p2", atLimit)});
        const QByteArray full = fileBytes(kFile);
        EXPECT_EQ(full.size(), kLimit);
        write({sized("p1", 1000), sized("p2", atLimit + 1)});
        EXPECT_EQ(fileBytes(kFile), full);
        restartWithLimit();
        // The reader must accept a file of exactly the limit too, or the longest list a save may
        // write would be lost to the next run.
        const std::vector<Json> read = load();
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1]["requests"][0]["requestBody"], std::string(size_t(atLimit), 'b'));
    }
}

TEST_F(ProjectsLimitTest, AFileOverTheLimitIsSetAsideByItsSizeWithoutBeingRead) {
    // Three bodies of 1500 make 4500 bytes, over the limit, though two of these projects would
    // fit. The file is still set aside whole, with nothing salvaged from it.
    const QByteArray fits = QByteArray::fromStdString(
        writeJson(Json(std::vector<Json>{sized("p1", 1500), sized("p2", 1500), sized("p3", 1500)})));
    const QByteArray far =
        QByteArray::fromStdString(writeJson(Json(std::vector<Json>{sized("p1", 5 * kLimit)})));
    struct Case {
        const char* what;
        QByteArray bytes;
        bool asModel; // read into the model (the builder) or as JSON
    };
    const Case cases[] = {
        {"projects that would fit in the limit", fits, true},
        {"the same, read as JSON", fits, false},
        {"far past the limit", far, true},
        // A decoding would keep a copy of what it cannot read beside the file.
        {"no JSON at all", QByteArray(kLimit + 1, '['), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.bytes.size(), kLimit);
        putFile(kFile, c.bytes);
        restartWithLimit();
        // The model and the JSON list are read by different calls, and both have to turn the file
        // away by its size before decoding it.
        const size_t shown =
            c.asModel ? size_t(runTask(storage->getApiDocumentationProjects()).size()) : load().size();
        files->finishPendingWork();
        EXPECT_EQ(shown, 0u);
        // Taking the notice also clears it, so it is held in a variable for the checks and a
        // second call must give nothing.
        const auto over = storage->takeApiDocumentationProjectsOverLimit();
        ASSERT_TRUE(over.has_value());
        EXPECT_FALSE(over->read) << "set aside unread, so nothing of it decoded";
        EXPECT_EQ(over->shown, 0);
        EXPECT_EQ(over->setAside, 0);
        EXPECT_FALSE(storage->takeApiDocumentationProjectsOverLimit().has_value()) << "told once";
        EXPECT_FALSE(QFile::exists(dataPath(kFile))) << "set aside, not left for a save to replace";
        const QStringList aside = unreadableCopies();
        ASSERT_EQ(aside.size(), 1) << "moved whole, no copy made";
        EXPECT_EQ(over->copyPath, dataPath(aside.first())) << "the notice names where it went";
        QFile kept(dataPath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);

        // The next save starts a new file; the one set aside stays as it was.
        save({sized("p9", 10)});
        files->finishPendingWork();
        restartWithLimit();
        EXPECT_EQ(load().size(), 1u);
        // The file set aside still lies in the folder, but a new run must not report it again.
        EXPECT_FALSE(storage->takeApiDocumentationProjectsOverLimit().has_value());
        EXPECT_EQ(unreadableCopies(), aside);
        // The next case expects exactly one file set aside, so this one has to go.
        QFile::remove(dataPath(aside.first()));
    }
}

// Mixes members left at their defaults with ones that differ, so the stored form has something to
// leave out and something it must keep. The three requests cover the body modes: JSON, none with a
// body text still present, and one never set.
ApiDocumentationProject richProject() {
    ApiBodyFieldDefinition::Fields child;
    child.id = QStringLiteral("c1");
    child.name = QStringLiteral("inner");
    child.type = QStringLiteral("integer");
    ApiBodyFieldDefinition::Fields field;
    field.id = QStringLiteral("f1");
    field.name = QStringLiteral("outer");
    field.type = QStringLiteral("object");
    field.children = {ApiBodyFieldDefinition(std::move(child))};
    ApiParameterDefinition::Fields query;
    query.id = QStringLiteral("q1");
    query.name = QStringLiteral("page");
    query.required = true;
    query.isDictionary = true;
    query.dictionaryEntries = {ApiDictionaryEntry({QStringLiteral("1"), {}})};
    ApiRequestDefinition::Fields withBody;
    withBody.id = QStringLiteral("r1");
    withBody.method = QStringLiteral("POST");
    withBody.bodyMode = ApiBodyModes::Json;
    withBody.bodyFields = {ApiBodyFieldDefinition(std::move(field))};
    withBody.queryParams = {ApiParameterDefinition(std::move(query))};
    withBody.headers = {ApiKeyValueEntry({QStringLiteral("X-A"), {}, false})};
    withBody.responses = {
        ApiResponseDefinition({QStringLiteral("s1"), 200, QStringLiteral("Успешный ответ"), {}})};
    withBody.useProjectAuth = false;
    withBody.authConfig = ApiAuthConfig::defaults().copyWith(
        QStringLiteral("bearer"), [](auto& f) { f.token = QStringLiteral("tok"); });
    ApiRequestDefinition::Fields bare;
    bare.id = QStringLiteral("r2");
    bare.bodyMode = ApiBodyModes::None;
    bare.requestBody = QStringLiteral("kept, though the mode is none");
    bare.responses = {
        ApiResponseDefinition({QStringLiteral("s2"), 404, QStringLiteral("Нет"), QStringLiteral("{}")})};
    ApiRequestDefinition::Fields defaultMode;
    defaultMode.id = QStringLiteral("r3");
    defaultMode.responses = {ApiResponseDefinition({QStringLiteral("s3"), 200, {}, {}})};
    ApiDocumentationProject::Fields p;
    p.id = QStringLiteral("p1");
    p.name = QStringLiteral("Rich");
    p.requests = {ApiRequestDefinition(std::move(withBody)), ApiRequestDefinition(std::move(bare)),
                  ApiRequestDefinition(std::move(defaultMode))};
    // Both dates are set because a project without them takes the time of its reading and would
    // not compare equal after a restart.
    p.createdAt = ApiDateTime::nowLocal();
    p.updatedAt = p.createdAt;
    return ApiDocumentationProject(std::move(p));
}

TEST_F(ProjectsLimitTest, TheStoredFormLeavesOutDefaultsAndReadsBackTheSame) {
    // SetUp() put the limit at 4096 bytes; it is raised so that the project's size cannot get the
    // save refused.
    storage->setApiDocumentationProjectsMaxBytes(apidocs::kMaxProjectsFileBytes);
    const ApiDocumentationProject project = richProject();
    runTask(storage->saveApiDocumentationProjects({project}));
    files->finishPendingWork();
    const QByteArray stored = fileBytes(kFile);
    for (const char* member :
         {"\"isDictionary\":false", "\"arrayItemType\"", "\"enabled\":true", "\"graphqlQuery\"",
          "\"statusCode\":200", "\"apiKeyName\"", "\"payloadPresets\""}) {
        EXPECT_FALSE(stored.contains(member)) << member;
    }
    EXPECT_TRUE(stored.contains("\"enabled\":false"));
    EXPECT_TRUE(stored.contains("\"bodyMode\":\"none\"")) << "a missing mode would read as json here";
    // The 2 stands for the brackets of the list; a single project needs no comma.
    EXPECT_EQ(stored.size(), apidocs::storedProjectBytes(project) + 2) << "measured as written";
    EXPECT_LT(stored.size(), writeJsonUtf8(project.toJson()).size());

    restart();
    const QList<ApiDocumentationProject> read = runTask(storage->getApiDocumentationProjects());
    ASSERT_EQ(read.size(), 1);
    // toJson() gives the longer form, defaults included, so equality shows that the reader has
    // filled in what the file left out.
    EXPECT_EQ(read[0].toJson(), project.toJson());
}

// The writer's projects are written a request at a time, without their tree: the same file as
// from their JSON, credentials protected at the same places (each keeps its protected text), for
// a project with credentials of its own and of a request, one holding no request and an id given
// twice.
TEST_F(ProjectsLimitTest, AProjectWrittenARequestAtATimeGivesTheTextOfItsTree) {
    storage->setApiDocumentationProjectsMaxBytes(apidocs::kMaxProjectsFileBytes);
    const ApiDocumentationProject rich = richProject().copyWith([](ApiDocumentationProject::Fields& f) {
        f.authConfig = ApiAuthConfig::defaults().copyWith(QStringLiteral("basic"),
                                                          [](auto& a) { a.password = QStringLiteral("pw"); });
    });
    // Only the requests are dropped. The id and the credentials stay, so all three projects in the
    // list are p1 with the password pw.
    const ApiDocumentationProject empty =
        rich.copyWith([](ApiDocumentationProject::Fields& f) { f.requests.clear(); });
    const QList<ApiDocumentationProject> projects{rich, empty, rich};
    std::vector<Json> trees;
    for (const ApiDocumentationProject& project : projects) {
        trees.push_back(project.toJson());
    }
    // This save seals the credentials first. The second one, in the same run, has to reuse those
    // texts, as a new nonce would change the bytes and break the comparison.
    save(trees);
    files->finishPendingWork();
    const QByteArray fromTrees = fileBytes(kFile);
    ASSERT_FALSE(fromTrees.isEmpty());
    // The quotes are part of the search, since the letters pw may turn up by chance inside base64
    // text.
    EXPECT_FALSE(fromTrees.contains("\"pw\"")) << "protected";

    ApiDocsProjectsFile::ItemList items;
    for (const ApiDocumentationProject& project : projects) {
        // The function that would give the JSON and the optional after it are left empty, so the
        // writer has only the model itself to write from.
        items.push_back({project.id(), 0, {}, std::nullopt, project});
    }
    runTask(storage->saveApiDocumentationProjectItems(std::move(items)));
    files->finishPendingWork();
    EXPECT_EQ(fileBytes(kFile), fromTrees);
    // Three projects need two brackets and two commas. As pw lies sealed in the file, the sum
    // holds only if storedProjectBytes() counts the length of the protected text and not that of
    // the two letters.
    qint64 measured = 2 + 2; // the brackets and the commas
    for (const ApiDocumentationProject& project : projects) {
        measured += apidocs::storedProjectBytes(project);
    }
    EXPECT_EQ(fromTrees.size(), measured);
}

} // namespace
