/*
 * Each test builds a layer on the Metal device, feeds it seeded random inputs, and compares what
 * was recorded with literals. The order is fixed: inputs first, then the output, then Init, and
 * only then Run, which hands back the dispatches of a Forward. From a dispatch the tests read the
 * kernel name, the buffer bound at each index, the parameter record as 32-bit words and the thread
 * grid. Refusal tests stop after Init and compare the status code and message instead. Small
 * builders turn plain float lists into parameters and resources, so each case can be written as
 * one row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/half.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

// Add, Sub and Max over the broadcast family, hard swish and PRelu: kernel
// names, records, bindings, grids and refusals. Values are judged by the
// parity table.

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalDispatchProbe;
using nimbo_test::MetalLayerHarness;
using nimbo_test::MetalWordFloat;

// A probe over inputs of the dims filled with values in [-3, 3).
void ActivationInputs(MetalLayerHarness& harness, const std::vector<DimsVector>& inputs) {
    // The seed goes up by one per input, so two operands of equal dims hold different numbers, and
    // a rerun sees the same data again.
    uint32_t seed = 3;
    for (const DimsVector& dims : inputs) {
        harness.AddInput(dims, DATA_TYPE_FLOAT,
                         nimbo_test::RandomFloats(static_cast<size_t>(DimsVectorUtils::Count(dims)), seed++));
    }
    harness.AddOutput();
}

// Compares buffer identity, not contents or offset. The lookup uses at, so an index that was never
// bound throws and fails the test instead of comparing with an empty binding.
bool ActivationBoundTo(const mtl_standin::Dispatch& dispatch, NSUInteger index, Blob* blob) {
    return dispatch.buffers.at(index).buffer == mtl_standin::Bridge<MTLBuffer>(blob->GetHandle().base);
}

RawBuffer ActivationFloats(const std::vector<float>& values) {
    // The size is in bytes: five floats give a buffer of 20. No dims are stored with it, so a
    // layer has only the element count to go by.
    RawBuffer buffer(static_cast<int>(values.size() * sizeof(float)));
    std::memcpy(buffer.data<char>(), values.data(), values.size() * sizeof(float));
    return buffer;
}

// Equal dims must pick the normal kernel and unequal dims the broadcast one. The Sub row puts the
// smaller operand first and the Add and Max rows put it second, so the choice can't depend on
// which side is broadcast.
TEST(MetalActivationTest, AddSubMaxNameTheirKernelByTheBroadcastTypes) {
    struct Case {
        LayerType type;
        std::vector<DimsVector> inputs;
        const char* kernel;
    };
    const Case cases[] = {
        {LAYER_ADD, {{1, 16, 8, 8}, {1, 16, 8, 8}}, "add_normal"},
        {LAYER_ADD, {{1, 16, 8, 8}, {1, 16, 1, 1}}, "add_broadcast"},
        {LAYER_SUB, {{1, 5, 3, 4}, {1, 5, 3, 4}}, "sub_normal"},
        {LAYER_SUB, {{1, 1, 3, 4}, {2, 5, 3, 4}}, "sub_broadcast"},
        {LAYER_MAXIMUM, {{2, 3, 4, 5}, {2, 3, 4, 5}}, "max_normal"},
        {LAYER_MAXIMUM, {{1, 3, 4, 5}, {1, 1, 1, 5}}, "max_broadcast"},
    };
    for (const Case& c : cases) {
        // Every case gets its own probe and parameter object, since the parameter also carries the
        // broadcast types and those of one case must not reach the next.
        MetalDispatchProbe probe(c.type, std::make_shared<MultidirBroadcastLayerParam>());
        ActivationInputs(probe.harness, c.inputs);
        ASSERT_EQ(probe.harness.Init(), KRN_OK) << c.kernel;
        const std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
        // This has to be an ASSERT: the lines after it index the first dispatch.
        ASSERT_EQ(dispatches.size(), 1u) << c.kernel;
        EXPECT_EQ(dispatches[0].kernel, c.kernel);
        // The two operands take indices 0 and 1, which puts the output at 2.
        EXPECT_TRUE(ActivationBoundTo(dispatches[0], 2, probe.harness.output(0))) << c.kernel;
    }
}

TEST(MetalActivationTest, SubWithAConstantRunsAndThreeInputsAreRefused) {
    auto resource = std::make_shared<EltwiseLayerResource>();
    // Five values for five channels, without dims: channel 0 subtracts 0.5 and channel 3 subtracts
    // 2.0.
    resource->constant = ActivationFloats({0.5f, 1.0f, 1.5f, 2.0f, 2.5f});
    MetalDispatchProbe constant(LAYER_SUB, std::make_shared<MultidirBroadcastLayerParam>(), resource);
    ActivationInputs(constant.harness, {{1, 5, 2, 3}});
    ASSERT_EQ(constant.harness.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = constant.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "sub_broadcast");
    const std::vector<float> out = constant.harness.OutputValues();
    // The input is read back from the blob, so the expectation starts from the values the layer
    // was given in the blob's own precision.
    const std::vector<float> in = nimbo_test::MetalBlobValues(constant.harness.input(0));
    ASSERT_EQ(out.size(), 30u);
    // A channel holds 2 * 3 = 6 values, so index 6 * 3 + 1 = 19 is the second position of channel
    // 3, whose constant is 2.0. The sign also pins the operand order: it is input minus constant,
    // not the reverse.
    EXPECT_NEAR(out[6 * 3 + 1], in[6 * 3 + 1] - 2.0f, 1e-2f);

    MetalLayerHarness three(LAYER_SUB, std::make_shared<MultidirBroadcastLayerParam>());
    // The three inputs agree in dims, which leaves their number as the only ground for refusal.
    ActivationInputs(three, {{1, 4, 2, 2}, {1, 4, 2, 2}, {1, 4, 2, 2}});
    const Status status = three.Init();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalMultidirBroadcastLayerAcc invalid inputs count");
}

std::shared_ptr<HardSwishLayerParam> ActivationHardSwish(float alpha, float beta) {
    auto param = std::make_shared<HardSwishLayerParam>();
    param->alpha = alpha;
    param->beta = beta;
    return param;
}

// Five channels and a batch of two make slices, batch and channels three different concerns: the
// channels need two slices of four, and the grid must cover both images.
TEST(MetalActivationTest, HardSwishRecordBindingsAndGrid) {
    MetalDispatchProbe probe(LAYER_HARDSWISH, ActivationHardSwish(0.2f, 0.5f));
    ActivationInputs(probe.harness, {{2, 5, 3, 4}});
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    const mtl_standin::Dispatch& d = dispatches[0];
    EXPECT_EQ(d.kernel, "hard_swish");
    // One input is both operands.
    EXPECT_TRUE(ActivationBoundTo(d, 0, probe.harness.input(0)));
    EXPECT_TRUE(ActivationBoundTo(d, 1, probe.harness.input(0)));
    EXPECT_TRUE(ActivationBoundTo(d, 2, probe.harness.output(0)));
    // The record mixes integers and floats but is read as integer words throughout, so words 8 to
    // 11 have to go through MetalWordFloat before they are compared.
    const std::vector<int32_t> words = d.buffers.at(3).Words();
    ASSERT_EQ(words.size(), 15u);
    // Width 4, height 3, their product 12, and 2 slices for five channels, once for the input and
    // once for the output.
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 8), (std::vector<int32_t>{4, 3, 12, 2, 4, 3, 12, 2}));
    EXPECT_FLOAT_EQ(MetalWordFloat(words[8]), 0.2f);
    EXPECT_FLOAT_EQ(MetalWordFloat(words[9]), 0.5f);
    // Words 10 and 11 are the inputs at which the gate alpha * x + beta reaches 0 and 1: -0.5 /
    // 0.2 = -2.5 and (1 - 0.5) / 0.2 = 2.5.
    EXPECT_FLOAT_EQ(MetalWordFloat(words[10]), -2.5f);
    EXPECT_FLOAT_EQ(MetalWordFloat(words[11]), 2.5f);
    // Word 12 is the batch of two.
    EXPECT_EQ(std::vector<int32_t>(words.begin() + 12, words.end()), (std::vector<int32_t>{2, 0, 0}));
    const MTLSize grid = DispatchGrid(d);
    // One thread per position, slice and image: 4 * 3 = 12 wide, 2 slices high, 2 images deep.
    EXPECT_EQ(grid.width, 12u);
    EXPECT_EQ(grid.height, 2u);
    EXPECT_EQ(grid.depth, 2u);

    // Alpha 0 is defined: the gate is clamp(beta, 0, 1).
    MetalDispatchProbe flat(LAYER_HARDSWISH, ActivationHardSwish(0.0f, 0.25f));
    // With alpha 0 the two bounds can't come from a division by alpha. The gate is then the
    // constant 0.25, so an input of 2.0 gives 0.5 and a negative input keeps its sign.
    ActivationInputs(flat.harness, {{1, 3, 2, 2}});
    ASSERT_EQ(flat.harness.Init(), KRN_OK);
    flat.Run();
    const std::vector<float> in = nimbo_test::MetalBlobValues(flat.harness.input(0));
    const std::vector<float> out = flat.harness.OutputValues();
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(out[i], in[i] * 0.25f, 1e-2f) << i;
    }
}

TEST(MetalActivationTest, HardSwishRefusesWhatItsRecordCannotDescribe) {
    struct Case {
        const char* name;
        std::shared_ptr<LayerParam> param;
        std::vector<DimsVector> inputs;
        int code;
        const char* message;
    };
    // The first row passes a parameter that exists but is of another type, and the message still
    // calls it nil. The remaining rows have a valid parameter and differ in their input dims.
    const Case cases[] = {
        {"no parameter", std::make_shared<MultidirBroadcastLayerParam>(), {{1, 3, 2, 2}}, KRNERR_MODEL_ERR,
         "HardSwishLayerParam is nil"},
        {"five dims", ActivationHardSwish(0.2f, 0.5f), {{1, 8, 4, 5, 6}}, KRNERR_LAYER_ERR,
         "MetalHardSwishLayerAcc: more than four dims not supported"},
        // Code 8: channels and a row.
        {"channel rows", ActivationHardSwish(0.2f, 0.5f), {{1, 3, 4, 5}, {1, 3, 1, 5}}, KRNERR_LAYER_ERR,
         "HardSwish broadcast type not supported"},
        // Code 6: anything else.
        {"columns", ActivationHardSwish(0.2f, 0.5f), {{1, 3, 4, 5}, {1, 3, 4, 1}}, KRNERR_LAYER_ERR,
         "HardSwish broadcast type not supported"},
        // Code 4 of a batch of two: the record has no operand batch.
        {"batched plane", ActivationHardSwish(0.2f, 0.5f), {{2, 3, 4, 5}, {2, 1, 4, 5}}, KRNERR_LAYER_ERR,
         "HardSwish broadcast type not supported"},
    };
    for (const Case& c : cases) {
        MetalLayerHarness h(LAYER_HARDSWISH, c.param);
        ActivationInputs(h, c.inputs);
        // Capture spans Init alone, so the log searched below holds nothing from the setup of the
        // case.
        testing::internal::CaptureStderr();
        const Status status = h.Init();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.name;
        EXPECT_EQ(status.message(), c.message) << c.name;
        // The log is searched rather than compared whole, because the message may stand inside a
        // longer line.
        EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
    }
}

// The number of slopes is left to the caller and isn't checked here, so a test can also build
// counts that the layer must refuse.
std::shared_ptr<PReluLayerResource> ActivationSlopes(const std::vector<float>& slopes) {
    auto resource = std::make_shared<PReluLayerResource>();
    resource->slope_handle = ActivationFloats(slopes);
    return resource;
}

std::shared_ptr<PReluLayerParam> ActivationPRelu(int channel_shared) {
    auto param = std::make_shared<PReluLayerParam>();
    param->channel_shared = channel_shared;
    return param;
}

// The half values a binding holds.
std::vector<float> ActivationHalves(const mtl_standin::Binding& binding) {
    const std::vector<unsigned char> bytes = binding.Data();
    // Two bytes make one half, so a binding of 16 bytes yields eight values.
    std::vector<float> values(bytes.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        uint16_t bits;
        // Copying the bytes avoids reading a 16-bit value through a pointer into a byte array,
        // which would break the aliasing rules.
        std::memcpy(&bits, &bytes[i * 2], 2);
        values[i] = half_float::half::HalfBitsToFloat(bits);
    }
    return values;
}

TEST(MetalActivationTest, PReluSlopesRecordAndGrid) {
    MetalDispatchProbe three(LAYER_PRELU, ActivationPRelu(0), ActivationSlopes({0.5f, 0.25f, 2.0f}));
    ActivationInputs(three.harness, {{1, 3, 2, 2}});
    ASSERT_EQ(three.harness.Init(), KRN_OK);
    // The dispatch is not const because the variable is reused for the ten-channel run further
    // down.
    mtl_standin::Dispatch d = three.Run().at(0);
    EXPECT_EQ(d.kernel, "prelu");
    // Three slopes are bound as eight halves, the five behind them zero. The slopes chosen are
    // exact in half precision, so they can be compared without a tolerance.
    EXPECT_EQ(ActivationHalves(d.buffers.at(3)), (std::vector<float>{0.5f, 0.25f, 2.0f, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(ActivationBoundTo(d, 0, three.harness.input(0)));
    EXPECT_TRUE(ActivationBoundTo(d, 1, three.harness.output(0)));
    // After the width, height, area and slices of input and output come word 8, which is 1 when
    // one slope serves all channels, and word 9, the batch.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{2, 2, 4, 1, 2, 2, 4, 1, 0, 1}));

    MetalDispatchProbe ten(LAYER_PRELU, ActivationPRelu(0), ActivationSlopes(std::vector<float>(10, 0.1f)));
    ActivationInputs(ten.harness, {{2, 10, 4, 4}});
    ASSERT_EQ(ten.harness.Init(), KRN_OK);
    d = ten.Run().at(0);
    // Ten channels round up to 12 halves. Only the size is compared, as 0.1 has no exact half
    // value.
    EXPECT_EQ(ActivationHalves(d.buffers.at(3)).size(), 12u);
    // (w * h, slices x batch, batch).
    const MTLSize grid = DispatchGrid(d);
    // Width is 4 * 4 = 16. Height is 3 slices times 2 images = 6, unlike hard swish, whose height
    // counts the slices of one image.
    EXPECT_EQ(grid.width, 16u);
    EXPECT_EQ(grid.height, 6u);
    EXPECT_EQ(grid.depth, 2u);

    // A reshape gets a new record and keeps the slopes.
    ten.harness.SetInputDims(0, {2, 10, 3, 5}, nimbo_test::RandomFloats(300, 5));
    // The new dims keep ten channels, so the slopes packed at Init still fit; only height, width
    // and area change.
    ASSERT_EQ(ten.harness.Reshape(), KRN_OK);
    const mtl_standin::Dispatch again = ten.Run().at(0);
    EXPECT_EQ(again.buffers.at(3).buffer, d.buffers.at(3).buffer);
    EXPECT_NE(again.buffers.at(2).buffer, d.buffers.at(2).buffer);
    // Width comes before height in the record, so dims ending in 3, 5 read as 5, 3, 15.
    EXPECT_EQ(again.buffers.at(2).Words(), (std::vector<int32_t>{5, 3, 15, 3, 5, 3, 15, 3, 0, 2}));
}

TEST(MetalActivationTest, PReluOneSlopeIsSharedWhateverTheFlag) {
    // The ncnn reader leaves the flag 0 for a single slope.
    MetalDispatchProbe probe(LAYER_PRELU, ActivationPRelu(0), ActivationSlopes({0.5f}));
    ActivationInputs(probe.harness, {{1, 6, 2, 3}});
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    const mtl_standin::Dispatch d = probe.Run().at(0);
    // Six channels share one slope, so word 8 must be 1 although the parameter says 0. Were it 0,
    // the other channels would take their slopes from the padding behind the first.
    EXPECT_EQ(d.buffers.at(2).Words()[8], 1);
    const std::vector<float> in = nimbo_test::MetalBlobValues(probe.harness.input(0));
    const std::vector<float> out = probe.harness.OutputValues();
    for (size_t i = 0; i < in.size(); ++i) {
        // Only negative inputs are scaled: -2.0 becomes -1.0, while 2.0 passes through unchanged.
        EXPECT_NEAR(out[i], in[i] < 0.0f ? in[i] * 0.5f : in[i], 1e-2f) << i;
    }
}

TEST(MetalActivationTest, PReluRefusals) {
    struct Case {
        const char* name;
        std::shared_ptr<LayerParam> param;
        std::shared_ptr<LayerResource> resource;
        int code;
        const char* message;
    };
    // A missing record or slope, and slope counts, are the layer's shape
    // step's to refuse, for every device.
    const char* none = "PReluLayer layer: it stores no weights, and every device reads them";
    // All rows run on an input of four channels. Two slopes are too few, and nine are more than
    // the eight halves that a short slope list is padded to.
    const Case cases[] = {
        {"no parameter", nullptr, ActivationSlopes({1, 2, 3, 4}), KRNERR_PARAM_ERR, none},
        {"no resource", ActivationPRelu(0), nullptr, KRNERR_PARAM_ERR, none},
        {"fewer slopes than channels", ActivationPRelu(0), ActivationSlopes({1, 2}), KRNERR_PARAM_ERR,
         "PReluLayer layer: the slope holds 2 values for 4 channels"},
        {"more slopes than the padded count", ActivationPRelu(0), ActivationSlopes(std::vector<float>(9, 1.0f)),
         KRNERR_PARAM_ERR, "PReluLayer layer: the slope holds 9 values for 4 channels"},
    };
    for (const Case& c : cases) {
        MetalLayerHarness h(LAYER_PRELU, c.param, c.resource);
        ActivationInputs(h, {{1, 4, 2, 2}});
        const Status status = h.Init();
        EXPECT_EQ(status, c.code) << c.name;
        // The rows share one status code, so the message is what shows which check refused the
        // case.
        EXPECT_EQ(status.message(), c.message) << c.name;
    }
}

}  // namespace
}  // namespace krni
