/*
 * Applies each element-wise unary layer to packed ARM blobs and compares the results with scalar
 * formulas down to the last bit. A table pairs each layer type with its parameters and formula,
 * and one runner feeds the same 30 inputs through it at two precisions. Further tests pin
 * hand-worked edge values, the contents of the pad lanes, the bfloat16 path and the errors for an
 * unsupported type or a wrong parameter record. Results go through a bitwise comparison that tells
 * the two zeros apart.
 */
#include "krn/device/arm/acc/arm_unary_layer_acc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;

// Comparing bytes separates 0 from -0, which == would call equal. NaNs need their own clause
// because they never equal themselves and may differ in sign or payload bits, so any NaN matches
// any other.
bool SameFloatBits(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(a)) == 0;
}

std::shared_ptr<LayerParam> EluParamOf(float alpha) {
    auto param = std::make_shared<EluLayerParam>();
    param->alpha = alpha;
    return param;
}
std::shared_ptr<LayerParam> SeluParamOf(float alpha, float gamma) {
    auto param = std::make_shared<SeluLayerParam>();
    param->alpha = alpha;
    param->gamma = gamma;
    return param;
}
std::shared_ptr<LayerParam> HardSigmoidParamOf(float alpha, float beta) {
    auto param = std::make_shared<HardSigmoidLayerParam>();
    param->alpha = alpha;
    param->beta = beta;
    return param;
}

// The parameter is null for a layer without constants. A formula with constants repeats them in
// its body, so a changed parameter needs the same change there.
struct UnaryMember {
    LayerType type;
    std::shared_ptr<LayerParam> param;
    std::function<float(float)> formula;
};

// Each member's formula written with the single-precision std:: functions.
std::vector<UnaryMember> UnaryMembers() {
    const float hs_alpha = 0.2f, hs_beta = 0.5f;
    // The line meets 0 and 1 at these inputs: -0.5 / 0.2 is about -2.5 and 0.5 / 0.2 about 2.5.
    // They are computed in single precision because a bitwise comparison would notice a different
    // rounding near the ends.
    const float hs_lower = (-hs_beta) / hs_alpha, hs_upper = (1.0f - hs_beta) / hs_alpha;
    // The direction of each comparison matters. In the relu6 formula NaN fails both tests and
    // passes through, and -0 is not below 0, so it keeps its sign. Softplus and logsigmoid take
    // exp of -|x|, which cannot overflow: at 100 softplus is 100 plus a vanishing term rather than
    // infinity. The reciprocal hands a zero back unchanged, sign included.
    return {
        {LAYER_RELU6, nullptr, [](float x) { const float m = x < 0.0f ? 0.0f : x; return m > 6.0f ? 6.0f : m; }},
        {LAYER_FLOOR, nullptr, [](float x) { return std::floor(x); }},
        {LAYER_CEIL, nullptr, [](float x) { return std::ceil(x); }},
        {LAYER_SIGMOID, nullptr, [](float x) { return 1.0f / (1.0f + std::exp(-x)); }},
        {LAYER_SOFTPLUS, nullptr,
         [](float x) { return (x > 0.0f ? x : 0.0f) + std::log1p(std::exp(-std::fabs(x))); }},
        {LAYER_ELU, EluParamOf(0.7f), [](float x) { return x < 0.0f ? 0.7f * (std::exp(x) - 1.0f) : x; }},
        {LAYER_LOGSIGMOID, nullptr,
         [](float x) { return (x < 0.0f ? x : 0.0f) - std::log1p(std::exp(-std::fabs(x))); }},
        {LAYER_EXP, nullptr, [](float x) { return std::exp(x); }},
        {LAYER_SELU, SeluParamOf(1.6732632f, 1.050701f),
         [](float x) { return 1.050701f * (x <= 0.0f ? std::exp(x) * 1.6732632f - 1.6732632f : x); }},
        {LAYER_HARDSIGMOID, HardSigmoidParamOf(hs_alpha, hs_beta),
         [=](float x) {
             // Comparing the input with the two thresholds is right for a positive slope, as here.
             // With a negative slope the thresholds change sides, so that case has its own
             // hand-written values in the edge test.
             const float t = x <= hs_lower ? 0.0f : hs_alpha * x + hs_beta;
             return x >= hs_upper ? 1.0f : t;
         }},
        {LAYER_RECIPROCAL, nullptr, [](float x) { return x != 0.0f ? 1.0f / x : x; }},
        {LAYER_NEG, nullptr, [](float x) { return -x; }},
        {LAYER_TANH, nullptr, [](float x) { return std::tanh(x); }},
        {LAYER_TAN, nullptr, [](float x) { return std::tan(x); }},
        {LAYER_ATAN, nullptr, [](float x) { return std::atan(x); }},
        {LAYER_SIN, nullptr, [](float x) { return std::sin(x); }},
        {LAYER_ASIN, nullptr, [](float x) { return std::asin(x); }},
        {LAYER_COS, nullptr, [](float x) { return std::cos(x); }},
        {LAYER_ACOS, nullptr, [](float x) { return std::acos(x); }},
        {LAYER_LOG, nullptr, [](float x) { return std::log(x); }},
        {LAYER_SQRT, nullptr, [](float x) { return std::sqrt(x); }},
        {LAYER_RSQRT, nullptr, [](float x) { return 1.0f / std::sqrt(x); }},
        {LAYER_ABS, nullptr, [](float x) { return std::fabs(x); }},
    };
}

