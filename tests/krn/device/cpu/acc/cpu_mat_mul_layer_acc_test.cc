/*
 * Checks the CPU matrix product against a plain loop in double, and the shape rules by which one
 * operand is repeated over another. The product tests fill blobs from float vectors, run Init and
 * then Forward through a layer harness, and hand the same vectors to Direct for the expected
 * values. Direct takes two functions that map an output batch to a batch of each operand, so one
 * reference covers constant weights, vectors and broadcast batches.
 */
#include "krn/device/cpu/acc/cpu_mat_mul_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/device/cpu/acc/cpu_broadcast_utils.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/utils/half.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/test_values.h"
#include "support/expect_near.h"

namespace krni {
namespace {

using nimbo_test::ExpectNear;

using nimbo_test::Wave;

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;
using nimbo_test::RunAcc;

TEST(CpuBroadcastUtilsTest, ClassifiesAndSteps) {
    DimsVector steps;
    // Shapes are aligned at the right, so {3, 1} counts as {1, 3, 1}. An axis of extent 1 gets
    // step 0, which makes one element serve each index there; the axis of 3 steps by 1.
    BinaryComputeOffset(steps, {3, 1}, {2, 3, 4});
    EXPECT_EQ(steps, (DimsVector{0, 1, 0}));
    BinaryComputeOffset(steps, {2, 3, 4}, {2, 3, 4});
    EXPECT_EQ(steps, (DimsVector{12, 4, 1}));

    const struct {
        DimsVector in;
        BroadcastType want;
    } filters[] = {
        {{1, 3, 4, 4}, BroadcastTypeNormal}, {{1, 3, 1, 1}, BroadcastTypeChannel},
        {{1}, BroadcastTypeSingle},          {{1, 1, 4, 4}, BroadcastTypeHeightWidth},
        {{1, 1, 1, 4}, BroadcastTypeWidth},  {{1, 3, 4, 1}, BroadcastTypeGeneral},
    };
    for (const auto& f : filters) {
        // Starting from Unknown in each round keeps the answer of the previous row from passing
        // for this one.
        BroadcastType type = BroadcastTypeUnknown;
        BroadCastTypeFilter({1, 3, 4, 4}, f.in, type);
        EXPECT_EQ(type, f.want) << f.in.size();
    }
    BroadcastType element = BroadcastTypeUnknown;
    BroadCastTypeFilter({2, 3, 4}, {1, 3, 4}, element);
    EXPECT_EQ(element, BroadcastTypeElement);

    BroadcastType type = BroadcastTypeUnknown;
    // The nonempty start value lets the check below prove that the call clears dims for the
    // element kind.
    DimsVector dims    = {9};
    bool swap          = false;
    BroadCastInit({2, 3}, {1, 3}, {2, 3}, type, dims, swap);
    EXPECT_EQ(type, BroadcastTypeElement);
    EXPECT_TRUE(dims.empty());
    EXPECT_TRUE(swap);
    type = BroadcastTypeUnknown;
    swap = false;
    // The type stays Unknown here and dims takes the shape of the smaller operand. Only swap tells
    // whether that operand stood first, as the next call shows.
    BroadCastInit({2, 3, 4}, {2, 3, 4}, {3, 1}, type, dims, swap);
    EXPECT_EQ(type, BroadcastTypeUnknown);
    EXPECT_EQ(dims, (DimsVector{3, 1}));
    EXPECT_FALSE(swap);
    BroadCastInit({2, 3, 4}, {3, 1}, {2, 3, 4}, type, dims, swap);
    EXPECT_EQ(dims, (DimsVector{3, 1}));
    EXPECT_TRUE(swap);
}

// C[b][i][j] = sum_t A[a_index(b)][i][t] * B[b_index(b)][t][j] in double.
template <typename AIndex, typename BIndex>
std::vector<double> Direct(const std::vector<float>& a, const std::vector<float>& b, int batches, int m, int k, int n,
                           AIndex a_index, BIndex b_index) {
    std::vector<double> c;
    for (int q = 0; q < batches; ++q)
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0;
                // One factor is widened first, so product and sum are both in double. With m = 3
                // and k = 4, batch 1, row 2, t = 3 reads A at (1 * 3 + 2) * 4 + 3 = 23, the last
                // of 24 values.
                for (int t = 0; t < k; ++t) s += double(a[(a_index(q) * m + i) * k + t]) * b[(b_index(q) * k + t) * n + j];
                c.push_back(s);
            }
    return c;
}

TEST(CpuMatMulLayerAccTest, ConstantOperandServesEveryBatch) {
    const std::vector<float> a = Wave(24), w = Wave(20);
    for (int position : {0, 1}) {
        auto param             = std::make_shared<MatMulLayerParam>();
        param->weight_position = position;
        auto resource          = std::make_shared<MatMulLayerResource>();
        resource->weight       = BlobFactory::Buffer(w, position == 1 ? DATA_TYPE_FLOAT : DATA_TYPE_HALF);
        // The inner extent is 4 either way: 3 x 4 by 4 x 5 with the weight on the right, 5 x 4 by
        // 4 x 3 with it on the left.
        resource->weight.SetBufferDims(position == 1 ? DimsVector{4, 5} : DimsVector{5, 4});
        LayerHarness harness(LAYER_MATMUL, param, resource);
        harness.AddInput(position == 1 ? DimsVector{2, 3, 4} : DimsVector{2, 4, 3}, DATA_TYPE_FLOAT, a);
        harness.AddOutput();
        ASSERT_EQ(harness.Init(), KRN_OK);
        ASSERT_EQ(harness.Forward(), KRN_OK);
        if (position == 1) {
            EXPECT_EQ(harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 3, 5}));
            ExpectNear(harness.OutputValues(), Direct(a, w, 2, 3, 4, 5, [](int q) { return q; }, [](int) { return 0; }));
        } else {
            std::vector<float> rounded;
            // The left weight is stored as half, so the reference has to start from the rounded
            // values; otherwise the storage error would count against the product.
            for (float v : w) rounded.push_back(static_cast<float>(half_float::half(v)));
            EXPECT_EQ(harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 5, 3}));
            ExpectNear(harness.OutputValues(),
                       Direct(rounded, a, 2, 5, 4, 3, [](int) { return 0; }, [](int q) { return q; }));
        }
    }
}

