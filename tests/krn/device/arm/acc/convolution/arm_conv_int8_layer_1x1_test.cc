/*
 * Checks two things about 1x1 int8 convolutions: which implementation the layer settles on for a
 * given shape, and whether the 1x1 class computes the reference values. A test describes a
 * convolution as an Int8ConvCase, builds an Int8ConvRig from it and calls h->Init first, since the
 * blobs have no dims or memory before that. ChosenImpl then shows the class that was picked, while
 * RunImpl drives a class directly without asking the choice logic.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_1x1.h"

#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "arm_conv_int8_test_kit.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_depthwise.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_indirect.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_winograd.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {
namespace {

using arm_conv_int8_test::Int8ConvCase;
using arm_conv_int8_test::Int8ConvRig;

TEST(ArmConvInt8ChoiceTest, ClassAfterInitByTheTable) {
    struct Row {
        Int8ConvCase c;
        std::vector<int> kernels;  // width, height; empty keeps k x k
        std::type_index impl;
    };
    const std::type_index common = typeid(ArmConvInt8LayerCommon), one = typeid(ArmConvInt8Layer1x1),
                          indirect = typeid(ArmConvInt8LayerIndirect);
    // Neighbouring rows sit on both sides of a boundary. The plane 8 x 8 = 64 exceeds oc 32 but
    // not oc 64, and ic 32 still gets the 1x1 class where ic 48 does not. Stride 2 or a pad of 1
    // is enough to send a 1x1 kernel to the common class.
    const std::vector<Row> rows = {
        {{"depthwise", 1, 4, 4, 5, 5, 3, 1, 1, 1, {0.001f}, {0.1f}, 0, 0, 4}, {}, typeid(ArmConvInt8LayerDepthwise)},
        {{"1x1 ic 16 on 8x8, oc 32 (64 > 32)", 1, 16, 32, 8, 8, 1, 1, 0, 1}, {}, one},
        {{"1x1 oc 64 (64 is not > 64)", 1, 16, 64, 8, 8, 1, 1, 0, 1}, {}, common},
        {{"1x1 ic 48", 1, 48, 8, 8, 8, 1, 1, 0, 1}, {}, common},
        {{"1x1 ic 32", 1, 32, 8, 8, 8, 1, 1, 0, 1}, {}, one},
        {{"1x1 stride 2", 1, 8, 4, 8, 8, 1, 2, 0, 1}, {}, common},
        {{"1x1 pad 1", 1, 8, 4, 8, 8, 1, 1, 1, 1}, {}, common},
        {{"3x3", 1, 4, 4, 5, 5, 3, 1, 1, 1}, {}, indirect},
        {{"5x5 stride 2", 1, 4, 4, 9, 9, 5, 2, 2, 1}, {}, indirect},
        {{"1x3", 1, 4, 4, 5, 5, 3, 1, 1, 1}, {3, 1}, common},
        {{"3x1", 1, 4, 4, 5, 5, 3, 1, 1, 1}, {1, 3}, common},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.c.name);
        Int8ConvRig rig(row.c);
        // Both replacements must come before h->Init, which reads them. The 1x3 row needs 4 * 4 *
        // 3 * 1 = 48 weights instead of the 144 the rig made for k = 3. Reference() still works
        // with k x k, so such a row can only be checked for its class.
        if (!row.kernels.empty()) {
            // A filter of the new shape: the layer refuses any other count.
            rig.param->kernels = row.kernels;
            RawBuffer filter(row.c.oc * row.c.ic * row.kernels[0] * row.kernels[1]);
            filter.SetDataType(DATA_TYPE_INT8);
            rig.resource->filter_handle = filter;
        }
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        const std::shared_ptr<ArmLayerAcc> impl = rig.ChosenImpl();
        ASSERT_NE(impl, nullptr);
        // typeid on a reference to a polymorphic object gives its exact class. A row that expects
        // the common class therefore fails if a class derived from it was picked, which a
        // dynamic_cast would let through.
        const ArmLayerAcc& chosen = *impl;
        EXPECT_EQ(std::type_index(typeid(chosen)), row.impl);
    }
}

// Init and Reshape of this class succeed and only Forward reports the error, so isPrefered
// returning false is what keeps a 3x3 layer away from it.
TEST(ArmConvInt8ChoiceTest, WinogradIsNeverChosenAndCannotRun) {
    Int8ConvRig rig({"3x3", 1, 4, 4, 5, 5, 3, 1, 1, 1});
    ASSERT_EQ(rig.h->Init(), KRN_OK);
    EXPECT_FALSE(ArmConvInt8LayerWinograd::isPrefered(rig.param.get(), rig.Inputs(), {rig.h->output(0)}));
    ArmConvInt8LayerWinograd winograd;
    const std::vector<Blob*> inputs = rig.Inputs(), outputs = {rig.h->output(0)};
    ASSERT_EQ(winograd.Init(&rig.context, rig.param.get(), rig.resource.get(), inputs, outputs), KRN_OK);
    ASSERT_EQ(winograd.Reshape(inputs, outputs), KRN_OK);
    const Status status = winograd.Forward(inputs, outputs);
    EXPECT_EQ(status.code(), KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "ARM int8 Winograd convolution is not implemented");
}

TEST(ArmConvInt8Layer1x1Test, MatchesExactSumRequantised) {
    // Every case keeps h * w above oc, such as 4 * 4 = 16 over 12, because the layer would
    // otherwise pick the common class. For relu6 the limit is 6 / scale: 0.05 gives 120, which
    // fits in int8, while 0.02 gives 300, beyond 127.
    const std::vector<Int8ConvCase> cases = {
        {"ic 16 oc 12 (second block half empty)", 1, 16, 12, 4, 4, 1, 1, 0, 1},
        {"P 10, tail of 2, batch 2", 2, 5, 7, 2, 5, 1, 1, 0, 1},
        {"ic 3", 1, 3, 5, 3, 3, 1, 1, 0, 1},
        {"ic 32 oc 20 on 5x5", 1, 32, 20, 5, 5, 1, 1, 0, 1, {0.0002f}, {0.3f}},
        {"per-tensor weight, per-channel output scales, one zero",
         1,
         8,
         4,
         3,
         3,
         1,
         1,
         0,
         1,
         {0.001f},
         {0.3f, 0.0f, 0.1f, 0.7f}},
        {"per-channel weight scales", 1, 8, 3, 2, 2, 1, 1, 0, 1, {0.0005f, 0.001f, 0.002f}, {0.1f}},
        {"relu", 1, 8, 9, 4, 4, 1, 1, 0, 1, {0.001f}, {0.1f}, 1},
        {"relu6 at 0.05", 1, 8, 9, 4, 4, 1, 1, 0, 1, {0.002f}, {0.05f}, 2},
        {"relu6 at 0.02 saturates", 1, 8, 9, 4, 4, 1, 1, 0, 1, {0.001f}, {0.02f}, 2},
        {"add, relu after", 2, 8, 9, 4, 4, 1, 1, 0, 1, {0.001f}, {0.1f}, 1, 1},
        {"relu then add", 1, 8, 9, 4, 3, 1, 1, 0, 1, {0.001f}, {0.1f}, 1, 2},
    };
    for (const Int8ConvCase& c : cases) {
        SCOPED_TRACE(c.name);
        Int8ConvRig rig(c);
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        // Guards the case list: without it, a case that drifted to another class would still match
        // the reference and test nothing here.
        ASSERT_NE(std::dynamic_pointer_cast<ArmConvInt8Layer1x1>(rig.ChosenImpl()), nullptr);
        rig.ExpectLayerMatchesReference();
    }
}

// RunImpl calls Init, Reshape and Forward, so the second call initialises an object that already
// holds state from the first. Both results must equal the same reference.
TEST(ArmConvInt8Layer1x1Test, SecondInitKeepsWorking) {
    Int8ConvRig rig({"1x1", 1, 8, 6, 4, 4, 1, 1, 0, 1});
    ASSERT_EQ(rig.h->Init(), KRN_OK);
    ArmConvInt8Layer1x1 impl;
    EXPECT_EQ(rig.RunImpl(impl), rig.Reference());
    EXPECT_EQ(rig.RunImpl(impl), rig.Reference());
}

}  // namespace
}  // namespace krni
