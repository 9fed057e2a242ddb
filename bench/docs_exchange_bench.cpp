// Export of a 5,000-request documentation project to OpenAPI and to Postman, and import of a
// 5,000-request collection; import of 200,000 small requests with no folders and in folders of
// 1,000, and of a list of 200,000 tiny elements. `docs_exchange_bench --make-project FILE
// [REQUESTS]` writes the project (of 5,000 requests unless told), and `--make-collection
// flat|folders|tiny FILE` one of those collections, that the scripted runs
// (bench/runs/docs_exchange*.sh) feed to the command-line tool and to the peers.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_utf8.h"
#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/postman_import_service.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace velmora;

namespace {

// Default size both for the shared project and for --make-project without a count. The names of
// the three benchmarks that end in 5000 carry the figure as plain text, so a change here has to be
// matched there.
constexpr int kRequests = 5000;

// The id joins the index and the name, so i = 12 and "page" give "p12page": distinct within a
// request and across the project. The example value wraps at 97, so request 100 gets "3".
ApiParameterDefinition parameter(int i, const char* name, const char* type, bool required) {
    return ApiParameterDefinition({.id = QStringLiteral("p%1%2").arg(i).arg(QLatin1String(name)),
                                   .name = QString::fromLatin1(name),
                                   .description = QStringLiteral("Параметр %1").arg(QLatin1String(name)),
                                   .type = QString::fromLatin1(type),
                                   .required = required,
                                   .example = QStringLiteral("%1").arg(i % 97)});
}

// Ids start with "f", which keeps a field called "id" apart from the path parameter of the same
// name. Any type other than "string", "object" included, gets the example "12"; even indexes are
// required.
ApiBodyFieldDefinition field(int i, const char* name, const char* type,
                             QList<ApiBodyFieldDefinition> children = {}) {
    return ApiBodyFieldDefinition(
        {.id = QStringLiteral("f%1%2").arg(i).arg(QLatin1String(name)),
         .name = QString::fromLatin1(name),
         .description = QStringLiteral("Поле %1").arg(QLatin1String(name)),
         .type = QString::fromLatin1(type),
         .required = i % 2 == 0,
         .example = QString::fromLatin1(std::strcmp(type, "string") == 0 ? "text" : "12"),
         .children = std::move(children)});
}

// Requests of every kind the builder makes, spread over 50 collections.
ApiDocumentationProject benchProject(int count = kRequests) {
    const char* methods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    // Picked by i % 6, with "json" listed twice so that a third of the requests use it. The
    // methods cycle by i % 5, and as 5 and 6 share no factor, all 30 pairs of method and mode turn
    // up in every 30 requests: i = 1 is POST with json, i = 5 is GET with graphql.
    const char* modes[] = {"none", "json", "json", "form-data", "x-www-form-urlencoded", "graphql"};
    QList<ApiRequestDefinition> requests;
    requests.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString mode = QString::fromLatin1(modes[i % 6]);
        QList<ApiBodyFieldDefinition> fields;
        // Requests without a body and graphql ones keep an empty field list; the other modes get
        // two scalar fields and an object with two children, so nested fields are covered too.
        if (mode != u"none" && mode != u"graphql") {
            fields = {field(i, "name", "string"), field(i, "count", "integer"),
                      field(i, "owner", "object", {field(i, "id", "integer"), field(i, "email", "string")})};
        }
        // Each trait follows its own remainder of i, so traits combine instead of repeating one
        // pattern. A raw body comes with i % 4 == 1 whatever the mode: i = 9 is a form-data
        // request that has both fields and a raw body. Every seventh request, from i = 0, leaves
        // the project's bearer auth for its own basic auth.
        requests.push_back(ApiRequestDefinition({
            .id = QStringLiteral("r%1").arg(i),
            .group = QStringLiteral("Раздел %1").arg(i % 50),
            .name = QStringLiteral("Запрос %1").arg(i),
            .description = QStringLiteral("Описание запроса %1 с подробностями.").arg(i),
            .method = QString::fromLatin1(methods[i % 5]),
            .path = QStringLiteral("/items%1/{id}/details").arg(i),
            .bodyMode = mode,
            .headers = {ApiKeyValueEntry(
                            {QStringLiteral("Accept"), QStringLiteral("application/json"), true}),
                        ApiKeyValueEntry({QStringLiteral("X-Trace"), QStringLiteral("1"), i % 3 == 0})},
            .queryParams = {parameter(i, "page", "integer", false), parameter(i, "q", "string", true)},
            .pathParams = {parameter(i, "id", "integer", true)},
            .bodyFields = fields,
            .requestBody = i % 4 == 1 ? QStringLiteral("{\n  \"name\": \"x\"\n}") : QString(),
            .filePath = {},
            .graphqlQuery = mode == u"graphql" ? QStringLiteral("query { items { id } }") : QString(),
            .graphqlVariables = mode == u"graphql" ? QStringLiteral("{\"first\": 10}") : QString(),
            .payloadPresets = {},
            .responses =
                {ApiResponseDefinition({QStringLiteral("s%1").arg(i), 200, QStringLiteral("Успешный ответ"),
                                        QStringLiteral("{\"id\": %1, \"ok\": true}").arg(i)}),
                 ApiResponseDefinition({QStringLiteral("e%1").arg(i), 404, QStringLiteral("Не найден"), {}})},
            .useProjectAuth = i % 7 != 0,
            .authConfig = i % 7 == 0
                              ? ApiAuthConfig().copyWith(QStringLiteral("basic"),
                                                         [](auto& f) { f.username = QStringLiteral("u"); })
                              : ApiAuthConfig(),
        }));
    }
    // Taken once so that the created and updated times are equal.
    const ApiDateTime now = ApiDateTime::nowLocal();
    return ApiDocumentationProject(
        {.id = QStringLiteral("bench"),
         .name = QStringLiteral("Bench"),
         .description = QStringLiteral("%1 requests").arg(count),
         .baseUrl = QStringLiteral("https://api.example.test"),
         .authConfig = ApiAuthConfig().copyWith(QStringLiteral("bearer"),
                                                [](auto& f) { f.token = QStringLiteral("t"); }),
         .collections = {},
         .requests = requests,
         .createdAt = now,
         .updatedAt = now});
}

