/*
 * Tests the CPU device's elementwise layers: float formulas, special values, integer and bfloat16
 * data, quantised int8 and the two-input hard swish. Float cases mostly go through RunFloat, which
 * wraps the harness sequence of adding inputs, adding an output, Init and Forward; other data
 * types and error cases use the harness directly. Where the sign of zero matters, results are
 * compared by bit pattern. The tests also pin down when a bad combination is refused, since some
 * fail at Init and others only at Forward.
 */
#include "krn/device/cpu/acc/cpu_unary_layer_acc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// NaN never compares equal, even to itself, so expectations holding it must be tested with isnan.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Exposes the bit pattern so that 0.0f and -0.0f, which compare equal as floats, can be told
// apart. memcpy is the defined way to reinterpret the bytes; a pointer cast would break the
// aliasing rules.
uint32_t Bits(float v) {
    uint32_t w;
    std::memcpy(&w, &v, sizeof(w));
    return w;
}

// Runs a one-input float layer and returns its outputs.
std::vector<float> RunFloat(LayerType type, std::shared_ptr<LayerParam> param, const std::vector<float>& x) {
    LayerHarness h(type, std::move(param));
    h.AddInput({static_cast<int>(x.size())}, DATA_TYPE_FLOAT, x);
    h.AddOutput();
    // The fatal ASSERT macros work only in functions returning void, so a failure here is recorded
    // and the run carries on to the next step.
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

TEST(CpuUnaryLayerAccTest, EveryKindAgainstItsFormula) {
    struct Case {
        LayerType type;
        std::function<double(double)> f;
    };
    const Case cases[] = {
        {LAYER_ABS, [](double x) { return std::fabs(x); }},      {LAYER_ACOS, [](double x) { return std::acos(x); }},
        {LAYER_ASIN, [](double x) { return std::asin(x); }},     {LAYER_ATAN, [](double x) { return std::atan(x); }},
        {LAYER_CEIL, [](double x) { return std::ceil(x); }},     {LAYER_COS, [](double x) { return std::cos(x); }},
        {LAYER_ERF, [](double x) { return std::erf(x); }},       {LAYER_EXP, [](double x) { return std::exp(x); }},
        {LAYER_FLOOR, [](double x) { return std::floor(x); }},   {LAYER_LOG, [](double x) { return std::log(x); }},
        {LAYER_NEG, [](double x) { return -x; }},                {LAYER_RECIPROCAL, [](double x) { return 1 / x; }},
        {LAYER_RSQRT, [](double x) { return 1 / std::sqrt(x); }}, {LAYER_SIN, [](double x) { return std::sin(x); }},
        {LAYER_SIGN, [](double x) { return x > 0 ? 1.0 : -1.0; }}, {LAYER_SQRT, [](double x) { return std::sqrt(x); }},
        {LAYER_TAN, [](double x) { return std::tan(x); }},       {LAYER_TANH, [](double x) { return std::tanh(x); }},
        {LAYER_SIGMOID, [](double x) { return 1 / (1 + std::exp(-x)); }},
        {LAYER_LOGSIGMOID, [](double x) { return -std::log(1 + std::exp(-x)); }},
        {LAYER_SOFTPLUS, [](double x) { return std::log(std::exp(x) + 1); }},
    };
    // Both inputs lie strictly between 0 and 1, inside the domains of acos, asin, log and the
    // reciprocal square root. Zero and negative inputs, where the Sign formula above would differ
    // from the layer, are left to the next test.
    const std::vector<float> x = {0.3f, 0.75f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<float> out = RunFloat(c.type, nullptr, x);
        // The tolerance is absolute for small results and relative for large ones: 1 / 0.3 is
        // about 3.33, which allows an error of about 4.3e-6.
        for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(out[i], c.f(x[i]), 1e-6 * (1 + std::fabs(c.f(x[i]))));
    }
}

TEST(CpuUnaryLayerAccTest, SpecialValuesAreExact) {
    auto hard_sigmoid   = std::make_shared<HardSigmoidLayerParam>();
    hard_sigmoid->alpha = 0.2f;
    hard_sigmoid->beta  = 0.5f;
    auto clip           = std::make_shared<ClipLayerParam>();
    // The bounds are deliberately crossed, min above max. Both 0 and 5 must come out as 2, so the
    // lower bound is the one that wins.
    clip->min           = 2.0f;
    clip->max           = 1.0f;
    auto elu            = std::make_shared<EluLayerParam>();
    auto selu           = std::make_shared<SeluLayerParam>();
    selu->alpha         = 1.67f;
    selu->gamma         = 1.05f;
    struct Case {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        std::vector<float> x, expected;
    };
    // Several results are conventions rather than plain arithmetic: Sign passes zeros and NaN
    // through, and Reciprocal maps a zero to the same zero instead of infinity. For the hard
    // sigmoid, 0.2 * -2.5 + 0.5 = 0 and 0.2 * 2.5 + 0.5 = 1 land right on the clamp limits.
    const Case cases[] = {
        {LAYER_SIGN, nullptr, {0.0f, -0.0f, kNaN}, {0.0f, -0.0f, kNaN}},
        {LAYER_RECIPROCAL, nullptr, {0.0f, -0.0f}, {0.0f, -0.0f}},
        {LAYER_RSQRT, nullptr, {0.0f}, {kInf}},
        // Finite where exp overflows and the sigmoid underflows.
        {LAYER_SOFTPLUS, nullptr, {200.0f, -kInf, kInf}, {200.0f, 0.0f, kInf}},
        {LAYER_LOGSIGMOID, nullptr, {-200.0f, -kInf, kInf}, {-200.0f, -kInf, 0.0f}},
        {LAYER_SIGMOID, nullptr, {-200.0f, 200.0f}, {0.0f, 1.0f}},
        {LAYER_HARDSIGMOID, hard_sigmoid, {-2.5f, 2.5f, 0.0f, kNaN}, {0.0f, 1.0f, 0.5f, kNaN}},
        {LAYER_CLIP, clip, {0.0f, 5.0f, kNaN}, {2.0f, 2.0f, kNaN}},
        {LAYER_ELU, elu, {0.0f}, {0.0f}},
        {LAYER_SELU, selu, {0.0f}, {0.0f}},
        {LAYER_NEG, nullptr, {0.0f}, {-0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<float> out = RunFloat(c.type, c.param, c.x);
        for (size_t i = 0; i < out.size(); ++i) {
            // Many bit patterns are NaN, so only NaN-ness is checked; every other value must match
            // bit for bit, including the sign of zero.
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(out[i]));
            } else {
                EXPECT_EQ(Bits(out[i]), Bits(c.expected[i])) << i;
            }
        }
    }
    // Clip with ordinary bounds keeps NaN too.
    auto bounds = std::make_shared<ClipLayerParam>();
    bounds->min = -1.0f;
    bounds->max = 1.0f;
    const std::vector<float> clipped = RunFloat(LAYER_CLIP, bounds, {kNaN, -3.0f});
    EXPECT_TRUE(std::isnan(clipped[0]));
    EXPECT_EQ(clipped[1], -1.0f);

    // A kind with constants refuses a param of another class at Init.
    LayerHarness h(LAYER_SELU);
    h.AddInput({1});
    h.AddOutput();
    // The harness got no parameter, and the missing constants must be reported at Init, before any
    // data is processed.
    Status status = h.Init();
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: selu layer param is nil");
}

TEST(CpuUnaryLayerAccTest, IntegerPathsAndUnsupportedTypes) {
    LayerHarness neg32(LAYER_NEG);
    // The values are stored and read back as int32, so the comparison does not pass through float.
    // The negation of INT_MIN does not fit in int32, and the expected result is INT_MIN again, not
    // a saturated INT_MAX.
    BlobData<int32_t>(neg32.AddInput({2}, DATA_TYPE_INT32))[0] = INT_MIN;
    BlobData<int32_t>(neg32.input(0))[1]                       = 5;
    neg32.AddOutput();
    ASSERT_EQ(neg32.Init(), KRN_OK);
    ASSERT_EQ(neg32.Forward(), KRN_OK);
    EXPECT_EQ(BlobData<int32_t>(neg32.output(0))[0], INT_MIN);
    EXPECT_EQ(BlobData<int32_t>(neg32.output(0))[1], -5);

    struct Case {
        LayerType type;
        DataType data_type;
        std::vector<float> x, expected;
        int status;
    };
    // Negating the int8 value -128 would give 128, which does not fit, so it stays -128. Not turns
    // 0 into 1 and any nonzero value, here 5, into 0. The bfloat16 inputs are exactly
    // representable in that type, which allows exact comparison.
    const Case cases[] = {
        {LAYER_NEG, DATA_TYPE_INT8, {-128, 3}, {-128, -3}, KRN_OK},
        {LAYER_NOT, DATA_TYPE_INT8, {0, 5}, {1, 0}, KRN_OK},
        {LAYER_RELU, DATA_TYPE_INT8, {-1, 0, 7}, {0, 0, 7}, KRN_OK},
        {LAYER_RELU6, DATA_TYPE_INT8, {100, 6, -4}, {6, 6, 0}, KRN_OK},
        {LAYER_RELU, DATA_TYPE_BFP16, {-1.5f, 2.5f}, {0, 2.5f}, KRN_OK},
        {LAYER_RELU6, DATA_TYPE_FLOAT, {-1.0f, 7.0f, 3.0f}, {0, 6, 3}, KRN_OK},
        {LAYER_ABS, DATA_TYPE_BFP16, {-1.0f}, {0}, KRNERR_MODEL_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " type " << c.data_type);
        LayerHarness h(c.type);
        h.AddInput({static_cast<int>(c.x.size())}, c.data_type, c.x);
        h.AddOutput();
        // Init must succeed for every row, even the unsupported Abs on bfloat16; that refusal
        // comes from Forward.
        ASSERT_EQ(h.Init(), KRN_OK);
        EXPECT_EQ(h.Forward(), c.status);
        std::vector<float> out = h.OutputValues();
        // Brings the output to the expected length, cutting extra values and filling missing ones
        // with 0, so the refused Abs row compares against {0} whatever length was read back.
        out.resize(c.expected.size());
        EXPECT_EQ(out, c.expected);
    }
}

// The int32 forms of the kinds the CPU device computes in int32: Clip keeps
// the integers within its bounds (a NaN bound bounds nothing), Abs and Sign
// are the integer functions, Abs wrapping at the most negative value.
TEST(CpuUnaryLayerAccTest, Int32FormsOfAbsSignAndClip) {
    const auto clip = [](float min, float max) {
        auto param = std::make_shared<ClipLayerParam>();
        param->min = min;
        param->max = max;
        return param;
    };
    // INT_MIN is a power of two and so exact in float. INT_MAX is not: floats just below 2^31 are
    // 128 apart, which makes 2147483520 the largest int32 value that a float holds exactly.
    const float kMin = static_cast<float>(INT_MIN);
    const float kBig = std::numeric_limits<float>::max();
    struct Case {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        std::vector<float> x, expected;
    };
    // Fractional bounds admit only the integers between them: -1.5 to 2.5 leaves -1 to 2, so -3
    // becomes -1 and 3 becomes 2. Bounds of plus and minus kBig lie far outside int32, where a
    // direct float-to-int conversion is undefined, and must leave the data unchanged. With a NaN
    // minimum only the upper bound acts, so 9 becomes 3 while kMin stays.
    const Case cases[] = {
        {LAYER_CLIP, clip(-1.0f, 1.0f), {-3, -1, 0, 1, 2, 7}, {-1, -1, 0, 1, 1, 1}},
        {LAYER_CLIP, clip(-1.5f, 2.5f), {-3, -1, 0, 2, 3}, {-1, -1, 0, 2, 2}},
        {LAYER_CLIP, clip(2.0f, 1.0f), {0, 5}, {2, 2}},
        {LAYER_CLIP, clip(-kBig, kBig), {kMin, 0, 2147483520.0f}, {kMin, 0, 2147483520.0f}},
        {LAYER_CLIP, clip(kNaN, 3.0f), {kMin, 9}, {kMin, 3}},
        {LAYER_ABS, nullptr, {-3, 0, 4, kMin}, {3, 0, 4, kMin}},
        {LAYER_SIGN, nullptr, {-7, 0, 9}, {-1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << ::testing::PrintToString(c.x));
        LayerHarness h(c.type, c.param);
        h.AddInput({static_cast<int>(c.x.size())}, DATA_TYPE_INT32, c.x);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(h.OutputValues(), c.expected);
    }
}

// The kinds of float functions refuse int32 data when the layer is made.
TEST(CpuUnaryLayerAccTest, Int32DataOfFloatFunctionsIsRefusedWhenMade) {
    for (LayerType type : {LAYER_RELU6, LAYER_GELU, LAYER_SIGMOID, LAYER_EXP}) {
        SCOPED_TRACE(type);
        LayerHarness h(type);
        h.AddInput({1}, DATA_TYPE_INT32, {1});
        h.AddOutput();
        // Unlike Abs on bfloat16, which gets through Init and fails in Forward, these fail already
        // at Init and with a different code, so Forward is not called.
        const Status status = h.Init();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        // Only part of the message is matched: the named blob and its type, without the wording
        // that comes before.
        EXPECT_NE(status.message().find("data only: blob input0 holds int32"), std::string::npos)
            << status.message();
    }
}

TEST(CpuUnaryLayerAccTest, ReluAndGelu) {
    // NaN and -0 pass, as through every device's ReLU and ReLU6.
    const std::vector<float> relu = RunFloat(LAYER_RELU, nullptr, {kNaN, -0.0f, 2.0f, -1.0f});
    EXPECT_TRUE(std::isnan(relu[0]));
    // A plain float comparison would accept either zero. The pattern with only the sign bit set
    // proves that -0 came through, while the -1 input below must give +0, whose bits are all
    // clear.
    EXPECT_EQ(Bits(relu[1]), 0x80000000u);
    EXPECT_EQ(relu[2], 2.0f);
    EXPECT_EQ(Bits(relu[3]), 0u);
    EXPECT_TRUE(std::isnan(RunFloat(LAYER_RELU6, nullptr, {kNaN})[0]));
    LayerHarness bf16(LAYER_RELU);
    bf16.AddInput({2}, DATA_TYPE_BFP16, {kNaN, -2.0f});
    bf16.AddOutput();
    ASSERT_EQ(bf16.Init(), KRN_OK);
    ASSERT_EQ(bf16.Forward(), KRN_OK);
    EXPECT_TRUE(std::isnan(bf16.OutputValues()[0]));
    EXPECT_EQ(bf16.OutputValues()[1], 0.0f);

    float inv_sqrt2;
    // Setting the factor by its bits fixes the exact float used in the expectation, with no
    // rounding of a decimal literal or a division.
    const uint32_t bits = 0x3F3504F3;
    std::memcpy(&inv_sqrt2, &bits, sizeof(bits));
    const std::vector<float> gelu = RunFloat(LAYER_GELU, nullptr, {1.0f, -2.0f});
    // Exact equality holds only if the layer multiplies and adds in the same grouping as this
    // expression; regrouping the float operations could change the last bit.
    EXPECT_EQ(gelu[0], (0.5f * 1.0f) * (1.0f + erff(1.0f * inv_sqrt2)));
    EXPECT_EQ(gelu[1], (0.5f * -2.0f) * (1.0f + erff(-2.0f * inv_sqrt2)));
}

TEST(CpuUnaryLayerAccTest, HardSwishBroadcastsItsSecondInput) {
    auto param   = std::make_shared<HardSwishLayerParam>();
    param->alpha = 0.5f;
    param->beta  = 0.25f;
    // The clamped factor comes from the second input when there is one, otherwise from the input
    // itself. In the single-input check further down, x = 4 gives 0.5 * 4 + 0.25 = 2.25, clamped
    // to 1, so 4 comes back unchanged.
    LayerHarness h(LAYER_HARDSWISH, param);
    h.AddInput({1, 2, 1, 2}, DATA_TYPE_FLOAT, {1, 2, 3, 4});
    // One value per channel, spread over that channel's width of 2. The value -4 gives 0.5 * -4 +
    // 0.25 = -1.75, clamped to 0, and 1 gives 0.75, so the second channel's 3 and 4 become 2.25
    // and 3.
    h.AddInput({1, 2, 1, 1}, DATA_TYPE_FLOAT, {-4, 1});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // Channel 0 clamps to 0, channel 1 scales by 0.75.
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{0, 0, 2.25f, 3.0f}));

    // One input: x * clamp(alpha * x + beta, 0, 1).
    EXPECT_EQ(RunFloat(LAYER_HARDSWISH, param, {1.0f, -1.0f, 4.0f}), (std::vector<float>{0.75f, 0.0f, 4.0f}));
}