// Output values of one unary layer on a [1, 5, 2, 3] float input.
std::vector<float> RunUnaryMember(const UnaryMember& member, const std::vector<float>& input, Precision precision) {
    // The harness gets a copy of the parameter, since the table entry is used again for the second
    // precision.
    ArmLayerHarness h(member.type, member.param ? member.param->Copy() : nullptr);
    h.AddInput({1, 5, 2, 3}, DATA_TYPE_FLOAT, input);
    h.AddOutput();
    // These are EXPECT checks because an ASSERT returns without a value and so cannot be used in a
    // function that returns a vector.
    EXPECT_EQ(h.Init(), KRN_OK);
    // The precision has to be set before Forward for the run to see it. Init has already happened
    // by then, so both settings start from a layer prepared in the same way.
    h.context()->SetPrecision(precision);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

TEST(ArmUnaryTest, EveryMemberIsItsFormulaBitForBit) {
    std::vector<float> input = {0.0f, -0.0f, NAN, INFINITY, -INFINITY, 100.0f, -100.0f, 1.0f, -1.0f, 4.0f};
    // The ten special values are followed by 20 samples between -3 and 3, filling the 1 * 5 * 2 *
    // 3 elements. Five channels give one full block and one with a single used lane, so both kinds
    // are compared.
    for (int i = 0; static_cast<int>(input.size()) < 30; ++i) {
        input.push_back(std::sin(1.7f * i) * 3.0f);
    }
    for (const UnaryMember& member : UnaryMembers()) {
        for (const Precision precision : {PRECISION_HIGH, PRECISION_NORMAL}) {
            SCOPED_TRACE(testing::Message() << "type " << member.type << " precision " << precision);
            const std::vector<float> out = RunUnaryMember(member, input, precision);
            ASSERT_EQ(out.size(), input.size());
            for (size_t i = 0; i < input.size(); ++i) {
                // Inputs outside a function's domain stay in the test: asin of 100 is NaN on both
                // sides and counts as equal, and exp of 100 must be infinity on both.
                EXPECT_TRUE(SameFloatBits(out[i], member.formula(input[i])))
                    << input[i] << " gives " << out[i] << ", expected " << member.formula(input[i]);
            }
        }
    }
}

TEST(ArmUnaryTest, EdgeValuesOfTheDefinitions) {
    struct Case {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        std::vector<float> in, out;
    };
    // These results are written out by hand, so they hold independently of the formula table. With
    // slope -0.5 and offset 0.5, an input of 4 gives -1.5, clamped to 0, and -1 gives 1. For
    // sigmoid at -100, exp(100) overflows to infinity and 1 over it is 0.
    const std::vector<Case> cases = {
        {LAYER_RELU6, nullptr, {NAN, 7, -1, -0.0f}, {NAN, 6, 0, -0.0f}},
        {LAYER_HARDSIGMOID, HardSigmoidParamOf(0.5f, 0.5f), {-1, 1, 0, 0.5f}, {0, 1, 0.5f, 0.75f}},
        // A negative slope clamps the line itself.
        {LAYER_HARDSIGMOID, HardSigmoidParamOf(-0.5f, 0.5f), {-1, 1, 4, 0}, {1, 0, 0, 0.5f}},
        {LAYER_NEG, nullptr, {0}, {-0.0f}},
        {LAYER_ABS, nullptr, {-0.0f}, {0}},
        // A zero is its own reciprocal, as on the CPU device.
        {LAYER_RECIPROCAL, nullptr, {0, -0.0f, INFINITY, -INFINITY}, {0, -0.0f, 0, -0.0f}},
        {LAYER_RSQRT, nullptr, {4}, {0.5f}},
        // Finite where exp overflows and the sigmoid underflows.
        {LAYER_SOFTPLUS, nullptr, {100, -INFINITY}, {100, 0}},
        {LAYER_LOGSIGMOID, nullptr, {-100, INFINITY}, {-100, 0}},
        {LAYER_SIGMOID, nullptr, {-100}, {0}},
        {LAYER_SELU, SeluParamOf(1.6732632f, 1.050701f), {0}, {0}},
        {LAYER_ELU, EluParamOf(1.0f), {0, -1}, {0, std::exp(-1.0f) - 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        ArmLayerHarness h(c.type, c.param);
        // One value per channel puts the inputs side by side in the lanes of a single block, and a
        // case with fewer than four values also runs with pad lanes.
        h.AddInput({1, static_cast<int>(c.in.size()), 1, 1}, DATA_TYPE_FLOAT, c.in);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> out = h.OutputValues();
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_TRUE(SameFloatBits(out[i], c.out[i])) << c.in[i] << " gives " << out[i];
        }
    }
}

// The walk covers N * ceil(C/4) * plane groups whatever the rank (a missing
// C counts as 1): every lane holding a channel gets f(0), and the pad lanes
// hand on 0 rather than f(0) (1 for exp, 0.5 for sigmoid).
TEST(ArmUnaryTest, WalksEveryPackedLaneAndLeavesThePadLanesZero) {
    struct Case {
        LayerType type;
        DimsVector dims;
        size_t lanes;
        float f0;
    };
    // The lane counts follow from the dims: {1, 3, 2, 2} has 1 * 1 * 4 groups of four, {2, 5} has
    // 2 * 2 * 1, and {7} has seven batch items with one group each, which makes 28 lanes.
    const Case cases[] = {
        {LAYER_EXP, {1, 3, 2, 2}, 16, 1.0f},
        {LAYER_SIGMOID, {1, 3, 2, 2}, 16, 0.5f},
        {LAYER_EXP, {2, 5}, 16, 1.0f},
        {LAYER_EXP, {7}, 28, 1.0f},
    };
    for (const Case& c : cases) {
        ArmLayerHarness h(c.type);
        h.AddInput(c.dims, DATA_TYPE_FLOAT, std::vector<float>(DimsVectorUtils::Count(c.dims), 0.0f), "",
                   DATA_FORMAT_NC4HW4);
        // The output format is set before Init, so that the low-rank cases are packed too and have
        // pad lanes to look at.
        h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(nimbo_test::ArmBlobBytes(h.output(0)), c.lanes * sizeof(float));
        ASSERT_EQ(h.Forward(), KRN_OK);
        // The packed buffer is read directly because the pad lanes are part of what is checked.
        const float* out = reinterpret_cast<const float*>(BlobFactory::Data(h.output(0)));
        const ArmPackedShape s(c.dims);
        for (size_t i = 0; i < c.lanes; ++i) {
            // Dividing by the floats in one block gives a block number running across batches, and
            // the remainder by the blocks per item brings it back to the item's own. For {2, 5},
            // lane 13 is in block 3, which is block 1 of the second item, so its channel is 4 + 1
            // = 5: padding. Lane 12 is channel 4 and holds a value.
            const long channel = static_cast<long>(i) / (4 * s.plane) % s.blocks * 4 + static_cast<long>(i % 4);
            EXPECT_EQ(out[i], channel < s.channels ? c.f0 : 0.0f) << "lane " << i;
        }
    }
}

TEST(ArmUnaryTest, Bfloat16TruncatesAndHalfIsRefused) {
    ArmLayerHarness bf16(LAYER_EXP);
    bf16.AddInput({1, 1, 1, 1}, DATA_TYPE_BFP16, {1.0f});
    bf16.AddOutput("", DATA_TYPE_BFP16);
    ASSERT_EQ(bf16.Init(), KRN_OK);
    ASSERT_EQ(bf16.Forward(), KRN_OK);
    // Bfloat16 keeps seven fraction bits, so values between 2 and 4 lie 1/64 apart. exp(1) is
    // about 173.97 such steps; cutting it off at 173 gives 2.703125, where rounding would give
    // 2.71875.
    EXPECT_EQ(bf16.OutputValues(), std::vector<float>({2.703125f}));

    // Half has no kernel: refused when the layer is made (DataTypeSupported),
    // and by DoForward.
    ArmLayerHarness half(LAYER_EXP);
    half.AddInput({1, 2, 1, 1}, DATA_TYPE_HALF, {1, 2});
    half.AddOutput("", DATA_TYPE_HALF);
    const Status made = half.Init();
    EXPECT_EQ(made, KRNERR_LAYER_ERR);
    EXPECT_NE(made.message().find("has no half implementation on device 0x20"), std::string::npos)
        << made.message();
    nimbo_test::BlobFactory blobs;
    Blob* in = blobs.Make({1, 2, 1, 1}, DATA_TYPE_HALF);
    // This run does not go through the layer's own type check, so the refusal comes from the ARM
    // code itself. The single blob serves as input and output, as nothing is to be computed.
    const Status status = nimbo_test::RunAcc(LAYER_EXP, nullptr, nullptr, {in}, {in}, DEVICE_ARM);
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "ARM element-wise layer: half is not supported");
}

TEST(ArmUnaryTest, MembersWithConstantsNeedTheirRecord) {
    // This layer needs no parameter and is there to supply input and output blobs with their dims
    // settled for the direct Init calls below.
    ArmLayerHarness sized(LAYER_EXP);
    sized.AddInput({1, 2, 1, 1});
    sized.AddOutput();
    ASSERT_EQ(sized.Init(), KRN_OK);
    std::unique_ptr<Context> context(GetDevice(DEVICE_ARM)->CreateContext(0));
    EluLayerParam wrong_record;
    struct Case {
        LayerType type;
        LayerParam* param;
        int code;
        const char* message;
        bool logged;
    };
    // A record of another type is treated like a null one: hardsigmoid given the elu record
    // reports the same error as elu given nothing. Selu differs in code and text and logs nothing.
    const Case cases[] = {
        {LAYER_ELU, nullptr, KRNERR_MODEL_ERR, "Error:  layer param is nil", true},
        {LAYER_HARDSIGMOID, &wrong_record, KRNERR_MODEL_ERR, "Error:  layer param is nil", true},
        {LAYER_SELU, &wrong_record, KRNERR_PARAM_ERR, "Error: param is nil", false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_ARM)->CreateLayerAcc(c.type));
        testing::internal::CaptureStderr();
        const Status status = acc->Init(context.get(), c.param, nullptr, {sized.input(0)}, {sized.output(0)});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.type;
        EXPECT_EQ(status.message(), c.message);
        // The logged text has one space after the colon and the status message two, so the two
        // strings must not be merged into one constant. Counting line ends also checks that the
        // error is logged once and not repeated by a caller.
        EXPECT_EQ(log.find("Error: layer param is nil") != std::string::npos, c.logged) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.logged ? 1 : 0) << log;
    }
}

}  // namespace
}  // namespace krni
