/*
 * Checks the Metal layers that map a function over each element of a blob. A probe fixes the
 * thread execution width, fills the input and records one Forward, and the tests compare the
 * kernel name, the grid and the words of the parameter record at buffer index 2. The record starts
 * with the input and output shape; members with parameters add their own words, so its length and
 * the place of the batch differ by layer. Further tests reshape after Init to see the record
 * rebuilt, expect Init to fail on missing or zero parameters, and read outputs back for NaN and
 * for the lanes that pad the last quad.
 */
#include "krn/device/metal/acc/metal_unary_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalLayerHarness;

// The record carries 1 / gamma rather than gamma, so a gamma of 0 makes Init fail.
std::shared_ptr<LayerParam> MetalSignedMulOf(float alpha, float beta, float gamma) {
    auto param = std::make_shared<SignedMulLayerParam>();
    param->alpha = alpha;
    param->beta = beta;
    param->gamma = gamma;
    return param;
}

std::shared_ptr<LayerParam> MetalEluOf(float alpha) {
    auto param = std::make_shared<EluLayerParam>();
    param->alpha = alpha;
    return param;
}

// Runs the layer once on an input of the dims (values 0.1, 0.2, ...) with
// groups of one thread, and answers its one dispatch.
class UnaryDispatchProbe {
public:
    // Input and output are added here but Init is left to the caller, which can then assert its
    // status. The width of one is set before that Init, so the pipelines and grids made later go
    // by it.
    UnaryDispatchProbe(LayerType type, std::shared_ptr<LayerParam> param, const DimsVector& dims)
        : harness(type, std::move(param)) {
        settings_.SetThreadExecutionWidth(1);
        std::vector<float> values(static_cast<size_t>(DimsVectorUtils::Count(dims)));
        // Counting from i + 1 keeps the values above 0, inside the domain of functions such as the
        // reciprocal.
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = 0.1f * static_cast<float>(i + 1);
        }
        harness.AddInput(dims, DATA_TYPE_FLOAT, values);
        harness.AddOutput();
    }

    // The dispatches of one Forward.
    std::vector<mtl_standin::Dispatch> Run() {
        // The recorder lives for this Forward alone, so a second Run after a Reshape returns just
        // its own dispatches.
        mtl_standin::ScopedRecorder recorder;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a function of type
        // void.
        EXPECT_EQ(harness.Forward(), KRN_OK);
        return recorder.dispatches();
    }

    MetalLayerHarness harness;

private:
    // A member and not a local of the constructor, so that the setting lasts through Init, Reshape
    // and every Run of the probe.
    mtl_standin::ScopedSettings settings_;
};

// The extents are the positions of a plane, the slices of four channels and the batch, in that
// order. The kernel name goes with a failure because callers loop over many layers.
void ExpectUnaryGrid(const mtl_standin::Dispatch& dispatch, NSUInteger w, NSUInteger h, NSUInteger d) {
    const MTLSize grid = DispatchGrid(dispatch);
    EXPECT_EQ(grid.width, w) << dispatch.kernel;
    EXPECT_EQ(grid.height, h) << dispatch.kernel;
    EXPECT_EQ(grid.depth, d) << dispatch.kernel;
}

TEST(MetalUnaryTest, RecordFoldsTrailingDimsIntoTheWidth) {
    UnaryDispatchProbe probe(LAYER_ABS, nullptr, {1, 8, 4, 5, 6});
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "abs");
    // The last two dims fold into the width, 5 x 6 = 30, and dim 2 stays the height, 4, which
    // makes 120 positions. Eight channels are 2 slices. The output repeats these four words, then
    // come a 0 and the batch of 1. Elu puts its alpha where this 0 stands.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words(), (std::vector<int32_t>{30, 4, 120, 2, 30, 4, 120, 2, 0, 1}));
    ExpectUnaryGrid(dispatches[0], 120, 2, 1);

    // Two dims: a plane of one position, five channels in two quads.
    UnaryDispatchProbe flat(LAYER_NEG, nullptr, {2, 5});
    ASSERT_EQ(flat.harness.Init(), KRN_OK);
    dispatches = flat.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    // The missing height and width count as 1. Only the last word, the batch, and the depth of the
    // grid see the 2 of the first dim.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words(), (std::vector<int32_t>{1, 1, 1, 2, 1, 1, 1, 2, 0, 2}));
    ExpectUnaryGrid(dispatches[0], 1, 2, 2);
}

