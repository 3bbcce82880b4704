/*
 * Compares the ARM float matrix-product routines and the Winograd transforms with plain loops
 * summed in double precision. Random inputs are packed into blocks of four channels, run through
 * the kernel under test, then read back lane by lane at the index the packed layout gives them.
 * The Winograd pipeline check reuses GEMM_FLOAT_N4 for its per-position product, so a change to
 * that kernel's source or weight layout breaks both groups of tests. Several buffers start from a
 * marker value so that skipped or stray writes show up. Lanes that merely pad a channel count up
 * to four are left out of the reference comparisons.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/device/arm/acc/compute/winograd_function.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/random_data_utils.h"
#include "support/test_values.h"

namespace {

using nimbo_test::RandomValues;

using krni::bfp16_struct;

// Uniform in [-1, 1) from the engine's seeded generator.
TEST(ArmGemmTest, BlockSizes) {
    // 524288 / 4 and 131072 are the same budget, so the first two rows differ in plane and ic
    // alone, which moves the expected pair from 128, 64 to 56, 4.
    struct Case {
        int budget, plane, oc, ic, bytes, a, b;
    } cases[] = {
        {524288 / 4, 3136, 64, 64, 4, 128, 64},
        {131072, 49, 64, 512, 4, 56, 4},
        {524288 / 4, 4096, 64, 1 << 20, 4, 8, 4},  // t <= 5: a_block 1 -> 8
        {524288 / 2, 3136, 8, 64, 2, 256, 8},
    };
    for (const auto& c : cases) {
        // Both are outputs of set_block_size; starting from 0, which no row expects, makes a call
        // that leaves them unset fail.
        int a = 0, b = 0;
        krni::set_block_size(a, b, c.budget, c.plane, c.oc, c.ic, c.bytes);
        EXPECT_EQ(a, c.a) << c.plane << " " << c.ic;
        EXPECT_EQ(b, c.b) << c.plane << " " << c.ic;
    }
}

// The repacked product against a double-precision loop over NC4HW4 data.
template <typename T>
void CheckRepack(int ic, int oc, int width, int a_block, int b_block, int activation, bool rhs, double tol) {
    // Channel counts round up to whole blocks of four: ic 7 gives 2 blocks and oc 9 gives 3.
    const int ic4 = (ic + 3) / 4, oc4 = (oc + 3) / 4;
    const std::vector<float> in = RandomValues(size_t(ic) * width), w = RandomValues(size_t(oc) * ic),
                             bias_real = RandomValues(oc);
    // The weights and bias of padding channels must be 0, since the kernel works on whole blocks
    // and would otherwise mix stray values into them.
    std::vector<float> src_f(size_t(ic4) * 4 * width), wt(size_t(oc4) * ic4 * 16, 0.0f), bias(oc4 * 4, 0.0f);
    krni::PackC4<float, float>(src_f.data(), in.data(), width, ic);
    krni::ConvertWeightsFromGOIHWToGOIHW16(w.data(), wt.data(), 1, ic, oc, 1, 1);
    std::copy(bias_real.begin(), bias_real.end(), bias.begin());
    // The output starts at -7 so that a kernel which skips an element, or adds to what is already
    // there, misses the reference.
    std::vector<T> src(src_f.begin(), src_f.end()), dst(size_t(oc4) * 4 * width, T(-7.0f)),
        work(size_t(a_block) * ic4 * 4 + 64);
    // The lhs and rhs variants share one signature, so a single call below serves both.
    auto fn = rhs ? krni::sgemm_repack_rhs<T> : krni::sgemm_repack_lhs<T>;
    // width * 4 is the distance in elements between two output blocks, matching the index used in
    // the comparison.
    fn(dst.data(), src.data(), wt.data(), ic4, oc4, width, width * 4, a_block, b_block, work.data(), bias.data(),
       activation, false);
    for (int o = 0; o < oc; ++o)
        for (int p = 0; p < width; ++p) {
            double e = bias[o];
            // The input goes through T first, so the rounding of a bfp16 source is part of the
            // reference and is not charged to the kernel.
            for (int i = 0; i < ic; ++i) e += double(float(T(in[i * width + p]))) * w[o * ic + i];
            // Codes 1 and 2 both clamp below at 0, and 2 also clamps above at 6; 256 computes e /
            // (1 + exp(-e)), and 0 leaves the sum as it is.
            if (activation == 1 || activation == 2) e = std::max(e, 0.0);
            if (activation == 2) e = std::min(e, 6.0);
            if (activation == 256) e = e / (1.0 + std::exp(-e));
            // Block, then position, then lane: o 6, p 2 and width 13 read element 1 * 52 + 8 + 2 =
            // 62.
            EXPECT_NEAR(float(dst[(o / 4) * width * 4 + p * 4 + o % 4]), e, tol) << o << " " << p << " " << width;
        }
}

TEST(ArmGemmTest, RepackedProductMatchesDoubleLoop) {
    for (int act : {0, 1, 2, 256}) {
        CheckRepack<float>(7, 9, 13, 16, 8, act, false, 1e-5);    // one block: groups 8, 4 + 1
        CheckRepack<float>(5, 6, 32, 16, 4, act, true, 1e-5);     // empty last block
        CheckRepack<float>(12, 16, 21, 8, 12, act, false, 1e-5);  // chunks of 12 channels
        // The tolerance is wider here because the result itself is stored in T.
        CheckRepack<bfp16_struct>(7, 9, 13, 16, 8, act, true, 0.05);
    }
}

// Pins the source layout of the tile kernel at a width that needs its three group sizes at once,
// 13 = 8 + 4 + 1.
TEST(ArmGemmTest, TileKernelWidth13) {
    // GEMM_FLOAT_N4 over a hand-packed source: group of 8, group of 4, one single.
    const int ic4 = 2, width = 13;
    const std::vector<float> plain = RandomValues(size_t(ic4) * 4 * width), w = RandomValues(ic4 * 16);
    std::vector<float> packed(plain.size());
    for (int b = 0; b < ic4; ++b) {
        // Each input block owns width * 4 = 52 floats, and the three groups lie one after another
        // inside it.
        float* row = packed.data() + b * width * 4;
        for (int j = 0; j < width; ++j)
            for (int m = 0; m < 4; ++m) {
                // Within a group the columns of one lane are adjacent. The groups start at 0, 8 *
                // 4 = 32 and 32 + 4 * 4 = 48, so column 9, lane 2 lands at 32 + 8 + 1 = 41.
                const float v = plain[(b * width + j) * 4 + m];
                if (j < 8)
                    row[m * 8 + j] = v;
                else if (j < 12)
                    row[32 + m * 4 + (j - 8)] = v;
                else
                    row[48 + m] = v;
            }
    }
    const float bias[4] = {0.5f, -0.5f, 0.0f, 1.0f};
    std::vector<float> dst(width * 4);
    // The output step can be 0 because there is a single output block.
    GEMM_FLOAT_N4(dst.data(), packed.data(), w.data(), ic4, 0, 1, width, bias, 0);
    for (int j = 0; j < width; ++j)
        for (int l = 0; l < 4; ++l) {
            double e = bias[l];
            // A weight block holds 16 floats with the input lane m outside and the output lane l
            // inside.
            for (int b = 0; b < ic4; ++b)
                for (int m = 0; m < 4; ++m) e += double(plain[(b * width + j) * 4 + m]) * w[b * 16 + m * 4 + l];
            EXPECT_NEAR(dst[j * 4 + l], e, 1e-5);
        }
}

TEST(ArmGemmTest, PanelsAndPackedProduct) {
    // PackB_8 with n 10: the second panel holds two real lanes.
    const std::vector<float> b = RandomValues(3 * 10);
    // The fill of 9 proves that PackB_8 writes the zeros of the unused lanes itself.
    std::vector<float> pb(2 * 8 * 3, 9.0f);
    krni::PackB_8(3, 10, b.data(), 10, pb.data());
    for (int t = 0; t < 3; ++t) {
        // The second panel starts at 8 * 3 = 24, and its lane 1 is column 9 of b.
        EXPECT_EQ(pb[24 + t * 8 + 1], b[t * 10 + 9]);
        for (int s = 2; s < 8; ++s) EXPECT_EQ(pb[24 + t * 8 + s], 0.0f);
    }
    // Kernel_4x8 with m 6 leaves rows 4 and 5.
    const std::vector<float> a = RandomValues(6 * 3);
    std::vector<float> pa(6 * 3), c(6 * 10, 0.0f);
    krni::PackA_4(6, 3, a.data(), 3, pa.data());
    krni::Kernel_4x8(6, 10, 3, pa.data(), pb.data(), c.data(), 10);
    for (int i = 40; i < 60; ++i) EXPECT_EQ(c[i], 0.0f);

    for (auto shape : {std::vector<int>{7, 11, 5}, {13, 17, 33}, {1, 3, 1}, {12, 8, 9}}) {
        const int m = shape[0], n = shape[1], k = shape[2];
        const std::vector<float> am = RandomValues(size_t(m) * k), bm = RandomValues(size_t(k) * n),
                                 c0 = RandomValues(m * n);
        // pack_b needs its columns rounded up to whole panels of 8, so n 11 takes 16 * k floats.
        // The copies of c0 let each routine add its product to the same starting values.
        std::vector<float> pack_a(size_t(m) * k), pack_b(size_t((n + 7) / 8) * 8 * k), c1 = c0, c2 = c0, c12 = c0;
        // This call must come first: it fills pack_b, which GemmFloatPackA and Kernel_12x8 then
        // read without packing b again.
        krni::GemmFloatPackAB(m, n, k, am.data(), pack_a.data(), k, bm.data(), pack_b.data(), n, c1.data(), n);
        krni::GemmFloatPackA(m, n, k, am.data(), pack_a.data(), k, pack_b.data(), 0, c2.data(), n);
        EXPECT_EQ(c1, c2);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                double e = c0[i * n + j];
                for (int t = 0; t < k; ++t) e += double(am[i * k + t]) * bm[t * n + j];
                EXPECT_NEAR(c1[i * n + j], e, 1e-5);
            }
        // The 12-row pair gives the same bits on its full panels.
        krni::PackA_12(m, k, am.data(), k, pack_a.data());
        krni::Kernel_12x8(m, n, k, pack_a.data(), pack_b.data(), c12.data(), n);
        // Rows past the last full panel are skipped: m 13 compares 12 rows, while m 7 and m 1
        // compare none.
        for (int i = 0; i < m / 12 * 12 * n; ++i) EXPECT_EQ(c12[i], c1[i]);
    }
}

TEST(ArmWinogradTest, TransformsOfSimpleTiles) {
    float centre[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<float> u(16 * 16, 0.0f);
    krni::WeightTransform4x4(centre, u.data(), 3, 1, 1);
    // The centre tap transforms to (0, 0.5, -0.5, 0) along each axis, and the tile is the product
    // of the two: 0.5 * 0.5 = 0.25 at position 5, 0.5 * -0.5 = -0.25 at position 6.
    const float expect[16] = {0, 0, 0, 0, 0, 0.25f, -0.25f, 0, 0, -0.25f, 0.25f, 0, 0, 0, 0, 0};
    for (int pos = 0; pos < 16; ++pos) EXPECT_EQ(u[pos * 16], expect[pos]) << pos;

    std::vector<float> ones(16 * 4, 1.0f), v(16 * 4);
    krni::SrcTransformInOne4x4Float(ones.data(), v.data(), 4, 16);
    // On a constant tile the source transform leaves a factor of 2 per axis at index 1 and cancels
    // elsewhere, hence 4 at position 1 * 4 + 1 = 5.
    for (int pos = 0; pos < 16; ++pos) EXPECT_EQ(v[pos * 4 + 2], pos == 5 ? 4.0f : 0.0f) << pos;

    std::vector<float> m(36 * 4, 1.0f), out(4 * 4 * 4, -1.0f);
    // The row count of 1 limits the write to four pixels, 16 floats, so the three rows below must
    // keep their -1.
    krni::DstTransformInOne6x4Float(m.data(), out.data(), 4, 16, 1, nullptr, 0);
    for (int i = 0; i < 16; ++i) EXPECT_NE(out[i], -1.0f);
    for (int i = 16; i < 64; ++i) EXPECT_EQ(out[i], -1.0f);
}

// One tile of the whole pipeline (weights, source, per-position product,
// destination) against a direct 3x3 correlation, float and bfp16 sources.
template <int N, int U, typename T>
void CheckPipeline(void (*weight_tf)(const float*, float*, int, int, int), void (*src_tf)(const void*, void*, int, int),
                   void (*dst_tf)(const void*, void*, int, int, int, const float*, int), double tol) {
    // N is the tile side and U the output side, with N = U + 2 for a 3x3 kernel. With oc 6 and ic
    // 5 the last block on both sides is partly filled.
    const int ic = 5, oc = 6, ic4 = 2, oc4 = 2;
    const std::vector<float> k = RandomValues(size_t(oc) * ic * 9), in = RandomValues(size_t(ic) * N * N);
    std::vector<float> u(static_cast<size_t>(N) * N * oc4 * ic4 * 16, 0.0f), packed(size_t(ic4) * 4 * N * N);
    weight_tf(k.data(), u.data(), 3, ic, oc);
    krni::PackC4<float, float>(packed.data(), in.data(), N * N, ic);
    std::vector<T> src(packed.begin(), packed.end());
    // V per position: ic4 blocks of 4 lanes, laid out as the tile kernel's single-position source.
    std::vector<float> v(size_t(ic4) * N * N * 4), vpos(size_t(ic4) * 4), mt(size_t(oc4) * N * N * 4);
    for (int b = 0; b < ic4; ++b) src_tf(src.data() + b * N * N * 4, v.data() + b * N * N * 4, 4, N * 4);
    const std::vector<float> zero(oc4 * 4, 0.0f);
    for (int pos = 0; pos < N * N; ++pos) {
        // Gathers one tile position across the input blocks, because the transform stores whole
        // tiles block by block while the product needs the blocks of one position side by side.
        for (int b = 0; b < ic4; ++b)
            for (int l = 0; l < 4; ++l) vpos[b * 4 + l] = v[(b * N * N + pos) * 4 + l];
        std::vector<float> r(oc4 * 4);
        // Width is 1, so output blocks are 4 floats apart. Bias is zero and activation off because
        // the values are still in the transformed domain.
        GEMM_FLOAT_N4(r.data(), vpos.data(), u.data() + pos * oc4 * ic4 * 16, ic4, 4, oc4, 1, zero.data(), 0);
        // Scatters the product back into one N x N tile per output block, the order dst_tf reads.
        for (int o = 0; o < oc4; ++o)
            for (int l = 0; l < 4; ++l) mt[(o * N * N + pos) * 4 + l] = r[o * 4 + l];
    }
    for (int o = 0; o < oc4; ++o) {
        std::vector<T> y(static_cast<size_t>(U) * U * 4);
        dst_tf(mt.data() + o * N * N * 4, y.data(), 4, U * 4, U, nullptr, 0);
        for (int l = 0; l < 4 && o * 4 + l < oc; ++l)
            for (int yy = 0; yy < U; ++yy)
                for (int xx = 0; xx < U; ++xx) {
                    double e = 0;
                    for (int i = 0; i < ic; ++i)
                        for (int ky = 0; ky < 3; ++ky)
                            for (int kx = 0; kx < 3; ++kx)
                                e += double(float(T(in[(i * N + yy + ky) * N + xx + kx]))) *
                                     k[((o * 4 + l) * ic + i) * 9 + ky * 3 + kx];
                    EXPECT_NEAR(float(y[(yy * U + xx) * 4 + l]), e, tol) << N << " " << o * 4 + l;
                }
    }
}

TEST(ArmWinogradTest, PipelineEqualsDirectCorrelation) {
    CheckPipeline<4, 2, float>(krni::WeightTransform4x4, krni::SrcTransformInOne4x4Float,
                               krni::DstTransformInOne4x2Float, 1e-4);
    CheckPipeline<6, 4, float>(krni::WeightTransform6x6, krni::SrcTransformInOne6x6Float,
                               krni::DstTransformInOne6x4Float, 1e-4);
    // For bfp16 just the source tile and the final output are 16 bits wide; the transformed tiles
    // and the product stay float.
    CheckPipeline<4, 2, bfp16_struct>(krni::WeightTransform4x4, krni::SrcTransformInOne4x4BFP16,
                                      krni::DstTransformInOne4x2BFP16, 0.05);
    CheckPipeline<6, 4, bfp16_struct>(krni::WeightTransform6x6, krni::SrcTransformInOne6x6BFP16,
                                      krni::DstTransformInOne6x4BFP16, 0.05);
}

}  // namespace
