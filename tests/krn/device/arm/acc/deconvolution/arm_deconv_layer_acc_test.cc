/*
 * Runs the ARM deconvolution acc end to end: ArmDeconvRun builds blobs and weights from a
 * ConvCase, Init picks an implementation, and Forward writes an output that is compared with a
 * double-precision scatter loop, the CPU device or OpenCV. DeconvCases feeds the float and
 * bfloat16 comparisons with the loop, and DeconvOutsideCases feeds the two outside references. The
 * other tests pin which class Init picks, the errors for bad types, sizes and call order, the
 * release of converted weights, and repeat forwards that allocate nothing. A run has to be
 * initialised before its Forward can succeed.
 */
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_acc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <typeindex>
#include <utility>
#include <vector>

#include "arm_deconv_test_kit.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_common.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_depthwise.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_stride.h"
#include "krn/utils/half.h"
#include "support/arm_layer_harness.h"
#include "support/allocation_counter.h"
#include "support/blob_factory.h"


namespace krni {
namespace {

using arm_conv_test::ConvCase;
using arm_deconv_test::ArmDeconvRun;

// Column blocks of 0/8/16 and 8/1, asymmetric pads, regrouped groups, stride
// phases (k4 s2, k3 s2 with pads beyond the stride), dilation and a one-row input.
std::vector<ConvCase> DeconvCases() {
    // The two 4x4-kernel rows with 64 and 63 input channels differ in nothing else and fall on
    // either side of the stride/common choice pinned in ChoiceAndErrors. The 5x5 row with pads of
    // 3 gives (5 - 1) * 2 + 4 + 1 - 6 = 7 output rows. The 1x1 kernel at stride 2 leaves output
    // positions that no input reaches, so they must hold just the activated bias.
    return {
        ConvCase().In(4, 3, 16).Out(4).Stride(2, 2),
        ConvCase().In(5, 3, 17).Out(6).Stride(2, 1).Pads(1, 0, 0, 1),
        ConvCase().In(12, 4, 5).Out(6).Group(2).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(8, 5, 6, 2).Out(8).Group(2).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(6, 5, 5).Out(3).Stride(2, 2).Pads(3, 3, 3, 3).Kernel(5, 5),
        ConvCase().In(4, 5, 6).Out(4).Group(4).Dilation(2, 2).Stride(2, 2),
        ConvCase().In(3, 1, 7).Out(5).Pads(2, 2, 0, 0).Kernel(5, 3),
        ConvCase().In(64, 3, 4).Out(8).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(65, 4, 5, 2).Out(5).Kernel(3, 3).Stride(2, 2).Pads(3, 2, 3, 0),
        ConvCase().In(63, 3, 4).Out(8).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(3, 4, 4).Out(5).Kernel(1, 1).Stride(2, 2),
        ConvCase().In(6, 5, 6).Out(6).Group(6).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(4, 5, 7, 2).Out(4).Group(4).Stride(2, 2),
        ConvCase().In(5, 1, 1).Out(5).Group(5).Kernel(3, 3),
        ConvCase().In(4, 6, 5).Out(4).Group(4).Dilation(2, 2).Pads(1, 2, 0, 1),
        ConvCase().In(4, 1, 6).Out(4).Group(4).Pads(2, 2, 0, 0).Kernel(5, 3),
        ConvCase().In(1, 4, 4).Out(1).Group(1).Stride(2, 2).Pads(1, 0, 0, 1),
    };
}

TEST(ArmDeconvLayerAccTest, EveryClassMatchesTheTransposedLoop) {
    for (const ConvCase& base : DeconvCases()) {
        for (int variant = 0; variant < 5; ++variant) {
            ConvCase shape = base;
            // Variants 0 to 3 run the four activations with bias; variant 4 repeats activation 1
            // with the bias handle left empty.
            const int activations[] = {0, 1, 2, 256, 1};
            shape.Act(activations[variant]);
            if (variant == 4) shape.NoBias();
            ArmDeconvRun run(shape);
            ASSERT_EQ(run.Init(), KRN_OK) << shape.Name();
            ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK) << shape.Name();
            // The 1e-5 is scaled by the sum of the term magnitudes, not by the result, so an
            // output whose terms cancel is not held to an unreachable error.
            run.ExpectMatchesDirect(1e-5);
        }
    }
}

TEST(ArmDeconvLayerAccTest, Bfloat16StaysWithinAFewUlps) {
    for (const ConvCase& shape : DeconvCases()) {
        ArmDeconvRun run(shape, DATA_TYPE_BFP16);
        ASSERT_EQ(run.Init(), KRN_OK) << shape.Name();
        ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
        // Bfloat16 keeps 8 significant bits, so neighbouring values lie up to 2^-7, about 0.0078,
        // apart in relative terms. With the helper's factor of 1.1 this bound is 0.033, roughly
        // four such steps.
        run.ExpectMatchesDirect(3e-2);
    }
}

TEST(ArmDeconvLayerAccTest, HalfWeightsReleasedAtFirstForwardAndSecondInitKeepsPacking) {
    const ConvCase shape = ConvCase().In(6, 4, 5).Out(4).Stride(2, 2).Pads(1, 1, 1, 1).Act(1);
    ArmDeconvRun run(shape, DATA_TYPE_FLOAT, DATA_TYPE_HALF);
    // The reference sees the weights the layer sees.
    for (float& v : run.w) v = static_cast<float>(half_float::half(v));
    // The filter buffer was filled in the constructor, so rounding run.w above changes the
    // reference alone. Init has to widen the half filter, and the widened copy is still held
    // afterwards.
    ASSERT_EQ(run.Init(), KRN_OK);
    EXPECT_NE(run.acc.converted_resource(), nullptr);
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
    EXPECT_EQ(run.acc.converted_resource(), nullptr);
    run.ExpectMatchesDirect(1e-5);
    // The converted weights are gone by now, so this forward can succeed only from what the
    // implementation packed earlier.
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
    run.ExpectMatchesDirect(1e-5);
}

TEST(ArmDeconvLayerAccTest, ChoiceAndErrors) {
    const std::type_index depthwise = typeid(ArmDeconvLayerDepthwise), stride = typeid(ArmDeconvLayerStride),
                          common = typeid(ArmDeconvLayerCommon);
    // A single input and output channel counts as depthwise even with group 1. The third row is
    // the stride class; the rows after it each break one condition for it: 63 input channels, a
    // kernel smaller than the stride, dilation, a stride of 1 on one axis, and two groups.
    const std::vector<std::pair<ConvCase, std::type_index>> choices = {
        {ConvCase().In(1, 4, 4).Out(1).Stride(2, 2), depthwise},
        {ConvCase().In(6, 4, 4).Out(6).Group(6).Kernel(4, 4).Stride(2, 2), depthwise},
        {ConvCase().In(64, 4, 4).Out(8).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1), stride},
        {ConvCase().In(63, 4, 4).Out(8).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1), common},
        {ConvCase().In(64, 4, 4).Out(8).Kernel(1, 1).Stride(2, 2), common},
        {ConvCase().In(64, 4, 4).Out(8).Kernel(4, 4).Stride(2, 2).Dilation(2, 2), common},
        {ConvCase().In(64, 4, 4).Out(8).Kernel(4, 4).Stride(1, 2), common},
        {ConvCase().In(64, 4, 4).Out(8).Group(2).Kernel(4, 4).Stride(2, 2), common},
    };
    for (const auto& choice : choices) {
        ArmDeconvRun run(choice.first);
        ASSERT_EQ(run.Init(), KRN_OK) << choice.first.Name();
        // typeid on a reference to a polymorphic base gives the dynamic type, so the comparison
        // demands the exact class and a subclass would not pass.
        const ArmLayerAcc& impl = *run.acc.implementation();
        EXPECT_EQ(std::type_index(typeid(impl)), choice.second) << choice.first.Name();
    }
    {
        ArmDeconvRun run(ConvCase().In(4, 3, 3).Out(4).Stride(2, 2));
        // A layer refuses int8 when the instance is made; handed to the acc
        // on its own, the implementation refuses it by type before it reads
        // a byte.
        run.input->GetBlobDesc().data_type = DATA_TYPE_INT8;
        // The refusal may come from either call. Forward runs only when Init and Reshape
        // succeeded, so status keeps the first failure.
        Status status = run.Init();
        if (status == KRN_OK) status = run.Forward();
        EXPECT_EQ(status, KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "ARM Deconvolution: int8 is not supported");
    }
    {
        // The blobs stay float here and only the filter buffer is int8, so Init itself must fail,
        // with a model error instead of the layer error above.
        ArmDeconvRun run(ConvCase().In(4, 3, 3).Out(4).Stride(2, 2), DATA_TYPE_FLOAT, DATA_TYPE_INT8);
        const Status status = run.Init();
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), "conv_res DataType is not supported");
    }
    for (int extra : {-1, 1}) {
        // The filter holds exactly IC * OC/G * kh * kw values (the stride
        // phases would read the input channel count from a larger one).
        ArmDeconvRun run(ConvCase().In(8, 3, 3).Out(4).Group(2).Stride(2, 2));
        // The exact size is 8 * (4 / 2) * 9 = 144, where the 2 is output channels per group; 143
        // and 145 values must both be refused.
        run.resource->filter_handle = nimbo_test::BlobFactory::Buffer(std::vector<float>(8 * 2 * 9 + extra, 0.5f));
        EXPECT_EQ(run.Init(), KRNERR_PARAM_ERR) << extra;
    }
    {
        ArmDeconvRun run(ConvCase().In(4, 3, 3).Out(4).Stride(2, 2));
        // The stride is zeroed after the blobs were sized with stride 2, so the blob dims are
        // valid and the parameter alone is at fault.
        run.param->strides = {0, 2};
        EXPECT_EQ(run.Init(), KRNERR_PARAM_ERR);
    }
    {
        ArmDeconvRun run(ConvCase().In(4, 3, 3).Out(4));
        // Before Init there is no implementation to delegate to, and both calls must report that
        // as a status.
        EXPECT_EQ(run.acc.Reshape(run.inputs, run.outputs).message(), "deconv_acc_impl_ is nil");
        EXPECT_EQ(run.acc.Forward(run.inputs, run.outputs), KRNERR_CONTEXT_ERR);
        LayerParam plain;
        // The pointer passed is not null: a plain LayerParam that is no ConvLayerParam earns the
        // same message as a missing one.
        EXPECT_EQ(run.acc.Init(&run.context, &plain, run.resource.get(), run.inputs, run.outputs).message(),
                  "Error: param is nil");
    }
}