// Built on the first call and kept for the whole process, so the benchmarks that share it work on
// the same data and only the first caller waits for it.
const ApiDocumentationProject& project() {
    static const ApiDocumentationProject value = benchProject();
    return value;
}

// The project is built before the timed loop: the first repetition would time its making too.
void BM_ExportOpenApi5000(benchmark::State& state) {
    const ApiDocumentationProject& input = project();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ApiDocsExportService::openApiDocumentUtf8(input));
    }
}
BENCHMARK(BM_ExportOpenApi5000)->Unit(benchmark::kMillisecond);

void BM_ExportPostman5000(benchmark::State& state) {
    const ApiDocumentationProject& input = project();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ApiDocsExportService::postmanCollectionUtf8(input));
    }
}
BENCHMARK(BM_ExportPostman5000)->Unit(benchmark::kMillisecond);

void BM_ImportPostman5000(benchmark::State& state) {
    // The input is this program's own Postman export of the shared project, made ahead of the loop
    // so that only parsing is timed.
    const std::string collection = ApiDocsExportService::postmanCollectionUtf8(project());
    const std::string_view text(collection);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PostmanImportService::parse(text, &nextApiDocsId));
    }
    // Iterations times the size of one input, which lets the library report bytes per second
    // beside the time.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(collection.size()));
}
BENCHMARK(BM_ImportPostman5000)->Unit(benchmark::kMillisecond);

// Small requests as an export of a large API gives them, with the collection's variables at its
// end as Postman writes them: 200,000 in one list, the same in folders of 1,000, or a list of
// 200,000 null elements.
constexpr int kSmallRequests = 200000;

