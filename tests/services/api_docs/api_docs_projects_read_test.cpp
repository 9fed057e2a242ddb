// The projects file read straight into the model against the reading it stands in for: the file's
// project objects, each converted by fromJson. Both run on the same files as a new run would, and
// must give the same projects, leave the same files behind and write back the same bytes.

#include "models/api_docs/api_docs_clock.h"
#include "platform/time/manual_clock.h"
#include "services/api_docs/api_docs_projects_file.h"
#include "support/storage_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::FakeSecureStore;
using velmora::test::runTask;

namespace {

const QString kFile = QString::fromLatin1(ApiDocsProjectsFile::kFileName);
const QString kKeySecret = QStringLiteral("api_docs.credential_key.v1");

std::string fixture(const char* name) {
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

// What a reading of the file gave and left.
struct Outcome {
    std::vector<std::string> projects; // the text of each project read
    QByteArray file;                   // the file once the reading and what it started are done
    QStringList copies;                // what was kept beside it
    std::string notice;                // of a file past the limit
    int unchangedSaveWrites = 0;       // of saving what was read, unchanged
    QByteArray afterEdit;              // the file once the first project, renamed, was saved
};

// Texts that should be the same, shown where they part: a whole projects file would bury it.
testing::AssertionResult same(std::string_view got, std::string_view want) {
    if (got == want) {
        return testing::AssertionSuccess();
    }
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
        ++at;
    }
    const size_t from = at > 60 ? at - 60 : 0;
    return testing::AssertionFailure()
           << "they part at byte " << at << " of " << got.size() << " and " << want.size() << ":\n  "
           << got.substr(from, 160) << "\nagainst\n  " << want.substr(from, 160);
}

// What differs between two runs by design: a value sealed in the run (its nonce is random; one
// the file held stays as it was) and an id made in the run (the sequence never goes back), each
// such id told by the order in which it first comes, so that two made ids stay two. The sequence is
// the process's, so earlier tests may have taken it past this test's clock: an id of the run is any
// microsecond value from `madeFrom` on.
std::string ofAnyRun(const std::string& text, const std::string& file, qint64 madeFrom) {
    static const std::regex ofTheRun("vprot:v1:aes-256-gcm:[A-Za-z0-9+/=]+|[0-9]{16}");
    std::vector<std::string> made;
    std::string out;
    auto from = text.cbegin();
    for (std::sregex_iterator it(text.cbegin(), text.cend(), ofTheRun), end; it != end; ++it) {
        out.append(from, (*it)[0].first);
        from = (*it)[0].second;
        const std::string found = it->str();
        if (found.starts_with("vprot:")) {
            out += file.find(found) == std::string::npos ? std::string("<sealed in the run>") : found;
            continue;
        }
        if (std::stoll(found) < madeFrom) {
            out += found;
            continue;
        }
        const auto known = std::find(made.begin(), made.end(), found);
        out += "<made " + std::to_string(known - made.begin()) + ">";
        if (known == made.end()) {
            made.push_back(found);
        }
    }
    out.append(from, text.cend());
    return out;
}

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), size_t(bytes.size())};
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all += text + "\n";
    }
    return all;
}