TEST(CpuMatMulLayerAccTest, VectorsAndBatchBroadcastPerAxis) {
    {
        LayerHarness harness(LAYER_MATMUL, std::make_shared<MatMulLayerParam>());
        const std::vector<float> a = Wave(4), b = Wave(20);
        harness.AddInput({4}, DATA_TYPE_FLOAT, a);
        harness.AddInput({4, 5}, DATA_TYPE_FLOAT, b);
        harness.AddOutput();
        ASSERT_EQ(harness.Init(), KRN_OK);
        ASSERT_EQ(harness.Forward(), KRN_OK);
        ExpectNear(harness.OutputValues(), Direct(a, b, 1, 1, 4, 5, [](int) { return 0; }, [](int) { return 0; }));
    }
    // (2, 1, 3, 4) x (5, 4, 6): output batch (i, j) reads A batch i and B batch j.
    LayerHarness harness(LAYER_MATMUL, std::make_shared<MatMulLayerParam>());
    const std::vector<float> a = Wave(24), b = Wave(120);
    harness.AddInput({2, 1, 3, 4}, DATA_TYPE_FLOAT, a);
    harness.AddInput({5, 4, 6}, DATA_TYPE_FLOAT, b);
    harness.AddOutput();
    ASSERT_EQ(harness.Init(), KRN_OK);
    ASSERT_EQ(harness.Forward(), KRN_OK);
    EXPECT_EQ(harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 5, 3, 6}));
    // The last batch axis runs fastest. Output batch 7 is (1, 2): 7 / 5 = 1 picks the batch of A
    // and 7 % 5 = 2 that of B.
    ExpectNear(harness.OutputValues(), Direct(a, b, 10, 3, 4, 6, [](int q) { return q / 5; }, [](int q) { return q % 5; }));
}

TEST(CpuMatMulLayerAccTest, LongSumsRoundOnce) {
    const int k = 1 << 20;
    LayerHarness harness(LAYER_MATMUL, std::make_shared<MatMulLayerParam>());
    harness.AddInput({1, k}, DATA_TYPE_FLOAT, std::vector<float>(k, 1e-4f));
    harness.AddInput({k, 1}, DATA_TYPE_FLOAT, std::vector<float>(k, 1.0f));
    harness.AddOutput();
    ASSERT_EQ(harness.Init(), KRN_OK);
    ASSERT_EQ(harness.Forward(), KRN_OK);
    // Exact equality is fair: a float has 24 significant bits and there are 2^20 equal terms, so
    // partial sums need at most 44 bits and fit a double without rounding. A running sum in float
    // could drift.
    EXPECT_EQ(harness.OutputValues()[0], static_cast<float>(k * static_cast<double>(1e-4f)));
}

TEST(CpuMatMulLayerAccTest, RefusesWhatItCannotRead) {
    BlobFactory blobs;
    Blob* out = blobs.Make({2, 5});
    // The dims travel in the param, apart from the blobs, so a case can claim a shape that its
    // data does not have.
    const auto run = [&](DimsVector a_dims, DimsVector b_dims, Blob* a, Blob* b) {
        MatMulLayerParam param;
        param.matrix_a_dims = a_dims;
        param.matrix_b_dims = b_dims;
        return RunAcc(LAYER_MATMUL, &param, nullptr, {a, b}, {out});
    };
    Blob* a = blobs.Make({2, 3});
    Blob* b = blobs.Make({3, 5});
    EXPECT_EQ(run({2, 3}, {3, 5}, a, b), KRN_OK);
    for (const Status& s : {run({2, 3}, {4, 5}, a, blobs.Make({4, 5})),   // inner extents differ
                            run({2, 4}, {4, 5}, a, blobs.Make({4, 5})),   // A holds 6, not 8
                            run({2, 3}, {3, 6}, a, blobs.Make({3, 6}))}) {  // output holds 10, not 12
        EXPECT_EQ(static_cast<int>(s), KRNERR_PARAM_ERR);
        EXPECT_EQ(s.message(), "MatMul has wrong shape of matrix_a or matrix_b");
    }
    // These shapes passed as float above, so only the int8 type can cause the refusal.
    Blob* qa  = blobs.MakeInt8({2, 3}, {}, {1.0f});
    Blob* qb  = blobs.MakeInt8({3, 5}, {}, {1.0f});
    Status q8 = run({2, 3}, {3, 5}, qa, qb);
    EXPECT_EQ(static_cast<int>(q8), KRNERR_MODEL_ERR);
    EXPECT_EQ(q8.message(), "Error: CpuMatMulLayerAcc layer acc dont support datatype");
    MatMulLayerParam one_input;
    // With a weight position set and one input, the other matrix has to come from the resource,
    // which is null here.
    one_input.weight_position = 1;
    EXPECT_EQ(RunAcc(LAYER_MATMUL, &one_input, nullptr, {a}, {out}).message(), "Error: param is nil");
}

}  // namespace
}  // namespace krni
