#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

TEST(IndexingLayerTest, ArgMaxOrMinNormalisesItsAxis) {
    struct Case {
        int axis, keep_dims;
        DimsVector output;
        int stored_axis;
    };
    const Case cases[] = {{-1, 1, {2, 3, 1}, 2}, {-1, 0, {2, 3}, 2}, {0, 1, {1, 3, 4}, 0}, {1, 0, {2, 4}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.axis) + " keep " + std::to_string(c.keep_dims));
        auto param = std::make_shared<ArgMaxOrMinLayerParam>();
        param->axis = c.axis;
        param->keep_dims = c.keep_dims;
        LayerHarness h(LAYER_ARG_MAX_OR_MIN, param);
        h.AddInput({2, 3, 4});
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
        EXPECT_EQ(static_cast<const ArgMaxOrMinLayerParam*>(h.layer()->GetAccParam())->axis, c.stored_axis);
        EXPECT_EQ(param->axis, c.axis);
    }

    for (int axis : {3, -4}) {
        auto param = std::make_shared<ArgMaxOrMinLayerParam>();
        param->axis = axis;
        LayerHarness h(LAYER_ARG_MAX_OR_MIN, param);
        h.AddInput({2, 3, 4});
        h.AddOutput();
        Status status = h.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << axis;
        EXPECT_EQ(status.message(), "Error: layer param axis is invalid");
        EXPECT_EQ(param->axis, axis);
    }
    LayerHarness bare(LAYER_ARG_MAX_OR_MIN);
    bare.AddInput({2, 3});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

TEST(IndexingLayerTest, CastTakesItsTargetType) {
    auto param = std::make_shared<CastLayerParam>();
    param->to = DATA_TYPE_INT32;
    param->from = 5;
    LayerHarness h(LAYER_CAST, param);
    h.AddInput({1, 3});
    h.AddOutput();
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 3}));
    EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    EXPECT_EQ(param->from, DATA_TYPE_FLOAT);

    for (int to : {9, -1}) {
        param->to = to;
        LayerHarness bad(LAYER_CAST, param);
        bad.AddInput({1, 3});
        bad.AddOutput();
        Status status = bad.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << to;
        EXPECT_EQ(status.message(), "CastLayer has invalid data type");
    }

    // Without its record both steps refuse.
    LayerHarness bare(LAYER_CAST);
    bare.AddInput({1, 3});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
    EXPECT_EQ(bare.layer()->InferOutputShape(true).message(), "Error: param is nil");
}

TEST(IndexingLayerTest, FirstInputShapeLayersAndTheirTypes) {
    struct Case {
        LayerType type;
        DataType output_type;
    };
    const Case cases[] = {{LAYER_BITSHIFT, DATA_TYPE_INT32},
                          {LAYER_SCATTER, DATA_TYPE_INT32},
                          {LAYER_SCATTER_ND, DATA_TYPE_INT32},
                          {LAYER_INVERSE, DATA_TYPE_INT32},
                          {LAYER_SCATTER_ELEMENTS, DATA_TYPE_FLOAT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LayerHarness h(c.type);
        h.AddInput({2, 3, 4}, DATA_TYPE_INT32);
        h.AddInput({1, 2}, DATA_TYPE_INT32);
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{2, 3, 4}));
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, c.output_type);
    }
}

// A layer over input [2, 3] and a second input "operand" whose constant has
// the given type and values (none: not constant).
struct ConstantInput {
    ConstantInput(LayerType type, std::shared_ptr<LayerParam> param, DataType constant_type,
                  const std::vector<float>& values, bool constant = true, int extra_inputs = 0)
        : harness(type, std::move(param)) {
        harness.AddInput({2, 3});
        const DimsVector dims = {std::max(1, static_cast<int>(values.size()))};
        harness.AddInput(dims, constant_type, values, "operand");
        if (constant && values.empty()) {
            auto empty = std::make_shared<RawBuffer>();
            empty->SetDataType(constant_type);
            harness.constants["operand"] = empty;
        } else if (constant) {
            harness.AddConstant("operand", dims, constant_type, values);
        }
        for (int i = 0; i < extra_inputs; ++i) {
            harness.AddInput({1}, DATA_TYPE_FLOAT, {6}, "upper");
            harness.AddConstant("upper", {1}, DATA_TYPE_FLOAT, {6});
        }
        harness.AddOutput();
    }
    LayerHarness harness;
};

TEST(IndexingLayerTest, PowTakesItsExponentFromAConstant) {
    struct Case {
        DataType constant_type;
        std::vector<float> values;
        bool constant;
        float exponent;
        std::string failure;
    };
    const Case cases[] = {
        {DATA_TYPE_FLOAT, {2.0f}, true, 2.0f, ""},
        {DATA_TYPE_FLOAT, {2.0f}, false, 3.0f, ""},
        {DATA_TYPE_FLOAT, {2.0f, 4.0f}, true, 2.0f, "PowLayer only dont support broad cast right now"},
        {DATA_TYPE_HALF, {2.0f}, true, 3.0f, "ClipLayer has invalid data type for min value"},
        {DATA_TYPE_FLOAT, {}, true, 3.0f, "PowLayer constant is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values) + c.failure);
        auto param = std::make_shared<PowLayerParam>();
        param->exponent = 3.0f;
        ConstantInput k(LAYER_POWER, param, c.constant_type, c.values, c.constant);
        Status status = k.harness.InferShapes();
        if (c.failure.empty()) {
            ASSERT_EQ(status, KRN_OK);
            EXPECT_EQ(k.harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 3}));
        } else {
            EXPECT_EQ(status, KRNERR_PARAM_ERR);
            EXPECT_EQ(status.message(), c.failure);
        }
        EXPECT_EQ(param->exponent, c.exponent);
    }

    LayerHarness bare(LAYER_POWER);
    bare.AddInput({2});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

TEST(IndexingLayerTest, ClipTakesItsBoundsFromConstants) {
    auto param = std::make_shared<ClipLayerParam>();
    ConstantInput bounds(LAYER_CLIP, param, DATA_TYPE_FLOAT, {0.0f}, true, 1);
    ASSERT_EQ(bounds.harness.InferShapes(), KRN_OK);
    EXPECT_EQ(param->min, 0.0f);
    EXPECT_EQ(param->max, 6.0f);
    EXPECT_EQ(bounds.harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 3}));

    struct Case {
        DataType constant_type;
        std::vector<float> values;
        std::string failure;
    };
    const Case cases[] = {
        {DATA_TYPE_INT32, {1.0f}, "ClipLayer has invalid data type for min value"},
        {DATA_TYPE_FLOAT, {}, "ClipLayer constant is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        auto clip = std::make_shared<ClipLayerParam>();
        ConstantInput k(LAYER_CLIP, clip, c.constant_type, c.values);
        Status status = k.harness.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.failure);
    }

    // A non-constant bound leaves the record alone.
    auto kept = std::make_shared<ClipLayerParam>();
    kept->min = -1.0f;
    ConstantInput none(LAYER_CLIP, kept, DATA_TYPE_FLOAT, {5.0f}, false);
    ASSERT_EQ(none.harness.InferShapes(), KRN_OK);
    EXPECT_EQ(kept->min, -1.0f);

    LayerHarness bare(LAYER_CLIP);
    bare.AddInput({2});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

}  // namespace
}  // namespace krni
