/*
 * Tests the depthwise int8 class, where the group count equals the number of channels. One test
 * checks the interior rectangle as plain arithmetic on a ConvLayerParam, without blobs or a layer.
 * The others go through the whole layer, comparing its output with the reference or expecting Init
 * to refuse a fused add.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_depthwise.h"

#include <gtest/gtest.h>

#include <vector>

#include "arm_conv_int8_test_kit.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {
namespace {

using arm_conv_int8_test::Int8ConvCase;
using arm_conv_int8_test::Int8ConvRig;

TEST(ArmConvInt8DepthwiseTest, InteriorRectangles) {
    struct Row {
        int k, stride, pad, dilation, ih, oh;
        long lo, hi;
    };
    // 3x3 s1 p1 on 5x5 -> [1, 4); s2 p1 on 6x6 -> [1, 3); d2 p2 -> from 2;
    // no pad with a kernel as large as the input -> the single pixel.
    for (const Row& r : std::vector<Row>{{3, 1, 1, 1, 5, 5, 1, 4}, {3, 2, 1, 1, 6, 3, 1, 3},
                                         {3, 1, 2, 2, 6, 6, 2, 3}, {3, 1, 0, 1, 3, 1, 0, 1}}) {
        ConvLayerParam p;
        p.kernels = {r.k, r.k};
        p.strides = {r.stride, r.stride};
        p.pads = {r.pad, r.pad, r.pad, r.pad};
        p.dilations = {r.dilation, r.dilation};
        // The bounds are half-open output positions. In the stride 2 row, output 0 starts at input
        // -1 and touches the padding, while outputs 1 and 2 read inputs 1-3 and 3-5 of 6, which
        // gives [1, 3).
        const auto in = ArmConvInt8LayerDepthwise::InteriorOf(&p, r.ih, r.ih, r.oh, r.oh);
        EXPECT_EQ(in.x_lo, r.lo);
        EXPECT_EQ(in.y_lo, r.lo);
        EXPECT_EQ(in.x_hi, r.hi);
        EXPECT_EQ(in.y_hi, r.hi);
    }
}

TEST(ArmConvInt8DepthwiseTest, MatchesExactSumRequantised) {
    const std::vector<Int8ConvCase> cases = {
        {"3x3 s1 p1 5x5, batch 2", 2, 6, 6, 5, 5, 3, 1, 1, 1, {0.001f}, {0.1f}, 0, 0, 6},
        {"3x3 s2 p1 6x6", 1, 4, 4, 6, 6, 3, 2, 1, 1, {0.001f}, {0.1f, 0.0f, 0.2f, 0.05f}, 0, 0, 4},
        {"dilation 2 pad 2", 1, 5, 5, 6, 6, 3, 1, 2, 2, {0.001f, 0.002f, 0.001f, 0.003f, 0.001f}, {0.1f}, 0, 0, 5},
        {"kernel as large as the input", 1, 4, 4, 3, 3, 3, 1, 0, 1, {0.001f}, {0.1f}, 0, 0, 4},
        {"relu", 1, 4, 4, 5, 5, 3, 1, 1, 1, {0.001f}, {0.1f}, 1, 0, 4},
        {"relu6 limit 90", 1, 4, 4, 5, 5, 3, 1, 1, 1, {0.01f}, {6.0f / 90}, 2, 0, 4},
    };
    for (const Int8ConvCase& c : cases) {
        SCOPED_TRACE(c.name);
        Int8ConvRig rig(c);
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        ASSERT_EQ(rig.h->Forward(), KRN_OK);
        const std::vector<float> got = rig.h->OutputValues();
        EXPECT_EQ(got, rig.Reference());
        // A check that does not lean on the reference: the scale 6 / 90 puts the relu6 limit at 6
        // / (6 / 90) = 90, so no value may leave 0 to 90.
        if (c.activation == 2) {
            for (float v : got) {
                EXPECT_GE(v, 0);
                EXPECT_LE(v, 90);
            }
        }
    }
}

// Four groups over four channels pass above as long as nothing is fused. With fusion 1 the layer's
// Init already fails, and the message is compared letter by letter.
TEST(ArmConvInt8DepthwiseTest, FusedAddFallsToTheCommonClass) {
    Int8ConvRig rig({"depthwise with add", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.001f}, {0.1f}, 0, 1, 4});
    const Status status = rig.h->Init();
    EXPECT_EQ(status.code(), KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "INT8 CONV GROUD > 1 NOT SUPPORT");
}

}  // namespace
}  // namespace krni
