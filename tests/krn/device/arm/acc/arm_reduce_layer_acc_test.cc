/*
 * Checks the ARM reduce layers on packed input: plain folds such as sum and maximum, and those
 * with a final step such as mean, L2 and the logarithms. Most tests build a param with ReduceAxes
 * and run the layer through ArmLayerHarness; ArmReduceOf wraps that for single expressions. Others
 * call the acceleration with RunAcc to give it axes and shapes the layer would have changed. At
 * the end every type in kReduceTypes is compared with the CPU device.
 */
#include "krn/device/arm/acc/arm_reduce_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

// keep_dims 1 leaves each reduced axis with length 1, while 0 drops it and so lowers the rank,
// which can put another axis in the channel place.
std::shared_ptr<ReduceLayerParam> ReduceAxes(std::vector<int> axes, int keep_dims = 1) {
    auto p = std::make_shared<ReduceLayerParam>();
    p->axes = std::move(axes);
    p->keep_dims = keep_dims;
    return p;
}

// The comparison with the CPU device loops over this list, so a type left out of it gets no
// random-data check there.
const LayerType kReduceTypes[] = {LAYER_REDUCE_SUM, LAYER_REDUCE_MEAN,        LAYER_REDUCE_MAX,
                                  LAYER_REDUCE_MIN, LAYER_REDUCE_PROD,        LAYER_REDUCE_L1,
                                  LAYER_REDUCE_L2,  LAYER_REDUCE_LOG_SUM_EXP, LAYER_REDUCE_SUM_SQUARE,
                                  LAYER_REDUCE_LOG_SUM};

// A fold over channels writes lane 0 of each position; lanes 1 to 3 are pad
// lanes and hand on 0, not the fold's initial value (-inf for max, 1 for
// a product).
TEST(ArmReduceTest, ChannelFoldLeavesZeroInLanesOneToThree) {
    // Three channels of ones give 3 for the sum and 1 for maximum, product and mean.
    const struct {
        LayerType type;
        float lane0;
    } cases[] = {{LAYER_REDUCE_SUM, 3}, {LAYER_REDUCE_MAX, 1}, {LAYER_REDUCE_PROD, 1}, {LAYER_REDUCE_MEAN, 1}};
    for (const auto& c : cases) {
        ArmLayerHarness h(c.type, ReduceAxes({1}));
        h.AddInput({1, 3, 2, 2}, DATA_TYPE_FLOAT, std::vector<float>(12, 1.0f));
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const float* out = BlobData<float>(h.output(0));
        // The reduced output has one channel over 2 x 2 positions, so the buffer is four blocks of
        // four lanes.
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(out[p * 4], c.lane0) << c.type;
            for (int l = 1; l < 4; ++l) EXPECT_EQ(out[p * 4 + l], 0.0f) << c.type;
        }
    }
}

