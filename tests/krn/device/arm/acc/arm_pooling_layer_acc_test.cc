/*
 * Checks ARM max and average pooling against hand-computed windows and against the CPU device.
 * ArmPoolParam builds the param, and ArmLayerHarness or ExpectArmMatchesNaive runs the whole layer
 * for float, bfloat16 and int8. Params that must be refused go to an acceleration created directly
 * from the device, where Init stores the param and Reshape reports the error. The hand-made cases
 * pin down how borders, padding and int8 limits affect a result.
 */
#include "krn/device/arm/acc/arm_pooling_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

// pool_type 0 takes the maximum and 1 the average. Kernel and stride are square here; a test that
// needs other windows overwrites the lists afterwards.
std::shared_ptr<PoolingLayerParam> ArmPoolParam(int pool_type, int kernel, int stride, std::vector<int> pads,
                                                int ceil_mode = 0) {
    auto p = std::make_shared<PoolingLayerParam>();
    p->pool_type = pool_type;
    p->kernels = {kernel, kernel};
    // kernels_declared is a separate copy, so code that changes kernels later must copy it again
    // to keep the two equal.
    p->kernels_declared = p->kernels;
    p->strides = {stride, stride};
    p->pads = std::move(pads);
    p->ceil_mode = ceil_mode;
    p->kernel_dim_indices = {-1, -1};
    return p;
}

std::vector<float> PoolIota(int n) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

TEST(ArmPoolingTest, MaxThreeByThreeStrideTwoSplitsInteriorAndBorders) {
    ArmLayerHarness h(LAYER_POOLING, ArmPoolParam(0, 3, 2, {1, 1, 1, 1}));
    // One channel of 0..24 row-major and a second of its negatives.
    std::vector<float> values = PoolIota(25);
    // The negatives show that padding does not join the maximum as 0: output (0, 1) of this
    // channel is -1. The output is 3 by 3, since (5 + 2 - 3) / 2 + 1 = 3.
    for (int i = 0; i < 25; ++i) values.push_back(-static_cast<float>(i));
    h.AddInput({1, 2, 5, 5}, DATA_TYPE_FLOAT, values);
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // Output (0, 0) is the maximum of rows 0-1 and columns 0-1.
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{6, 8, 9, 16, 18, 19, 21, 23, 24,  //
                                                    0, -1, -3, -5, -6, -8, -15, -16, -18}));
}

TEST(ArmPoolingTest, AverageCountsOnlyCellsInside) {
    ArmLayerHarness h(LAYER_POOLING, ArmPoolParam(1, 3, 1, {1, 1, 1, 1}));
    // A constant input must stay constant. If padded cells counted in the divisor, a corner would
    // give 4 * 36 / 9 = 16 instead of 36.
    h.AddInput({1, 1, 3, 3}, DATA_TYPE_FLOAT, std::vector<float>(9, 36.0f));
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), std::vector<float>(9, 36.0f));
    // Ones but a 9 in the centre: the corner divides by 4, the edge by 6, the middle by 9.
    std::vector<float> ones(9, 1.0f);
    // The centre lies in every 3 x 3 window: a corner sums 3 + 9 = 12 over 4 cells, an edge 5 + 9
    // = 14 over 6, and the middle 8 + 9 = 17 over 9.
    ones[4] = 9.0f;
    // Only the values change, not the dims, so the layer can run Forward again without a new Init.
    nimbo_test::FillArmBlob(h.input(0), ones);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    EXPECT_FLOAT_EQ(out[0], 12.0f / 4);
    EXPECT_FLOAT_EQ(out[1], 14.0f / 6);
    EXPECT_FLOAT_EQ(out[4], 17.0f / 9);
}

TEST(ArmPoolingTest, Int8TruncatesAveragesAndStartsMaximaAtMinus127) {
    for (int pool_type : {0, 1}) {
        // 2 x 1 windows over the rows (-1, -2) and (-128, -128).
        auto param = ArmPoolParam(pool_type, 2, 2, {0, 0, 0, 0});
        // The first entry of kernels and strides runs along the width, so each window covers the
        // two values of one row.
        param->kernels = {2, 1};
        param->strides = {2, 1};
        param->kernels_declared = param->kernels;
        ArmLayerHarness h(LAYER_POOLING, param);
        h.AddInt8Input({1, 1, 2, 2}, {-1, -2, -128, -128}, {1.0f});
        h.AddOutput(h.blobs.MakeInt8({}, {}, {1.0f}, {0}, "pooled"));
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        // The average of -1 and -2 is -1.5, which truncates towards zero to -1. The maximum begins
        // at -127, so a window holding only -128 yields -127, while the average of the same window
        // is -128.
        const std::vector<float> want = pool_type == 0 ? std::vector<float>{-1, -127} : std::vector<float>{-1, -128};
        EXPECT_EQ(h.OutputValues(), want);
    }
}