TEST(ArmDeconvLayerAccTest, AnOutputSmallerThanTheScatterReachStaysInTheWorkspace) {
    // Pads claim 0 but the output blob is smaller than the kernel's reach:
    // the column buffer still covers every scattered position.
    ConvCase shape = ConvCase().In(4, 4, 9).Out(4).Kernel(3, 3).Stride(2, 2);
    ArmDeconvRun run(shape);
    // The case's own output would be (4 - 1) * 2 + 3 = 9 rows by (9 - 1) * 2 + 3 = 19 columns. The
    // direct check sizes itself from the case, not from these dims, so only the statuses are
    // tested.
    run.output->GetBlobDesc().dims = {1, 4, 3, 3};
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
}

TEST(ArmDeconvLayerAccTest, LaterForwardsAllocateNothing) {
    if (!nimbo_test::AllocationCounter::Available()) {
        GTEST_SKIP() << "allocation hooks need the sanitizer runtime";
    }
    // The common scatter (plain and regrouped) and the depthwise class take
    // all their scratch from the shared workspace.
    for (const ConvCase& c : {ConvCase().In(5, 4, 9).Out(6).Stride(2, 2).Pads(1, 1, 1, 1),
                              ConvCase().In(12, 4, 5).Out(6).Group(2).Stride(2, 2).Pads(1, 1, 1, 1),
                              ConvCase().In(6, 5, 6).Out(6).Group(6).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1)}) {
        for (DataType data_type : {DATA_TYPE_FLOAT, DATA_TYPE_BFP16}) {
            ArmDeconvRun run(c, data_type);
            ASSERT_EQ(run.Init(), KRN_OK);
            // This forward is left uncounted because the first one may still grow the workspace or
            // release converted weights.
            ASSERT_EQ(run.Forward(), KRN_OK);
            nimbo_test::AllocationCounter allocations;
            allocations.Start();
            const Status status = run.Forward();
            // Counting stops before any assertion, since gtest's own messages may allocate.
            const int count = allocations.Stop();
            ASSERT_EQ(status, KRN_OK);
            EXPECT_EQ(count, 0) << c.Name() << " data type " << data_type;
        }
    }
}

