/*
 * Times the float conversions between plain NCHW and the layout with channels packed in fours, in
 * both directions, against memcpy. The benchmarks run over the same list of shapes and size the
 * packed buffer with Up4. They all report the packed side's bytes, so for a given shape the rates
 * share one basis.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "krn/utils/data_format_converter.h"

namespace {

// Args: channels, height, width (batch 1). C = 3 exercises the zero-filled tail block.
void Shapes(benchmark::internal::Benchmark* b) {
    b->Args({3, 224, 224})->Args({32, 112, 112})->Args({64, 56, 56})->Args({256, 14, 14});
}

// Rounds a channel count up to a multiple of four: 3 becomes 4, while 32 stays 32.
int Up4(int c) {
    return (c + 3) / 4 * 4;
}

void BM_NCHWToNC4HW4Float(benchmark::State& state) {
    const int c = state.range(0), h = state.range(1), w = state.range(2);
    std::vector<float> src(static_cast<size_t>(c) * h * w, 1.0f), dst(static_cast<size_t>(Up4(c)) * h * w);
    for (auto _ : state) {
        krni::DataFormatConverter::ConvertFromNCHWToNCHW4Float(src.data(), dst.data(), 1, c, h, w, false);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // The destination is the packed side here. For 3x224x224 it counts 4 * 224 * 224 * 4 = 802,816
    // bytes, not the 602,112 that are read.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dst.size() * sizeof(float)));
}
BENCHMARK(BM_NCHWToNC4HW4Float)->Apply(Shapes);

void BM_NC4HW4ToNCHWFloat(benchmark::State& state) {
    const int c = state.range(0), h = state.range(1), w = state.range(2);
    std::vector<float> src(static_cast<size_t>(Up4(c)) * h * w, 1.0f), dst(static_cast<size_t>(c) * h * w);
    for (auto _ : state) {
        krni::DataFormatConverter::ConvertFromNCHW4ToNCHWFloat(src.data(), dst.data(), 1, c, h, w);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // The source is now the packed side, so the byte count matches the opposite direction.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size() * sizeof(float)));
}
BENCHMARK(BM_NC4HW4ToNCHWFloat)->Apply(Shapes);

// The floor: a plain copy of the packed layout's bytes.
void BM_MemcpySameBytes(benchmark::State& state) {
    const int c = state.range(0), h = state.range(1), w = state.range(2);
    std::vector<float> src(static_cast<size_t>(Up4(c)) * h * w, 1.0f), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(float));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size() * sizeof(float)));
}
BENCHMARK(BM_MemcpySameBytes)->Apply(Shapes);

}  // namespace