TEST(MetalUnaryTest, MembersNameTheirKernels) {
    struct Member {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        const char* kernel;
    };
    // Elu and signed multiply get a parameter because they refuse to start without one; the others
    // run with null.
    const Member members[] = {
        {LAYER_ABS, nullptr, "abs"},          {LAYER_ACOS, nullptr, "acos"},
        {LAYER_CEIL, nullptr, "ceil"},        {LAYER_COS, nullptr, "cos"},
        {LAYER_ELU, MetalEluOf(1.0f), "elu"}, {LAYER_FLOOR, nullptr, "floor"},
        {LAYER_GELU, nullptr, "gelu"},        {LAYER_LOGSIGMOID, nullptr, "log_sigmoid"},
        {LAYER_NEG, nullptr, "neg"},          {LAYER_RECIPROCAL, nullptr, "reciprocal"},
        {LAYER_RELU, nullptr, "relu"},        {LAYER_SIGMOID, nullptr, "sigmoid"},
        {LAYER_SIGN, nullptr, "sign"},        {LAYER_SIGNED_MUL, MetalSignedMulOf(0, 1, 2), "signed_mul_fused"},
        {LAYER_TAN, nullptr, "tan"},
    };
    for (const Member& m : members) {
        // Three channels make a single slice and the 2 x 2 plane four positions, hence the grid of
        // 4, 1, 1. Three also keeps signed multiply off its four-channel kernel.
        UnaryDispatchProbe probe(m.type, m.param, {1, 3, 2, 2});
        ASSERT_EQ(probe.harness.Init(), KRN_OK) << m.kernel;
        const std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
        ASSERT_EQ(dispatches.size(), 1u) << m.kernel;
        EXPECT_EQ(dispatches[0].kernel, m.kernel);
        ExpectUnaryGrid(dispatches[0], 4, 1, 1);
    }
}

TEST(MetalUnaryTest, SignedMulPicksItsKernelAndRebuildsItsRecord) {
    // Only a channel count of exactly 4 takes the special kernel. Eight, though also a whole
    // number of quads, goes to the general one, as does 3.
    for (int channels : {3, 4, 8}) {
        UnaryDispatchProbe probe(LAYER_SIGNED_MUL, MetalSignedMulOf(0.5f, 1.0f, 2.0f), {1, channels, 8, 8});
        ASSERT_EQ(probe.harness.Init(), KRN_OK);
        const std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
        ASSERT_EQ(dispatches.size(), 1u);
        EXPECT_EQ(dispatches[0].kernel, channels == 4 ? "signed_mul_fused_channel4" : "signed_mul_fused");
        const std::vector<int32_t> words = dispatches[0].buffers.at(2).Words();
        // Eight shape words, then the batch, alpha, beta and 1 / gamma. Here gamma 2 is stored as
        // 0.5. The batch comes before the parameters in this record, while the Elu record has it
        // after.
        ASSERT_EQ(words.size(), 12u);
        EXPECT_EQ(words[8], 1);
        EXPECT_EQ(nimbo_test::MetalWordFloat(words[9]), 0.5f);
        EXPECT_EQ(nimbo_test::MetalWordFloat(words[10]), 1.0f);
        EXPECT_EQ(nimbo_test::MetalWordFloat(words[11]), 0.5f);
    }
    // A reshape gives a record of the new sizes.
    UnaryDispatchProbe probe(LAYER_SIGNED_MUL, MetalSignedMulOf(0.0f, 1.0f, 2.0f), {1, 4, 8, 8});
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    // Init has already built a record for 8 x 8. If Reshape kept it, the first word would still be
    // 8 and the grid 64 positions instead of 16 x 16 = 256.
    probe.harness.SetInputDims(0, {1, 4, 16, 16});
    ASSERT_EQ(probe.harness.Reshape(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].buffers.at(2).Words()[0], 16);
    ExpectUnaryGrid(dispatches[0], 256, 1, 1);
}

// Alpha has to survive a Reshape while the shape words around it change, so the layer is run once
// before and once after one.
TEST(MetalUnaryTest, EluCarriesAlphaInTheNinthWord) {
    UnaryDispatchProbe probe(LAYER_ELU, MetalEluOf(0.5f), {1, 3, 2, 2});
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    std::vector<int32_t> words = dispatches[0].buffers.at(2).Words();
    ASSERT_EQ(words.size(), 10u);
    EXPECT_EQ(nimbo_test::MetalWordFloat(words[8]), 0.5f);
    EXPECT_EQ(words[9], 1);
    probe.harness.SetInputDims(0, {2, 3, 5, 2});
    ASSERT_EQ(probe.harness.Reshape(), KRN_OK);
    dispatches = probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    words = dispatches[0].buffers.at(2).Words();
    // Width 2, height 5 and their product 10, from the last two dims of {2, 3, 5, 2}. The batch
    // word after alpha moves from 1 to 2.
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 3), (std::vector<int32_t>{2, 5, 10}));
    EXPECT_EQ(words[9], 2);
}

