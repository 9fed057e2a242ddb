// Every exported document passes the tools people use on them: swagger-parser and
// openapi-schema-validator for OpenAPI, the v2.1.0 collection schema and the Postman SDK for
// collections (tests/js, installed by scripts/bootstrap). The projects cover the fixtures,
// imported real-world collections and seeded random projects full of odd values.

#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/postman_import_service.h"

#include "exchange_test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <random>

using namespace velmora;
using namespace velmora::test;

namespace {

// Makes projects from a seeded generator. Each call draws from the same m_random and moves m_id
// on, so a project depends on every draw before it: getting the seventh project again means making
// the first six from the same seed first.
class RandomProjects {
public:
    explicit RandomProjects(unsigned seed) : m_random(seed) {}

    // The index only goes into the id; the content comes from the generator's current state. The
    // two timestamps are the current time, so they differ between runs even with the same seed.
    ApiDocumentationProject make(int index) {
        QList<ApiRequestDefinition> requests;
        const int count = pick(1, 12);
        for (int i = 0; i < count; ++i) {
            requests << request();
        }
        // Members of a braced initializer are evaluated in the order written, which fixes the
        // order of the draws. Adding or moving a drawn member changes every value after it, in
        // this project and in later ones.
        return ApiDocumentationProject({
            .id = QStringLiteral("random-%1").arg(index),
            .name = text(),
            .description = text(),
            .baseUrl = one({"", "https://api.test", "http://localhost:8080/v1", "not a url"}),
            .authConfig = auth(),
            .collections = {},
            .requests = requests,
            .createdAt = ApiDateTime::nowLocal(),
            .updatedAt = ApiDateTime::nowLocal(),
        });
    }

private:
    // Both ends are included, and low must not exceed high. The distribution is made anew for each
    // call, so m_random holds all the state that carries over.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance() { return pick(0, 1) == 1; }
    // The list must not be empty, or pick would be asked for a range from 0 to -1. Each position
    // is equally likely, so a value written twice comes up twice as often.
    QString one(std::initializer_list<const char*> values) {
        return QString::fromUtf8(*(values.begin() + pick(0, static_cast<int>(values.size()) - 1)));
    }
    // Quotes, a backslash, a tab and a control character need escaping in JSON, while the empty
    // and blank entries test names with nothing visible in them.
    QString text() {
        return one({"", "user", "Имя", "a-b c", "\"quoted\" \\ \t\x01", "2fa code", "🛒", "  "});
    }
    // "file" and "weird" are not JSON Schema types, so a document that copied them unchanged into
    // a schema's type would not validate.
    QString type() {
        return one({"string", "integer", "number", "boolean", "object", "array", "file", "weird"});
    }
    // Drawn without regard to the type beside it, so an integer may come with "abc" or with the
    // cut-off array "[1". "1e5" is a valid JSON number, "0x10" is not.
    QString example() {
        // Never NaN or Infinity: those fail the build on purpose.
        return one({"", "1", "-7", "1.5", "abc", "true", "FALSE", "{\"a\": 1}", "[1, 2]", "[1", "0x10",
                    "null", "1e5"});
    }

    // Every credential is drawn whatever the type, so a "none" entry can still carry a token. The
    // location "body" is not one OpenAPI allows for an API key.
    ApiAuthConfig auth() {
        return ApiAuthConfig({.type = one({"none", "bearer", "basic", "apiKey", "oauth2"}),
                              .headerName = one({"Authorization", "", "X-Token"}),
                              .scheme = one({"Bearer", "", "Token"}),
                              .token = text(),
                              .username = text(),
                              .password = text(),
                              .apiKey = text(),
                              .apiKeyLocation = one({"header", "query", "cookie", "body"}),
                              .apiKeyName = one({"X-API-Key", "", "key"})});
    }

    QList<ApiDictionaryEntry> entries() {
        QList<ApiDictionaryEntry> list;
        // pick runs once, in the loop's initializer, so the count is settled before the first
        // entry. Keys come from example() and may be empty or repeated.
        for (int i = pick(0, 2); i > 0; --i) {
            list << ApiDictionaryEntry({example(), text()});
        }
        return list;
    }

    // Names may be empty, and "id" stands twice among the five, so two parameters of one request
    // can share a name although their ids differ. The array and dictionary flags are independent
    // and can both be set.
    ApiParameterDefinition parameter() {
        return ApiParameterDefinition({.id = QString::number(++m_id),
                                       .name = one({"id", "page", "", "id", "x y"}),
                                       .description = text(),
                                       .type = type(),
                                       .required = chance(),
                                       .isArray = chance(),
                                       .arrayItemType = type(),
                                       .arrayItemDescription = text(),
                                       .arrayItemExample = example(),
                                       .example = example(),
                                       .isDictionary = chance(),
                                       .dictionaryEntries = entries()});
    }