// Uses EXPECT rather than ASSERT because ASSERT returns without a value and cannot be used in a
// function that returns one. A failed Init is therefore recorded and the function carries on.
std::vector<float> ArmReduceOf(LayerType type, std::vector<int> axes, const DimsVector& dims,
                               const std::vector<float>& values) {
    ArmLayerHarness h(type, ReduceAxes(std::move(axes)));
    h.AddInput(dims, DATA_TYPE_FLOAT, values);
    h.AddOutput();
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

TEST(ArmReduceTest, EdgeValues) {
    // A NaN makes the maximum and the minimum NaN, wherever it stands; -inf everywhere gives -inf.
    EXPECT_TRUE(std::isnan(ArmReduceOf(LAYER_REDUCE_MAX, {3}, {1, 1, 1, 3}, {1, NAN, 2})[0]));
    EXPECT_TRUE(std::isnan(ArmReduceOf(LAYER_REDUCE_MIN, {1}, {1, 3, 1, 1}, {NAN, 4, 3})[0]));
    EXPECT_EQ(ArmReduceOf(LAYER_REDUCE_MAX, {2}, {1, 1, 2, 1}, {-INFINITY, -INFINITY}), std::vector<float>{-INFINITY});
    // Log-sum-exp subtracts the maximum first: finite where the plain sum of exponentials overflows.
    for (int axis : {1, 3}) {
        // Axis 1 folds values that lie in lanes of one block, axis 3 values at separate positions,
        // so both directions are tried.
        const DimsVector dims = axis == 1 ? DimsVector{1, 2, 1, 1} : DimsVector{1, 1, 1, 2};
        // exp(1000) overflows a float. With the maximum taken out first, the result is 1000 +
        // log(exp(0) + exp(0)) = 1000 + log(2).
        const std::vector<float> out = ArmReduceOf(LAYER_REDUCE_LOG_SUM_EXP, {axis}, dims, {1000, 1000});
        EXPECT_FLOAT_EQ(out[0], 1000.0f + std::log(2.0f)) << axis;
    }
    // Log-sum: the log of the total over all axes, -inf for zeros.
    EXPECT_FLOAT_EQ(ArmReduceOf(LAYER_REDUCE_LOG_SUM, {3}, {1, 1, 1, 4}, {1, 2, 3, 4})[0], std::log(10.0f));
    // The logarithm must be taken once, after both axes are summed: log(1 + 2 + 3 + 4). Taking it
    // after each axis would give log(log(4) + log(6)) instead.
    EXPECT_FLOAT_EQ(ArmReduceOf(LAYER_REDUCE_LOG_SUM, {1, 3}, {1, 2, 1, 2}, {1, 2, 3, 4})[0], std::log(10.0f));
    EXPECT_EQ(ArmReduceOf(LAYER_REDUCE_LOG_SUM, {2}, {1, 1, 2, 1}, {0, 0})[0], -INFINITY);
    // A length-1 axis finishes each value alone.
    EXPECT_FLOAT_EQ(ArmReduceOf(LAYER_REDUCE_L2, {2}, {1, 1, 1, 1}, {-3})[0], 3.0f);
}

TEST(ArmReduceTest, SumOfSquaresLeavesItsInputAlone) {
    ArmLayerHarness h(LAYER_REDUCE_SUM_SQUARE, ReduceAxes({2, 3}));
    h.AddInput({1, 2, 2, 1}, DATA_TYPE_FLOAT, {1, 2, 3, 4});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // Values are squared once, however many axes are folded: 1 + 4 = 5 and 9 + 16 = 25. Squaring
    // again for the second axis would give 25 and 625.
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{5, 25}));
    // Squares written back into the input would show here as 1, 4, 9, 16.
    EXPECT_EQ(nimbo_test::ArmBlobValues(h.input(0)), (std::vector<float>{1, 2, 3, 4}));
}

