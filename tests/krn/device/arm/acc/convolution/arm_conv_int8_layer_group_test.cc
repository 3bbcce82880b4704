/*
 * Tests grouped int8 convolutions, which the layer splits into one sub-convolution per group. The
 * layer's output is compared with a reference that handles groups itself, then the
 * sub-convolutions are inspected to see which class each one got. A second test covers scale lists
 * whose length differs from the channel count.
 */
#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "arm_conv_int8_test_kit.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_1x1.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_indirect.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_group.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {
namespace {

using arm_conv_int8_test::Int8ConvCase;
using arm_conv_int8_test::Int8ConvRig;

// Groups of an int8 layer: bytes regrouped per pixel, each group with its
// slice of per-channel scales, a one-value scale copied to every group.
TEST(ArmConvInt8GroupTest, EachGroupMatchesTheGroupedReference) {
    struct Row {
        Int8ConvCase c;
        std::type_index sub_class;
    };
    const std::type_index indirect = typeid(ArmConvInt8LayerIndirect), one = typeid(ArmConvInt8Layer1x1),
                          common = typeid(ArmConvInt8LayerCommon);
    // The class follows from the shape of one group, not of the whole layer. In the 1x1 row a
    // group has 4 channels on 16 pixels and gets the 1x1 class, while stride 2 leads to the common
    // one. With 8 channels in 2 groups, the second group's scales start at entry 4, so 0.5 in the
    // first row. Three channels a group make the second group start at lane 3 of a pixel, inside a
    // block of four.
    const std::vector<Row> rows = {
        {{"3x3, per-channel output scales",
          1,
          8,
          8,
          5,
          5,
          3,
          1,
          1,
          1,
          {0.001f},
          {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
          0,
          0,
          2},
         indirect},
        {{"3x3, per-channel weight scales, batch 2",
          2,
          8,
          8,
          4,
          4,
          3,
          1,
          1,
          1,
          {0.001f, 0.002f, 0.003f, 0.004f, 0.0005f, 0.0006f, 0.0007f, 0.0008f},
          {0.2f},
          1,
          0,
          2},
         indirect},
        {{"1x1", 1, 8, 8, 4, 4, 1, 1, 0, 1, {0.001f}, {0.1f}, 2, 0, 2}, one},
        {{"1x1 stride 2, 3 channels a group", 1, 6, 6, 5, 5, 1, 2, 0, 1, {0.001f}, {0.1f}, 0, 0, 2}, common},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.c.name);
        Int8ConvRig rig(row.c);
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        ASSERT_EQ(rig.h->Forward(), KRN_OK);
        EXPECT_EQ(rig.h->OutputValues(), rig.Reference());
        // ChosenImpl sets up a separate layer on the same blobs, so the values compared above come
        // from the harness's own layer and the classes below from this one.
        auto group = std::dynamic_pointer_cast<ArmConvLayerGroup>(rig.ChosenImpl());
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->sub_convolutions().size(), 2u);
        for (const auto& sub : group->sub_convolutions()) {
            const ArmLayerAcc& impl = *sub;
            EXPECT_EQ(std::type_index(typeid(impl)), row.sub_class);
        }
    }
}

// A per-channel list is sliced by channels: one that is neither one value nor
// one per channel would hand the groups misaligned or shared scales.
TEST(ArmConvInt8GroupTest, ScaleListsOfAnotherLengthAreRefused) {
    // Three scales leave channel 3 of the first group without an entry, and two leave channels 2
    // and 3 without one. The same rule holds for output scales and weight scales.
    const std::vector<Int8ConvCase> cases = {
        {"three output scales for eight channels", 1, 8, 8, 4, 4, 3, 1, 1, 1, {0.001f}, {0.1f, 0.2f, 0.3f}, 0, 0, 2},
        {"nine output scales for eight channels",
         1,
         8,
         8,
         4,
         4,
         3,
         1,
         1,
         1,
         {0.001f},
         {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f},
         0,
         0,
         2},
        {"two weight scales for eight channels", 1, 8, 8, 4, 4, 3, 1, 1, 1, {0.001f, 0.002f}, {0.1f}, 0, 0, 2},
    };
    for (const Int8ConvCase& c : cases) {
        SCOPED_TRACE(c.name);
        Int8ConvRig rig(c);
        const Status status = rig.h->Init();
        // The first letter of the name selects the one case that is accepted, so a new refusal
        // case must not have a name starting with 'n'.
        if (c.name[0] == 'n') {
            // Nine values cover every channel: the groups take channels 0-3 and 4-7.
            ASSERT_EQ(status, KRN_OK);
            // Cuts only the rig's own copy, which Reference() indexes by channels 0 to 7. The
            // output blob was built with all nine values and keeps them.
            rig.cs.y_scale.resize(8);
            ASSERT_EQ(rig.h->Forward(), KRN_OK);
            EXPECT_EQ(rig.h->OutputValues(), rig.Reference());
            continue;
        }
        EXPECT_EQ(status.code(), KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "int8 blob scale count does not match channels");
    }
}

}  // namespace
}  // namespace krni
