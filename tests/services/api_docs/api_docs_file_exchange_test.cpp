// The builder's project-file and collection imports and the exports, as decisions: what is added, what is
// written, which toast and which log entry.

#include "services/api_docs/api_docs_file_exchange.h"
#include "services/api_docs/api_docs_projects_stored_form.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Reads the project afresh on every call, so the tests can compare against it without sharing an
// object. The directory macro has to be a string literal, since it is joined to the file name at
// compile time.
ApiDocumentationProject fixture() {
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/api_docs/project_full.json"));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that has to return one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    return ApiDocumentationProject::fromJson(parseJson(std::string_view(text.constData(), text.size())));
}

// The fixture in the form of a project file, under another name, so that imports of several can be
// told apart.
QByteArray projectText(const QString& name) {
    return encodeApiDocumentationProject(fixture().copyWith([&](auto& f) { f.name = name; })).toUtf8();
}

// Three outcomes are kept apart. Projects found is a success. A list that holds none is a warning
// without a log entry, since the file was read properly. A file that cannot be read as projects is
// an error and is logged.
TEST(ProjectFileImport, DecisionTable) {
    const QByteArray one = projectText(QStringLiteral("Магазин"));
    struct Case {
        const char* name;
        QByteArray bytes;
        QString toast;
        IoToastKind kind;
        QStringList added; // names, in order
        bool logged;
    };
    // One project and several have different toasts, also when the file is a list. A byte order
    // mark in front of the text is skipped. "42" is valid JSON but neither an object nor a list,
    // so it is an error, while a list of non-objects counts as empty. In the last case 0xC3 opens
    // a two-byte UTF-8 sequence that 0x28 cannot continue.
    const Case cases[] = {
        {"one object",
         one,
         QStringLiteral("Проект импортирован"),
         IoToastKind::success,
         {QStringLiteral("Магазин")},
         false},
        {"an array of two",
         "[" + projectText(QStringLiteral("A")) + "," + projectText(QStringLiteral("B")) + "]",
         QStringLiteral("Импортировано проектов: 2"),
         IoToastKind::success,
         {QStringLiteral("A"), QStringLiteral("B")},
         false},
        {"with a byte order mark",
         "\xEF\xBB\xBF" + one,
         QStringLiteral("Проект импортирован"),
         IoToastKind::success,
         {QStringLiteral("Магазин")},
         false},
        {"an empty array",
         "[]",
         QStringLiteral("В файле не найдено проектов"),
         IoToastKind::warning,
         {},
         false},
        {"an array without objects",
         "[1, \"x\", null]",
         QStringLiteral("В файле не найдено проектов"),
         IoToastKind::warning,
         {},
         false},
        {"a number",
         "42",
         QStringLiteral("Не удалось импортировать файл: Ожидался JSON-объект проекта или список."),
         IoToastKind::error,
         {},
         true},
        {"not UTF-8",
         "{\"name\":\"\xC3\x28\"}",
         QStringLiteral("Не удалось импортировать файл: Файл не в кодировке UTF-8"),
         IoToastKind::error,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectFileImport result = importProjectFile(c.bytes);
        EXPECT_EQ(result.outcome.toast, c.toast);
        EXPECT_EQ(result.outcome.kind, c.kind);
        EXPECT_EQ(result.outcome.logText.has_value(), c.logged);
        if (c.logged) {
            // The log text is the same for every failure; the cause is only in the toast.
            EXPECT_EQ(result.outcome.logText, QStringLiteral("Не удалось импортировать проект API"));
        }
        QStringList names;
        for (const auto& p : result.projects) {
            names << p.name();
        }
        EXPECT_EQ(names, c.added);
    }
    // The end of this toast is the cause of the parse failure. Its wording is left open here, and
    // only its presence is checked.
    const ProjectFileImport notJson = importProjectFile("{not json");
    EXPECT_TRUE(notJson.outcome.toast.startsWith(QStringLiteral("Не удалось импортировать файл: ")));
    EXPECT_GT(notJson.outcome.toast.size(), QStringLiteral("Не удалось импортировать файл: ").size());
}

// Importing the same file twice must not give two projects with one id, so the project's id is new
// each time. The ids of the requests are kept as they are in the file.
TEST(ProjectFileImport, EveryImportMakesNewProjectsWithTheSameRequests) {
    const QByteArray bytes = projectText(QStringLiteral("Магазин"));
    const auto first = importProjectFile(bytes).projects;
    const auto second = importProjectFile(bytes).projects;
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(first[0].id(), fixture().id());
    EXPECT_NE(first[0].id(), second[0].id());
    EXPECT_TRUE(first[0].id().endsWith(QStringLiteral("_project")));
    // Checked before the loop, which indexes three request lists by the first one's size.
    ASSERT_EQ(first[0].requests().size(), fixture().requests().size());
    for (qsizetype i = 0; i < first[0].requests().size(); ++i) {
        EXPECT_EQ(first[0].requests()[i].id(), second[0].requests()[i].id());
        EXPECT_EQ(first[0].requests()[i].id(), fixture().requests()[i].id());
    }
    EXPECT_EQ(first[0].authConfig().toJson(), fixture().authConfig().toJson());
}

// For each kind of export this checks the proposed name, a successful write and a failed one. The
// successful file stays in the folder, because the project file is read back at the end.
TEST(ProjectExport, WritesAtomicallyAndReportsFailuresAsFailures) {
    QTemporaryDir dir;
    const ApiDocumentationProject project = fixture();
    struct Case {
        ExportKind kind;
        const char* suffix;
        const char* success;
        const char* log;
    };
    const Case cases[] = {
        {ExportKind::projectFile, "_velmora_api_project.json", "Проект экспортирован",
         "Не удалось экспортировать проект API"},
        {ExportKind::openApi, "_openapi.json", "OpenAPI JSON сохранён",
         "Не удалось экспортировать OpenAPI JSON"},
        {ExportKind::postmanCollection, "_postman_collection.json", "Postman Collection сохранена",
         "Не удалось экспортировать Postman Collection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const QString name = proposedExportName(c.kind, QStringLiteral("shop_api_2"));
        EXPECT_EQ(name, QStringLiteral("shop_api_2") + QString::fromLatin1(c.suffix));
        const QString path = dir.filePath(name);
        // Clears the target first, so the file found below can only come from this export.
        QFile::remove(path);
        EXPECT_EQ(exportProject(c.kind, project, path),
                  (IoOutcome{QString::fromUtf8(c.success), IoToastKind::success, std::nullopt, {}}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("{\n  \"")) << bytes.left(20).toStdString();
        // What is on disk is exactly what exportContent() returns for the same project, and the
        // line above shows that it is the indented form.
        EXPECT_EQ(bytes, exportContent(c.kind, project));
        // A finished export leaves no temporary file beside the target.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));

        // A folder that cannot be written to (here a file stands where the folder should be, which
        // refuses every user, root included): the error toast and the log entry, nothing written.
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        QFile block(blocker);
        ASSERT_TRUE(block.open(QIODevice::WriteOnly));
        block.close();
        const IoOutcome failed = exportProject(c.kind, project, blocker + QStringLiteral("/") + name);
        EXPECT_EQ(failed.kind, IoToastKind::error);
        EXPECT_TRUE(failed.toast.startsWith(QStringLiteral("Не удалось сохранить файл: ")))
            << failed.toast.toStdString();
        EXPECT_EQ(failed.logText, QString::fromUtf8(c.log));
        // The cause is also reported in a field of its own, apart from the toast and the fixed log
        // text.
        EXPECT_FALSE(failed.failure.isEmpty());
    }
    // The project file reads back as the same project.
    const auto back = importProjectFileAt(
        dir.filePath(proposedExportName(ExportKind::projectFile, QStringLiteral("shop_api_2"))));
    ASSERT_EQ(back.projects.size(), 1);
    // An import gives the project a new id, so the id and the two times are set back to the
    // original's before the comparison. Everything else has to survive the round trip.
    EXPECT_EQ(back.projects[0]
                  .copyWith([&](auto& f) {
                      f.id = project.id();
                      f.createdAt = project.createdAt();
                      f.updatedAt = project.updatedAt();
                  })
                  .toJson(),
              project.toJson());
}

// Both PURGE requests and the COPY are left out: three requests, but two method names. Of the
// three responses, 1000 displaces 0 and 42 displaces 1000, so two are lost and 42 stays. The toast
// is a warning although the file is written, because it is incomplete.
TEST(ProjectExport, TheOpenApiToastNamesWhatTheDocumentLeftOut) {
    QTemporaryDir dir;
    const auto project = ApiDocumentationProject::fromJson(parseJson(std::string_view(R"({"requests": [
        {"method": "PURGE", "path": "/cache"}, {"method": "COPY", "path": "/files"}, {"method": "PURGE", "path": "/x"},
        {"method": "GET", "path": "/a", "responses": [{"statusCode": 0}, {"statusCode": 1000}, {"statusCode": 42}]}]})")));
    const QString path = dir.filePath(QStringLiteral("p_openapi.json"));
    EXPECT_EQ(exportProject(ExportKind::openApi, project, path),
              (IoOutcome{QStringLiteral("OpenAPI JSON сохранён, пропущено запросов: 3 (методы PURGE, COPY), "
                                        "ответов: 2 (коды 0, 1000)"),
                         IoToastKind::warning,
                         std::nullopt,
                         {}}));
    EXPECT_TRUE(QFile::exists(path));
    // The other exports keep every request: their toasts stay plain.
    EXPECT_EQ(
        exportProject(ExportKind::postmanCollection, project, dir.filePath(QStringLiteral("p.json"))).kind,
        IoToastKind::success);
    // No request was left out here, so the toast has no part about requests. A negative code is
    // shown as it is.
    EXPECT_EQ(exportSaved(ExportKind::openApi, {0, {}, 1, {-5}}).toast,
              QStringLiteral("OpenAPI JSON сохранён, пропущено ответов: 1 (коды -5)"));
}

TEST(PostmanImportOutcome, CountsRequestsAndWarnings) {
    // Builds an import result of the wanted size from blank requests and dummy notes, since the
    // outcome depends on the counts alone.
    const auto withRequests = [](int requests, int warnings) {
        QList<ApiRequestDefinition> list;
        for (int i = 0; i < requests; ++i) {
            list.append(ApiRequestDefinition{});
        }
        QStringList notes;
        for (int i = 0; i < warnings; ++i) {
            notes << QStringLiteral("w");
        }
        return std::optional<PostmanImportResult>(PostmanImportResult{
            ApiDocumentationProject::createEmpty().copyWith([&](auto& f) { f.requests = list; }), notes});
    };
    EXPECT_EQ(
        postmanImportOutcome(withRequests(3, 0)),
        (IoOutcome{QStringLiteral("Импортировано: 3 запрос(ов)"), IoToastKind::success, std::nullopt, {}}));
    // A single warning or more turns the toast from success to warning, but the requests are still
    // imported and nothing is logged.
    EXPECT_EQ(postmanImportOutcome(withRequests(3, 2)),
              (IoOutcome{QStringLiteral("Импортировано: 3 запрос(ов), предупреждений: 2"),
                         IoToastKind::warning,
                         std::nullopt,
                         {}}));
    // An empty optional means the text was not a collection. That is a warning without a log
    // entry, unlike the unreadable file below, which does have one.
    EXPECT_EQ(postmanImportOutcome(std::nullopt),
              (IoOutcome{QStringLiteral("Не удалось распознать коллекцию Postman"),
                         IoToastKind::warning,
                         std::nullopt,
                         {}}));
    const IoOutcome unreadable = postmanReadFailure(QStringLiteral("нет доступа"));
    EXPECT_EQ(unreadable.toast, QStringLiteral("Не удалось импортировать: нет доступа"));
    EXPECT_EQ(unreadable.logText, QStringLiteral("Не удалось импортировать коллекцию Postman"));
}

// A collection file read as the command line reads it, and what it gives: the project with the
// bytes it takes in the projects file, a failure, or neither (no collection).
TEST(PostmanFileImport, ReadsTheFileOrSaysWhyNot) {
    QTemporaryDir dir;
    const QByteArray collection = R"({"info": {"name": "Магазин"}, "item": [{"name": "Заказы", "item": [)"
                                  R"({"name": "Список", "request": {"method": "GET", "url": "/orders"}}]}]})";
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file
        int requests;                    // -1: no project
        QString failure;                 // the toast of a failure
    };
    // Broken JSON belongs with "no collection": it gives no project and no failure either. Only a
    // missing file and text that is not UTF-8 are failures. The failure texts are compared as
    // beginnings, because the toast for the missing file goes on after the colon.
    const Case cases[] = {
        {"a collection", collection, 1, {}},
        {"with a byte order mark", "\xEF\xBB\xBF" + collection, 1, {}},
        {"not UTF-8", "{\"item\": [{\"name\": \"\xC3\x28\", \"request\": \"/a\"}]}", -1,
         QStringLiteral("Не удалось импортировать: Файл не в кодировке UTF-8")},
        {"not JSON", "{\"item\": [", -1, {}},
        {"no file", std::nullopt, -1, QStringLiteral("Не удалось импортировать: файл не найден: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".json"));
        // For the case without bytes no file is created, so the path points at nothing.
        if (c.bytes) {
            // The file object lives only in this block: its destructor closes the file and writes
            // out what is buffered before the import below reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.bytes);
        }
        const PostmanFileImport read = importPostmanFileAt(path);
        if (c.failure.isEmpty()) {
            EXPECT_FALSE(read.failure.has_value());
        } else {
            ASSERT_TRUE(read.failure.has_value());
            EXPECT_TRUE(read.failure->toast.startsWith(c.failure)) << read.failure->toast.toStdString();
            EXPECT_EQ(read.failure->logText, QStringLiteral("Не удалось импортировать коллекцию Postman"));
        }
        // An assertion that stops the test, because the block below would otherwise pass over a
        // missing project. The count -1 stands for no project, while 0 would mean a project
        // without requests.
        ASSERT_EQ(read.result.has_value(), c.requests >= 0);
        if (read.result) {
            EXPECT_EQ(read.result->project.name(), QStringLiteral("Магазин"));
            EXPECT_EQ(read.result->project.requests().size(), c.requests);
            // The size returned with the project has to agree with the one computed from the
            // project itself.
            EXPECT_EQ(read.storedBytes, apidocs::storedProjectBytes(read.result->project));
            EXPECT_GT(read.storedBytes, 0);
        }
    }
}

} // namespace
