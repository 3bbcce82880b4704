/*
 * Tests the ARM signed multiply, which works in two phases: each value is turned into a sign,
 * shifted by beta and divided by gamma, and then every channel is multiplied by channel 0 of the
 * same image and position. RunSignedMul covers the common path of one input, Init and Forward. The
 * tests add batches, a zero gamma, bfloat16 truncation and a param of the wrong type.
 */
#include "krn/device/arm/acc/arm_signed_mul_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/utils/bfp16.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;

std::shared_ptr<SignedMulLayerParam> SignedMulParamOf(float alpha, float beta, float gamma) {
    auto param = std::make_shared<SignedMulLayerParam>();
    param->alpha = alpha;
    param->beta = beta;
    param->gamma = gamma;
    return param;
}

// [1, 5, 1, 2] NCHW values through one signed multiply.
std::vector<float> RunSignedMul(const std::shared_ptr<SignedMulLayerParam>& param, const std::vector<float>& in,
                                DataType data_type = DATA_TYPE_FLOAT) {
    // Uses EXPECT rather than ASSERT because a gtest ASSERT can only return from a void function.
    ArmLayerHarness h(LAYER_SIGNED_MUL, param);
    h.AddInput({1, 5, 1, 2}, data_type, in);
    h.AddOutput("", data_type);
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

TEST(ArmSignedMulTest, SignsThenChannelZeroScalesEveryChannel) {
    // Channel 0 is (2, 0): position 1 zeroes every channel.
    const std::vector<float> in = {2, 0, -1, 3, 4, -4, 0, -2, -7, 7};
    // At position 0 the signs are 1, -1, 1, 0, -1 and channel 0 gives 1, so they stay. At position
    // 1 channel 0 gives 0.
    EXPECT_EQ(RunSignedMul(SignedMulParamOf(0, 0, 1), in), std::vector<float>({1, 0, -1, 0, 1, 0, 0, 0, -1, 0}));
    // Another image of the batch gets its own channel 0.
    ArmLayerHarness h(LAYER_SIGNED_MUL, SignedMulParamOf(0, 0, 1));
    h.AddInput({2, 2, 1, 1}, DATA_TYPE_FLOAT, {3, -5, -3, -5});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // In the second image -3 and -5 both become -1, and multiplying by its own channel 0, also -1,
    // gives 1 and 1. Using channel 0 of the first image would give -1 and -1.
    EXPECT_EQ(h.OutputValues(), std::vector<float>({1, -1, 1, 1}));

    // gamma 0: infinities and NaN, no failure.
    const std::vector<float> zero_gamma = RunSignedMul(SignedMulParamOf(0, 0, 0), in);
    EXPECT_TRUE(std::isinf(zero_gamma[0]));
    EXPECT_TRUE(std::isnan(zero_gamma[1]));
    // At the threshold beta / 0, an infinity as on the CPU device, not inf - inf.
    const std::vector<float> offset = RunSignedMul(SignedMulParamOf(0, 0.1f, 0), in);
    EXPECT_EQ(offset[1], INFINITY);
    EXPECT_EQ(offset[3], INFINITY);
}

TEST(ArmSignedMulTest, Bfloat16TruncatesAfterEachPhase) {
    // alpha 0, beta 0.1, gamma 1: above 1.1 -> 1.09375 in bfloat16, below
    // -0.9 -> -0.8984375; channel 0's truncated value multiplies the others.
    const float above = static_cast<float>(bfp16_struct(1.1f));
    const float below = static_cast<float>(bfp16_struct(-0.9f));
    const std::vector<float> in = {1, -1, 1, 1, -1, -1, 1, 1, 1, 1};
    const std::vector<float> out = RunSignedMul(SignedMulParamOf(0, 0.1f, 1), in, DATA_TYPE_BFP16);
    EXPECT_EQ(out[0], static_cast<float>(bfp16_struct(above * above)));
    EXPECT_EQ(out[1], static_cast<float>(bfp16_struct(below * below)));
    // Index 3 is channel 1 at position 1: its input 1 is above, while channel 0 there is -1 and so
    // below. Index 4 is channel 2 at position 0, with the two swapped.
    EXPECT_EQ(out[3], static_cast<float>(bfp16_struct(above * below)));
    EXPECT_EQ(out[4], static_cast<float>(bfp16_struct(below * above)));
}

TEST(ArmSignedMulTest, RefusesOtherTypesAndRecords) {
    // Declared before the layer, so it is destroyed after it.
    std::unique_ptr<Context> context(GetDevice(DEVICE_ARM)->CreateContext(0));
    // This harness is here just to supply allocated ARM blobs; its own layer is never run.
    ArmLayerHarness sized(LAYER_RELU);
    sized.AddInput({1, 2, 1, 1});
    sized.AddOutput();
    ASSERT_EQ(sized.Init(), KRN_OK);
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_ARM)->CreateLayerAcc(LAYER_SIGNED_MUL));
    LayerParam bare;
    // Init takes the plain LayerParam, and the refusal comes from Forward.
    ASSERT_EQ(acc->Init(context.get(), &bare, nullptr, {sized.input(0)}, {sized.output(0)}), KRN_OK);
    testing::internal::CaptureStderr();
    const Status status = acc->Forward({sized.input(0)}, {sized.output(0)});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: SignedMulLayerParam is nil"), std::string::npos);
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: SignedMulLayerParam is nil");
}

}  // namespace
}  // namespace krni
