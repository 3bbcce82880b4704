/*
 * Checks the ARM kernel that serves both batch norm and scale layers, computing x * scale + bias
 * with one constant for all channels or one per channel. Small hand-worked cases cover the padding
 * lanes, bfloat16 truncation and the refused setups. A sweep over channel counts then compares the
 * kernel with the CPU device on the same random data.
 */
#include "krn/device/arm/acc/arm_batch_norm_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

// An empty bias leaves bias_handle unset, which stands for no bias at all and is not the same as a
// bias of 0. The type applies to both buffers.
std::shared_ptr<BatchNormLayerResource> AffineResource(const std::vector<float>& scale,
                                                       const std::vector<float>& bias,
                                                       DataType type = DATA_TYPE_FLOAT) {
    auto res = std::make_shared<BatchNormLayerResource>();
    res->scale_handle = BlobFactory::Buffer(scale, type);
    if (!bias.empty()) res->bias_handle = BlobFactory::Buffer(bias, type);
    return res;
}

// Pad lanes come out 0 whatever the input held there, with one scale for
// every lane or per-channel constants.
TEST(ArmBatchNormTest, PadLanesComeOutZero) {
    // Scale layer, one scale, no bias, 3 channels.
    ArmLayerHarness scale(LAYER_SCALE, nullptr, AffineResource({2.0f}, {}));
    Blob* in = scale.AddInput({1, 3, 1, 1}, DATA_TYPE_FLOAT, {1, 2, 3});
    // Lane 3 is padding, since there are only 3 channels. Multiplying it by the shared scale would
    // give 10, so the 0 expected below shows that the kernel clears the lane itself.
    BlobData<float>(in)[3] = 5.0f;
    scale.AddOutput();
    ASSERT_EQ(scale.Init(), KRN_OK);
    ASSERT_EQ(scale.Forward(), KRN_OK);
    const float* out = BlobData<float>(scale.output(0));
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{2, 4, 6, 0}));

    // Batch norm over 5 channels: 8 constants, the last three 0.
    ArmLayerHarness bn(LAYER_BATCH_NORM, nullptr, AffineResource({1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}));
    Blob* bin = bn.AddInput({1, 5, 1, 1}, DATA_TYPE_FLOAT, {1, 1, 1, 1, 1});
    // Lanes 5 to 7 pad the second block. The 7 put there must vanish through the zero constants: 7
    // * 0 + 0 is 0.
    for (int l = 5; l < 8; ++l) BlobData<float>(bin)[l] = 7.0f;
    bn.AddOutput();
    ASSERT_EQ(bn.Init(), KRN_OK);
    ASSERT_EQ(bn.Reshape(), KRN_OK);  // keeps the constants
    ASSERT_EQ(bn.Forward(), KRN_OK);
    const float* bout = BlobData<float>(bn.output(0));
    EXPECT_EQ(std::vector<float>(bout, bout + 8), (std::vector<float>{2, 3, 4, 5, 6, 0, 0, 0}));
}

TEST(ArmBatchNormTest, Bfloat16TruncatesAndHalfConstantsWiden) {
    // 0.00390625 is 2^-8, exact in half but smaller than the bfloat16 step of 2^-7 at 1.5. The
    // exact sum therefore lies between two bfloat16 values and has to be cut down to 1.5.
    ArmLayerHarness h(LAYER_BATCH_NORM, nullptr, AffineResource({1.5f}, {0.00390625f}, DATA_TYPE_HALF));
    h.AddInput({1, 1, 1, 1}, DATA_TYPE_BFP16, {1.0f});
    h.AddOutput("", DATA_TYPE_BFP16);
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), std::vector<float>{1.5f});  // 1.50390625 truncated
}

TEST(ArmBatchNormTest, RefusedCalls) {
    {
        ArmLayerHarness h(LAYER_BATCH_NORM, nullptr, AffineResource({1.0f}, {}));
        h.AddInput({1, 1, 1, 1}, DATA_TYPE_HALF);
        h.AddOutput("", DATA_TYPE_HALF);
        // Refused when the layer is made (DataTypeSupported).
        const Status status = h.Init();
        EXPECT_EQ(static_cast<int>(status), KRNERR_LAYER_ERR);
        EXPECT_NE(status.message().find("has no half implementation on device 0x20"), std::string::npos)
            << status.message();
    }
    BlobFactory blobs;
    Blob* in = blobs.Make({1, 3, 1, 1});
    // No layer prepares this blob, so its layout is set by hand before the acceleration gets it.
    in->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
    blobs.Allocate(in, 16);
    // For 3 channels a constant list needs 1 or 3 values. The second case has two scales, and the
    // third has enough scales but two biases, so both lists are checked.
    const struct {
        std::shared_ptr<BatchNormLayerResource> resource;
        const char* message;
    } cases[] = {
        {nullptr, "Error: param is nil"},
        {AffineResource({1, 2}, {}), "Error: batch norm constants do not match channels"},
        {AffineResource({1, 2, 3}, {1, 2}), "Error: batch norm constants do not match channels"},
    };
    for (const auto& c : cases) {
        // The same blob serves as input and output, which is enough here because each case is
        // refused.
        const Status status = nimbo_test::RunAcc(LAYER_BATCH_NORM, nullptr, c.resource.get(), {in}, {in}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), KRNERR_PARAM_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(ArmBatchNormTest, MatchesTheCpuDevice) {
    for (LayerType type : {LAYER_BATCH_NORM, LAYER_SCALE}) {
        // These counts cover a partial block of four, exactly one block, two full blocks, and full
        // blocks followed by a partial one.
        for (int channels : {1, 3, 4, 5, 8, 13}) {
            for (bool shared : {false, true}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " c" << channels << " shared " << shared);
                const int constants = shared ? 1 : channels;
                // The seeds differ so that scale, bias and input do not hold the same numbers,
                // which could hide a mix-up between them.
                auto res = AffineResource(nimbo_test::RandomFloats(constants, 1), nimbo_test::RandomFloats(constants, 2));
                const DimsVector dims = {2, channels, 3, 5};
                // Made outside the lambda below, so each harness that it fills gets identical
                // input. The count is 2 images * channels * 3 * 5.
                const std::vector<float> values = nimbo_test::RandomFloats(2 * channels * 15, 3, -4.0f, 4.0f);
                nimbo_test::ExpectArmMatchesNaive(
                    type, nullptr,
                    [&](LayerHarness& h) {
                        h.AddInput(dims, DATA_TYPE_FLOAT, values);
                        h.AddOutput();
                    },
                    res);
            }
        }
    }
}

}  // namespace
}  // namespace krni