TEST(CpuUnaryLayerAccTest, QuantisedInt8UsesOneSharedScale) {
    auto param       = std::make_shared<LayerParam>();
    param->quantized = true;
    LayerHarness h(LAYER_NEG, param);
    // A single scale serves both channels. Each code is turned into a real value, negated and
    // divided by the output scale: 3 * 0.5 = 1.5 becomes -1.5 / 0.25 = -6. The last, 100 * 0.5 =
    // 50, would become -200 and saturates at -128.
    h.AddInput(h.blobs.MakeInt8({1, 2, 1, 2}, {3, -5, 10, 100}, {0.5f}));
    h.AddOutput(h.blobs.MakeInt8({1, 2, 1, 2}, {0, 0, 0, 0}, {0.25f}, {0}, "output0"));
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const int8_t* out = BlobData<int8_t>(h.output(0));
    EXPECT_EQ(std::vector<int8_t>(out, out + 4), (std::vector<int8_t>{-6, 10, -20, -128}));

    // Rank 1 has no channel dim for the scales.
    LayerHarness flat(LAYER_NEG, param);
    flat.AddInput(flat.blobs.MakeInt8({2}, {1, 2}, {0.5f}));
    flat.AddOutput(flat.blobs.MakeInt8({2}, {0, 0}, {0.5f}, {0}, "output0"));
    // Init accepts the rank-1 blobs; the refusal only shows in Forward.
    ASSERT_EQ(flat.Init(), KRN_OK);
    EXPECT_EQ(flat.Forward(), KRNERR_MODEL_ERR);
}

}  // namespace
}  // namespace krni
