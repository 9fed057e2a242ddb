// The sync formats at the sizes users reach: sealing and opening a 1 MB project and the
// canonical JSON of a 5,000-request project. bench/runs/sync_crypto.sh measures Node's crypto
// on the same data in the same run.
//
//   sync_crypto_bench --dump <folder>   writes the sample data for the peer and exits

#include "bench_main.h"
#include "platform/crypto/crypto.h"
#include "services/sync/sync_crypto.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using namespace velmora;

namespace {

// A request shaped like the documentation model's, with Cyrillic texts and nested fields.
Json sampleRequest(int i, int descriptionLength) {
    const std::string n = std::to_string(i);
    Json fields = Json::array();
    // Only field 0 is required; even fields are integers and odd ones strings, so each request
    // carries two of each type.
    for (int f = 0; f < 4; ++f) {
        fields.push_back({{"id", n + "_" + std::to_string(f) + "_body"},
                          {"name", "поле_" + std::to_string(f)},
                          {"type", f % 2 ? "string" : "integer"},
                          {"required", f == 0},
                          {"example", "пример " + n},
                          {"children", Json::array()}});
    }
    std::string description;
    // The size counts UTF-8 bytes, not letters, and a Cyrillic letter takes two. Whole sentences
    // are added, so the text can overshoot: for i = 0 one sentence is 65 bytes, which already
    // satisfies a length of 60, while 1800 takes 28 of them, or 1820 bytes.
    while (static_cast<int>(description.size()) < descriptionLength) {
        description += "Описание запроса " + n + " с подробностями. ";
    }
    // Everything here follows from i alone. For i = 7 the id is "174000000007_request", the group
    // number is 0 (7 % 7) and the method is GET; multiples of 3 give POST.
    return {
        {"id", "17400000000" + n + "_request"},
        {"group", "Группа " + std::to_string(i % 7)},
        {"name", "Запрос № " + n},
        {"description", description},
        {"method", i % 3 ? "GET" : "POST"},
        {"path", "/orders/{id}/items/" + n},
        {"bodyMode", "json"},
        {"headers", Json::array({{{"key", "Accept"}, {"value", "application/json"}, {"enabled", true}}})},
        {"queryParams", Json::array()},
        {"pathParams", Json::array()},
        {"bodyFields", fields},
        {"requestBody", "{\n  \"id\": " + n + "\n}"},
        {"payloadPresets", Json::array()},
        {"responses", Json::array({{{"id", n + "_response"}, {"statusCode", 200}, {"bodyExample", "{}"}}})},
        {"useProjectAuth", true}};
}

// The timestamps and ids are fixed text, so equal arguments build an equal project in every
// process. The dumped files therefore hold the same data as the benchmarks use.
Json sampleProject(int requests, int descriptionLength) {
    Json list = Json::array();
    for (int i = 0; i < requests; ++i) {
        list.push_back(sampleRequest(i, descriptionLength));
    }
    return {{"schemaVersion", 1},
            {"id", "1740000000000000_project"},
            {"name", "Проект для замеров"},
            {"description", ""},
            {"baseUrl", "https://api.example.test"},
            {"collections", Json::array({"Группа 0", "Группа 1"})},
            {"requests", list},
            {"createdAt", "2025-03-01T14:05:09.123456"},
            {"updatedAt", "2025-03-01T14:05:09.123456"}};
}

// About 1 MB of canonical JSON.
const Json& megabyteProject() {
    // Built on the first call and shared afterwards. The benchmarks call this before their loops,
    // which keeps the building out of the timings.
    static const Json project = sampleProject(400, 1800);
    return project;
}

const Json& largeProject() {
    static const Json project = sampleProject(5000, 60);
    return project;
}

const QByteArray& benchKey() {
    // Hashing a fixed phrase yields the same 32 bytes on each run, so the dumped key matches the
    // one used here.
    static const QByteArray key = crypto::sha256("velmora bench key");
    return key;
}

// Sealing and opening must be given the same value. It begins with the id that sampleProject sets.
const QByteArray kAad = "1740000000000000_project|manifest";

void BM_SealMegabyteProject(benchmark::State& state) {
    const Json& project = megabyteProject();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SyncCrypto::encryptJson(project, benchKey(), kAad));
    }
    // Runs after the loop, so this extra serialization is not timed. The rate is per byte of
    // canonical JSON, before sealing.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(canonicalJson(project).size()));
}
BENCHMARK(BM_SealMegabyteProject)->Unit(benchmark::kMillisecond);

void BM_OpenMegabyteProject(benchmark::State& state) {
    // Sealed once ahead of the loop, leaving only the opening to be timed.
    const QString envelope = SyncCrypto::encryptJson(megabyteProject(), benchKey(), kAad);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SyncCrypto::decryptJson(envelope, benchKey(), kAad));
    }
    // The rate counts the envelope's length, not the JSON inside it, so it has a different base
    // from the sealing rate.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(envelope.size()));
}
BENCHMARK(BM_OpenMegabyteProject)->Unit(benchmark::kMillisecond);

void BM_CanonicalJson5000Requests(benchmark::State& state) {
    const Json& project = largeProject();
    for (auto _ : state) {
        benchmark::DoNotOptimize(canonicalJson(project));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(canonicalJson(project).size()));
}
BENCHMARK(BM_CanonicalJson5000Requests)->Unit(benchmark::kMillisecond);

// Replaces an existing file but does not create folders, so the target folder must exist. A short
// write counts as failure.
bool writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        // The chain stops at the first failed write, leaving earlier files in place, and the exit
        // code becomes 1. The key is written as 64 hex digits, not raw bytes.
        const bool ok =
            writeFile(dir.filePath(QStringLiteral("megabyte.json")), writeJson(megabyteProject())) &&
            writeFile(dir.filePath(QStringLiteral("large.json")), writeJson(largeProject())) &&
            writeFile(dir.filePath(QStringLiteral("key.hex")), benchKey().toHex().toStdString()) &&
            writeFile(dir.filePath(QStringLiteral("aad.txt")), kAad.toStdString());
        return ok ? 0 : 1;
    }
    return velmora::bench::runAndReportPeak(argc, argv);
}
