/*
 * Times the float instantiation of the reference convolution on seeded random data and reports a
 * FLOPS rate, for three shapes of equal arithmetic cost.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "krn/utils/naive_compute/naive_compute.h"

namespace {

// Float 3x3 reference convolution, stride 1, pad 1. Args: channels in and
// out, spatial size (batch 1, one group).
void BM_NaiveConvFloat3x3(benchmark::State& state) {
    const int ic = state.range(0), oc = state.range(1), size = state.range(2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // The casts come first so that the products are formed in size_t, not int. Weights hold 9
    // values for each output and input channel pair.
    std::vector<float> input(static_cast<size_t>(ic) * size * size), weight(static_cast<size_t>(oc) * ic * 9), bias(oc),
        output(static_cast<size_t>(oc) * size * size);
    for (auto& x : input) x = dist(rng);
    for (auto& x : weight) x = dist(rng);
    for (auto& x : bias) x = dist(rng);
    for (auto _ : state) {
        // Stride 1 with pad 1 keeps the side: 56 + 2 - 3 + 1 = 56, hence one size in both shapes.
        krni::NaiveConv<float, float, float, float>(input.data(), output.data(), weight.data(), bias.data(),
                                                    {1, ic, size, size}, {1, oc, size, size}, 1, 1, 3, 3, 1, 1, 1, 1, 1,
                                                    nullptr, 0, nullptr, 0, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // Two flops per multiply-add.
    state.counters["FLOPS"] =
        benchmark::Counter(2.0 * oc * ic * 9 * size * size, benchmark::Counter::kIsIterationInvariantRate);
}
// Channels double as the side halves, so each triple costs 7,225,344 multiply-adds.
BENCHMARK(BM_NaiveConvFloat3x3)->Args({16, 16, 56})->Args({32, 32, 28})->Args({64, 64, 14});

}  // namespace