TEST(MetalUnaryTest, MissingOrZeroParametersFailInit) {
    struct Case {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        const char* message;
        const char* log;
    };
    // The status text and the logged text differ, most clearly for gamma, so both are listed and
    // checked.
    const Case cases[] = {
        {LAYER_SIGNED_MUL, MetalSignedMulOf(0.0f, 1.0f, 0.0f), "SignedMulLayerParam gamma=0",
         "Error: SignedMulLayerParam.gamma should not be 0"},
        {LAYER_SIGNED_MUL, nullptr, "SignedMulLayerParam is nil", "Error: SignedMulLayerParam is nil"},
        {LAYER_ELU, nullptr, "EluLayerParam is nil", "Error: EluLayerParam is nil"},
    };
    for (const Case& c : cases) {
        MetalLayerHarness h(c.type, c.param);
        h.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT);
        h.AddOutput();
        testing::internal::CaptureStderr();
        const Status status = h.Init();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // The log also has to name the function that refused, which shows that the failure came
        // from building the parameter record.
        EXPECT_NE(log.find("AllocateBufferParam"), std::string::npos) << log;
    }
}

TEST(MetalUnaryTest, NanPassesThroughRelu) {
    MetalLayerHarness h(LAYER_RELU);
    // A maximum in the manner of fmax returns its other operand for a NaN, which would turn the
    // first value into 0 and hide it.
    h.AddInput({1, 1, 1, 5}, DATA_TYPE_FLOAT, {NAN, -3.0f, 2.0f, -0.0f, -INFINITY});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(std::isnan(out[0]));
    // The NaN is left out since it compares unequal to itself. Negative zero equals 0.0f, so
    // either sign of zero is accepted for the fourth value.
    EXPECT_EQ(std::vector<float>(out.begin() + 1, out.end()), (std::vector<float>{0.0f, 2.0f, 0.0f, 0.0f}));
}

// Lanes past the channel count hold 0 after every kernel that maps a
// function over whole quads, not f(0): a convolution reading them multiplies
// them by a zero weight, and log(0) or 1 / 0 there would make every output
// NaN. Five channels, the output's padding lanes set to 1 before the run.
TEST(MetalUnaryTest, PaddingLanesAreWrittenZero) {
    // An exponent of -1 is the 1 / 0 case named above: a lane that holds 0 would come out
    // infinite.
    auto pow = std::make_shared<PowLayerParam>();
    pow->exponent = -1.0f;
    auto hard_sigmoid = std::make_shared<HardSigmoidLayerParam>();
    hard_sigmoid->alpha = 0.2f;
    hard_sigmoid->beta = 0.5f;
    auto shared_weights = std::make_shared<BatchNormLayerResource>();
    // One float each for scale and bias, shared by all channels. With a bias of 0.7 a padding lane
    // that went through the function would hold 0.7 instead of 0.
    for (RawBuffer* handle : {&shared_weights->scale_handle, &shared_weights->bias_handle}) {
        const float value = handle == &shared_weights->scale_handle ? 2.0f : 0.7f;
        *handle = RawBuffer(sizeof(float));
        std::memcpy(handle->data<char>(), &value, sizeof(value));
    }
    const struct {
        const char* what;
        LayerType type;
        std::shared_ptr<LayerParam> param;
        std::shared_ptr<LayerResource> resource;
    } cases[] = {
        {"log", LAYER_LOG, nullptr, nullptr},
        {"cos", LAYER_COS, nullptr, nullptr},
        {"sigmoid", LAYER_SIGMOID, nullptr, nullptr},
        {"pow -1", LAYER_POWER, pow, nullptr},
        {"signed multiply", LAYER_SIGNED_MUL, MetalSignedMulOf(0.5f, 0.0f, 1.0f), nullptr},
        {"hard sigmoid", LAYER_HARDSIGMOID, hard_sigmoid, nullptr},
        {"batch norm of one shared bias", LAYER_BATCH_NORM, nullptr, shared_weights},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetalLayerHarness h(c.type, c.param, c.resource);
        // 2 x 5 x 2 x 3 = 60 values. 0.75 lies in the domain of every function listed, so the real
        // channels give finite results.
        h.AddInput({2, 5, 2, 3}, DATA_TYPE_FLOAT, std::vector<float>(60, 0.75f));
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        // Done between Init and Forward: with the lanes at 1 beforehand, a kernel that leaves them
        // untouched fails just like one that writes f(0).
        nimbo_test::SetMetalPaddingLanes(h.output(0), 1.0f);
        ASSERT_EQ(h.Forward(), KRN_OK);
        // Five channels take two quads, leaving 3 lanes at each position: 2 items x 6 positions x
        // 3 = 36.
        EXPECT_EQ(nimbo_test::MetalPaddingLanes(h.output(0)), std::vector<float>(36, 0.0f));
    }
}

}  // namespace
}  // namespace krni
