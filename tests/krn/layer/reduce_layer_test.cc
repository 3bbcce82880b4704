/*
 * Runs shape inference for three reduce layer types through LayerHarness: a record and input dims
 * go in, InferShapes runs, and the dims are read from the output blob. The normalised axes are
 * read back through GetAccParam, while the model's own record must stay as given. Failing cases
 * capture stderr too, so the returned status and the logged line are checked separately.
 */
#include "krn/layer/reduce_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

TEST(ReduceLayerTest, OutputDimsAndNormalisedAxes) {
    struct Case {
        std::vector<int> axes;
        int keep_dims;
        int all_reduce;
        DimsVector output;
        std::vector<int> stored_axes;
        int stored_all_reduce;
    };
    // Over {2, 3, 4, 5}, -1 is stored as 3 and -3 as 1. So {1, -3} names axis 1 twice: both
    // entries are stored, but the extent is dropped once, giving {2, 4, 5}. An empty list reduces
    // over all four axes and turns all_reduce on; without keep_dims the result has no dims.
    const Case cases[] = {
        {{1}, 1, 0, {2, 1, 4, 5}, {1}, 0},
        {{-1}, 0, 0, {2, 3, 4}, {3}, 0},
        {{1, -3}, 0, 0, {2, 4, 5}, {1, 1}, 0},
        {{}, 1, 0, {1, 1, 1, 1}, {0, 1, 2, 3}, 1},
        {{}, 0, 0, {}, {0, 1, 2, 3}, 1},
        // all_reduce replaces the given axes.
        {{2}, 1, 1, {1, 1, 1, 1}, {0, 1, 2, 3}, 1},
        {{0, 2}, 0, 0, {3, 5}, {0, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.axes) + " keep " + std::to_string(c.keep_dims));
        auto param = std::make_shared<ReduceLayerParam>();
        param->axes = c.axes;
        param->keep_dims = c.keep_dims;
        param->all_reduce = c.all_reduce;
        LayerHarness h(LAYER_REDUCE_MEAN, param);
        h.AddInput({2, 3, 4, 5});
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
        const auto* acc = static_cast<const ReduceLayerParam*>(h.layer()->GetAccParam());
        EXPECT_EQ(acc->axes, c.stored_axes);
        EXPECT_EQ(acc->all_reduce, c.stored_all_reduce);
        EXPECT_EQ(param->axes, c.axes);
    }
}

TEST(ReduceLayerTest, Refusals) {
    // Rank 4 accepts -4 to 3, so these are the nearest values outside each end. The valid -1
    // before them would show up as 3 if a half-normalised list were written back.
    for (int axis : {4, -5}) {
        SCOPED_TRACE(axis);
        auto param = std::make_shared<ReduceLayerParam>();
        param->axes = {-1, axis};
        LayerHarness h(LAYER_REDUCE_SUM, param);
        h.AddInput({2, 3, 4, 5});
        h.AddOutput()->GetBlobDesc().dims = {7};
        ::testing::internal::CaptureStderr();
        Status status = h.InferShapes();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), "Error: layer param axis is invalid");
        EXPECT_NE(log.find("Error: layer param axis is invalid"), std::string::npos);
        // The model's axes stay as given (a second run refuses them again);
        // the output is untouched.
        EXPECT_EQ(param->axes, (std::vector<int>{-1, axis}));
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{7}));
    }

    // No record is attached, which is refused with a message of its own.
    LayerHarness bare(LAYER_REDUCE_MAX);
    bare.AddInput({2, 3});
    bare.AddOutput();
    ::testing::internal::CaptureStderr();
    Status status = bare.InferShapes();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: Reduce may not support axes != 1, depend on device");

    // ignore_error silences the line, not the status.
    ::testing::internal::CaptureStderr();
    status = bare.layer()->InferOutputShape(true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
}

}  // namespace
}  // namespace krni
