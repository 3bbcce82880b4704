/*
 * Runs the per-channel CPU kernels for PReLU, bias add, signed multiply and bit shift on tiny
 * blobs and compares the results with values worked out by hand. Accepted input goes through
 * LayerHarness, where Init must succeed before Forward and the outputs are read. Refused input
 * goes through Init as well, which reports the layer's own error. For PReLU and bias add, RunAcc
 * then calls the kernel without the layer around it, so the kernel's own guard and message are
 * tested too.
 */
#include "krn/device/cpu/acc/cpu_channel_layer_acc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/bias_add_layer_param.h"
#include "krn/interpreter/layer_param/bit_shift_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// The slopes go in as given, with no check against a channel count, which lets a test hand over
// too few on purpose.
std::shared_ptr<PReluLayerResource> Slopes(const std::vector<float>& values) {
    auto resource          = std::make_shared<PReluLayerResource>();
    resource->slope_handle = nimbo_test::BlobFactory::Buffer(values);
    return resource;
}

std::shared_ptr<PReluLayerParam> PRelu(int shared) {
    auto param            = std::make_shared<PReluLayerParam>();
    param->channel_shared = shared;
    return param;
}

TEST(CpuChannelLayerAccTest, PReluScalesNegativesPerChannelOrShared) {
    // Two channels of four values each. The last value is a negative zero; since -0.0f == 0.0f,
    // the comparison accepts either sign of zero there.
    const std::vector<float> x = {-1, 2, -3, 0, -1, 2, -3, -0.0f};
    for (int shared : {0, 1}) {
        SCOPED_TRACE(shared);
        LayerHarness h(LAYER_PRELU, PRelu(shared), Slopes({0.1f, 0.2f}));
        h.AddInput({1, 2, 2, 2}, DATA_TYPE_FLOAT, x);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        // Only the second channel tells the modes apart: with shared set it reuses slope 0.1, so
        // -3 becomes -0.3, otherwise it takes its own 0.2 and gives -0.6.
        const float s1 = shared ? 0.1f : 0.2f;
        // Exact equality works because the expected products are formed in float from the same
        // factors.
        EXPECT_EQ(h.OutputValues(),
                  (std::vector<float>{-1 * 0.1f, 2, -3 * 0.1f, 0, -1 * s1, 2, -3 * s1, -0.0f}));
    }
}

TEST(CpuChannelLayerAccTest, PReluRefusesWhatItCannotServe) {
    struct Case {
        DimsVector dims;
        DataType type;
        std::vector<float> slopes;
        int status;
    };
    // The status is the one the kernel returns when called directly. The half case has a slope for
    // each of its two channels, so the type alone is at fault.
    const Case cases[] = {
        {{1, 2, 1, 1}, DATA_TYPE_HALF, {0.1f, 0.2f}, KRNERR_MODEL_ERR},
        {{1, 3, 1, 1}, DATA_TYPE_FLOAT, {0.1f, 0.2f}, KRNERR_PARAM_ERR},   // a slope short
        {{4}, DATA_TYPE_FLOAT, {0.1f}, KRNERR_PARAM_ERR},                  // no channel dim
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const std::shared_ptr<PReluLayerParam> param = PRelu(0);
        const std::shared_ptr<PReluLayerResource> slopes = Slopes(c.slopes);
        // Every input is negative, so an element that was computed after all would come out as
        // about -0.1 and not as zero.
        const std::vector<float> x(DimsVectorUtils::Count(c.dims), -1.0f);
        LayerHarness h(LAYER_PRELU, param, slopes);
        h.AddInput(c.dims, c.type, x);
        h.AddOutput();
        if (c.status == KRNERR_PARAM_ERR) {
            // The layer's shape step refuses the slopes when the instance is
            // made; the acc still guards its own reads.
            EXPECT_EQ(h.Init(), KRNERR_PARAM_ERR);
            nimbo_test::BlobFactory blobs;
            Blob* out = blobs.Make(c.dims);
            const Status status =
                nimbo_test::RunAcc(LAYER_PRELU, param.get(), slopes.get(), {blobs.Make(c.dims, c.type, x)}, {out});
            EXPECT_EQ(status, c.status);
            // Zeros throughout show that the kernel returned its error before it wrote to the
            // output.
            for (float v : nimbo_test::BlobFactory::Values(out)) EXPECT_EQ(v, 0.0f);
            continue;
        }
        // A type the kernel does not compute is refused when the layer is
        // made (ComputesDataType); Forward guards the same.
        const Status made = h.Init();
        // The layer's Init answers with KRNERR_LAYER_ERR, while the kernel called directly below
        // answers with the KRNERR_MODEL_ERR of the case table.
        EXPECT_EQ(made, KRNERR_LAYER_ERR);
        EXPECT_NE(made.message().find("has no half implementation on device 0x0"), std::string::npos)
            << made.message();
        nimbo_test::BlobFactory blobs;
        const Status status = nimbo_test::RunAcc(LAYER_PRELU, param.get(), slopes.get(),
                                                 {blobs.Make(c.dims, c.type, x)}, {blobs.Make(c.dims, c.type)});
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(status.message(), "Error: CpuPReluLayerAcc layer acc dont support datatype");
    }
}