class ProjectsReadTest : public velmora::test::StorageTest {
protected:
    // Projects and requests without dates take the time of their reading.
    const ManualClock clock{1'750'000'000'000'000};
    const ScopedApiDocsClock useClock{clock};
    const qint64 madeFrom = nextApiDocsMicros();

    // A new run's reading of the file as it is: straight into the model, or the old way.
    Outcome readAsNewRun(bool direct, qint64 maxBytes = 0) {
        restart();
        ApiDocsProjectsFile file(
            {files, secrets, [this] { return static_cast<Preferences*>(&prefs); }, nullptr});
        if (maxBytes > 0) {
            file.setMaxBytes(maxBytes);
        }
        QList<ApiDocumentationProject> list;
        const auto each = [&list](Json&& item) {
            try {
                list.append(ApiDocumentationProject::fromJson(item));
            } catch (...) {
                // skipped, as the storage skips it
            }
        };
        if (direct) {
            runTask(
                file.load(each, [&list](QList<ApiDocumentationProject>&& read) { list = std::move(read); }));
        } else {
            runTask(file.load(each));
        }
        files->finishPendingWork();
        Outcome out;
        for (const ApiDocumentationProject& project : list) {
            out.projects.push_back(writeJson(project.toJson()));
        }
        out.file = fileBytes(kFile);
        out.copies = QDir(base.path() + QStringLiteral("/data"))
                         .entryList({kFile + QStringLiteral(".*")}, QDir::AllEntries | QDir::System);
        if (const auto over = file.takeOverLimit()) {
            out.notice = std::to_string(over->shown) + "/" + std::to_string(over->setAside) + "/" +
                         std::to_string(over->read) + "/" +
                         QFileInfo(over->copyPath)
                             .fileName()
                             .section(QStringLiteral(".unreadable-"), 0, 0)
                             .toStdString();
        }
        const auto save = [&] {
            ApiDocsProjectsFile::ItemList items;
            quint64 revision = 0;
            for (const ApiDocumentationProject& project : list) {
                items.push_back(
                    {project.id(), ++revision, [project] { return project.toJson(); }, std::nullopt});
            }
            runTask(file.save(std::move(items)));
            files->finishPendingWork();
        };
        const int writes = files->writeCount();
        save();
        out.unchangedSaveWrites = files->writeCount() - writes;
        if (!list.isEmpty()) {
            list[0] = list[0].copyWith(
                [](ApiDocumentationProject::Fields& f) { f.name = QStringLiteral("Renamed"); });
            save();
            out.afterEdit = fileBytes(kFile);
        }
        return out;
    }

    // Both readings of the same bytes, each from a data folder of its own making.
    void expectSameReading(const std::string& name, const QByteArray& bytes, qint64 maxBytes = 0) {
        SCOPED_TRACE(name);
        const auto fresh = [&] {
            QDir(base.path() + QStringLiteral("/data")).removeRecursively();
            putFile(kFile, bytes);
        };
        fresh();
        const Outcome old = readAsNewRun(false, maxBytes);
        fresh();
        const Outcome direct = readAsNewRun(true, maxBytes);
        const std::string input = bytes.toStdString();
        const auto of = [&](std::string_view text) { return ofAnyRun(std::string(text), input, madeFrom); };
        EXPECT_TRUE(same(of(joined(direct.projects)), of(joined(old.projects))));
        EXPECT_TRUE(same(of(view(direct.file)), of(view(old.file))));
        EXPECT_EQ(direct.copies.size(), old.copies.size())
            << direct.copies.join(u' ').toStdString() << " against " << old.copies.join(u' ').toStdString();
        EXPECT_EQ(direct.notice, old.notice);
        EXPECT_EQ(direct.unchangedSaveWrites, old.unchangedSaveWrites);
        EXPECT_TRUE(same(of(view(direct.afterEdit)), of(view(old.afterEdit))));
    }

    // The protected text of each credential member, as a save of this run's key writes it.
    struct Sealed {
        std::string token, password, apiKey;
    };
    Sealed sealCredentials() {
        runTask(storage->saveApiDocumentationProjectsJson(
            {Json{{"id", "seed"},
                  {"authConfig", {{"type", "bearer"}, {"token", "tok-секрет"}}},
                  {"requests",
                   Json::array({Json{
                       {"id", "r"},
                       {"authConfig", {{"type", "basic"}, {"password", "pw-1"}, {"apiKey", "key-1"}}}}})}}}));
        files->finishPendingWork();
        const QByteArray bytes = fileBytes(kFile);
        const Json seeded = parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
        return {seeded[0]["authConfig"]["token"].get<std::string>(),
                seeded[0]["requests"][0]["authConfig"]["password"].get<std::string>(),
                seeded[0]["requests"][0]["authConfig"]["apiKey"].get<std::string>()};
    }
};

// Files of every kind the program writes or a hand may leave: both readings agree on each.
TEST_F(ProjectsReadTest, GivesWhatTheJsonReadingGives) {
    const Sealed s = sealCredentials();
    const std::string token = "\"" + s.token + "\"";
    const std::string password = "\"" + s.password + "\"";
    const std::string apiKey = "\"" + s.apiKey + "\"";
    // Every kind of member, each also as a value of another kind, twice, empty or absent.
    const std::string everyKind = R"([{"schemaVersion": 1, "id": "p1", "name": "Проект \ud83d\uded2",
        "description": "\ufeffс меткой", "baseUrl": 7, "unknown": {"deep": [[[{"x": null}]]]},
        "authConfig": {"type": "bearer", "token": )" +
                                  token + R"(, "scheme": null},
        "collections": ["A", " ", null, 5, 2.0, true, " B ", "\u00a0\ufeff", [1], "A"],
        "createdAt": "2025-03-01T14:05:09.123456", "updatedAt": "2025-03-02T08:00:00.000Z",
        "requests": [
          {"id": "r1", "name": "первый", "name": "второй", "method": "post", "bodyMode": "JSON",
           "bodyFields": [{"name": "a", "isArray": "true", "required": 1, "children": [{"name": "b"}],
                           "dictionaryEntries": [{"key": "k", "value": 2}], "isDictionary": true}, 3],
           "headers": [{"key": "Accept", "value": "application/json"}, "x", {"key": "A", "enabled": false}],
           "queryParams": [{"id": "q", "name": "page", "type": "integer", "example": 1.5}],
           "pathParams": {"not": "a list"},
           "payloadPresets": [{"id": "pp", "pathValues": {"id": 5, "x": null, "id": "t"}, "queryValues": [1]}],
           "responses": [{"statusCode": "0x1F"}, {"statusCode": 1e30, "description": null}, null],
           "useProjectAuth": "false",
           "authConfig": {"type": "basic", "username": 12, "password": )" +
                                  password + R"(}},
          {"id": "r2", "headers": [{"key": "Accept", "value": "application/json"}],
           "successResponse": {"ok": [1, 2.5]}, "authConfig": "bearer"},
          {"id": "r3", "headers": [{"key": "Accept", "value": "application/json"}],
           "bodyMode": 3, "requestBody": "{}", "responses": {"a": 1}, "successResponse": 7,
           "authConfig": {"type": "apiKey", "apiKey": )" +
                                  apiKey + R"(, "apiKeyLocation": "query"}},
          {"id": 42, "group": "G", "createdAt": "not a date"},
          {}
        ]},
       {"id": "p2", "requests": "none", "authConfig": {"token": ""}},
       {}])";
    // The ids of a project imported twice, and an id that holds the separator of the locations.
    const std::string repeatedIds =
        "[{\"id\": \"same\", \"authConfig\": {\"token\": " + token +
        "}, \"requests\": [{\"id\": \"r\", \"authConfig\": {\"password\": " + password +
        "}}, {\"id\": \"r\", \"authConfig\": {\"password\": " + password +
        "}}]}, {\"id\": \"same\", \"authConfig\": {\"token\": " + token +
        "}}, {\"id\": \"a\\u001f\", \"requests\": [{\"id\": \"\", \"authConfig\": "
        "{\"apiKey\": " +
        apiKey +
        "}}]}, {\"id\": \"a\", \"requests\": [{\"id\": "
        "\"\\u001f\", \"authConfig\": {\"apiKey\": " +
        apiKey + "}}]}]";
    struct Case {
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {"every kind of member", everyKind},
        {"repeated ids", repeatedIds},
        {"a file of the program", fixture("api_docs/builder_every_entry.json")},
        {"plain credentials of an earlier version", "[" + fixture("api_docs/project_full.json") + "]"},
        {"plain and protected credentials together",
         "[{\"id\": \"p\", \"authConfig\": {\"token\": \"plain\"}}, {\"id\": \"q\", \"authConfig\": "
         "{\"token\": " +
             token + "}}]"},
        {"a credential that is no text", R"([{"id": "p", "authConfig": {"token": 12, "password": null}}])"},
        {"a byte order mark and white space", "\xEF\xBB\xBF \n [ {\"id\": \"p\"} ] \n"},
        {"an empty list", "[]"},
        {"white space only", " \n "},
        {"one project, not a list", fixture("exchange/project_edges.json")},
        {"items that are no projects", R"([1, {"id": "p"}, "x", null, [], {"id": "q"}])"},
        {"invalid UTF-8 in a text", "[{\"id\": \"p\"}, {\"id\": \"q\", \"name\": \"\xff\"}]"},
        {"invalid UTF-8 in a name", "[{\"id\": \"p\", \"\xc0\xaf\": 1}]"},
        {"a lone surrogate", R"([{"id": "p", "name": "\ud800"}])"},
        {"cut short", "[{\"id\": \"p\"}, {\"id\": \"q\", \"name\": \"ab"},
        {"a comma too many", R"([{"id": "p"},])"},
        {"text after the list", R"([{"id": "p"}] x)"},
        {"nesting past the limit",
         "[{\"id\": \"p\", \"x\": " + std::string(600, '[') + std::string(600, ']') + "}]"},
        {"projects of the same short requests, none with a response",
         R"([{"id": "p", "requests": [{"id": "r"}]}, {"id": "q", "requests": [{"id": "r"}]}])"},
        {"a repeated member of an object",
         R"([{"id": "p", "requests": [{"id": "a"}], "requests": [{"id": "b"}]}])"},
    };
    for (const Case& c : cases) {
        expectSameReading(c.name, QByteArray::fromStdString(c.text));
    }
}

