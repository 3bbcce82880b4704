#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

TEST(NormalizationLayerTest, LayerNormChecksScaleAndBiasAgainstTrailingDims) {
    struct Case {
        DimsVector x, scale, bias;
        int count;
        const char* message;  // null: OK
    };
    const char* kScaleBias = "LayerNormLayer has invalid dims for input blob of scale or bias";
    const char* kInput = "LayerNormLayer has invalid dims for input blob";
    const Case cases[] = {
        {{2, 10, 64}, {64}, {64}, 1, nullptr},
        {{2, 10, 64}, {10, 64}, {10, 64}, 2, nullptr},
        {{2, 10, 64}, {64}, {32}, 1, kScaleBias},
        {{2, 10, 64}, {10, 64}, {10, 64}, 1, kScaleBias},
        {{2, 10, 32}, {64}, {64}, 1, kInput},
        {{64}, {1, 64}, {1, 64}, 2, kInput},
        {{2, 10, 64}, {}, {}, 0, kScaleBias},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.x) + " " + ::testing::PrintToString(c.scale));
        auto param = std::make_shared<LayerNormLayerParam>();
        param->reduce_dims_size = c.count;
        LayerHarness h(LAYER_LAYER_NORM, param);
        h.AddInput(c.x);
        h.AddInput(c.scale);
        h.AddInput(c.bias);
        h.AddOutput();
        Status status = h.InferShapes();
        if (!c.message) {
            ASSERT_EQ(status, KRN_OK) << status.message();
            EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.x);
        } else {
            EXPECT_EQ(status, KRNERR_PARAM_ERR);
            EXPECT_EQ(status.message(), c.message);
            EXPECT_TRUE(h.output(0)->GetBlobDesc().dims.empty());
        }
    }

    auto param = std::make_shared<LayerNormLayerParam>();
    param->reduce_dims_size = 1;
    LayerHarness two(LAYER_LAYER_NORM, param);
    two.AddInput({2, 64});
    two.AddInput({64});
    two.AddOutput();
    EXPECT_EQ(two.InferShapes().message(), "LayerNormLayer has no input blob of scale or bias");

    LayerHarness bare(LAYER_LAYER_NORM);
    bare.AddInput({2, 64});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "LayerNormLayerParam is nil");
}

TEST(NormalizationLayerTest, SameShapeKindsCopyInputDimsAndType) {
    struct Case {
        LayerType type;
        DimsVector dims;
        DataType data_type;
    };
    const Case cases[] = {{LAYER_GROUP_NORM, {1, 32, 7, 7}, DATA_TYPE_FLOAT},
                          {LAYER_LRN, {1, 32, 7, 7}, DATA_TYPE_FLOAT},
                          {LAYER_SOFTMAX, {1, 1000}, DATA_TYPE_HALF},
                          {LAYER_LOGSOFTMAX, {2, 3, 4, 5, 6}, DATA_TYPE_FLOAT},
                          {LAYER_NORMALIZE, {1, 16, 3, 3}, DATA_TYPE_FLOAT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // No parameter record of the kind: these layers never read it.
        LayerHarness h(c.type);
        h.AddInput(c.dims, c.data_type);
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.dims);
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, c.data_type);
    }
    // A node without inputs is refused rather than read out of range.
    LayerHarness empty(LAYER_NORMALIZE, std::make_shared<NormalizeLayerParam>());
    empty.AddOutput();
    EXPECT_EQ(empty.InferShapes(), KRNERR_LAYER_ERR);
}

// Every device reads the axis by this rule, so it is refused here when the
// instance is made or reshaped: an axis past the rank wrapped onto another dim
// on some devices and was refused on others.
TEST(NormalizationLayerTest, SoftmaxKindsRefuseAnAxisNamingNoDim) {
    struct Case {
        DimsVector dims;
        int axis;
        bool named;
    };
    const Case cases[] = {
        {{1, 6}, 1, true},       {{1, 6}, -1, true},       {{1, 6}, -2, true},       {{1, 6}, 2, false},
        {{1, 6}, 3, false},      {{1, 6}, -3, false},      {{1, 6}, INT_MAX, false}, {{1, 6}, INT_MIN, false},
        {{2, 3, 4, 5}, 3, true}, {{2, 3, 4, 5}, 4, false}, {{}, 0, false},
    };
    for (LayerType type : {LAYER_SOFTMAX, LAYER_LOGSOFTMAX}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << type << " " << ::testing::PrintToString(c.dims) << " axis " << c.axis);
            std::shared_ptr<LayerParam> param;
            if (type == LAYER_SOFTMAX) {
                auto softmax = std::make_shared<SoftmaxLayerParam>();
                softmax->axis = c.axis;
                param = softmax;
            } else {
                auto log_softmax = std::make_shared<LogSoftmaxLayerParam>();
                log_softmax->axis = c.axis;
                param = log_softmax;
            }
            LayerHarness h(type, param);
            h.AddInput(c.dims);
            h.AddOutput();
            testing::internal::CaptureStderr();
            const Status status = h.InferShapes();
            testing::internal::GetCapturedStderr();
            if (c.named) {
                EXPECT_EQ(status, KRN_OK) << status.description();
                continue;
            }
            EXPECT_EQ(status, KRNERR_PARAM_ERR);
            EXPECT_EQ(status.message(), std::string(type == LAYER_SOFTMAX ? "SoftmaxLayer" : "LogSoftmaxLayer") +
                                            " layer: axis " + std::to_string(c.axis) + " names no dim of a rank-" +
                                            std::to_string(c.dims.size()) + " input");
        }
    }
}

}  // namespace
}  // namespace krni
