// Export of a 5,000-request documentation project to OpenAPI and to Postman, and import of a
// 5,000-request collection. `docs_exchange_bench --make-project FILE [REQUESTS]` writes the
// project (of 5,000 requests unless told) that the scripted runs (bench/runs/docs_exchange*.sh)
// feed to the command-line tool and to the peers.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_utf8.h"
#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/postman_import_service.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

using namespace velmora;

namespace {

constexpr int kRequests = 5000;

ApiParameterDefinition parameter(int i, const char* name, const char* type, bool required) {
    return ApiParameterDefinition({.id = QStringLiteral("p%1%2").arg(i).arg(QLatin1String(name)),
                                   .name = QString::fromLatin1(name),
                                   .description = QStringLiteral("Параметр %1").arg(QLatin1String(name)),
                                   .type = QString::fromLatin1(type),
                                   .required = required,
                                   .example = QStringLiteral("%1").arg(i % 97)});
}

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
    const char* modes[] = {"none", "json", "json", "form-data", "x-www-form-urlencoded", "graphql"};
    QList<ApiRequestDefinition> requests;
    requests.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString mode = QString::fromLatin1(modes[i % 6]);
        QList<ApiBodyFieldDefinition> fields;
        if (mode != u"none" && mode != u"graphql") {
            fields = {field(i, "name", "string"), field(i, "count", "integer"),
                      field(i, "owner", "object", {field(i, "id", "integer"), field(i, "email", "string")})};
        }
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
    const std::string collection = ApiDocsExportService::postmanCollectionUtf8(project());
    const std::string_view text(collection);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PostmanImportService::parse(text, &nextApiDocsId));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(collection.size()));
}
BENCHMARK(BM_ImportPostman5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-project") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const int count = argc == 4 ? std::atoi(argv[3]) : kRequests;
        if (count <= 0 || !file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        // Written as it is made: a project of 200,000 requests would be gigabytes as a tree.
        JsonStreamWriter out(
            [&file](std::string_view piece) {
                return file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
            },
            JsonStyle::Indented);
        benchProject(count).writeJsonTo(out);
        return out.finish() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
