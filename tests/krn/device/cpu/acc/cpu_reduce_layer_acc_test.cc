#include "krn/device/cpu/acc/cpu_reduce_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

std::shared_ptr<ReduceLayerParam> Axes(std::vector<int> axes, int keep_dims = 0) {
    auto param       = std::make_shared<ReduceLayerParam>();
    param->axes      = std::move(axes);
    param->keep_dims = keep_dims;
    return param;
}

TEST(CpuReduceLayerAccTest, StepsFollowTheSortedAxes) {
    nimbo_test::BlobFactory blobs;
    Blob* input = blobs.Make({2, 3, 4, 5});
    for (auto axes : {std::vector<int>{1, 3}, std::vector<int>{3, 1}}) {
        std::vector<ReduceStep> steps;
        auto param = Axes(axes);
        ASSERT_EQ(CalculateReduceDims(input, param.get(), steps), KRN_OK);
        EXPECT_EQ(steps, (std::vector<ReduceStep>{ReduceStep(2, 3, 20), ReduceStep(8, 5, 1)}));
    }
    LayerHarness h(LAYER_REDUCE_SUM, Axes({3, 1}));
    h.AddInput({2, 3, 4, 5}, DATA_TYPE_FLOAT, std::vector<float>(120, 1.0f));
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), std::vector<float>(8, 15.0f));
}

