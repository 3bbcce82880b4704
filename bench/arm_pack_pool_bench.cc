/*
 * Times conversion between planar and four-channel-block layouts against a plain memcpy, and
 * block-wise pooling against a reference that takes the whole NCHW tensor. The layout runs report
 * bytes per second, with memcpy as the practical ceiling for moving the same data. The pooling
 * runs report time only, so a kernel is compared with its reference of the same shape. The ARM
 * pooling kernels handle one block of four channels per call, so the benchmarks loop over the
 * blocks themselves.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "krn/device/arm/acc/compute/pool.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace {

// Packers beside a memcpy of the same bytes, and the block-plane pooling
// kernels beside the reference pooling of the same NCHW tensor.

std::vector<float> Random(size_t n) {
    // A fixed seed gives each benchmark of the same size identical input, so a kernel and its
    // reference see the same number stream.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(rng);
    return v;
}

// 64 * 3136 floats make 802816 bytes per pass. The channel count is a multiple of 4, so the packed
// form needs no padding and is as large as the source.
const size_t kPackC = 64, kPackHW = 56 * 56;

void BM_PackC4(benchmark::State& state) {
    const std::vector<float> src = Random(kPackC * kPackHW);
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        krni::PackC4<float, float>(dst.data(), src.data(), kPackHW, kPackC);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Bytes are counted once, not once for reading and again for writing, and in the same way in
    // all three layout runs. The cast makes the product 64-bit before it grows with the iteration
    // count.
    state.SetBytesProcessed(int64_t(state.iterations()) * src.size() * sizeof(float));
}
BENCHMARK(BM_PackC4);

void BM_UnpackC4(benchmark::State& state) {
    // The random values are simply taken as already packed; which value sits where does not change
    // the work.
    const std::vector<float> src = Random(kPackC * kPackHW);
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        krni::UnpackC4<float, float>(dst.data(), src.data(), kPackHW, kPackC);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * src.size() * sizeof(float));
}
BENCHMARK(BM_UnpackC4);

void BM_PackMemcpy(benchmark::State& state) {
    const std::vector<float> src = Random(kPackC * kPackHW);
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(float));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * src.size() * sizeof(float));
}
BENCHMARK(BM_PackMemcpy);

// 64 x 112 x 112, 3x3 stride 2 pad 1 (-> 56 x 56), or a global average.
const int kPoolC = 64, kPoolHW = 112;

void BM_MaxPooling3x3s2(benchmark::State& state) {
    const std::vector<float> src = Random(size_t(kPoolC) * kPoolHW * kPoolHW);
    std::vector<float> dst(size_t(kPoolC) * 56 * 56);
    // Strides between blocks in floats: 112 * 112 * 4 = 50176 for the input and 56 * 56 * 4 =
    // 12544 for the output.
    const long plane = long(kPoolHW) * kPoolHW * 4, out = 56L * 56 * 4;
    for (auto _ : state) {
        for (int b = 0; b < kPoolC / 4; ++b) {
            // The closing 1, 56, 1, 56 matches the half-open range of outputs whose windows need
            // no padding: output 0 starts at input -1, while output 55 reads 109 to 111, the last
            // valid index.
            krni::MaxPooling(src.data() + b * plane, kPoolHW, kPoolHW, dst.data() + b * out, 56, 56, 3, 3, 2, 2, 1, 1,
                             1, 56, 1, 56);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MaxPooling3x3s2);

void BM_NaiveMaxPooling3x3s2(benchmark::State& state) {
    const std::vector<float> src = Random(size_t(kPoolC) * kPoolHW * kPoolHW);
    std::vector<float> dst(size_t(kPoolC) * 56 * 56);
    for (auto _ : state) {
        // The argument order differs from MaxPooling: strides come before kernel sizes here. The
        // last argument is 0 for maximum and 1 for average, as in BM_NaiveGlobalAvgPooling.
        krni::NaivePooling<float, float>(src.data(), dst.data(), {1, kPoolC, kPoolHW, kPoolHW}, {1, kPoolC, 56, 56}, 2,
                                         2, 3, 3, 1, 1, 0);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NaiveMaxPooling3x3s2);

void BM_GlobalAvgPooling(benchmark::State& state) {
    const std::vector<float> src = Random(size_t(kPoolC) * kPoolHW * kPoolHW);
    std::vector<float> dst(kPoolC);
    const long plane = long(kPoolHW) * kPoolHW * 4;
    for (auto _ : state) {
        for (int b = 0; b < kPoolC / 4; ++b) {
            // The kernel covers the whole plane, so each block yields one group of four averages,
            // written at b * 4; the 16 blocks fill all 64 outputs.
            krni::AvgPooling(src.data() + b * plane, kPoolHW, kPoolHW, dst.data() + b * 4, 1, 1, kPoolHW, kPoolHW, 1, 1,
                             0, 0);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlobalAvgPooling);

void BM_NaiveGlobalAvgPooling(benchmark::State& state) {
    const std::vector<float> src = Random(size_t(kPoolC) * kPoolHW * kPoolHW);
    std::vector<float> dst(kPoolC);
    for (auto _ : state) {
        // One call averages all 64 channels, each over 112 * 112 = 12544 values, the same work as
        // the 16 block calls in BM_GlobalAvgPooling.
        krni::NaivePooling<float, float>(src.data(), dst.data(), {1, kPoolC, kPoolHW, kPoolHW}, {1, kPoolC, 1, 1}, 1, 1,
                                         kPoolHW, kPoolHW, 0, 0, 1);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NaiveGlobalAvgPooling);

}  // namespace