// A file the program wrote with every member, read and written back: both readings write nothing
// for the unchanged list and the same bytes after an edit.
TEST_F(ProjectsReadTest, WritesBackTheBytesOfTheJsonReading) {
    std::vector<Json> projects;
    for (const Json& project : parseJson(std::string_view(fixture("api_docs/builder_every_entry.json")))) {
        projects.push_back(project);
    }
    projects.push_back(parseJson(std::string_view(fixture("api_docs/project_full.json"))));
    runTask(storage->saveApiDocumentationProjectsJson(projects));
    files->finishPendingWork();
    const QByteArray written = fileBytes(kFile);
    ASSERT_TRUE(written.contains("vprot:v1:"));
    expectSameReading("as written", written);

    // Values that do not open under the key at hand (another machine, a keyring reset).
    secure.values.erase(kKeySecret);
    expectSameReading("without the key", written);
    secure.mode = FakeSecureStore::Mode::Unavailable;
    expectSameReading("without a keyring", written);
}

// A file past the limit is the usual reading's to set aside: both readings leave it unread alike.
TEST_F(ProjectsReadTest, AFilePastTheLimitIsSetAsideTheUsualWay) {
    std::string list = "[";
    for (int i = 0; i < 20; ++i) {
        list += std::string(i > 0 ? "," : "") + R"({"id": "p)" + std::to_string(i) + R"(", "name": ")" +
                std::string(100, 'x') + "\"}";
    }
    list += "]";
    expectSameReading("over the limit", QByteArray::fromStdString(list), qint64(list.size()) - 10);
    expectSameReading("at the limit", QByteArray::fromStdString(list), qint64(list.size()));
}

} // namespace