    // Recursion ends at depth 4, which gets no children. With at most two children per field, one
    // top-level field grows to at most 1 + 2 + 4 + 8 + 16 = 31 fields.
    ApiBodyFieldDefinition field(int depth) {
        QList<ApiBodyFieldDefinition> children;
        if (depth < 4) {
            for (int i = pick(0, 2); i > 0; --i) {
                children << field(depth + 1);
            }
        }
        // The children are built first and so take lower ids than their parent. They are attached
        // whatever type is drawn, so a field typed "string" may have some too.
        return ApiBodyFieldDefinition({.id = QString::number(++m_id),
                                       .name = text(),
                                       .description = text(),
                                       .type = depth < 4 && chance() ? QStringLiteral("object") : type(),
                                       .required = chance(),
                                       .isArray = pick(0, 3) == 0,
                                       .arrayItemType = chance() ? QStringLiteral("object") : type(),
                                       .arrayItemDescription = text(),
                                       .arrayItemExample = example(),
                                       .example = example(),
                                       .filePath = one({"", "/tmp/a.bin", "C:\\a b.txt"}),
                                       .isDictionary = chance(),
                                       .dictionaryEntries = entries(),
                                       .children = children});
    }

    ApiRequestDefinition request() {
        QList<ApiParameterDefinition> query;
        QList<ApiParameterDefinition> path;
        QList<ApiBodyFieldDefinition> fields;
        QList<ApiResponseDefinition> responses;
        QList<ApiKeyValueEntry> headers;
        for (int i = pick(0, 3); i > 0; --i) {
            query << parameter();
        }
        for (int i = pick(0, 2); i > 0; --i) {
            path << parameter();
        }
        for (int i = pick(0, 4); i > 0; --i) {
            fields << field(0);
        }
        for (int i = pick(0, 3); i > 0; --i) {
            // Holds codes outside the HTTP range of 100 to 599, including a negative one.
            // Responses draw independently, so a request can repeat a code. The bounds in pick(0,
            // 9) must follow the array's ten entries.
            const qint64 codes[] = {0, 42, 100, 200, 201, 404, 599, 600, -5, 1'000'000};
            responses << ApiResponseDefinition(
                {QString::number(++m_id), codes[pick(0, 9)], text(), example()});
        }
        for (int i = pick(0, 2); i > 0; --i) {
            headers << ApiKeyValueEntry({text(), text(), chance()});
        }
        // The path is drawn apart from the path parameters, so a placeholder such as {page} may
        // have no parameter, and a parameter no placeholder. Three of the groups differ only in
        // case or outer spaces.
        return ApiRequestDefinition({
            .id = QString::number(++m_id),
            .group = one({"", "Users", "users", " Users ", "Заказы / Архив"}),
            .name = text(),
            .description = text(),
            .method = one({"GET", "post", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS", "TRACE", "COPY", ""}),
            .path =
                one({"", "/", "users/{id}", "/users/{id}/posts/{page}", "/a b/{x y}", "/ü", "/q?x=1", "//"}),
            .bodyMode = one({"none", "json", "form-data", "x-www-form-urlencoded", "file", "graphql"}),
            .headers = headers,
            .queryParams = query,
            .pathParams = path,
            .bodyFields = fields,
            .requestBody = one({"", "{\"a\": 1}", "{broken", "[]", "null"}),
            .filePath = one({"", "/tmp/upload.bin"}),
            .graphqlQuery = one({"", "{ a }"}),
            .graphqlVariables = one({"", "{\"n\": 1}", "not json", "  "}),
            .payloadPresets = {},
            .responses = responses,
            .useProjectAuth = chance(),
            .authConfig = auth(),
        });
    }

    std::mt19937 m_random;
    // Shared by requests, parameters, fields and responses and never reset, so no two of these
    // from one generator have the same id.
    int m_id = 0;
};

QString validatorScript() {
    return QStringLiteral(VELMORA_SOURCE_DIR "/tests/js/validate-exchange.js");
}

// Runs the validator over the files; returns its output when it fails, empty when all pass.
QString runValidator(const QString& mode, const QStringList& files) {
    QProcess node;
    // Puts standard error into the same stream, so readAll also returns what node prints there.
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral("node"), QStringList{validatorScript(), mode} + files);
    if (!node.waitForStarted(10'000)) {
        return QStringLiteral("node did not start: ") + node.errorString();
    }
    if (!node.waitForFinished(120'000)) {
        // Waiting after the kill lets the process end before the QProcess is destroyed.
        node.kill();
        node.waitForFinished(5'000);
        return QStringLiteral("the validator did not finish within two minutes");
    }
    const QString output = QString::fromUtf8(node.readAll());
    // The exit code means nothing after a crash, so the exit status is checked as well.
    if (node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        // Callers take an empty string as a pass, so a failure that printed nothing needs a text
        // of its own.
        return output.isEmpty() ? QStringLiteral("the validator failed without output") : output;
    }
    return {};
}

// Order matters for tracing a failure: two fixtures, then the two imports, then 60 random
// projects. A failed import is reported and left out, which moves the later ones up by one.
QList<ApiDocumentationProject> projectsToCheck() {
    QList<ApiDocumentationProject> projects{
        projectFromFixture(QStringLiteral("api_docs/project_full.json")),
        projectFromFixture(QStringLiteral("exchange/project_edges.json"))};
    for (const char* collection : {"exchange/postman/shop_v21.json", "exchange/postman/legacy_v20.json"}) {
        const auto imported = PostmanImportService::parse(
            std::string_view(readFixtureText(QString::fromUtf8(collection))), &nextApiDocsId);
        EXPECT_TRUE(imported.has_value()) << collection;
        if (imported) {
            projects << imported->project;
        }
    }
    RandomProjects random(20250301);
    for (int i = 0; i < 60; ++i) {
        projects << random.make(i);
    }
    return projects;
}

// GoogleTest makes a new fixture object for each test, so each has its own folder. A fatal failure
// in SetUp keeps the test body from running.
class ExchangeValidators : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDir(QStringLiteral(VELMORA_SOURCE_DIR "/tests/js/node_modules/postman-collection")).exists()) {
            GTEST_FAIL() << "tests/js/node_modules is missing: run scripts/bootstrap";
        }
        ASSERT_TRUE(m_dir.isValid());
    }

    QStringList writeAll(const char* kind,
                         const std::function<QString(const ApiDocumentationProject&)>& build) {
        QStringList files;
        const auto projects = projectsToCheck();
        for (qsizetype i = 0; i < projects.size(); ++i) {
            // The number in the file name is the project's place in projectsToCheck. With both
            // imports present, openapi-10.json holds random.make(6), whose id is random-6. The
            // file closes at the end of each pass, so its content is written out before node reads
            // it.
            QFile file(m_dir.filePath(QStringLiteral("%1-%2.json").arg(QString::fromUtf8(kind)).arg(i)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(build(projects[i]).toUtf8());
            files << file.fileName();
        }
        return files;
    }

    QTemporaryDir m_dir;
};

TEST_F(ExchangeValidators, OpenApiDocumentsAreValid) {
    const QStringList files = writeAll("openapi", [](const ApiDocumentationProject& p) {
        return ApiDocsExportService::buildOpenApiDocument(p);
    });
    const QString failure = runValidator(QStringLiteral("openapi"), files);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

TEST_F(ExchangeValidators, PostmanCollectionsAreValidAndLoad) {
    const QStringList files = writeAll("postman", [](const ApiDocumentationProject& p) {
        return ApiDocsExportService::buildPostmanCollection(p);
    });
    const QString failure = runValidator(QStringLiteral("postman"), files);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

// The validators themselves must catch what they are here for.
TEST_F(ExchangeValidators, RejectInvalidDocuments) {
    // The operation has an empty responses object, while OpenAPI requires at least one response.
    QFile openapi(m_dir.filePath(QStringLiteral("bad-openapi.json")));
    ASSERT_TRUE(openapi.open(QIODevice::WriteOnly));
    openapi.write(
        R"({"openapi": "3.0.3", "info": {"title": "t", "version": "1"}, "paths": {"/a": {"get": {"responses": {}}}}})");
    // The QFile is still in scope when the validator runs, so it must be closed here for the
    // buffered text to reach the disk.
    openapi.close();
    EXPECT_FALSE(runValidator(QStringLiteral("openapi"), {openapi.fileName()}).isEmpty());

    // "raw2" is not a body mode the collection schema knows.
    QFile postman(m_dir.filePath(QStringLiteral("bad-postman.json")));
    ASSERT_TRUE(postman.open(QIODevice::WriteOnly));
    postman.write(
        R"({"info": {"name": "n", "schema": "s"}, "item": [{"name": "r", "request": {"url": "/", "body": {"mode": "raw2"}}}]})");
    postman.close();
    EXPECT_FALSE(runValidator(QStringLiteral("postman"), {postman.fileName()}).isEmpty());
}

} // namespace
