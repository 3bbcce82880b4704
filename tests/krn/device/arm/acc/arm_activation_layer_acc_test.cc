// Relu, Clip, Sign and Pow: the activations with accelerations of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/device/arm/acc/arm_clip_layer_acc.h"
#include "krn/device/arm/acc/arm_pow_layer_acc.h"
#include "krn/device/arm/acc/arm_relu_layer_acc.h"
#include "krn/device/arm/acc/arm_sign_layer_acc.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;

// Compares bits so that 0 and -0 count as different, which a plain == would not notice. Two NaNs
// count as equal whatever their payload, since == would reject them.
bool SameActivationBits(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Does not order or check the bounds, so a case may pass a min above its max.
std::shared_ptr<LayerParam> ClipParamOf(float min, float max) {
    auto param = std::make_shared<ClipLayerParam>();
    param->min = min;
    param->max = max;
    return param;
}

// The layer computes (scale * x + shift) ^ exponent, so the default scale and shift leave the
// input as it is.
std::shared_ptr<LayerParam> PowParamOf(float exponent, float scale = 1.0f, float shift = 0.0f) {
    auto param = std::make_shared<PowLayerParam>();
    param->exponent = exponent;
    param->scale = scale;
    param->shift = shift;
    return param;
}

// Runs one float activation on a (1, n, 1, 1) input; the captured standard
// error goes to *log.
std::vector<float> RunActivation(LayerType type, const std::shared_ptr<LayerParam>& param,
                                 const std::vector<float>& in, std::string* log = nullptr) {
    // The checks in this helper are EXPECT and not ASSERT, because a fatal assertion can only be
    // used in a function that returns void. A failure is recorded and the run goes on.
    ArmLayerHarness h(type, param);
    h.AddInput({1, static_cast<int>(in.size()), 1, 1}, DATA_TYPE_FLOAT, in);
    h.AddOutput();
    EXPECT_EQ(h.Init(), KRN_OK);
    // Capturing starts after Init, so *log holds what Forward wrote and nothing from the setup.
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.Forward(), KRN_OK);
    const std::string captured = testing::internal::GetCapturedStderr();
    if (log) {
        *log = captured;
    }
    return h.OutputValues();
}