TEST(CpuChannelLayerAccTest, BiasAddRestartsPerBatch) {
    auto resource         = std::make_shared<BiasAddLayerResource>();
    resource->bias_handle = nimbo_test::BlobFactory::Buffer({1, 2, 3});
    LayerHarness h(LAYER_BIAS_ADD, nullptr, resource);
    h.AddInput({2, 3, 4, 4});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    // Each channel plane holds 4 x 4 = 16 values, so i / 16 counts planes over both batches.
    // Element 48 opens batch 1: 48 / 16 = 3, 3 % 3 = 0, and the bias is 1 again.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], float((i / 16) % 3 + 1)) << i;

    // Two-byte elements would be written as four: refused when the layer is
    // made, and by Forward before writing.
    LayerHarness half(LAYER_BIAS_ADD, nullptr, resource);
    half.AddInput({1, 3, 1, 1}, DATA_TYPE_HALF);
    half.AddOutput();
    EXPECT_EQ(half.Init(), KRNERR_LAYER_ERR);
    nimbo_test::BlobFactory blobs;
    Status status = nimbo_test::RunAcc(LAYER_BIAS_ADD, nullptr, resource.get(),
                                       {blobs.Make({1, 3, 1, 1}, DATA_TYPE_HALF)},
                                       {blobs.Make({1, 3, 1, 1}, DATA_TYPE_HALF)});
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: CpuBiasAddLayerAcc layer acc dont support datatype");
}

TEST(CpuChannelLayerAccTest, SignedMulMultipliesByChannelZero) {
    auto param   = std::make_shared<SignedMulLayerParam>();
    param->alpha = 0.0f;
    param->beta  = 1.0f;
    param->gamma = 2.0f;
    struct Case {
        std::vector<float> x, expected;
    };
    // The numbers follow (sign + beta) / gamma per channel, then a product with channel zero's
    // result. For {0, 7} that is (0 + 1) / 2 = 0.5 and (1 + 1) / 2 = 1, each times 0.5, giving
    // 0.25 and 0.5. A negative channel zero gives 0 and so clears both outputs, as in {-3, 5}.
    const Case cases[] = {{{3, -1}, {1, 0}}, {{-3, 5}, {0, 0}}, {{0, 7}, {0.25f, 0.5f}}};
    for (const Case& c : cases) {
        LayerHarness h(LAYER_SIGNED_MUL, param);
        h.AddInput({1, 2, 1, 1}, DATA_TYPE_FLOAT, c.x);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(h.OutputValues(), c.expected);
    }
}

TEST(CpuChannelLayerAccTest, BitShiftIsLogicalAndModulo32) {
    struct Case {
        int direction, bits;
        uint32_t in, out;
    };
    // Direction 0 shifts right and 1 shifts left. The top bit moves down without sign copies, 33
    // bits act as 33 % 32 = 1 so that 3 becomes 6, and a bit pushed out at the top is lost.
    const Case cases[] = {{0, 1, 0x80000000u, 1073741824u}, {1, 33, 3u, 6u}, {1, 1, 0x80000000u, 0u}};
    for (const Case& c : cases) {
        auto param       = std::make_shared<BitShiftLayerParam>();
        param->direction = c.direction;
        param->bits      = c.bits;
        LayerHarness h(LAYER_BITSHIFT, param);
        // The bits are copied in raw because 0x80000000 is outside the range of a signed int32
        // value.
        std::memcpy(BlobData<uint32_t>(h.AddInput({1}, DATA_TYPE_INT32)), &c.in, 4);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(BlobData<uint32_t>(h.output(0))[0], c.out);
    }
    // Float data is refused when the layer is made.
    LayerHarness h(LAYER_BITSHIFT, std::make_shared<BitShiftLayerParam>());
    h.AddInput({1}, DATA_TYPE_FLOAT, {1});
    h.AddOutput();
    Status status = h.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "layer layer (BitShift) computes int32 or type 6 data only: blob input0 holds float");
}

}  // namespace
}  // namespace krni
