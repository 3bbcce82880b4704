/*
 * Checks shape inference for the reformat layer and the two fused CBAM layers. Each test feeds
 * input dims through LayerHarness and reads the dims and data type back from the output blobs.
 * Reformat pairs outputs with inputs by index, while the CBAM layers give both outputs the same
 * dims from one input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

TEST(ReformatLayerTest, EachOutputKeepsItsInputDimsAndTakesTheTargetType) {
    auto param = std::make_shared<ReformatLayerParam>();
    param->src_type = DATA_TYPE_FLOAT;
    param->dst_type = DATA_TYPE_INT8;
    LayerHarness h(LAYER_REFORMAT, param);
    h.AddInput({1, 3, 4, 5});
    h.AddInput({2, 8});
    h.AddOutput();
    h.AddOutput();
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 3, 4, 5}));
    EXPECT_EQ(h.output(1)->GetBlobDesc().dims, (DimsVector{2, 8}));
    EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT8);
    EXPECT_EQ(h.output(1)->GetBlobDesc().data_type, DATA_TYPE_INT8);

    // Two inputs with one output leave the second input without a partner, so the counts must
    // match.
    LayerHarness short_of_outputs(LAYER_REFORMAT, param);
    short_of_outputs.AddInput({1, 3});
    short_of_outputs.AddInput({1, 3});
    short_of_outputs.AddOutput();
    EXPECT_EQ(short_of_outputs.InferShapes(), KRNERR_PARAM_ERR);

    LayerHarness without_param(LAYER_REFORMAT);
    without_param.AddInput({1, 3});
    without_param.AddOutput();
    EXPECT_EQ(without_param.InferShapes(), KRNERR_PARAM_ERR);
}

TEST(CbamFusedLayersTest, OutputDims) {
    struct Case {
        LayerType type;
        DimsVector input;
        int code;
        DimsVector output;
    };
    // For a {1, 64, 28, 28} input the reduce form keeps the 28 x 28 plane and sets the channels to
    // 2, while the pooling form keeps the 64 channels and shrinks the plane to 1 x 1. Inputs of
    // rank 3 and rank 1 are refused.
    const Case cases[] = {
        {LAYER_CBAM_FUSED_REDUCE, {1, 64, 28, 28}, KRN_OK, {1, 2, 28, 28}},
        {LAYER_CBAM_FUSED_POOLING, {1, 64, 28, 28}, KRN_OK, {1, 64, 1, 1}},
        {LAYER_CBAM_FUSED_REDUCE, {1, 64, 28}, KRNERR_PARAM_ERR, {}},
        {LAYER_CBAM_FUSED_POOLING, {64}, KRNERR_PARAM_ERR, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        LayerHarness h(c.type, std::make_shared<PoolingLayerParam>());
        // Half is passed in so that the check below shows the output type following the input.
        h.AddInput(c.input, DATA_TYPE_HALF);
        h.AddOutput();
        h.AddOutput();
        ASSERT_EQ(static_cast<int>(h.InferShapes()), c.code);
        if (c.code == KRN_OK) {
            EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
            EXPECT_EQ(h.output(1)->GetBlobDesc().dims, c.output);
            EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_HALF);
        }
    }
}

}  // namespace
}  // namespace krni