// Shapes for the outside references: depthwise, common (odd channels and
// groups of 6 -> 3) and stride phases, with symmetric pads as both take them.
std::vector<ConvCase> DeconvOutsideCases() {
    return {
        ConvCase().In(6, 5, 7).Out(6).Group(6).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(5, 4, 9).Out(7).Stride(2, 2).Pads(1, 1, 1, 1).Act(1),
        ConvCase().In(12, 4, 5, 2).Out(6).Group(2).Kernel(3, 3).Stride(2, 2),
        ConvCase().In(64, 4, 6).Out(8).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
    };
}

TEST(ArmDeconvLayerAccTest, MatchesTheCpuDevice) {
    for (const ConvCase& c : DeconvOutsideCases()) {
        SCOPED_TRACE(c.Name());
        // This run is never initialised; it only lends its input values and weights, so both
        // devices compute from the same data.
        ArmDeconvRun run(c);
        nimbo_test::ExpectArmMatchesNaive(
            LAYER_DECONVOLUTION, arm_conv_test::MakeConvParam(c),
            [&](nimbo_test::LayerHarness& h) {
                h.AddInput({c.n, c.ic, c.ih, c.iw}, DATA_TYPE_FLOAT, run.x);
                h.AddOutput();
            },
            run.resource);
    }
}