TEST(CpuReduceLayerAccTest, KindsOnOneAxis) {
    struct Case {
        LayerType type;
        std::vector<float> x;
        double expected;
    };
    const Case cases[] = {
        {LAYER_REDUCE_SUM, {1, 2, 3}, 6},
        {LAYER_REDUCE_MEAN, {1, 2, 6}, 3},
        {LAYER_REDUCE_MAX, {-5, -2, -9}, -2},
        {LAYER_REDUCE_MIN, {5, 2, 9}, 2},
        {LAYER_REDUCE_PROD, {2, 3, -4}, -24},
        {LAYER_REDUCE_L1, {-1, 2, -3}, 6},
        {LAYER_REDUCE_L2, {3, 4, 0}, 5},
        {LAYER_REDUCE_SUM_SQUARE, {1, 2, 3}, 14},
        {LAYER_REDUCE_LOG_SUM, {1, 2, 3}, std::log(6.0)},
        {LAYER_REDUCE_LOG_SUM_EXP, {1000, 1000, -1e30f}, 1000 + std::log(2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LayerHarness h(c.type, Axes({1}));
        h.AddInput({1, 3}, DATA_TYPE_FLOAT, c.x);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_NEAR(h.OutputValues()[0], c.expected, 1e-5 * (1 + std::fabs(c.expected)));
    }
}

TEST(CpuReduceLayerAccTest, PostPassRunsOnceOverSeveralAxes) {
    // L2 over both axes of [[3, 0], [0, 4]] is 5 (a root per axis would give 5 too
    // only by chance; the sum of squares 25 must be rooted once).
    LayerHarness h(LAYER_REDUCE_L2, Axes({0, 1}));
    h.AddInput({2, 2}, DATA_TYPE_FLOAT, {3, 2, 2, 4});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_NEAR(h.OutputValues()[0], std::sqrt(33.0), 1e-5);
}

TEST(CpuReduceLayerAccTest, Int32MeanTruncatesAndInt8IsRefused) {
    LayerHarness mean(LAYER_REDUCE_MEAN, Axes({0}));
    mean.AddInput({2}, DATA_TYPE_INT32, {1, 2});
    mean.AddOutput();
    ASSERT_EQ(mean.Init(), KRN_OK);
    ASSERT_EQ(mean.Forward(), KRN_OK);
    EXPECT_EQ(BlobData<int>(mean.output(0))[0], 1);

    // Int8 values without scales: refused when the layer is made.
    LayerHarness int8(LAYER_REDUCE_SUM, Axes({0}));
    int8.AddInput({2}, DATA_TYPE_INT8, {1, 2});
    int8.AddOutput();
    const Status status = int8.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(),
              "layer layer (Reduce_Sum) computes float or quantised int8 or int32 data only: blob input0 holds int8");
}

// int32 data is reduced over all its axes at once, truncated once: a mean
// over two axes is the mean of all the values, not of truncated row means,
// and a log of a sum of exponentials keeps every term below the maximum's 1.
TEST(CpuReduceLayerAccTest, Int32ReductionsTruncateOnlyTheirResult) {
    struct Case {
        LayerType type;
        DimsVector dims;
        std::vector<int> axes;
        std::vector<float> x;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Row means 1 and 2 would give 1; all four values give 8 / 4.
        {LAYER_REDUCE_MEAN, {2, 2}, {0, 1}, {1, 2, 2, 3}, {2}},
        // Over axes 0 and 2 of [2,2,2]: the kept axis 1 comes out in order.
        {LAYER_REDUCE_MEAN, {2, 2, 2}, {2, 0}, {1, 2, 5, 6, 2, 3, 6, 8}, {2, 6}},
        // -2 + log(1 + e^-1 + e^-2) = -1.59; per term truncation gave -2.
        {LAYER_REDUCE_LOG_SUM_EXP, {3}, {0}, {-2, -3, -4}, {-1}},
        // log(4) = 1.39 over both axes; row by row, log(2) truncated twice gave 0.
        {LAYER_REDUCE_LOG_SUM_EXP, {2, 2}, {0, 1}, {0, 0, 0, 0}, {1}},
        // The wrapping kinds over two axes are unchanged.
        {LAYER_REDUCE_SUM, {2, 3}, {1, 0}, {1, 2, 3, 4, 5, 6}, {21}},
        {LAYER_REDUCE_PROD, {2, 2, 2}, {0, 2}, {1, 2, 3, 4, 5, 6, 7, 8}, {1 * 2 * 5 * 6, 3 * 4 * 7 * 8}},
        {LAYER_REDUCE_MAX, {2, 3}, {0}, {1, 9, 3, 4, 5, -6}, {4, 9, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " over " << testing::PrintToString(c.axes));
        LayerHarness h(c.type, Axes(c.axes));
        h.AddInput(c.dims, DATA_TYPE_INT32, c.x);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const int* out = BlobData<int>(h.output(0));
        EXPECT_EQ(std::vector<int>(out, out + c.expected.size()), c.expected);
    }
}

// An input of no element leaves nothing to reduce into an output that holds
// some (a scalar over every axis, or the kept axes after an empty one): the
// acc refuses it and writes nothing, whatever a layer in front of it let
// through; an output of no element is simply left empty.
TEST(CpuReduceLayerAccTest, NothingToReduceIsRefused) {
    struct Case {
        std::vector<int> axes;
        DimsVector output;
        int code;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, {}, KRNERR_PARAM_ERR},
        {{1, 2}, {1, 1, 1, 4}, KRNERR_PARAM_ERR},
        {{1}, {1, 1, 0, 4}, KRN_OK},
    };
    for (LayerType type : {LAYER_REDUCE_MAX, LAYER_REDUCE_SUM, LAYER_REDUCE_MEAN}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << type << " over " << testing::PrintToString(c.axes));
            nimbo_test::BlobFactory blobs;
            Blob* input = blobs.Make({1, 3, 0, 4});
            Blob* output = blobs.Make(c.output);
            auto param = Axes(c.axes);
            testing::internal::CaptureStderr();
            const Status status = nimbo_test::RunAcc(type, param.get(), nullptr, {input}, {output});
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(status, c.code) << status.description();
            if (c.code != KRN_OK) {
                EXPECT_EQ(status.message(), "Error: CpuReduceLayerAcc input holds no element");
                EXPECT_EQ(BlobFactory::Values(output), std::vector<float>(BlobFactory::Values(output).size(), 0.0f));
            }
        }
    }
}

}  // namespace
}  // namespace krni