TEST(ArmPoolingTest, RefusesHalfAdaptiveAndBrokenParams) {
    {
        ArmLayerHarness h(LAYER_POOLING, ArmPoolParam(0, 2, 2, {0, 0, 0, 0}));
        h.AddInput({1, 1, 2, 2}, DATA_TYPE_HALF);
        h.AddOutput("", DATA_TYPE_HALF);
        // DoForward computes no half: refused when the layer is made, naming it.
        const Status made = h.Init();
        EXPECT_EQ(static_cast<int>(made), KRNERR_LAYER_ERR);
        EXPECT_NE(made.message().find("layer layer (Pooling) has no half implementation on device 0x20"),
                  std::string::npos)
            << made.message();
    }
    // Creating the acceleration directly bypasses the layer, so these params reach Reshape exactly
    // as given.
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_ARM)->CreateLayerAcc(LAYER_POOLING));
    ASSERT_NE(acc, nullptr);
    auto adaptive = ArmPoolParam(1, 1, 1, {0, 0, 0, 0});
    adaptive->is_adaptive = 1;
    // Two pads where the other params carry four; the zero stride below has full lists but could
    // not advance a window.
    auto short_lists = ArmPoolParam(1, 1, 1, {0, 0});
    auto zero_stride = ArmPoolParam(1, 1, 0, {0, 0, 0, 0});
    nimbo_test::BlobFactory blobs;
    Blob* in = blobs.Make({1, 1, 2, 2});
    Blob* out = blobs.Make({1, 1, 2, 2});
    std::unique_ptr<Context> context(GetDevice(DEVICE_ARM)->CreateContext(0));
    const struct {
        PoolingLayerParam* param;
        int code;
        const char* message;
    } cases[] = {
        {adaptive.get(), KRNERR_LAYER_ERR, "arm pooling does not support adaptive pooling"},
        {short_lists.get(), KRNERR_PARAM_ERR, "Error: PoolingLayerParam is invalid"},
        {zero_stride.get(), KRNERR_PARAM_ERR, "Error: PoolingLayerParam is invalid"},
        {nullptr, KRNERR_PARAM_ERR, "Error: param is nil"},
    };
    // One acceleration serves all cases, so Init must come first each time to replace the previous
    // param. Its status is not read; the code and message are taken from Reshape, also for the
    // null param.
    for (const auto& c : cases) {
        acc->Init(context.get(), c.param, nullptr, {in}, {out});
        const Status status = acc->Reshape({in}, {out});
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

// Against the CPU device on random data, with remainders in channels and
// widths, ceil mode and uneven pads, in every precision.
TEST(ArmPoolingTest, MatchesTheCpuDevice) {
    struct Case {
        int pool_type, kernel, stride;
        std::vector<int> pads;
        int ceil_mode;
        DimsVector dims;
    };
    // A kernel of 0 marks the global case, which the loop turns into is_global. Channel counts 1,
    // 4, 5, 6, 8, 3 and 13 cover full and partly filled blocks.
    const Case cases[] = {
        {0, 3, 2, {1, 1, 1, 1}, 0, {1, 5, 9, 7}},  {1, 3, 2, {1, 1, 1, 1}, 1, {2, 3, 8, 8}},
        {0, 2, 2, {0, 0, 0, 0}, 1, {1, 8, 7, 5}},  {1, 3, 1, {0, 1, 1, 0}, 0, {1, 13, 6, 6}},
        {0, 3, 1, {2, 2, 2, 2}, 0, {1, 1, 4, 4}},  {1, 5, 3, {2, 1, 0, 2}, 1, {1, 4, 11, 10}},
        {1, 0, 1, {0, 0, 0, 0}, 0, {1, 6, 5, 7}},
    };
    for (const Case& c : cases) {
        for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_BFP16, DATA_TYPE_INT8}) {
            SCOPED_TRACE(testing::Message() << "pool " << c.pool_type << " k" << c.kernel << " s" << c.stride
                                            << " c" << c.dims[1] << " type " << type);
            auto param = ArmPoolParam(c.pool_type, c.kernel, c.stride, c.pads, c.ceil_mode);
            if (c.kernel == 0) {
                param->is_global = 1;
            }
            const size_t count = c.dims[0] * c.dims[1] * c.dims[2] * c.dims[3];
            std::vector<float> values = nimbo_test::RandomFloats(count, 7, -4.0f, 4.0f);
            if (type == DATA_TYPE_INT8) {
                // Values within -4 to 4 times 30 stay within -120 to 120, so the later conversion
                // to int8_t cannot overflow. Truncating here makes them whole numbers first.
                for (float& v : values) v = static_cast<float>(static_cast<int>(v * 30));
            }
            nimbo_test::ExpectArmMatchesNaive(LAYER_POOLING, param, [&](LayerHarness& h) {
                if (type == DATA_TYPE_INT8) {
                    // Input and output are given the same 0.5, so pooling needs no change of scale
                    // between them.
                    h.AddInt8Input(c.dims, std::vector<int8_t>(values.begin(), values.end()), {0.5f});
                    h.AddOutput(h.blobs.MakeInt8({}, {}, {0.5f}, {0}, "pooled"));
                } else {
                    h.AddInput(c.dims, type, values);
                    h.AddOutput("", type);
                }
            });
        }
    }
}

}  // namespace
}  // namespace krni