#ifdef NIMBO_HAVE_OPENCV_DNN
TEST(ArmDeconvLayerAccTest, AgreesWithOpenCvDnn) {
    for (ConvCase c : DeconvOutsideCases()) {
        // The OpenCV layer applies no activation, so the case is copied and its activation
        // cleared.
        c.Act(0);
        ArmDeconvRun run(c);
        ASSERT_EQ(run.Init(), KRN_OK);
        ASSERT_EQ(run.Forward(), KRN_OK);
        // With the transposed flag the filter is read as IOHW, the order in which
        // ExpectMatchesDirect also indexes run.w.
        const std::vector<float> want = arm_conv_test::OpenCvConvLayer(c, true, run.x, run.w, run.b);
        const std::vector<float> got = nimbo_test::ArmBlobValues(run.output);
        ASSERT_EQ(got.size(), want.size()) << c.Name();
        float range = 1.0f;
        // One tolerance serves the whole output, scaled by its largest magnitude and never below
        // 2e-5; a peak of 4 allows 8e-5. Small outputs left by cancelling terms are thus not
        // judged by their own size.
        for (float v : want) range = std::max(range, std::fabs(v));
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_NEAR(got[i], want[i], 2e-5f * range) << c.Name() << " " << i;
        }
    }
}
#endif

}  // namespace
}  // namespace krni
