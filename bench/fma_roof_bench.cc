// The core's fp32 FMA roof, AVX-512 and AVX2: the yardstick the convolution
// benchmarks' "roof" counters divide by. GMAC/s = G multiply-adds a second.
#include <benchmark/benchmark.h>

#include "fma_roof.h"

namespace {

#if defined(__x86_64__)
void RunFmaRoof(benchmark::State& state, bool supported, int64_t (*loop)(int64_t)) {
    if (!supported) return state.SkipWithError("this processor lacks the extension");
    int64_t macs = 0;
    for (auto _ : state) macs += loop(10000);
    state.counters["GMAC/s"] = benchmark::Counter(static_cast<double>(macs) * 1e-9, benchmark::Counter::kIsRate);
}
void BM_FmaRoofAvx512(benchmark::State& state) {
    RunFmaRoof(state, __builtin_cpu_supports("avx512f"), nimbo_bench::FmaRoofAvx512);
}
BENCHMARK(BM_FmaRoofAvx512);
void BM_FmaRoofAvx2(benchmark::State& state) {
    RunFmaRoof(state, __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"), nimbo_bench::FmaRoofAvx2);
}
BENCHMARK(BM_FmaRoofAvx2);
#endif

}  // namespace
