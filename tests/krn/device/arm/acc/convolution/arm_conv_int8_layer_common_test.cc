/*
 * Tests the common int8 convolution class: its values, its choice between reading pixels in place
 * and gathering im2col rows, its zeroed pad lanes and the settings refused at Init. The layer may
 * hand a shape to a specialised class, so the value test runs the layer first and then the common
 * class alone on the same blobs. Results are compared exactly with Int8ConvRig::Reference, with no
 * tolerance.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arm_conv_int8_test_kit.h"
#include "krn/device/arm/arm_context.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {
namespace {

using arm_conv_int8_test::Int8ConvCase;
using arm_conv_int8_test::Int8ConvRig;

// The common class built directly on the rig's blobs: whether it reads pixels in place.
bool Int8CommonTakesDirectPath(Int8ConvRig& rig) {
    // No Reshape is called here, so the answer shows the path already settled by Init for the
    // blobs' present dims.
    ArmContext context;
    ArmConvInt8LayerCommon impl;
    std::vector<Blob*> inputs, outputs = {rig.h->output(0)};
    for (size_t i = 0; i < rig.h->InputCount(); ++i) inputs.push_back(rig.h->input(i));
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // that returns void.
    EXPECT_EQ(impl.Init(&context, rig.param.get(), rig.resource.get(), inputs, outputs), KRN_OK);
    return impl.direct_path();
}

TEST(ArmConvInt8CommonTest, MatchesExactSumRequantised) {
    // K is the number of taps times input channels, 3 * 3 * 3 = 27 in the first case. Dilation 2
    // stretches a 3-tap kernel over 5 pixels, so pad 2 keeps the 6x6 plane, and stride 2 with pad
    // 1 turns 6x6 into 3x3.
    const std::vector<Int8ConvCase> cases = {
        {"3 channels 3x3 (K 27)", 1, 3, 5, 5, 5, 3, 1, 1, 1},
        {"1x1 direct, 8 ch 4x4", 1, 8, 6, 4, 4, 1, 1, 0, 1},
        {"1x1 on 3x3 plane: im2col", 1, 8, 4, 3, 3, 1, 1, 0, 1},
        {"P 10 tail tile, batch 2", 2, 5, 7, 2, 5, 1, 1, 0, 1},
        {"stride 2", 1, 6, 8, 6, 6, 3, 2, 1, 1},
        {"dilation 2", 1, 4, 4, 6, 6, 3, 1, 2, 2},
        {"per-channel output scales, one zero", 1, 4, 4, 4, 4, 3, 1, 1, 1, {0.001f}, {0.3f, 0.0f, 0.1f, 0.7f}},
        {"per-channel weight scales", 1, 4, 3, 3, 3, 3, 1, 1, 1, {0.0005f, 0.001f, 0.002f}, {0.4f}},
        {"relu", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1},
        {"relu6 at 0.05", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.001f}, {0.05f}, 2},
        {"relu6 at 0.02 saturates", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.001f}, {0.001f}, 2},
        {"add, relu after", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1, 1},
        {"relu then add", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1, 2},
    };
    for (const Int8ConvCase& c : cases) {
        SCOPED_TRACE(c.name);
        Int8ConvRig rig(c);
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        ASSERT_EQ(rig.h->Forward(), KRN_OK);
        EXPECT_EQ(rig.h->OutputValues(), rig.Reference());
        // The layer may pick a specialised class: run the common one too.
        ArmConvInt8LayerCommon common;
        EXPECT_EQ(rig.RunImpl(common), rig.Reference());
        // Of the three 1x1 cases only 4 * 4 = 16 pixels divide into tiles of four; 9 and 10 leave
        // 1 and 2 over. The case is found by its name, so renaming it in the list means renaming
        // it here.
        EXPECT_EQ(Int8CommonTakesDirectPath(rig), c.name == "1x1 direct, 8 ch 4x4");
    }
}

// The in-place path reads whole tiles of four pixels: after a reshape to a
// plane that is not one, the class gathers im2col rows again (in place, the
// last tile would read past the image) and matches the new size's reference.
TEST(ArmConvInt8CommonTest, ReshapeChoosesThePathForTheNewPlane) {
    Int8ConvRig whole({"4x4", 1, 8, 6, 4, 4, 1, 1, 0, 1});
    Int8ConvRig odd({"3x3", 1, 8, 6, 3, 3, 1, 1, 0, 1});
    ASSERT_EQ(whole.h->Init(), KRN_OK);
    ASSERT_EQ(odd.h->Init(), KRN_OK);
    ArmConvInt8LayerCommon impl;
    EXPECT_EQ(whole.RunImpl(impl), whole.Reference());
    EXPECT_TRUE(impl.direct_path());
    // No second Init happens, so impl still uses the weights and bias it took from the other rig.
    // That matches odd.Reference() because both rigs have the same ic, oc and k, and so the same
    // generated weights and bias.
    EXPECT_EQ(odd.RunReshaped(impl), odd.Reference());
    EXPECT_FALSE(impl.direct_path());
}

TEST(ArmConvInt8CommonTest, OutputPadLanesAreZero) {
    Int8ConvRig rig({"oc 5", 1, 3, 5, 3, 3, 3, 1, 1, 1});
    ASSERT_EQ(rig.h->Init(), KRN_OK);
    ASSERT_EQ(rig.h->Forward(), KRN_OK);
    // Reads the raw bytes, because OutputValues returns the real channels only. Five channels are
    // stored in 8 lanes a pixel, so lanes 5 to 7 of each of the 9 pixels are padding.
    const int8_t* out = reinterpret_cast<const int8_t*>(nimbo_test::BlobFactory::Data(rig.h->output(0)));
    for (int p = 0; p < 9; ++p) {
        for (int lane = 5; lane < 8; ++lane) EXPECT_EQ(out[p * 8 + lane], 0) << p;
    }
}

TEST(ArmConvInt8CommonTest, Refusals) {
    struct Refusal {
        Int8ConvCase c;
        int code;
        std::string message;
    };
    // Each row breaks one rule: a single negative entry among four scales, a list of two for four
    // channels, and relu6 placed before the add. The refusal has to come from Init, before any
    // Forward, and the message is compared in full.
    const std::vector<Refusal> rows = {
        {{"negative scale", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f, -0.1f, 0.5f, 0.5f}}, KRNERR_PARAM_ERR,
         "int8-blob scale can not be negative"},
        {{"two output scales for four channels", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f, 0.1f}}, KRNERR_PARAM_ERR,
         "int8 blob scale count does not match channels"},
        {{"relu6 then add", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 2, 2}, KRNERR_LAYER_ERR,
         "Conv-Activation-Add fusion does not support relu6"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.c.name);
        Int8ConvRig rig(row.c);
        const Status status = rig.h->Init();
        EXPECT_EQ(status.code(), row.code);
        EXPECT_EQ(status.message(), row.message);
    }
}

}  // namespace
}  // namespace krni
