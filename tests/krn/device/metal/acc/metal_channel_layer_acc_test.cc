/*
 * These tests cover layers that apply one scale and one bias per channel, and hard sigmoid, which
 * has only a parameter. ChannelRun builds such a layer on a single input and keeps the input
 * values, so results can be worked out from them later. After Init and Run the tests read the
 * record at index 2 and, for layers with weights, the scales at 3 and the biases at 4. Expected
 * outputs start from the input rounded to half precision. Cases that must fail stop at Init and
 * compare the code and the message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::HalfRounded;
using nimbo_test::MetalLayerHarness;
using nimbo_test::MetalWordFloat;

RawBuffer ChannelFloats(const std::vector<float>& values) {
    // An empty list gives an empty buffer, which is how the tests say that a layer has no biases
    // or no scales.
    if (values.empty()) {
        return RawBuffer();
    }
    RawBuffer buffer(static_cast<int>(values.size() * sizeof(float)));
    std::memcpy(buffer.data<char>(), values.data(), values.size() * sizeof(float));
    return buffer;
}

// The two lists may differ in length or be empty. Nothing is checked here, so that mismatched
// weights reach the layer.
std::shared_ptr<BatchNormLayerResource> ChannelWeights(const std::vector<float>& scales,
                                                       const std::vector<float>& biases) {
    auto resource = std::make_shared<BatchNormLayerResource>();
    resource->scale_handle = ChannelFloats(scales);
    resource->bias_handle = ChannelFloats(biases);
    return resource;
}

// The values climb from -8 to 8 steps and start over every 17 entries: with a step of 0.25, entry
// 0 is -2.0, entry 16 is 2.0 and entry 17 is -2.0 again. The period differs from the channel sizes
// used, so neighbouring channels don't hold the same values.
std::vector<float> ChannelRamp(size_t count, float step) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        // The remainder is unsigned, so it is cast to int before 8 is taken off; otherwise the
        // first eight entries would wrap to huge numbers.
        values[i] = step * static_cast<float>(static_cast<int>(i % 17) - 8);
    }
    return values;
}

// A batch norm (or scale) layer on one input.
struct ChannelRun : nimbo_test::MetalDispatchProbe {
    // The parameter comes last and defaults to null because batch norm and scale run without one.
    ChannelRun(LayerType type, std::shared_ptr<LayerResource> resource, const DimsVector& dims,
               std::shared_ptr<LayerParam> param = nullptr)
        : MetalDispatchProbe(type, std::move(param), std::move(resource)),
          input(ChannelRamp(static_cast<size_t>(DimsVectorUtils::Count(dims)), 0.25f)) {
        harness.AddInput(dims, DATA_TYPE_FLOAT, input);
        harness.AddOutput();
    }

    // The floats as they were fed in, before any rounding to half precision.
    std::vector<float> input;
};

TEST(MetalChannelTest, BatchNormRecordBindingsAndGrid) {
    std::vector<float> scales(10), biases(10);
    for (int c = 0; c < 10; ++c) {
        // Scales run from 0.5 to 2.75 and biases from -1.0 to 3.5. No two channels share a scale,
        // so a shifted or swapped channel shows up in the comparison.
        scales[c] = 0.5f + 0.25f * c;
        biases[c] = -1.0f + 0.5f * c;
    }
    ChannelRun run(LAYER_BATCH_NORM, ChannelWeights(scales, biases), {1, 10, 3, 5});
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    const mtl_standin::Dispatch& d = dispatches[0];
    EXPECT_EQ(d.kernel, "batch_norm");
    // Width 5, height 3, area 15 and three slices for ten channels, for input and output, then 0
    // for weights that aren't shared and the batch of 1.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{5, 3, 15, 3, 5, 3, 15, 3, 0, 1}));
    for (NSUInteger index = 0; index < 5; ++index) {
        // The count is tested first, since at would throw on an index that was never bound.
        EXPECT_TRUE(d.buffers.count(index) && d.buffers.at(index).buffer) << index;
    }
    // C 10 rounds up to 12 halves, the last two zero.
    std::vector<float> padded_scales = scales;
    padded_scales.resize(12, 0.0f);
    for (float& s : padded_scales) s = HalfRounded(s);
    EXPECT_EQ(nimbo_test::MetalBindingHalves(d.buffers.at(3)), padded_scales);
    EXPECT_EQ(nimbo_test::MetalBindingHalves(d.buffers.at(4)).size(), 12u);
    const MTLSize grid = DispatchGrid(d);
    // The grid is 5 * 3 = 15 positions by three slices by one image.
    EXPECT_EQ(grid.width, 15u);
    EXPECT_EQ(grid.height, 3u);
    EXPECT_EQ(grid.depth, 1u);
}

TEST(MetalChannelTest, WeightFormsAndTheirValues) {
    struct Case {
        const char* name;
        LayerType type;
        std::vector<float> scales;
        std::vector<float> biases;
        int share_word;
        // Eight halves is the least a weight buffer holds: even one shared scale is padded up to
        // it.
        size_t weight_halves;
    };
    const Case cases[] = {
        // Three channels: eight halves, five of them zero.
        {"three channels", LAYER_BATCH_NORM, {2.0f, -1.0f, 0.5f}, {0.25f, 0.5f, -0.75f}, 0, 8},
        {"one shared scale", LAYER_BATCH_NORM, {1.5f}, {-0.5f}, 1, 8},
        {"no bias data", LAYER_SCALE, {2.0f, -1.0f, 0.5f}, {}, 0, 8},
        {"second batch norm type", LAYER_BATCH_NORM_EX, {2.0f, -1.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A batch of two makes the channel index start over within the output, which catches
        // weights that run on into the second image.
        ChannelRun run(c.type, ChannelWeights(c.scales, c.biases), {2, 3, 2, 3});
        ASSERT_EQ(run.harness.Init(), KRN_OK);
        const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
        ASSERT_EQ(dispatches.size(), 1u);
        // Word 8 is 1 only for the row that gives a single scale for three channels.
        EXPECT_EQ(dispatches[0].buffers.at(2).Words()[8], c.share_word);
        const std::vector<float> scale_halves = nimbo_test::MetalBindingHalves(dispatches[0].buffers.at(3));
        const std::vector<float> bias_halves = nimbo_test::MetalBindingHalves(dispatches[0].buffers.at(4));
        ASSERT_EQ(scale_halves.size(), c.weight_halves);
        ASSERT_EQ(bias_halves.size(), c.weight_halves);
        // The check starts behind the scales given: for one shared scale that is seven zeros, for
        // three it is five.
        for (size_t i = c.scales.size(); i < c.weight_halves; ++i) {
            EXPECT_EQ(scale_halves[i], 0.0f) << i;
        }
        const std::vector<float> out = run.harness.OutputValues();
        ASSERT_EQ(out.size(), run.input.size());
        for (size_t i = 0; i < out.size(); ++i) {
            // A channel holds 2 * 3 = 6 values, and the remainder by 3 wraps at the second image:
            // output 20 gives 20 / 6 = 3, so channel 0 again. A shared weight is always entry 0.
            const size_t ch = c.share_word ? 0 : (i / 6) % 3;
            // Missing biases count as zero, yet a full buffer is still bound for them, as the size
            // check above requires.
            const float bias = c.biases.empty() ? 0.0f : c.biases[ch];
            // The input is rounded to half first, so the tolerance only has to cover the
            // arithmetic and the output's own rounding.
            EXPECT_NEAR(out[i], HalfRounded(run.input[i]) * c.scales[ch] + bias, 1e-2f) << i;
        }
    }
}

TEST(MetalChannelTest, AReshapeRebuildsTheRecordAndKeepsTheWeights) {
    ChannelRun run(LAYER_BATCH_NORM, ChannelWeights({1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}), {1, 5, 2, 2});
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    const mtl_standin::Dispatch first = run.Run().at(0);
    // The channel count stays at five and only height and width grow, giving 5 * 4 * 6 = 120
    // values.
    run.harness.SetInputDims(0, {1, 5, 4, 6}, ChannelRamp(120, 0.5f));
    ASSERT_EQ(run.harness.Reshape(), KRN_OK);
    const mtl_standin::Dispatch second = run.Run().at(0);
    EXPECT_EQ(second.buffers.at(2).Words(), (std::vector<int32_t>{6, 4, 24, 2, 6, 4, 24, 2, 0, 1}));
    // The record describes the dims and must be a new buffer. The weights depend only on the
    // channels, so both of their buffers are kept.
    EXPECT_NE(second.buffers.at(2).buffer, first.buffers.at(2).buffer);
    EXPECT_EQ(second.buffers.at(3).buffer, first.buffers.at(3).buffer);
    EXPECT_EQ(second.buffers.at(4).buffer, first.buffers.at(4).buffer);
    EXPECT_EQ(DispatchGrid(second).width, 24u);
}

TEST(MetalChannelTest, MalformedWeightsFailInit) {
    // A scale per channel, of a type no device reads.
    std::shared_ptr<BatchNormLayerResource> int8_scales = ChannelWeights({}, {});
    // Three bytes are one int8 value per channel. The count therefore fits, and the type is the
    // only thing left to refuse.
    int8_scales->scale_handle = RawBuffer(3);
    int8_scales->scale_handle.SetDataType(DATA_TYPE_INT8);
    struct Case {
        const char* name;
        std::shared_ptr<LayerResource> resource;
        int code;
        const char* message;
    };
    // No weights, counts that fit no channels and weights of a type no
    // device reads are the layer's shape step's to refuse, for every device.
    const std::string none = "BatchNormLayer layer: it stores no weights, and every device reads them";
    // The first two rows show that a resource of another type gets the same answer as none at all.
    // The rows hold pointers into the string above, which has to outlive them.
    const Case cases[] = {
        {"no resource", nullptr, KRNERR_PARAM_ERR, none.c_str()},
        {"another resource", std::make_shared<LayerResource>(), KRNERR_PARAM_ERR, none.c_str()},
        {"more scales than the padded count", ChannelWeights(std::vector<float>(9, 1.0f), {}), KRNERR_PARAM_ERR,
         "BatchNormLayer layer: the scale holds 9 and the bias 0 values for 3 channels"},
        {"fewer scales than channels", ChannelWeights({1, 2}, {}), KRNERR_PARAM_ERR,
         "BatchNormLayer layer: the scale holds 2 and the bias 0 values for 3 channels"},
        {"fewer biases than channels", ChannelWeights({1, 2, 3}, {1}), KRNERR_PARAM_ERR,
         "BatchNormLayer layer: the scale holds 3 and the bias 1 values for 3 channels"},
        {"int8 scales", int8_scales, KRNERR_PARAM_ERR,
         "BatchNormLayer layer: the scale holds int8 values, which no device reads"},
    };
    for (const Case& c : cases) {
        // Batch norm takes no parameter, so the null here is no ground for refusal and the weights
        // decide each case.
        MetalLayerHarness h(LAYER_BATCH_NORM, nullptr, c.resource);
        h.AddInput({1, 3, 2, 2}, DATA_TYPE_FLOAT);
        h.AddOutput();
        const Status status = h.Init();
        EXPECT_EQ(status, c.code) << c.name;
        EXPECT_EQ(status.message(), c.message) << c.name;
    }
}

std::shared_ptr<LayerParam> ChannelHardSigmoid(float alpha, float beta) {
    auto param = std::make_shared<HardSigmoidLayerParam>();
    param->alpha = alpha;
    param->beta = beta;
    return param;
}

TEST(MetalChannelTest, HardSigmoidRecordAndClamp) {
    // Hard sigmoid has no weights, so the resource is null and the parameter carries alpha and
    // beta.
    ChannelRun run(LAYER_HARDSIGMOID, nullptr, {2, 3, 4, 5}, ChannelHardSigmoid(0.2f, 0.5f));
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "hard_sigmoid");
    const std::vector<int32_t> words = dispatches[0].buffers.at(2).Words();
    ASSERT_EQ(words.size(), 15u);
    // Dims ending in 4, 5 give width 5, height 4 and area 20, and three channels fit into one
    // slice.
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 8),
              (std::vector<int32_t>{5, 4, 20, 1, 5, 4, 20, 1}));
    EXPECT_EQ(MetalWordFloat(words[8]), 0.2f);
    EXPECT_EQ(MetalWordFloat(words[9]), 0.5f);
    EXPECT_FLOAT_EQ(MetalWordFloat(words[10]), -2.5f);
    EXPECT_FLOAT_EQ(MetalWordFloat(words[11]), 2.5f);
    EXPECT_EQ(words[12], 2);
    const MTLSize grid = DispatchGrid(dispatches[0]);
    EXPECT_EQ(grid.width, 20u);
    EXPECT_EQ(grid.height, 1u);
    EXPECT_EQ(grid.depth, 2u);

    // The line clamped, NaN kept; alpha 0 gives clamp(beta, 0, 1).
    struct Case {
        float alpha, beta;
        std::vector<float> in, out;
    };
    // In the first row 1.0 gives 0.2 + 0.5 = 0.7 and -10 gives -1.5, clamped to 0. In the third,
    // beta 1.5 is itself clamped to 1. In the last, the slope is negative, so small inputs
    // saturate at 1 and large ones at 0: 2.0 gives -0.5, clamped to 0.
    const Case cases[] = {
        {0.2f, 0.5f, {NAN, -10.0f, 10.0f, 0.0f, 1.0f}, {NAN, 0.0f, 1.0f, 0.5f, 0.7f}},
        {0.0f, 0.25f, {-100.0f, 0.0f, 100.0f, NAN, 1.0f}, {0.25f, 0.25f, 0.25f, NAN, 0.25f}},
        {0.0f, 1.5f, {-1.0f, 0.0f, 1.0f, 2.0f, 3.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {-0.5f, 0.5f, {-1.0f, 0.0f, 1.0f, 2.0f, -3.0f}, {1.0f, 0.5f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        MetalLayerHarness h(LAYER_HARDSIGMOID, ChannelHardSigmoid(c.alpha, c.beta));
        h.AddInput({1, 1, 1, 5}, DATA_TYPE_FLOAT, c.in);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> out = h.OutputValues();
        ASSERT_EQ(out.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            // NaN compares unequal to everything, itself included, so a tolerance check could
            // never pass and it needs a test of its own.
            if (std::isnan(c.out[i])) {
                EXPECT_TRUE(std::isnan(out[i])) << i;
            } else {
                EXPECT_NEAR(out[i], c.out[i], 1e-3f) << c.alpha << " " << i;
            }
        }
    }
}

TEST(MetalChannelTest, HardSigmoidWithoutItsParameterFailsInit) {
    // No parameter is given at all. Init must refuse this, as there is no alpha or beta to fall
    // back on, and must also log the reason.
    MetalLayerHarness h(LAYER_HARDSIGMOID);
    h.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT);
    h.AddOutput();
    testing::internal::CaptureStderr();
    const Status status = h.Init();
    const std::string log = testing::internal::GetCapturedStderr();
    // The code is a model error, while batch norm without its weights is refused with a parameter
    // error.
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "HardSigmoidLayerParam is nil");
    EXPECT_NE(log.find("Error: HardSigmoidLayerParam is nil"), std::string::npos) << log;
}

}  // namespace
}  // namespace krni