TEST(ArmActivationTest, FloatValues) {
    struct Case {
        const char* name;
        LayerType type;
        std::shared_ptr<LayerParam> param;
        std::vector<float> in, out;
    };
    // Some expected values depend on the order of steps. With min 2 above max 1 the upper bound is
    // applied first: 5 becomes 1, then 2. With scale 2 and shift 1, 0.5 becomes 2, and 2 to the
    // power -2 is 0.25. An exponent of 1e-8 is treated as 0 and gives 1 even for NaN.
    const std::vector<Case> cases = {
        {"relu", LAYER_RELU, nullptr, {-0.5f, NAN, -0.0f, 2}, {0, NAN, -0.0f, 2}},
        {"clip", LAYER_CLIP, ClipParamOf(-1, 1), {2, -3, NAN, 0.5f}, {1, -1, NAN, 0.5f}},
        {"clip min above max", LAYER_CLIP, ClipParamOf(2, 1), {0, 5, NAN}, {2, 2, NAN}},
        {"sign", LAYER_SIGN, nullptr, {3.5f, -0.001f, 0, -0.0f, NAN}, {1, -1, 0, -0.0f, NAN}},
        {"pow 2", LAYER_POWER, PowParamOf(2), {-3, 0.5f}, {9, 0.25f}},
        {"pow 0", LAYER_POWER, PowParamOf(0), {NAN, -3, 0}, {1, 1, 1}},
        {"pow near 0", LAYER_POWER, PowParamOf(1e-8f), {NAN, 5}, {1, 1}},
        {"pow -2 scaled", LAYER_POWER, PowParamOf(-2, 2, 1), {0.5f}, {0.25f}},
        {"pow 3", LAYER_POWER, PowParamOf(3), {-2, 1.5f}, {-8, 3.375f}},
        {"pow large whole", LAYER_POWER, PowParamOf(200), {-1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        const std::vector<float> out = RunActivation(c.type, c.param, c.in, &log);
        // Negative bases such as -3 appear here with whole exponents. These must not give the
        // warning that a fractional exponent gives.
        EXPECT_EQ(log, "");
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_TRUE(SameActivationBits(out[i], c.out[i])) << c.in[i] << " gives " << out[i];
        }
    }
}

TEST(ArmActivationTest, PowWarnsOnceForRealLanesOnly) {
    // Counts the warnings in a log. The first search needs the full sentence, and later ones start
    // one character past the last hit, so the same line is not counted twice.
    const auto warnings = [](const std::string& log) {
        size_t count = 0;
        for (size_t at = log.find("neon pow does not support zero or negative input value"); at != std::string::npos;
             at = log.find("neon pow", at + 1)) {
            ++count;
        }
        return count;
    };
    // Negative bases in two lanes, over two runs: one line.
    ArmLayerHarness h(LAYER_POWER, PowParamOf(2.5f));
    // Three channels leave one pad lane in the block of four, next to two lanes with negative
    // bases.
    h.AddInput({1, 3, 1, 1}, DATA_TYPE_FLOAT, {-3, -1, 4});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    testing::internal::CaptureStderr();
    ASSERT_EQ(h.Forward(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // Two Forward calls with two negative lanes each could give up to four lines. Exactly one is
    // expected, so the warning is limited across calls as well as across lanes.
    EXPECT_EQ(warnings(testing::internal::GetCapturedStderr()), 1u);
    const std::vector<float> out = h.OutputValues();
    // A negative base with the exponent 2.5 has no real result, hence NaN. The lane holding 4 must
    // still match std::pow exactly.
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[2], std::pow(4.0f, 2.5f));

    // Positive real lanes with zero pad lanes: no line.
    std::string log;
    // The fourth lane is padding and holds 0, a value that would trigger the warning in a real
    // lane. Padding must not be mistaken for input.
    RunActivation(LAYER_POWER, PowParamOf(0.5f), {1, 4, 9}, &log);
    EXPECT_EQ(warnings(log), 0u);
}

TEST(ArmActivationTest, ReluOnInt8AndBfloat16) {
    ArmLayerHarness int8(LAYER_RELU);
    std::vector<int8_t> values(20);
    for (size_t i = 0; i < values.size(); ++i) {
        // Alternates the signs from both ends of the range: 127, -128, 125, -126 and so on to -110
        // at index 19. Both int8 limits are covered.
        values[i] = static_cast<int8_t>(i % 2 ? -129 + static_cast<int>(i) : 127 - static_cast<int>(i));
    }
    int8.AddInt8Input({1, 5, 2, 2}, values, {1.0f});
    // The dims are left empty for Init to settle from the input. The scale matches that of the
    // input, so the expected values need no rescaling.
    BlobInt8* out = int8.blobs.MakeInt8({}, {}, {1.0f}, {0}, "relu8");
    out->GetBlobDesc().data_format = DATA_FORMAT_NHWC4;
    int8.AddOutput(out);
    ASSERT_EQ(int8.Init(), KRN_OK);
    // Five channels round up to 8 lanes, and 8 * 2 * 2 gives 32 bytes for the 20 real values.
    ASSERT_EQ(nimbo_test::ArmBlobBytes(int8.output(0)), 32u);
    ASSERT_EQ(int8.Forward(), KRN_OK);
    const std::vector<float> got = int8.OutputValues();
    for (size_t i = 0; i < values.size(); ++i) {
        // With a scale of 1 the values read back equal the stored int8 values, so -128 must come
        // out as 0 and 127 as 127.
        EXPECT_EQ(got[i], values[i] < 0 ? 0.0f : values[i]) << i;
    }

    ArmLayerHarness bf16(LAYER_RELU);
    // Both inputs are exact in bfloat16, so the result can be compared for equality without a
    // tolerance.
    bf16.AddInput({1, 2, 1, 1}, DATA_TYPE_BFP16, {-1.5f, 1.5f});
    bf16.AddOutput("", DATA_TYPE_BFP16);
    ASSERT_EQ(bf16.Init(), KRN_OK);
    ASSERT_EQ(bf16.Forward(), KRN_OK);
    EXPECT_EQ(bf16.OutputValues(), std::vector<float>({0.0f, 1.5f}));
}

// The refusals come from Forward and not from Init, even when the record is of the wrong kind. A
// caller must therefore check the status of both calls.
TEST(ArmActivationTest, RefusedTypesAndRecords) {
    struct Case {
        const char* name;
        LayerType type;
        std::shared_ptr<LayerParam> param;
        DataType data_type;
        int code;
        const char* message;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"relu half", LAYER_RELU, nullptr, DATA_TYPE_HALF, KRNERR_LAYER_ERR, "ARM ReLU: half is not supported", true},
        {"clip without record", LAYER_CLIP, std::make_shared<LayerParam>(), DATA_TYPE_FLOAT, KRNERR_MODEL_ERR,
         "Error: layer param is nil", true},
        {"clip bfloat16", LAYER_CLIP, ClipParamOf(0, 1), DATA_TYPE_BFP16, KRNERR_MODEL_ERR,
         "Error: ArmClipLayerAcc dont support datatype", true},
        {"sign bfloat16", LAYER_SIGN, nullptr, DATA_TYPE_BFP16, KRNERR_MODEL_ERR,
         "Error: layer acc dont support datatype", false},
        {"pow without record", LAYER_POWER, std::make_shared<LayerParam>(), DATA_TYPE_FLOAT, KRNERR_PARAM_ERR,
         "Error: param is nil", false},
        {"pow bfloat16", LAYER_POWER, PowParamOf(2), DATA_TYPE_BFP16, KRNERR_MODEL_ERR,
         "Error: layer acc dont support datatype", false},
    };
    std::unique_ptr<Context> context(GetDevice(DEVICE_ARM)->CreateContext(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blobs sized by a layer that takes any type; the acc runs on them directly.
        ArmLayerHarness sized(LAYER_RELU);
        sized.AddInput({1, 2, 1, 1}, c.data_type, {1, -1});
        sized.AddOutput("", c.data_type);
        ASSERT_EQ(sized.Init(), KRN_OK);
        // The acceleration is made straight from the device, without the layer around it, so the
        // type check of a layer cannot refuse the case first.
        std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_ARM)->CreateLayerAcc(c.type));
        ASSERT_EQ(acc->Init(context.get(), c.param.get(), nullptr, {sized.input(0)}, {sized.output(0)}), KRN_OK);
        // A snapshot of the output, compared again after the call: a refused Forward must leave
        // the output values as they were.
        const std::vector<float> before = sized.OutputValues();
        testing::internal::CaptureStderr();
        const Status status = acc->Forward({sized.input(0)}, {sized.output(0)});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
        // Some refusals also write to standard error and others only return the status. The table
        // fixes which do which.
        EXPECT_EQ(!log.empty(), c.logged) << log;
        EXPECT_EQ(sized.OutputValues(), before);
    }

    // Clip refuses int8 with its own text.
    ArmLayerHarness int8(LAYER_RELU);
    int8.AddInt8Input({1, 4, 1, 1}, {1, 2, 3, 4}, {1.0f});
    BlobInt8* out = int8.blobs.MakeInt8({}, {}, {1.0f}, {0}, "clip8");
    out->GetBlobDesc().data_format = DATA_FORMAT_NHWC4;
    int8.AddOutput(out);
    ASSERT_EQ(int8.Init(), KRN_OK);
    std::unique_ptr<AbstractLayerAcc> clip(GetDevice(DEVICE_ARM)->CreateLayerAcc(LAYER_CLIP));
    // Init takes a raw pointer, so the record is held in a local that lives until after Forward.
    auto param = ClipParamOf(0, 1);
    ASSERT_EQ(clip->Init(context.get(), param.get(), nullptr, {int8.input(0)}, {int8.output(0)}), KRN_OK);
    testing::internal::CaptureStderr();
    const Status status = clip->Forward({int8.input(0)}, {int8.output(0)});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: layer acc dont support datatype");
}

}  // namespace
}  // namespace krni
