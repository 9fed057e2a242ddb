// The documentation converter as a script would use it: the documents it writes as it goes are
// the export's own bytes, an import writes the project the import makes, and a failure writes
// nothing to standard output.

#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/postman_import_service.h"
#include "support/tool_run.h"

#include "services/api_docs/exchange_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs the real program with the command first and the file second. The tests then look at its
// exit code, its standard output and its standard error.
ToolRun convert(const QString& command, const QString& path) {
    return runTool("velmora-docs-convert", {command, path}, {}, std::chrono::seconds(60));
}

// The macro is a string literal that the compiler joins with the slash, so the directory is fixed
// when the test is built.
QString fixture(const char* relative) {
    return QStringLiteral(VELMORA_FIXTURES_DIR "/") + QString::fromUtf8(relative);
}

// Writes the text byte for byte and returns the file's path. The file is closed when the function
// returns, so the content is on disk before a tool is started on it. The directory has to outlive
// the path, since QTemporaryDir removes its files when it is destroyed.
QString written(const QTemporaryDir& dir, const char* name, const std::string& text) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    // ASSERT_TRUE can only be used in a function that returns void, hence EXPECT_TRUE here.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    return path;
}

// Ids and times are made at each run.
Json withoutIdsAndTimes(Json value) {
    // The keys are removed at every depth, and erasing a missing key does nothing. {"id": "a",
    // "name": "id", "items": [{"id": "b"}]} becomes {"name": "id", "items": [{}]}: only keys are
    // matched, not values.
    if (value.is_object()) {
        value.erase("id");
        value.erase("createdAt");
        value.erase("updatedAt");
    }
    // Arrays have no keys to erase but may hold objects, so both kinds are walked. For an object
    // the loop visits the values.
    if (value.is_structured()) {
        for (auto& member : value) {
            member = withoutIdsAndTimes(std::move(member));
        }
    }
    return value;
}

TEST(DocsConvertCli, DocumentsAreTheExportsBytes) {
    const QTemporaryDir dir;
    // A path of 300,000 segments: the document runs to many pieces.
    QString path;
    // Two characters a segment make a path of 600,000 characters. None of them needs escaping, so
    // the path can be put into the JSON text as it is.
    for (int i = 0; i < 300000; ++i) {
        path += QStringLiteral("/x");
    }
    const QString longPath = written(
        dir, "long.json", R"({"name": "L", "requests": [{"path": ")" + path.toStdString() + R"("}]})");
    // The second value is the base name of the expected files; it is left empty for the long
    // document, which is compared with the export service only.
    const std::pair<QString, QString> cases[] = {
        {fixture("api_docs/project_full.json"), QStringLiteral("project_full")},
        {fixture("exchange/project_edges.json"), QStringLiteral("project_edges")},
        {longPath, QString()},
    };
    for (const auto& [project, golden] : cases) {
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The temporary string lives until the end of this statement, long enough for the view
        // passed to the decoder.
        const auto decoded = decodeApiDocumentationProjects(std::string_view(file.readAll().toStdString()));
        for (const QString& command : {QStringLiteral("openapi"), QStringLiteral("postman")}) {
            const ToolRun run = convert(command, project);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            const std::string expected = command == u"openapi"
                                             ? ApiDocsExportService::openApiDocumentUtf8(decoded.front())
                                             : ApiDocsExportService::postmanCollectionUtf8(decoded.front());
            // Compared as bytes and not as parsed JSON, so key order, spacing and the end of the
            // text count as well.
            EXPECT_EQ(run.out.toStdString(), expected)
                << project.toStdString() << " " << command.toStdString();
            // The stored files catch a change that the program and the service share, which the
            // comparison above cannot. For project_full and openapi the name is
            // exchange/project_full.openapi.json.
            if (!golden.isEmpty()) {
                EXPECT_EQ(run.out.toStdString(),
                          readFixtureText(QStringLiteral("exchange/") + golden + QLatin1Char('.') + command +
                                          QStringLiteral(".json")));
            }
        }
    }
}

TEST(DocsConvertCli, ImportWritesTheProjectOfTheCollectionAndItsWarnings) {
    const QTemporaryDir dir;
    // The collection contains a digest auth and a body mode "odd", next to a folder, a path
    // parameter and a variable.
    const std::string collection = R"({"auth": {"type": "digest"}, "item": [
        {"name": "F", "item": [{"name": "r", "request": {"url": "{{baseUrl}}/r/:id", "body": {"mode": "odd"}}}]}],
        "variable": [{"key": "baseUrl", "value": "https://api.test"}]})";
    const QString path = written(dir, "collection.json", collection);
    const ToolRun run = convert(QStringLiteral("import-postman"), path);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The program and this call each make their own ids and times, so the two projects can be
    // equal only after those are removed.
    const auto expected = PostmanImportService::parse(std::string_view(collection), &nextApiDocsId);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(withoutIdsAndTimes(parseJson(run.out.toStdString())),
              withoutIdsAndTimes(expected->project.toJson()));
    QString warnings;
    for (const QString& warning : expected->warnings) {
        // Standard error has to consist of exactly these lines, in the order of the parser's
        // warnings.
        warnings += QStringLiteral("warning: ") + warning + QLatin1Char('\n');
    }
    EXPECT_EQ(QString::fromUtf8(run.err), warnings);
    // The fixed count keeps the comparison above from passing with two empty texts.
    EXPECT_EQ(expected->warnings.size(), 2);
}

TEST(DocsConvertCli, FailuresWriteNoDocumentAndSayWhy) {
    const QTemporaryDir dir;
    std::string requests;
    // Each description alone is 200 characters, so over 400,000 bytes of valid requests come
    // before the one that fails. A program that passed its output on while converting would have
    // printed part of the document by then.
    for (int i = 0; i < 2000; ++i) {
        requests += R"({"path": "/fine/)" + std::to_string(i) + R"(", "description": ")" +
                    std::string(200, 'd') + R"("},)";
    }
    const QString nonFinite = written(
        dir, "nan.json",
        R"({"requests": [)" + requests +
            R"({"method": "POST", "bodyMode": "json", "bodyFields": [{"name": "n", "type": "number", "example": "NaN"}]}]})");
    const QString notJson = written(dir, "broken.json", "{\"requests\": [");
    // An array is accepted as input, but it has to hold a single project.
    const QString twoProjects = written(dir, "two.json", "[{}, {}]");
    // Each message is only a part of what is expected on standard error. The same broken file is
    // reported by its name when exporting and as no Postman collection when importing.
    const std::tuple<QString, QString, const char*> cases[] = {
        {QStringLiteral("postman"), nonFinite, "NaN and infinite numbers cannot be written as JSON"},
        {QStringLiteral("openapi"), nonFinite, "NaN and infinite numbers cannot be written as JSON"},
        {QStringLiteral("postman"), notJson, "broken.json: "},
        {QStringLiteral("openapi"), twoProjects, "expected one project, found 2"},
        {QStringLiteral("import-postman"), notJson, "not a Postman collection"},
    };
    for (const auto& [command, path, message] : cases) {
        const ToolRun run = convert(command, path);
        EXPECT_EQ(run.exitCode, 1) << message;
        // An empty output lets a script tell a failure from a document that was cut short.
        EXPECT_TRUE(run.out.isEmpty()) << message;
        EXPECT_TRUE(run.err.contains(message)) << run.err.toStdString();
    }
}

} // namespace
