// The mock engine in process, without sockets: a request decoded from its HTTP form (target,
// headers, body) and answered, for the mock server bench's two routes: POST /users with its
// 10 KB body of 85 users checked field by field, and GET /user/42 with six generated fields.
// The body decode alone is timed beside them, by each JSON reader, on bodies of other shapes too:
// a few fields, the 209,000 wrong items the server bench's slow clients send (836 KB), and
// lists and maps nested 120 deep.
#include "services/faker/faker_engine.h"
#include "services/faker/faker_request_decoding.h"

#include "bench_main.h"

#include <string>

using namespace velmora;

namespace {

// usersBody() has to stay inside these limits or the POST is answered with 400: its 85 users fit 1
// to 100, its names are under 60 characters and its ages lie between 0 and 150.
const char* const kProject = R"({"schemaVersion":1,"name":"bench","port":3000,"routes":[
{"id":"user","name":"user","method":"GET","path":"/user/{id}","enabled":true,"delayMs":0,
 "validation":{"code":400,"message":"Validation failed"},"requestRequired":false,
 "pathParams":[{"name":"id","type":"integer"}],"queryArgs":[],"requestHeaders":[],"requestFields":[],
 "response":{"type":"json","code":200,"fields":[
  {"name":"id","type":"integer","reference":"req.params.id"},{"name":"name","type":"person.fullName"},
  {"name":"email","type":"internet.email"},{"name":"city","type":"location.city"},
  {"name":"company","type":"company.name"},{"name":"active","type":"boolean"},
  {"name":"createdAt","type":"date.past"}]}},
{"id":"users","name":"users","method":"POST","path":"/users","enabled":true,"delayMs":0,
 "validation":{"code":400,"message":"Validation failed"},"requestRequired":true,
 "pathParams":[],"queryArgs":[],"requestHeaders":[],
 "requestFields":[{"name":"users","type":"array","required":true,"min":"1","max":"100","items":
  {"name":"user","type":"object","fields":[
   {"name":"id","type":"integer","required":true,"min":"1"},
   {"name":"name","type":"string","required":true,"min":"1","max":"60"},
   {"name":"email","type":"email","required":true},
   {"name":"age","type":"integer","min":"0","max":"150"},
   {"name":"role","type":"string","enum":["admin","editor","viewer"]},
   {"name":"tags","type":"array","items":{"name":"tag","type":"string","max":"20"}}]}}],
 "response":{"type":"json","code":200,"fields":[{"name":"ok","type":"boolean","value":"true"}]}}],
 "groups":[]})";

// The same 85 users as bench/js/mock-server-peers.js sends.
QByteArray usersBody() {
    // Indexed by i % 3, and the names must be among those the route's enum allows.
    const char* const roles[] = {"admin", "editor", "viewer"};
    std::string out = R"({"users":[)";
    for (int i = 1; i <= 85; ++i) {
        const std::string n = std::to_string(i);
        // The first user comes out with id 1, age 20 + 1 = 21, role "editor" (1 % 3 = 1) and last
        // tag "t1"; ages run from 20 to 69 and then start over. The explicit std::string makes the
        // + signs join text, as two plain literals can't be added.
        out += (i > 1 ? "," : "") + std::string(R"({"id":)") + n + R"(,"name":"User Number )" + n +
               R"(","email":"user.)" + n + R"(@example.com","age":)" + std::to_string(20 + i % 50) +
               R"(,"role":")" + roles[i % 3] + R"(","tags":["alpha","beta","t)" + n + R"("]})";
    }
    return QByteArray::fromStdString(out + "]}");
}

// The engine's callback captures this, so a Bench has to stay where it was built and must not be
// copied or moved. project is declared first and so is parsed before the engine exists.
struct Bench {
    FakerProject project = FakerProject::fromJson(parseJson(std::string_view(kProject)));
    FakerEngine engine{[this] { return project; }};
};

// Parsing the project and building the engine happen before the loop and are not timed; each
// iteration decodes the request, finds its route and answers it. The status check keeps a broken
// route or body from passing as a fast one.
void answerOnce(benchmark::State& state, const HttpRequest& request, int status = 200) {
    Bench b;
    for (auto _ : state) {
        const FakerRequestData data = fakerRequestData(request, QByteArray("127.0.0.1"));
        const auto dispatch = b.engine.dispatch(data.method, data.path);
        FakerEngineResult result = b.engine.answer(dispatch, data);
        if (result.status != status) {
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            state.SkipWithError("not answered with the status expected");
            break;
        }
        // Makes the compiler treat the result as used, so the work that produced it can't be
        // dropped.
        benchmark::DoNotOptimize(result);
    }
}

