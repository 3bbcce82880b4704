/*
 * Checks the shape step of the normalization layers and of other layers whose weights run along
 * the channels. Each test fills a table with records, weights and input dims, runs InferShapes on
 * a LayerHarness per row, and compares the status with an expected refusal, where null stands for
 * success. The accepted shapes copy the input to the output; the refused ones must name the layer
 * and the value that does not fit. Weights arrive in two ways, as a resource for batch norm,
 * scale, PReLU and bias add, and as further inputs for layer norm and group norm.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/bias_add_layer_param.h"
#include "krn/interpreter/layer_param/group_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

// The layer's shape step succeeds (`refusal` null) or refuses with that
// message.
void ExpectShapeStep(LayerHarness& h, const char* refusal) {
    // The message is compared whole, and the code is fixed to KRNERR_PARAM_ERR, so a refusal with
    // another code has to be checked by the test itself. Stderr is not captured here; a caller
    // that wants it quiet does so around the call.
    const Status status = h.InferShapes();
    if (!refusal) {
        EXPECT_EQ(status, KRN_OK) << status.description();
    } else {
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), refusal);
    }
}

TEST(NormalizationLayerTest, LayerNormChecksScaleAndBiasAgainstTrailingDims) {
    struct Case {
        DimsVector x, scale, bias;
        // The number of trailing dims of X that scale and bias must match, stored as
        // reduce_dims_size.
        int count;
        const char* message;  // null: OK
    };
    const char* kScaleBias = "LayerNormLayer has invalid dims for input blob of scale or bias";
    const char* kInput = "LayerNormLayer has invalid dims for input blob";
    // Scale and bias must have the same dims and exactly `count` of them, so {10, 64} passes with
    // 2 and fails with 1. They are then matched against the end of X, where 64 against 32 fails. A
    // count of 2 on the one-dim X {64} asks for more dims than it has, and a count of 0 is refused
    // even though the empty scale and bias agree with it.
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
            // A refused shape step must leave the output without dims, so that nothing reads a
            // half-built shape.
            EXPECT_TRUE(h.output(0)->GetBlobDesc().dims.empty());
        }
    }

    // The scale {64} fits here, so the refusal comes from the absent third input alone.
    auto param = std::make_shared<LayerNormLayerParam>();
    param->reduce_dims_size = 1;
    LayerHarness two(LAYER_LAYER_NORM, param);
    two.AddInput({2, 64});
    two.AddInput({64});
    two.AddOutput();
    EXPECT_EQ(two.InferShapes().message(), "LayerNormLayer has no input blob of scale or bias");

    // With no record there is no count to compare against, and this is reported ahead of the
    // missing scale and bias.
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
    // The softmax row uses half floats to show that the output type follows the input and is not a
    // fixed float. The ranks run from 2 to 5.
    const Case cases[] = {{LAYER_GROUP_NORM, {1, 32, 7, 7}, DATA_TYPE_FLOAT},
                          {LAYER_LRN, {1, 32, 7, 7}, DATA_TYPE_FLOAT},
                          {LAYER_SOFTMAX, {1, 1000}, DATA_TYPE_HALF},
                          {LAYER_LOGSOFTMAX, {2, 3, 4, 5, 6}, DATA_TYPE_FLOAT},
                          {LAYER_NORMALIZE, {1, 16, 3, 3}, DATA_TYPE_FLOAT}};
    for (const Case& c : cases) {
        // The type is the trace, since it is what sets the rows apart.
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
    // An empty input list gives KRNERR_LAYER_ERR, unlike the refusals of bad parameters elsewhere
    // in these tests, which give KRNERR_PARAM_ERR.
    EXPECT_EQ(empty.InferShapes(), KRNERR_LAYER_ERR);
}

// The kinds whose weights go along the channels check their counts in the
// shape step, for every device, when the instance is made and at every
// reshape: one per channel, or one shared where the kind spreads one value;
// an input without channels is refused too.
TEST(NormalizationLayerTest, ChannelWeightCountsFitTheInputsChannels) {
    const auto affine = [](std::vector<float> scale, std::vector<float> bias) {
        auto weights = std::make_shared<BatchNormLayerResource>();
        weights->scale_handle = BlobFactory::Buffer(scale);
        // An empty bias list leaves the handle as constructed, which the layer counts as 0 bias
        // values.
        if (!bias.empty()) {
            weights->bias_handle = BlobFactory::Buffer(bias);
        }
        return weights;
    };
    // A count of 0 still sets a slope handle, but one that holds no values; the shared PReLU case
    // without a slope relies on this.
    const auto slopes = [](size_t count) {
        auto weights = std::make_shared<PReluLayerResource>();
        weights->slope_handle = BlobFactory::Buffer(std::vector<float>(count, 0.5f));
        return weights;
    };
    const auto prelu = [](int shared) {
        auto param = std::make_shared<PReluLayerParam>();
        param->channel_shared = shared;
        return param;
    };
    // Two values, used by two cases: they fit the 2 channels of {1, 2, 3, 3} and not the 4 of {1,
    // 4, 3, 3}.
    auto bias_add = std::make_shared<BiasAddLayerResource>();
    bias_add->bias_handle = BlobFactory::Buffer({1.0f, 2.0f});
    struct Case {
        const char* name;
        LayerType type;
        std::shared_ptr<LayerParam> param;
        std::shared_ptr<LayerResource> resource;
        DimsVector dims;
        const char* refusal;  // null: OK
    };
    // Channels are dim 1. For batch norm, one scale with one bias is shared and three with three
    // go per channel, but one scale with three biases is refused, so the two counts must agree
    // when there is a bias. The PReLU flag lifts the comparison with the channels, as 3 slopes
    // pass for 5 channels, yet at least one slope must exist. A single slope is shared even
    // without the flag, though an input of one dim still fails for want of channels.
    const Case cases[] = {
        {"batch norm per channel", LAYER_BATCH_NORM, nullptr, affine({1, 2, 3}, {1, 2, 3}), {1, 3, 2, 2}, nullptr},
        {"batch norm without a bias", LAYER_BATCH_NORM, nullptr, affine({1, 2, 3}, {}), {1, 3, 2, 2}, nullptr},
        {"batch norm shared", LAYER_BATCH_NORM, nullptr, affine({2}, {1}), {1, 3, 2, 2}, nullptr},
        {"batch norm, one scale and a bias per channel",
         LAYER_BATCH_NORM,
         nullptr,
         affine({2}, {1, 2, 3}),
         {1, 3, 2, 2},
         "BatchNormLayer layer: the scale holds 1 and the bias 3 values for 3 channels"},
        {"scale of more channels",
         LAYER_SCALE,
         nullptr,
         affine({1, 2, 3, 4}, {}),
         {1, 3, 2, 2},
         "ScaleLayer layer: the scale holds 4 and the bias 0 values for 3 channels"},
        {"prelu per channel", LAYER_PRELU, prelu(0), slopes(3), {2, 3, 4}, nullptr},
        {"prelu of one slope", LAYER_PRELU, prelu(0), slopes(1), {2, 3, 4}, nullptr},
        {"prelu shared by its flag", LAYER_PRELU, prelu(1), slopes(3), {2, 5, 4}, nullptr},
        {"prelu of fewer slopes",
         LAYER_PRELU,
         prelu(0),
         slopes(2),
         {2, 3, 4},
         "PReluLayer layer: the slope holds 2 values for 3 channels"},
        {"prelu shared by its flag without a slope",
         LAYER_PRELU,
         prelu(1),
         slopes(0),
         {2, 3, 4},
         "PReluLayer layer: the slope holds 0 values for 3 channels"},
        {"prelu of one dim", LAYER_PRELU, prelu(0), slopes(1), {6}, "PReluLayer layer: input has too few dims"},
        {"bias add per channel", LAYER_BIAS_ADD, nullptr, bias_add, {1, 2, 3, 3}, nullptr},
        {"bias add of fewer channels",
         LAYER_BIAS_ADD,
         nullptr,
         bias_add,
         {1, 4, 3, 3},
         "BiasAddLayer layer: the bias holds 2 values for 4 channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerHarness h(c.type, c.param, c.resource);
        h.AddInput(c.dims);
        h.AddOutput();
        ExpectShapeStep(h, c.refusal);
    }
}

// Group norm reads its scales and biases from inputs 1 and 2, a value per
// channel, over groups that divide the channels.
TEST(NormalizationLayerTest, GroupNormChecksItsGroupAndWeightInputs) {
    struct Case {
        int group;
        // In input order: the first entry becomes the scale at input 1 and the second the bias at
        // input 2.
        std::vector<DimsVector> weights;
        const char* refusal;  // null: OK
    };
    // The input has 4 channels, so groups 2 and 4 divide it and 3 does not; group 0 must be
    // refused before it is used as a divisor. The bias may be left out or have dims {0}, which
    // holds no values, but the scale is required. Counts must equal the channels exactly: 2 scales
    // for 2 groups are refused, as are 8 biases.
    const Case cases[] = {
        {2, {{4}, {4}}, nullptr},
        {4, {{4}, {0}}, nullptr},
        {4, {{4}}, nullptr},
        {3, {{4}, {4}}, "GroupNormLayer layer: group 3 does not divide 4 channels"},
        {0, {{4}, {4}}, "GroupNormLayer layer: group 0 does not divide 4 channels"},
        {2, {{2}, {4}}, "GroupNormLayer layer: the scale holds 2 and the bias 4 values for 4 channels"},
        {2, {{4}, {8}}, "GroupNormLayer layer: the scale holds 4 and the bias 8 values for 4 channels"},
        {2, {}, "GroupNormLayer layer: no scale input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " of " << c.weights.size() << " weight inputs");
        auto param = std::make_shared<GroupNormLayerParam>();
        param->group = c.group;
        LayerHarness h(LAYER_GROUP_NORM, param);
        h.AddInput({1, 4, 3, 3});
        for (const DimsVector& dims : c.weights) {
            h.AddInput(dims);
        }
        h.AddOutput();
        ExpectShapeStep(h, c.refusal);
    }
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
    // An axis names a dim when it lies from -rank to rank - 1. For the rank-2 {1, 6} that is -2 to
    // 1, so 2 and -3 are the nearest values refused. INT_MIN and INT_MAX check that adding the
    // rank or comparing does not bring an extreme back into range. Rank 0 has no dim to name, so
    // even axis 0 fails.
    const Case cases[] = {
        {{1, 6}, 1, true},       {{1, 6}, -1, true},       {{1, 6}, -2, true},       {{1, 6}, 2, false},
        {{1, 6}, 3, false},      {{1, 6}, -3, false},      {{1, 6}, INT_MAX, false}, {{1, 6}, INT_MIN, false},
        {{2, 3, 4, 5}, 3, true}, {{2, 3, 4, 5}, 4, false}, {{}, 0, false},
    };
    for (LayerType type : {LAYER_SOFTMAX, LAYER_LOGSOFTMAX}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << type << " " << ::testing::PrintToString(c.dims) << " axis " << c.axis);
            // The two kinds keep their axis in separate record types, so each needs its own
            // record; the base pointer lets the rest of the loop treat them alike.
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
            // Gives, for example, "axis 4 names no dim of a rank-4 input", with the axis as it was
            // set and not after any wrapping.
            EXPECT_EQ(status.message(), std::string(type == LAYER_SOFTMAX ? "SoftmaxLayer" : "LogSoftmaxLayer") +
                                            " layer: axis " + std::to_string(c.axis) + " names no dim of a rank-" +
                                            std::to_string(c.dims.size()) + " input");
        }
    }
}

// The norms every device computes are the Normalize layer's rule: any other
// record is refused here, for every device, when the instance is made or
// reshaped, naming the layer; the across-channel kinds need channels.
TEST(NormalizationLayerTest, NormalizeRefusesTheNormsNoDeviceComputes) {
    struct Case {
        int axis, across_spatial, p;
        DimsVector dims;
        const char* refusal;  // null: OK
    };
    // Each refused row departs from an accepted one in a single field, so the message can be
    // traced to it. For p, INT_MAX picks the largest value and INT_MIN the smallest, and among
    // ordinary numbers 1 and 2 pass while 0 and 3 do not. Two dims are enough, as {1, 3} shows,
    // but {8} has no channel dim.
    const Case cases[] = {
        {1, 0, 2, {1, 3, 4, 4}, nullptr},
        {1, 0, 1, {1, 3}, nullptr},
        {1, 0, INT_MAX, {1, 3, 4, 4}, nullptr},
        {1, 0, INT_MIN, {1, 3, 4, 4}, nullptr},
        {1, 1, 2, {1, 3, 4, 4},
         "NormalizeLayer layer: a norm across spatial positions (across_spatial 1) is not supported: the norm runs "
         "across the channels of each position"},
        {2, 0, 2, {1, 3, 4, 4}, "NormalizeLayer layer: axis 2 is not supported: the norm runs across the channels "
                                "(axis 1)"},
        {1, 0, 3, {1, 3, 4, 4},
         "NormalizeLayer layer: p 3 is not supported: the norm is of order 1 or 2, the largest value (p the largest "
         "int) or the smallest (p the smallest int)"},
        {1, 0, 0, {1, 3, 4, 4}, "NormalizeLayer layer: p 0 is not supported: the norm is of order 1 or 2, the "
                                "largest value (p the largest int) or the smallest (p the smallest int)"},
        {1, 0, 2, {8}, "NormalizeLayer layer: input has too few dims"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "axis " << c.axis << " across " << c.across_spatial << " p " << c.p);
        auto param = std::make_shared<NormalizeLayerParam>();
        param->axis = c.axis;
        param->across_spatial = c.across_spatial;
        param->p = c.p;
        LayerHarness h(LAYER_NORMALIZE, param);
        h.AddInput(c.dims);
        h.AddOutput();
        // Closed again in the same pass, as a second capture may not start while one is open. The
        // text is dropped, since the status carries the message under test.
        testing::internal::CaptureStderr();
        ExpectShapeStep(h, c.refusal);
        testing::internal::GetCapturedStderr();
    }
    // No record is given, so the need for a channel dim is checked from the input alone.
    LayerHarness lrn(LAYER_LRN);
    lrn.AddInput({8});
    lrn.AddOutput();
    testing::internal::CaptureStderr();
    ExpectShapeStep(lrn, "LRNLayer layer: input has too few dims");
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace krni
