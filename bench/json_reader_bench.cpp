// The JSON reader's speed by the shape of its input: an object of many distinct names against a
// flat array of exactly the same bytes ('{"aaa":0,...}' and '["aaa",0,...]'). The reader is
// linear in both; the object should stay within twice the array's time.
#include "platform/json/json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// n names of three or more lower-case letters, each followed by a 0: as members of an object,
// or as items of an array.
std::string namesAndZeros(int n, bool asObject) {
    std::string text(1, asObject ? '{' : '[');
    for (int i = 0; i < n; ++i) {
        std::string name;
        int k = i;
        do {
            name.push_back(static_cast<char>('a' + k % 26));
            k /= 26;
        } while (k > 0 || name.size() < 3);
        if (i > 0) {
            text.push_back(',');
        }
        text += '"' + name + '"' + (asObject ? ':' : ',') + '0';
    }
    text.push_back(asObject ? '}' : ']');
    return text;
}

void readText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto value = velmora::parseJson(std::string_view(text));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ReadManyKeysObject(benchmark::State& state) {
    readText(state, namesAndZeros(static_cast<int>(state.range(0)), true));
}
BENCHMARK(BM_ReadManyKeysObject)->Arg(1000)->Arg(131071)->Unit(benchmark::kMillisecond);

void BM_ReadFlatArraySameBytes(benchmark::State& state) {
    readText(state, namesAndZeros(static_cast<int>(state.range(0)), false));
}
BENCHMARK(BM_ReadFlatArraySameBytes)->Arg(1000)->Arg(131071)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