void BM_DecodeAndAnswerValidatedPost(benchmark::State& state) {
    HttpRequest request;
    request.method = "POST";
    request.target = "/users";
    request.headers = {{"Host", "127.0.0.1"}, {"Content-Type", "application/json"}};
    request.body = usersBody();
    answerOnce(state, request);
    // Counts the body alone, so the bytes per second leave out the target and the headers.
    state.SetBytesProcessed(state.iterations() * request.body.size());
}

void BM_DecodeAndAnswerGet(benchmark::State& state) {
    HttpRequest request;
    request.method = "GET";
    // Matches /user/{id}; the response's id refers back to this 42, while its other fields are
    // generated.
    request.target = "/user/42";
    request.headers = {{"Host", "127.0.0.1"}};
    answerOnce(state, request);
}

enum class Shape { users, few, wrongItems, deep };

QByteArray bodyOf(Shape shape) {
    switch (shape) {
    case Shape::users:
        return usersBody();
    case Shape::few:
        return QByteArrayLiteral(
            R"({"id":7,"name":"User Number 7","email":"user.7@example.com","active":true})");
    case Shape::wrongItems: {
        std::string out = R"({"users":[)";
        // An item and its comma take 4 bytes, so 209,000 of them with the wrapping come to 836,011
        // bytes. The items are strings where the route expects objects.
        for (int i = 0; i < 209'000; ++i) {
            out += i > 0 ? R"(,"x")" : R"("x")";
        }
        return QByteArray::fromStdString(out + "]}");
    }
    case Shape::deep: {
        std::string open, close;
        // Each round opens a map and a list, so 60 rounds nest 120 deep. Two rounds would give
        // {"level":[0,{"level":[1,"the deepest"]}]}. The closing text is the same for every level,
        // so its order doesn't matter.
        for (int i = 0; i < 60; ++i) {
            open += R"({"level":[)" + std::to_string(i) + ",";
            close += "]}";
        }
        return QByteArray::fromStdString(open + R"("the deepest")" + close);
    }
    }
    // The four shapes all return above; this gives the function a value after the switch.
    return {};
}

void BM_DecodeBody(benchmark::State& state, FakerJsonReader reader, Shape shape) {
    // Built once before the loop, so that only the decoding is timed.
    const QByteArray body = bodyOf(shape);
    const QByteArray type("application/json");
    for (auto _ : state) {
        FakerValue value = decodeRequestBody(body, type, reader);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

// The slow clients' body: refused item by item.
void BM_DecodeAndAnswerWrongItems(benchmark::State& state) {
    HttpRequest request;
    request.method = "POST";
    request.target = "/users";
    request.headers = {{"Host", "127.0.0.1"}, {"Content-Type", "application/json"}};
    request.body = bodyOf(Shape::wrongItems);
    // 400 is the route's validation code: here a refusal is the right answer, and a 200 would stop
    // the benchmark.
    answerOnce(state, request, 400);
    state.SetBytesProcessed(state.iterations() * request.body.size());
}

} // namespace

BENCHMARK(BM_DecodeAndAnswerValidatedPost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndAnswerGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndAnswerWrongItems)->Unit(benchmark::kMicrosecond);
// The second argument becomes part of the printed name, as in BM_DecodeBody/fast. The readers are
// registered in pairs on the same shape, so their figures stand next to each other.
BENCHMARK_CAPTURE(BM_DecodeBody, fast, FakerJsonReader::fast, Shape::users)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, tree, FakerJsonReader::tree, Shape::users)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, fast_few, FakerJsonReader::fast, Shape::few)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, tree_few, FakerJsonReader::tree, Shape::few)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, fast_wrong_items, FakerJsonReader::fast, Shape::wrongItems)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, tree_wrong_items, FakerJsonReader::tree, Shape::wrongItems)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, fast_deep, FakerJsonReader::fast, Shape::deep)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, tree_deep, FakerJsonReader::tree, Shape::deep)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return velmora::bench::runAndReportPeak(argc, argv);
}
