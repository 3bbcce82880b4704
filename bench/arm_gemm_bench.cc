/*
 * Times float and int8 matrix products and a 3x3 convolution kernel, with an Eigen product as the
 * yardstick. Each benchmark allocates its inputs, output and scratch buffers before the timed
 * loop, so the loop holds little beyond the kernel calls. The kernels take raw pointers, so the
 * buffer sizes and strides worked out here are all that ties a call to its memory. Work is
 * reported as a rate that counts one multiply and one add per inner step, which lets runs of
 * different kernels be compared.
 */
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <random>
#include <vector>

#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/device/arm/arm_util.h"

namespace {

// Matrix products of the ARM-style kernels beside a single-threaded Eigen
// product of the same shape (M = N = K = range(0)); compare the FLOPS
// counters of one run.

std::vector<float> Random(size_t n) {
    // The fixed seed repeats the same data in every run. Two calls of equal length return equal
    // vectors, so a and b in BM_GemmFloatPackAB hold the same values.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(rng);
    return v;
}

void SetFlops(benchmark::State& state, double m, double n, double k) {
    // The counter takes the work of one iteration and the library scales it by iterations over
    // time. The arguments are doubles because 2 * 1024^3 is 2147483648, one more than a 32-bit int
    // holds.
    state.counters["FLOPS"] = benchmark::Counter(2.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EigenGemm(benchmark::State& state) {
    const int s = state.range(0);
    Eigen::setNbThreads(1);
    Eigen::MatrixXf a = Eigen::MatrixXf::Random(s, s), b = Eigen::MatrixXf::Random(s, s), c(s, s);
    for (auto _ : state) {
        // noalias writes straight into c without a temporary, which is valid only because c shares
        // no storage with a or b.
        c.noalias() = a * b;
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    SetFlops(state, s, s, s);
}
BENCHMARK(BM_EigenGemm)->Arg(64)->Arg(256)->Arg(1024);

void BM_GemmFloatPackAB(benchmark::State& state) {
    const int s = state.range(0);
    const std::vector<float> a = Random(size_t(s) * s), b = Random(size_t(s) * s);
    // pb rounds one side up to a multiple of 8: s = 60 would give 64 * 60 floats, while the
    // registered sizes need no rounding.
    std::vector<float> pa(size_t(s) * s), pb(size_t(s + 7) / 8 * 8 * s), c(size_t(s) * s);
    for (auto _ : state) {
        // Clearing c is inside the timed loop, so it costs time but adds nothing to FLOPS.
        std::fill(c.begin(), c.end(), 0.0f);
        krni::GemmFloatPackAB(s, s, s, a.data(), pa.data(), s, b.data(), pb.data(), s, c.data(), s);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    SetFlops(state, s, s, s);
}
BENCHMARK(BM_GemmFloatPackAB)->Arg(64)->Arg(256)->Arg(1024);

// The 1x1-convolution product: oc = ic = width = s, blocks from set_block_size.
void BM_SgemmRepack(benchmark::State& state) {
    const int s = state.range(0), c4 = s / 4;
    const std::vector<float> src = Random(size_t(s) * s), weight = Random(size_t(s) * s), bias = Random(s);
    std::vector<float> dst(size_t(s) * s);
    int a_block = 0, b_block = 0;
    // This must come before work is allocated, because a_block sets the size of that buffer.
    krni::set_block_size(a_block, b_block, 524288 / 4, s, s, s, 4);
    std::vector<float> work(size_t(a_block) * s + 64);
    for (auto _ : state) {
        // The second argument picks the variant, 1 for rhs and 0 for lhs; all other arguments are
        // the same. A step of s * 4 floats is one four-channel slice, so for s = 64 the c4 = 16
        // slices of 256 floats fill the 4096-float buffer.
        if (state.range(1)) {
            krni::sgemm_repack_rhs<float>(dst.data(), const_cast<float*>(src.data()), const_cast<float*>(weight.data()),
                                          c4, c4, s, s * 4, a_block, b_block, work.data(),
                                          const_cast<float*>(bias.data()), 0, false);
        } else {
            krni::sgemm_repack_lhs<float>(dst.data(), const_cast<float*>(src.data()), const_cast<float*>(weight.data()),
                                          c4, c4, s, s * 4, a_block, b_block, work.data(),
                                          const_cast<float*>(bias.data()), 0, false);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetFlops(state, s, s, s);
}
BENCHMARK(BM_SgemmRepack)->ArgsProduct({{64, 256, 1024}, {0, 1}});

// Int8 product of 4-row tiles (GemmInt8) beside the float packed product of
// the same M x N x K.
void BM_GemmInt8(benchmark::State& state) {
    const int s = state.range(0), k8 = s / 8;
    std::vector<int8_t> src(size_t(s) * s), weight(size_t(s) * s), packed(size_t(s) * s), dst(size_t(s) * s);
    std::mt19937 rng(2);
    for (auto& x : src) x = int8_t(rng());
    for (auto& x : weight) x = int8_t(rng());
    // The weights are packed once, outside the timed loop, so the int8 figure leaves out the
    // packing cost.
    krni::PackINT8Weight(weight.data(), packed.data(), 0, s, s, 1, 1);
    const std::vector<int32_t> bias(s, 3);
    const std::vector<float> scale(s, 0.001f);
    for (auto _ : state) {
        // Each call advances four rows, so s must be a multiple of 4; s = 64 takes 16 calls.
        for (int r = 0; r < s; r += 4) {
            GemmInt8(dst.data() + size_t(r) * s, src.data() + size_t(r) * s, nullptr, packed.data(), bias.data(),
                     scale.data(), k8, s, s, 0, nullptr, nullptr, nullptr);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetFlops(state, s, s, s);
}
BENCHMARK(BM_GemmInt8)->Arg(64)->Arg(256)->Arg(1024);

// The common direct convolution kernel, 3x3 stride 1 over a pre-padded NC4HW4
// input; same shapes and FLOPS counter as BM_NaiveConvFloat3x3.
void BM_ConvCommonO4Float3x3(benchmark::State& state) {
    // The input is two wider than the output because an unpadded 3x3 window turns 58 into 56.
    const int ic = state.range(0), oc = state.range(1), size = state.range(2), ic4 = ic / 4, iw = size + 2;
    const std::vector<float> src = Random(size_t(ic) * iw * iw), weight = Random(size_t(oc) * ic * 9);
    std::vector<float> dst(size_t(oc) * size * size);
    const long depth = long(iw) * iw * 4;
    for (auto _ : state) {
        for (int o = 0; o < oc / 4; ++o) {
            for (int y = 0; y < size; ++y) {
                // One call makes one output row of four channels. The weights of an output group
                // take ic4 * 144 floats, 144 being 3 * 3 * 4 * 4; with 16 channels each way that
                // is 576 per group, and four groups use up all 2304.
                krni::ConvCommonO4<float, float>(dst.data() + (size_t(o) * size + y) * size * 4,
                                                 src.data() + size_t(y) * iw * 4, weight.data() + size_t(o) * ic4 * 144,
                                                 size, 4, ic4, depth, 3, 3, 4, iw * 4);
            }
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["FLOPS"] =
        benchmark::Counter(2.0 * oc * ic * 9 * size * size, benchmark::Counter::kIsIterationInvariantRate);
}
// The channels double as the side halves, so all three cases do the same work, 14450688 operations
// per iteration.
BENCHMARK(BM_ConvCommonO4Float3x3)->Args({16, 16, 56})->Args({32, 32, 28})->Args({64, 64, 14});

}  // namespace
