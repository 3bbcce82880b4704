/*
 * Checks that the ARM pixel shuffle moves groups of r * r channels into r by r neighbourhoods of
 * the output. Small inputs with known answers pass through ArmLayerHarness, and larger random ones
 * are compared with the CPU device. Bad factors, shapes and types go straight to the acceleration
 * through RunAcc with shapes set by hand, and the test compares both the code and the message.
 */
#include "krn/device/arm/acc/arm_pixel_shuffle_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

// The factor divides the channels by r * r and multiplies height and width by r: {1, 4, 1, 1} with
// r = 2 becomes {1, 1, 2, 2}.
std::shared_ptr<PixelShuffleLayerParam> ShuffleFactor(int r) {
    auto p = std::make_shared<PixelShuffleLayerParam>();
    p->upscale_factor = r;
    return p;
}

TEST(ArmPixelShuffleTest, DepthMovesIntoNeighbourhoods) {
    for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_BFP16}) {
        ArmLayerHarness two(LAYER_PIXEL_SHUFFLE, ShuffleFactor(2));
        two.AddInput({1, 4, 1, 1}, type, {1, 2, 3, 4});
        two.AddOutput("", type);
        ASSERT_EQ(two.Init(), KRN_OK);
        ASSERT_EQ(two.Forward(), KRN_OK);
        EXPECT_EQ(two.OutputValues(), (std::vector<float>{1, 2, 3, 4}));
        // The raw buffer holds four positions of four lanes. The single output channel sits in
        // lane 0, and the three pad lanes must be 0.
        if (type == DATA_TYPE_FLOAT) {
            const float* out = BlobData<float>(two.output(0));
            EXPECT_EQ(std::vector<float>(out, out + 16),
                      (std::vector<float>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
        }
    }
    ArmLayerHarness three(LAYER_PIXEL_SHUFFLE, ShuffleFactor(3));
    three.AddInput({1, 9, 1, 1}, DATA_TYPE_FLOAT, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    three.AddOutput();
    ASSERT_EQ(three.Init(), KRN_OK);
    ASSERT_EQ(three.Forward(), KRN_OK);
    EXPECT_EQ(three.OutputValues(), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8}));  // row i, column j: 3i + j
}

TEST(ArmPixelShuffleTest, RefusedCalls) {
    nimbo_test::BlobFactory blobs;
    Blob* in = blobs.Make({1, 4, 1, 1});
    in->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
    // One packed block of four float channels at a single position takes 16 bytes.
    blobs.Allocate(in, 16);
    Blob* wrong = blobs.Make({1, 1, 3, 3});
    Blob* half = blobs.Make({1, 4, 1, 1}, DATA_TYPE_HALF);
    // A factor of 2 turns the input into {1, 1, 2, 2}, so {1, 1, 3, 3} does not fit. The last case
    // has that mismatch as well, yet expects the datatype message, so the type must be reported
    // ahead of the dims.
    const struct {
        int r;
        Blob* input;
        Blob* output;
        int code;
        const char* message;
    } cases[] = {
        {0, in, in, KRNERR_PARAM_ERR, "pixel shuffle upscale factor not support"},
        {2, in, wrong, KRNERR_PARAM_ERR, "Error: pixel shuffle input and output dims differ"},
        {2, half, wrong, KRNERR_MODEL_ERR, "Error: layer acc dont support datatype"},
    };
    for (const auto& c : cases) {
        // The temporary shared_ptr lives until the end of this full expression, so the raw param
        // pointer stays valid for the whole call.
        const Status status = nimbo_test::RunAcc(LAYER_PIXEL_SHUFFLE, ShuffleFactor(c.r).get(), nullptr, {c.input},
                                                 {c.output}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(ArmPixelShuffleTest, MatchesTheCpuDevice) {
    // Channels must divide by r * r. The outputs have 5, 3, 5, 3 and 1 channels, none a multiple
    // of four, so their last block is always partly filled; r = 1 keeps the shape.
    const struct {
        int r;
        DimsVector dims;
    } cases[] = {{1, {1, 5, 2, 3}}, {2, {2, 12, 3, 2}}, {2, {1, 20, 2, 2}}, {3, {1, 27, 2, 3}}, {3, {2, 9, 1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " c" << c.dims[1]);
        const size_t count = c.dims[0] * c.dims[1] * c.dims[2] * c.dims[3];
        const std::vector<float> values = nimbo_test::RandomFloats(count, 29);
        nimbo_test::ExpectArmMatchesNaive(LAYER_PIXEL_SHUFFLE, ShuffleFactor(c.r), [&](LayerHarness& h) {
            h.AddInput(c.dims, DATA_TYPE_FLOAT, values);
            h.AddOutput();
        });
    }
}

}  // namespace
}  // namespace krni
