/*
 * Tests grouped convolutions that are split into one sub-convolution per group, each with an
 * implementation class of its own. The table in GroupConvRows feeds both the comparison with the
 * direct loop and the one with the CPU device. Other tests cover bfloat16, a new size, a repeated
 * Init, the errors raised before the split, and a Forward that allocates nothing. The group object
 * is reached through the acc, except where a test needs it without a successful Init.
 */
#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "arm_conv_test_kit.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_1x1.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_c3.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_group.h"
#include "support/allocation_counter.h"


namespace krni {
namespace {

using arm_conv_test::ArmConvRun;
using arm_conv_test::ConvCase;

struct GroupConvRow {
    ConvCase shape;
    std::type_index sub_class;
};

// Whole-block groups (views), 3-channel groups (regrouped, C3 class), 1x1
// groups, batch 2, a channel multiplier and strided/padded geometry.
std::vector<GroupConvRow> GroupConvRows() {
    const std::type_index common = typeid(ArmConvLayerCommon), c3 = typeid(ArmConvLayerC3),
                          one = typeid(ArmConvLayer1x1);
    // Channels per group decide the path. 8 / 2 = 4 fills one block of four, so a group can be a
    // view; 6 / 2 = 3 straddles blocks and needs regrouping. In(4).Out(8).Group(4) gives one input
    // and two outputs per group, and In(10).Out(15).Group(5) gives two and three.
    return {
        {ConvCase().In(8, 6, 7).Out(8).Group(2).Pads(1, 1, 1, 1), common},
        {ConvCase().In(6, 6, 6).Out(6).Group(2).Pads(1, 1, 1, 1), c3},
        {ConvCase().In(16, 5, 6).Out(16).Group(2).Kernel(1, 1), one},
        {ConvCase().In(8, 5, 5, 2).Out(8).Group(2).Stride(2, 2).Pads(1, 1, 0, 1), common},
        {ConvCase().In(4, 5, 5).Out(8).Group(4).Pads(1, 1, 1, 1), common},
        {ConvCase().In(10, 7, 5, 2).Out(15).Group(5).Dilation(2, 1).Pads(2, 2, 1, 1), common},
    };
}

TEST(ArmConvLayerGroupTest, EachGroupRunsOnItsOwnClassAndMatchesTheGroupedLoop) {
    for (const GroupConvRow& row : GroupConvRows()) {
        // The codes as ActivateDouble reads them: 0 leaves values alone, 1 clamps below at 0, 2
        // clamps to 0 through 6, and 256 is v / (1 + exp(-v)).
        for (int act : {0, 1, 2, 256}) {
            ConvCase shape = row.shape;
            shape.Act(act);
            ArmConvRun run(shape);
            ASSERT_EQ(run.Init(), KRN_OK) << shape.Name();
            auto* group = dynamic_cast<ArmConvLayerGroup*>(run.acc.implementation().get());
            ASSERT_NE(group, nullptr) << shape.Name();
            ASSERT_EQ(group->sub_convolutions().size(), static_cast<size_t>(shape.group));
            for (const auto& sub : group->sub_convolutions()) {
                const ArmLayerAcc& impl = *sub;
                EXPECT_EQ(std::type_index(typeid(impl)), row.sub_class) << shape.Name();
            }
            ASSERT_EQ(run.Forward(), KRN_OK) << shape.Name();
            run.ExpectMatchesDirect(1e-5);
        }
    }
}

TEST(ArmConvLayerGroupTest, MatchesTheGroupedCpuConvolution) {
    for (const GroupConvRow& row : GroupConvRows()) {
        const ConvCase& c = row.shape;
        // Drops only the row with dilation 2 by 1, which the direct loop in the test above still
        // covers.
        if (c.dh != c.dw) continue;  // the CPU reference takes one dilation for both axes
        arm_conv_test::ExpectArmMatchesCpu(c);
    }
}

TEST(ArmConvLayerGroupTest, Bfloat16AndANewSizeAfterReshape) {
    for (const ConvCase& shape : {ConvCase().In(6, 6, 6).Out(6).Group(2).Pads(1, 1, 1, 1).Act(1),
                                  ConvCase().In(8, 5, 7).Out(8).Group(2)}) {
        ArmConvRun bf(shape, DATA_TYPE_BFP16);
        ASSERT_EQ(bf.Init(), KRN_OK);
        ASSERT_EQ(bf.Forward(), KRN_OK);
        // Bfloat16 keeps 8 significant bits, hence a far wider tolerance than the 1e-5 used for
        // float.
        bf.ExpectMatchesDirect(3e-2);

        ArmConvRun run(shape);
        ASSERT_EQ(run.Init(), KRN_OK);
        ASSERT_EQ(run.Forward(), KRN_OK);
        ASSERT_EQ(run.Reshape(9, 4), KRN_OK);
        ASSERT_EQ(run.Forward(), KRN_OK);
        run.ExpectMatchesDirect(1e-5);
        // A second Init keeps the sub-convolutions.
        auto* group = dynamic_cast<ArmConvLayerGroup*>(run.acc.implementation().get());
        ASSERT_NE(group, nullptr);
        const ArmLayerAcc* first = group->sub_convolutions()[0].get();
        // Runs on the 9x4 blobs left by the Reshape above. The group pointer taken earlier is used
        // again afterwards, so the acc must keep its implementation as well as the first
        // sub-convolution.
        ASSERT_EQ(run.Init(), KRN_OK);
        EXPECT_EQ(group->sub_convolutions()[0].get(), first);
        ASSERT_EQ(run.Forward(), KRN_OK);
        run.ExpectMatchesDirect(1e-5);
    }
}

TEST(ArmConvLayerGroupTest, ErrorsAndChecksBeforeTheSplit) {
    {
        // The layer check refuses a group that does not divide the channels.
        ConvCase shape = ConvCase().In(8, 5, 5).Out(6).Group(2);
        ArmConvRun run(shape);
        // Set after construction, since the weights were sized for group 2. 6 outputs divide by 3
        // but 8 inputs do not, so the input side alone causes the refusal.
        run.param->group = 3;
        EXPECT_EQ(run.Init().message(), "Error: ConvLayerParam is invalid");
    }
    {
        ArmConvRun run(ConvCase().In(8, 5, 5).Out(8).Group(2));
        ArmConvLayerGroup group;
        EXPECT_EQ(group.Reshape(run.inputs, run.outputs).message(), "Error: group conv impl is nil");
        EXPECT_EQ(group.Forward(run.inputs, run.outputs), KRNERR_LAYER_ERR);
        LayerParam plain;
        EXPECT_EQ(group.Init(run.context, &plain, run.resource.get(), run.inputs, run.outputs).message(),
                  "Error: param is nil");
        // No class computes half data.
        run.input->GetBlobDesc().data_type  = DATA_TYPE_HALF;
        run.output->GetBlobDesc().data_type = DATA_TYPE_HALF;
        const Status status = group.Init(run.context, run.param.get(), run.resource.get(), run.inputs, run.outputs);
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "Error: param is nil");
    }
}

TEST(ArmConvLayerGroupTest, WholeBlockGroupsForwardOnViewsWithoutAllocating) {
    if (!nimbo_test::AllocationCounter::Available()) {
        GTEST_SKIP() << "allocation hooks need the sanitizer runtime";
    }
    ArmConvRun run(ConvCase().In(8, 6, 6).Out(8).Group(2).Pads(1, 1, 1, 1));
    ASSERT_EQ(run.Init(), KRN_OK);
    // The first Forward may still grow buffers, so only the second one is counted.
    ASSERT_EQ(run.Forward(), KRN_OK);
    nimbo_test::AllocationCounter allocations;
    allocations.Start();
    const Status status = run.Forward();
    // Counting stops before the assertions, so that allocations made by the test framework are not
    // added.
    const int count = allocations.Stop();
    ASSERT_EQ(status, KRN_OK);
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace krni
