// Server JSON read per second as it grows: lists of 10k to 160k small objects (a call history)
// and one reply with a 20 MB string (an error text). Time per byte stays flat: the depth limit is
// checked in a pass of its own, not through the parser's callback.
#include "core/json_read.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string rows(long count)
{
    std::string text = "[";
    for (long i = 0; i < count; ++i)
        text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"phone\":\"+4915112345678\"}";
    return text + "]";
}

void BM_ParseList(benchmark::State &state)
{
    const std::string text = rows(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(merrow::parseJsonText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseList)->RangeMultiplier(2)->Range(10'000, 160'000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ParseHugeString(benchmark::State &state)
{
    const std::string text = "{\"error\":{\"message\":\"" + std::string(20 << 20, 'x') + "\"}}";
    for (auto _ : state)
        benchmark::DoNotOptimize(merrow::parseJsonText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseHugeString)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