// Builds the text by hand, piece by piece. Only "tiny" and "folders" are recognised; any other
// shape, a misspelt one included, gives the flat list.
std::string collectionOf(std::string_view shape) {
    std::string items;
    // For i = 7 this gives {"name":"Request
    // 7","request":{"method":"GET","url":"{{baseUrl}}/items/7"}}.
    const auto request = [](int i) {
        const std::string n = std::to_string(i);
        return R"({"name":"Request )" + n + R"(","request":{"method":"GET","url":"{{baseUrl}}/items/)" + n +
               R"("}})";
    };
    for (int i = 0; i < kSmallRequests; ++i) {
        if (shape == "tiny") {
            // With the space the list takes 4 + 199,999 * 6 = 1,199,998 bytes; without it,
            // 999,999, short of a megabyte.
            items += i > 0 ? ", null" : "null"; // spaced: past a megabyte
            continue;
        }
        // At i = 0 a folder is only opened; at i = 1000 "]}," first closes Folder 0, then Folder 1
        // opens. The first request of a folder skips the branch below, as a comma right after "["
        // would break the JSON.
        if (shape == "folders" && i % 1000 == 0) {
            items += (i > 0 ? "]}," : "") + std::string(R"({"name":"Folder )") + std::to_string(i / 1000) +
                     R"(","item":[)";
        } else if (i > 0) {
            items += ',';
        }
        items += request(i);
    }
    // The loop closes a folder only when the next one starts, so the last is still open here.
    if (shape == "folders") {
        items += "]}";
    }
    return R"({"info":{"name":"Plain"},"item":[)" + items +
           R"(],"variable":[{"key":"baseUrl","value":"https://api.example.test"}]})";
}

// The callers pass a temporary: it is built before the timed loop starts and lives until this call
// returns, which keeps the view below valid.
void importCollection(benchmark::State& state, const std::string& collection) {
    const std::string_view text(collection);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PostmanImportService::parse(text, &nextApiDocsId));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(collection.size()));
}

void BM_ImportPostmanFlat(benchmark::State& state) {
    importCollection(state, collectionOf("flat"));
}
BENCHMARK(BM_ImportPostmanFlat)->Unit(benchmark::kMillisecond);

void BM_ImportPostmanFolders(benchmark::State& state) {
    importCollection(state, collectionOf("folders"));
}
BENCHMARK(BM_ImportPostmanFolders)->Unit(benchmark::kMillisecond);

void BM_ImportPostmanTiny(benchmark::State& state) {
    importCollection(state, collectionOf("tiny"));
}
BENCHMARK(BM_ImportPostmanTiny)->Unit(benchmark::kMillisecond);

// As the program's window has it: the file's text, which the import reads as UTF-8.
void BM_ImportPostmanFlatFromText(benchmark::State& state) {
    // Kept beside the QString for its size in UTF-8 bytes, so the rate compares directly with that
    // of the flat benchmark.
    const std::string collection = collectionOf("flat");
    const QString text = QString::fromStdString(collection);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PostmanImportService::parse(text, &nextApiDocsId));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(collection.size()));
}
BENCHMARK(BM_ImportPostmanFlatFromText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The two file-making modes are recognised by argument count as well as by name; anything else
    // falls through to the benchmarks.
    if (argc == 4 && std::strcmp(argv[1], "--make-collection") == 0) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        const std::string text = collectionOf(argv[2]);
        // The open is tested before the write, and a short write also ends in exit code 1.
        return file.open(QIODevice::WriteOnly) &&
                       file.write(text.data(), qint64(text.size())) == qint64(text.size())
                   ? 0
                   : 1;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-project") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const int count = argc == 4 ? std::atoi(argv[3]) : kRequests;
        // atoi gives 0 for text that is not a number, so a bad count is refused here before the
        // open could truncate an existing file.
        if (count <= 0 || !file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        // Written as it is made: a project of 200,000 requests would be gigabytes as a tree.
        JsonStreamWriter out(
            [&file](std::string_view piece) {
                // A short write returns false to the writer, whose finish() below decides the exit
                // code. The file is declared before the writer, so it outlives this reference to
                // it.
                return file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
            },
            JsonStyle::Indented);
        // Built afresh, since the shared project has a fixed size.
        benchProject(count).writeJsonTo(out);
        return out.finish() ? 0 : 1;
    }
    // Takes the library's own flags out of argv, so it has to come before the run for them to
    // apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
