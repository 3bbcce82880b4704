#ifndef NIMBO_BENCH_FMA_ROOF_H_
#define NIMBO_BENCH_FMA_ROOF_H_

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// This core's fp32 multiply-add roof: fused multiply-adds on independent
// accumulators that never leave the registers, so nothing but the FMA units
// limits them. Convolution benchmarks divide their multiply-adds per second
// by it ("roof" counter) to say how much of the core a kernel uses.

namespace nimbo_bench {

#if defined(__x86_64__)
// Twelve accumulators cover the FMA latency of both units on current cores;
// the loops over them are unrolled so that they stay in registers.
// Each step is 12 FMAs of `Lanes` multiply-adds; returns the multiply-adds.
__attribute__((target("avx512f"), noinline)) inline int64_t FmaRoofAvx512(int64_t steps) {
    __m512 acc[12];
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i) acc[i] = _mm512_set1_ps(static_cast<float>(i));
    const __m512 a = _mm512_set1_ps(0.999999f), b = _mm512_set1_ps(1e-7f);
    for (int64_t s = 0; s < steps; ++s) {
#pragma GCC unroll 12
        for (int i = 0; i < 12; ++i) acc[i] = _mm512_fmadd_ps(acc[i], a, b);
        // Keeps the compiler from folding the loop.
        __asm__ volatile("" : "+v"(acc[0]), "+v"(acc[6]));
    }
    __m512 sum = acc[0];
#pragma GCC unroll 12
    for (int i = 1; i < 12; ++i) sum = _mm512_add_ps(sum, acc[i]);
    benchmark::DoNotOptimize(sum);
    return steps * 12 * 16;
}

__attribute__((target("avx2,fma"), noinline)) inline int64_t FmaRoofAvx2(int64_t steps) {
    __m256 acc[12];
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i) acc[i] = _mm256_set1_ps(static_cast<float>(i));
    const __m256 a = _mm256_set1_ps(0.999999f), b = _mm256_set1_ps(1e-7f);
    for (int64_t s = 0; s < steps; ++s) {
#pragma GCC unroll 12
        for (int i = 0; i < 12; ++i) acc[i] = _mm256_fmadd_ps(acc[i], a, b);
        __asm__ volatile("" : "+x"(acc[0]), "+x"(acc[6]));
    }
    __m256 sum = acc[0];
#pragma GCC unroll 12
    for (int i = 1; i < 12; ++i) sum = _mm256_add_ps(sum, acc[i]);
    benchmark::DoNotOptimize(sum);
    return steps * 12 * 8;
}

// The widest roof this processor has, in multiply-adds per second; measured
// once (about 20 ms, best of five), 0 off x86-64.
inline double FmaRoofMacs() {
    static const double roof = [] {
        __builtin_cpu_init();
        const bool wide = __builtin_cpu_supports("avx512f");
        if (!wide && !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) return 0.0;
        double best = 0;
        for (int rep = 0; rep < 5; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            const int64_t macs = wide ? FmaRoofAvx512(100000) : FmaRoofAvx2(100000);
            const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
            if (d.count() > 0 && macs / d.count() > best) best = macs / d.count();
        }
        return best;
    }();
    return roof;
}
#else
inline double FmaRoofMacs() {
    return 0.0;
}
#endif

// "GMAC/s" and, where the roof is known, "roof" (share of it) for `macs`
// multiply-adds per iteration.
inline void SetMacCounters(benchmark::State& state, double macs) {
    state.counters["GMAC/s"] = benchmark::Counter(macs * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    const double roof = FmaRoofMacs();
    if (roof > 0)
        state.counters["roof"] = benchmark::Counter(macs / roof, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace nimbo_bench

#endif  // NIMBO_BENCH_FMA_ROOF_H_