// Straight on the acceleration: axes the layer would have normalised, a
// one-dim input and malformed calls.
TEST(ArmReduceTest, AxesAndShapesAsGiven) {
    nimbo_test::BlobFactory blobs;
    // Device type and format must be set before ArmBlobBytes is called, as the buffer size is
    // computed from the blob's description. Outputs pass an empty list.
    auto packed = [&](const DimsVector& dims, const std::vector<float>& values) {
        Blob* blob = blobs.Make(dims);
        blob->GetBlobDesc().device_type = DEVICE_ARM;
        blob->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
        blobs.Allocate(blob, nimbo_test::ArmBlobBytes(blob));
        nimbo_test::FillArmBlob(blob, values);
        return blob;
    };
    // [-1] on rank 4 is axis 3.
    Blob* in = packed({1, 1, 2, 3}, {1, 2, 3, 4, 5, 6});
    Blob* out = packed({1, 1, 2, 1}, {});
    // -1 + 4 = 3, so each row of three is summed: 1 + 2 + 3 = 6 and 4 + 5 + 6 = 15.
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_REDUCE_SUM, ReduceAxes({-1}).get(), nullptr, {in}, {out}, DEVICE_ARM), KRN_OK);
    EXPECT_EQ(nimbo_test::ArmBlobValues(out), (std::vector<float>{6, 15}));
    // [6] is read as [6, 1]: axis 0 leaves one value in lane 0.
    Blob* line = packed({6}, {1, 2, 3, 4, 5, 6});
    Blob* one = packed({1, 1}, {});
    // The six values lie along axis 0 and add up to 21.
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_REDUCE_SUM, ReduceAxes({0}).get(), nullptr, {line}, {one}, DEVICE_ARM), KRN_OK);
    EXPECT_EQ(BlobData<float>(one)[0], 21.0f);

    // The output is listed before the input. On rank 4 the valid axes are -4 to 3, so 4 and -5 are
    // the first outside. Reducing axis 2 would give {1, 1, 1, 3}, which the {1, 1, 2, 1} output
    // does not match. The int32 and bfp16 inputs are given no values, since the type alone must
    // cause the refusal.
    const struct {
        std::shared_ptr<ReduceLayerParam> param;
        Blob* output;
        Blob* input;
        int code;
        const char* message;
    } cases[] = {
        {ReduceAxes({4}), out, in, KRNERR_PARAM_ERR, "Error: reduce axis is invalid"},
        {ReduceAxes({-5}), out, in, KRNERR_PARAM_ERR, "Error: reduce axis is invalid"},
        {ReduceAxes({2}), out, in, KRNERR_PARAM_ERR, "Error: reduce output dims do not hold the result"},
        {ReduceAxes({3}), out, blobs.Make({1, 1, 2, 3}, DATA_TYPE_INT32), KRNERR_LAYER_ERR,
         "ARM Reduce: int32 is not supported"},
        {ReduceAxes({3}), out, blobs.Make({1, 1, 2, 3}, DATA_TYPE_BFP16), KRNERR_LAYER_ERR,
         "ARM Reduce: bfp16 is not supported"},
    };
    for (const auto& c : cases) {
        const Status status = nimbo_test::RunAcc(LAYER_REDUCE_SUM, c.param.get(), nullptr, {c.input}, {c.output},
                                                 DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

// Every member against the CPU device on random data, over shapes that reach
// the direct write, the plain output and the re-layout of a packed output.
TEST(ArmReduceTest, MatchesTheCpuDevice) {
    // With keep_dims 0, reducing axis 0 of {2, 3, 4, 5} gives {3, 4, 5}: the old height becomes
    // the channel axis, so the packed blocks of the input no longer line up with those of the
    // output. The axes {3, 1} also show that the list need not be sorted.
    const struct {
        DimsVector dims;
        std::vector<int> axes;
        int keep_dims;
    } cases[] = {
        {{1, 5, 3, 4}, {1}, 1},    {{2, 3, 4, 5}, {0}, 0},    {{2, 3, 3, 5}, {0}, 0},    {{1, 8, 4, 4}, {2, 3}, 0},
        {{2, 5, 3, 3}, {1}, 0},    {{2, 6, 3, 5}, {3, 1}, 1}, {{1, 13, 2, 7}, {2}, 1},   {{2, 3, 2, 2}, {0, 1, 2, 3}, 1},
        {{3, 7, 5}, {2}, 0},
    };
    for (LayerType type : kReduceTypes) {
        for (const auto& c : cases) {
            for (bool packed_output : {false, true}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " c" << c.dims[1] << " axes " << c.axes[0]
                                                << " keep " << c.keep_dims << " packed output " << packed_output);
                size_t count = 1;
                for (int d : c.dims) count *= d;
                // Products stay near 1, logarithms see positive sums.
                const std::vector<float> values = nimbo_test::RandomFloats(count, 17, 0.5f, 1.5f);
                // The values are drawn before this call, so both devices reduce the same numbers.
                nimbo_test::ExpectArmMatchesNaive(type, ReduceAxes(c.axes, c.keep_dims), [&](LayerHarness& h) {
                    // The lambda is called with either kind of harness. The cast yields null for
                    // the CPU one, which keeps its own layout; only the ARM harness takes a format
                    // for its input.
                    auto* arm = dynamic_cast<ArmLayerHarness*>(&h);
                    if (arm) {
                        arm->AddInput(c.dims, DATA_TYPE_FLOAT, values, "", DATA_FORMAT_NC4HW4);
                    } else {
                        h.AddInput(c.dims, DATA_TYPE_FLOAT, values);
                    }
                    Blob* out = h.AddOutput();
                    // Otherwise the output keeps the format AddOutput gave it. The comparison is
                    // by value, so both layouts must lead to the same result.
                    if (arm && packed_output) out->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
                });
            }
        }
    }
}

}  // namespace
}  // namespace krni
