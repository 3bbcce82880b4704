/*
 * Tests the int8 class that finds its input pixels through a table of offsets. The values are
 * compared with the reference, and the table itself is read back to check padding entries, tile
 * order and the repeated rows of a short last tile. Further tests reshape an object to another
 * plane, provoke the fusion refusals and pin down how the bias is rounded. The last two also cover
 * the 1x1 class, by running the same body for k = 1 and k = 3.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_indirect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "arm_conv_int8_test_kit.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_1x1.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "support/arm_layer_harness.h"
#include "support/blob_factory.h"

namespace krni {
namespace {

using arm_conv_int8_test::Int8ConvCase;
using arm_conv_int8_test::Int8ConvRig;

TEST(ArmConvInt8IndirectTest, MatchesExactSumRequantised) {
    // The shapes leave remainders on purpose: 2 * 5 = 10 pixels are two tiles of four and a tail
    // of 2, and oc 17 fills 17 of 20 lanes. Dilation 2 without padding turns 7x7 into 3x3 and
    // never reads outside the image, unlike the padded cases.
    const std::vector<Int8ConvCase> cases = {
        {"ic 3, 3x3 pad 1 (K 27)", 1, 3, 5, 5, 5, 3, 1, 1, 1},
        {"P 10, tail of 2, batch 2", 2, 5, 12, 2, 5, 3, 1, 1, 1},
        {"stride 2, 5x5 kernel", 1, 6, 9, 9, 7, 5, 2, 2, 1},
        {"dilation 2, no pad", 1, 4, 4, 7, 7, 3, 1, 0, 2},
        {"ic 20 oc 17", 1, 20, 17, 4, 6, 3, 1, 1, 1, {0.0002f}, {0.2f}},
        {"per-channel output scales, one zero", 1, 4, 4, 4, 4, 3, 1, 1, 1, {0.001f}, {0.3f, 0.0f, 0.1f, 0.7f}},
        {"per-channel weight scales", 1, 4, 3, 3, 3, 3, 1, 1, 1, {0.0005f, 0.001f, 0.002f}, {0.4f}},
        {"relu", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1},
        {"relu6 at 0.05", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.001f}, {0.05f}, 2},
        {"relu6 at 0.02 saturates", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.001f}, {0.02f}, 2},
        {"add, relu after, batch 2", 2, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1, 1},
        {"relu then add", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1, 2},
    };
    for (const Int8ConvCase& c : cases) {
        SCOPED_TRACE(c.name);
        Int8ConvRig rig(c);
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        ASSERT_NE(std::dynamic_pointer_cast<ArmConvInt8LayerIndirect>(rig.ChosenImpl()), nullptr);
        rig.ExpectLayerMatchesReference();
    }
}

TEST(ArmConvInt8IndirectTest, IndirectionEntries) {
    // 4x4, 3x3 pad 1: pixel (0, 0) reads the padding at taps (0, x) and (y, 0).
    Int8ConvRig small({"4x4", 1, 4, 4, 4, 4, 3, 1, 1, 1});
    ASSERT_EQ(small.h->Init(), KRN_OK);
    ArmConvInt8LayerIndirect impl;
    // The table can be read only after the class has been set up for the plane, and a non-empty
    // result shows that Init, Reshape and Forward all succeeded.
    ASSERT_FALSE(small.RunImpl(impl).empty());
    ASSERT_EQ(impl.indirection_tiles(), 4);
    // Entry (tile * 9 + tap) * 4 + row belongs to one of the 9 taps for one of the 4 pixels in a
    // tile. The loop below looks at tile 0, row 0, which is output pixel 0.
    const int32_t* e = impl.indirection();
    for (int t = 0; t < 9; ++t) {
        const int ky = t / 3, kx = t % 3;
        // An entry is the byte offset of the input pixel, its index times the 4 channel bytes, or
        // -1 for padding. Tap 4 is the centre and gives 0; tap 8 is input pixel (1, 1), so (1 * 4
        // + 1) * 4 = 20.
        const int32_t expected = ky == 0 || kx == 0 ? -1 : ((ky - 1) * 4 + kx - 1) * 4;
        EXPECT_EQ(e[t * 4], expected) << t;
    }
    // Pixel 15 is row 3 of tile 3: its centre tap reads itself.
    EXPECT_EQ(e[(3 * 9 + 4) * 4 + 3], 15 * 4);

    // A 5x5 output: 7 tiles, rows 1-3 of the last repeat pixel 24.
    Int8ConvRig five({"5x5", 1, 4, 4, 5, 5, 3, 1, 1, 1});
    ASSERT_EQ(five.h->Init(), KRN_OK);
    ArmConvInt8LayerIndirect impl5;
    ASSERT_FALSE(five.RunImpl(impl5).empty());
    ASSERT_EQ(impl5.indirection_tiles(), 7);
    const int32_t* e5 = impl5.indirection();
    for (int t = 0; t < 9; ++t) {
        // 25 pixels fill six tiles and one row of the seventh. The spare rows repeat the real one,
        // so a kernel that works on four rows still reads inside the image.
        for (int i = 1; i < 4; ++i) EXPECT_EQ(e5[(6 * 9 + t) * 4 + i], e5[(6 * 9 + t) * 4]) << t;
    }
    EXPECT_EQ(e5[(6 * 9 + 4) * 4], 24 * 4);
}

// The same ic, oc and k give both rigs equal weights and bias, so only the plane differs. One
// input row is 4 * 4 = 16 bytes in the small image and 6 * 4 = 24 in the large one, and the tiles
// grow from 4 to 9, so offsets kept from the first plane would read wrong pixels.
TEST(ArmConvInt8IndirectTest, ReshapeRebuildsTheOffsets) {
    Int8ConvRig small({"4x4", 1, 4, 6, 4, 4, 3, 1, 1, 1});
    Int8ConvRig large({"6x6", 1, 4, 6, 6, 6, 3, 1, 1, 1});
    ASSERT_EQ(small.h->Init(), KRN_OK);
    ASSERT_EQ(large.h->Init(), KRN_OK);
    ArmConvInt8LayerIndirect impl;
    EXPECT_EQ(small.RunImpl(impl), small.Reference());
    EXPECT_EQ(large.RunReshaped(impl), large.Reference());
}

// Fusion settings are checked the same way by every int8 class it reaches.
TEST(ArmConvInt8IndirectTest, FusionRefusalsOfTheSpecialisedClasses) {
    for (int k : {1, 3}) {
        SCOPED_TRACE(k);
        // Pad k / 2 is 0 for the 1x1 kernel and 1 for the 3x3 one, which keeps the output at 4x4
        // for both. The addend below is 2x2 and so too small for either.
        Int8ConvRig rig({"fused", 1, 4, 4, 4, 4, k, 1, k / 2, 1, {0.001f}, {0.1f}, 1, 1});
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        ArmConvInt8LayerIndirect indirect;
        ArmConvInt8Layer1x1 one;
        ArmLayerAcc& impl = k == 1 ? static_cast<ArmLayerAcc&>(one) : indirect;
        Blob* small = rig.h->blobs.MakeInt8({1, 4, 2, 2}, std::vector<int8_t>(16, 1), {0.2f});
        Status status =
            impl.Init(&rig.context, rig.param.get(), rig.resource.get(), {rig.h->input(0), small}, {rig.h->output(0)});
        EXPECT_EQ(status.code(), KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "Conv-Add fusion does not support broadcast-add");
        // Nor at a reshape that leaves the addend smaller than the output.
        ASSERT_EQ(impl.Init(&rig.context, rig.param.get(), rig.resource.get(), rig.Inputs(), {rig.h->output(0)}),
                  KRN_OK);
        status = impl.Reshape({rig.h->input(0), small}, {rig.h->output(0)});
        EXPECT_EQ(status.code(), KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "Conv-Add fusion does not support broadcast-add");
        // The inputs are the matching ones again, so relu6 before the add is the only thing left
        // to refuse.
        rig.param->activation_type = 2;
        rig.param->fusion_type = 2;
        status = impl.Init(&rig.context, rig.param.get(), rig.resource.get(), rig.Inputs(), {rig.h->output(0)});
        EXPECT_EQ(status.code(), KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "Conv-Activation-Add fusion does not support relu6");
    }
}

// The N8 bias passes through float: 2^24 + 1 enters the sum as 2^24. One
// weight -1 over inputs of 1 makes the sum 2^24 - 1, and at scale 1.5 / 2^24
// v = 1.5 - 2^-23 gives 1, where an exact bias (sum 2^24, v = 1.5) gives 2.
TEST(ArmConvInt8IndirectTest, N8BiasPassesThroughFloat) {
    for (int k : {1, 3}) {
        SCOPED_TRACE(k);
        Int8ConvRig rig({"bias 2^24 + 1", 1, 4, 1, 3, 3, k, 1, 0, 1, {3.0f / 33554432}, {1.0f}});
        int8_t* w = rig.resource->filter_handle.data<int8_t>();
        std::memset(w, 0, rig.weights.size());
        // This is tap 0 of input channel 0. Pad 0 matters: each output pixel then has this tap
        // inside the image and gets the -1, where a padded corner would miss it.
        w[0] = -1;
        rig.resource->bias_handle.data<int32_t>()[0] = 16777217;
        nimbo_test::FillArmBlob(rig.h->input(0), std::vector<float>(rig.x.size(), 1.0f));
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        ArmConvInt8LayerIndirect indirect;
        ArmConvInt8Layer1x1 one;
        ArmLayerAcc& impl = k == 1 ? static_cast<ArmLayerAcc&>(one) : indirect;
        const std::vector<float> got = rig.RunImpl(impl);
        // The expected ones are written out because Reference() adds the bias as an exact integer.
        // There are nine of them for k = 1 and a single one for k = 3.
        EXPECT_EQ(got, std::vector<float>(size_t(rig.cs.OutH()) * rig.cs.OutW(), 1.0f));
    }
}

}  // namespace
}  // namespace krni
