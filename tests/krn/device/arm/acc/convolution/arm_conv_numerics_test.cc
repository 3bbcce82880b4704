/*
 * Compares the numbers each convolution class produces with references: a direct double-precision
 * loop, the CPU device and, where it is built in, OpenCV. NumericsRows pairs shapes with the class
 * expected to compute them, and both the activation test and the allocation test walk that table.
 * Where the acc would choose another class, RunWith drives the wanted one directly. Tolerances
 * scale with the summed magnitude of an output's terms, while checks on spare lanes, padded
 * borders and precision settings demand exact equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeindex>
#include <vector>

#include "arm_conv_test_kit.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_1x1.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_3x3.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_c3.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_depthwise_s1.h"
#include "support/allocation_counter.h"
#include "support/blob_factory.h"

namespace krni {
namespace {

using arm_conv_test::ArmConvRun;
using arm_conv_test::ConvCase;

// Pairs a shape with the class the acc must pick for it. Checking the class keeps a row from
// passing on a different path than the one it was written for.
struct NumericsRow {
    ConvCase shape;
    std::type_index impl;
};

// Shapes that reach every class and its remainder paths: width tiles of 8
// and 2, spare output lanes, odd channel counts, strides, dilations, pads on
// one side and negative (cropping) pads.
std::vector<NumericsRow> NumericsRows() {
    const std::type_index common = typeid(ArmConvLayerCommon), one = typeid(ArmConvLayer1x1),
                          wino = typeid(ArmConvLayer3x3), c3 = typeid(ArmConvLayerC3),
                          dw = typeid(ArmConvLayerDepthwise), dw1 = typeid(ArmConvLayerDepthwiseS1);
    // Sizes are picked so that loops end in a remainder. The first row is 10 + 2 - 2 - 1 + 1 = 10
    // wide, one tile of 8 and one of 2, and its 6 outputs leave two lanes of the second block
    // spare. A left pad of -1 makes the first window start at input column 1. The 2x2 input of a
    // 1x1 kernel with one pad on each side grows to 4x4, so its border sees no input at all.
    return {
        {ConvCase().In(5, 7, 10).Out(6).Pads(1, 1, 1, 1).Flag("arm_fp32_gemm"), common},
        {ConvCase().In(4, 9, 6).Out(4).Dilation(2, 1).Pads(3, 1, 0, 2).Flag("arm_fp32_gemm"), common},
        {ConvCase().In(6, 8, 9, 2).Out(5).Kernel(2, 3).Stride(2, 3).Pads(0, 1, 2, 0), common},
        {ConvCase().In(8, 5, 5).Out(6).Kernel(1, 1), common},
        {ConvCase().In(8, 5, 5).Out(8).Kernel(1, 1), one},
        {ConvCase().In(13, 9, 11, 2).Out(8).Kernel(1, 1), one},
        {ConvCase().In(16, 3, 3).Out(32).Kernel(1, 1), one},
        {ConvCase().In(6, 5, 5).Out(8).Kernel(1, 1).Stride(2, 2), one},
        {ConvCase().In(4, 2, 2).Out(4).Kernel(1, 1).Pads(1, 1, 1, 1), one},
        {ConvCase().In(4, 2, 2).Out(4).Kernel(1, 1).Stride(2, 2).Pads(1, 1, 1, 1), one},
        {ConvCase().In(4, 3, 3).Out(4).Kernel(1, 1).Pads(0, 1, 0, 1), one},
        {ConvCase().In(32, 7, 7).Out(16).Pads(1, 1, 1, 1), wino},
        {ConvCase().In(32, 7, 7, 2).Out(16).Pads(1, 1, 1, 1).Flag("arm_fp32_winograd_unit2"), wino},
        {ConvCase().In(33, 14, 13).Out(10).Pads(1, 1, 1, 1), wino},
        // Five tiles a row: four side by side, then one cut at the edge.
        {ConvCase().In(32, 9, 19).Out(32).Pads(1, 1, 1, 1), wino},
        // Fewer than 32 float input and output channels: the common class.
        {ConvCase().In(16, 7, 7).Out(16).Pads(1, 1, 1, 1), common},
        {ConvCase().In(3, 4, 4).Out(8).Stride(2, 2).Pads(1, 1, 1, 1), c3},
        {ConvCase().In(3, 9, 11, 2).Out(16).Stride(2, 2).Pads(1, 1, 1, 1), c3},
        {ConvCase().In(3, 6, 7).Out(4).Pads(1, 1, -1, 1), c3},
        {ConvCase().In(3, 16, 15).Out(5).Kernel(7, 7).Dilation(2, 2).Pads(3, 3, 3, 3), c3},
        {ConvCase().In(3, 5, 5).Out(6).Kernel(1, 1), c3},
        {ConvCase().In(8, 7, 9).Out(8).Group(8).Stride(2, 2).Pads(1, 1, 1, 1), dw},
        {ConvCase().In(6, 9, 9).Out(6).Group(6).Dilation(2, 2).Pads(2, 2, 2, 2), dw},
        {ConvCase().In(5, 11, 10).Out(5).Group(5).Kernel(7, 7).Pads(3, 2, 1, 3), dw},
        {ConvCase().In(4, 8, 8).Out(4).Group(4).Kernel(5, 3).Pads(2, 2, 1, 1), dw},
        {ConvCase().In(6, 6, 7, 2).Out(6).Group(6).Pads(1, 1, 1, 1), dw1},
        {ConvCase().In(4, 8, 9).Out(4).Group(4).Kernel(5, 5).Pads(2, 2, 2, 2), dw1},
        {ConvCase().In(4, 1, 1).Out(4).Group(4).Pads(1, 1, 1, 1), dw1},
        {ConvCase().In(3, 5, 6).Out(3).Group(3), dw1},
        {ConvCase().In(4, 1, 5).Out(4).Group(4).Pads(0, 2, 1, 1), dw1},
        {ConvCase().In(4, 6, 6).Out(4).Group(4).Pads(1, 1, -1, 0), dw1},
        {ConvCase().In(1, 6, 5).Out(1), dw1},
    };
}

TEST(ArmConvNumericsTest, EveryClassMatchesTheDirectLoopForEveryActivation) {
    for (const NumericsRow& row : NumericsRows()) {
        // Four variants take one activation each; the fifth repeats activation 1 without a bias,
        // which makes the reference start its sums at zero.
        for (int variant = 0; variant < 5; ++variant) {
            ConvCase shape = row.shape;
            const int activations[] = {0, 1, 2, 256, 1};
            shape.Act(activations[variant]);
            if (variant == 4) shape.NoBias();
            ArmConvRun run(shape);
            ASSERT_EQ(run.Init(), KRN_OK) << shape.Name();
            ASSERT_NE(run.acc.implementation(), nullptr);
            const ArmLayerAcc& impl = *run.acc.implementation();
            ASSERT_EQ(std::type_index(typeid(impl)), row.impl) << shape.Name();
            ASSERT_EQ(run.Forward(), KRN_OK) << shape.Name();
            run.ExpectMatchesDirect(1e-5);
            // A second forward reads nothing the first one left behind.
            ASSERT_EQ(run.Forward(), KRN_OK);
            run.ExpectMatchesDirect(1e-5);
        }
    }
}

TEST(ArmConvNumericsTest, SpareOutputLanesStayZero) {
    for (const ConvCase& shape : {ConvCase().In(5, 6, 10).Out(6).Act(2).Flag("arm_fp32_gemm"),
                                  ConvCase().In(3, 6, 6).Out(6).Act(256), ConvCase().In(6, 6, 6).Out(6).Group(6)}) {
        ArmConvRun run(shape);
        ASSERT_EQ(run.Init(), KRN_OK);
        ASSERT_EQ(run.Forward(), KRN_OK);
        // Reads the raw blob because Output returns only real channels: its size is checked
        // against the reference, which has no spare lanes.
        const float* data = reinterpret_cast<const float*>(nimbo_test::BlobFactory::Data(run.output));
        const int plane = shape.OutH() * shape.OutW();
        for (int p = 0; p < plane; ++p) {
            // In this layout, lane l of block b at pixel p sits at (b * plane + p) * 4 + l. Six
            // channels put 4 and 5 in lanes 0 and 1 of the second block, leaving lanes 2 and 3
            // spare. For the first shape the plane is 4 * 8 = 32, so the first spare value is at
            // 32 * 4 + 2 = 130.
            EXPECT_EQ(data[(plane + p) * 4 + 2], 0.0f) << shape.Name();
            EXPECT_EQ(data[(plane + p) * 4 + 3], 0.0f) << shape.Name();
        }
    }
}

TEST(ArmConvNumericsTest, BorderOfAPadded1x1IsTheActivatedBias) {
    ConvCase shape = ConvCase().In(4, 2, 2).Out(4).Kernel(1, 1).Pads(1, 1, 1, 1).Act(1);
    ArmConvRun run(shape);
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    const std::vector<float> out = run.Output();
    const std::vector<float> bias = arm_conv_test::ConvWave(4, 0.8f, 2);
    for (int c = 0; c < 4; ++c) {
        // The 2x2 input with one pad per side gives 4 * 4 = 16 outputs per channel, so offsets 0
        // and 15 are opposite corners. Only the bias reaches them, with no sum to round, which is
        // why exact equality holds.
        EXPECT_EQ(out[c * 16 + 0], std::max(bias[c], 0.0f));
        EXPECT_EQ(out[c * 16 + 15], std::max(bias[c], 0.0f));
    }
}

TEST(ArmConvNumericsTest, GroupedCommonRegroupsChannelsThatAreNotBlocksOfFour) {
    for (const ConvCase& shape : {ConvCase().In(6, 5, 7).Out(6).Group(2).Act(1), ConvCase().In(8, 5, 6).Out(8).Group(2),
                                  ConvCase().In(6, 4, 4, 2).Out(4).Group(2).Stride(2, 1).Pads(1, 1, 1, 1)}) {
        ArmConvRun run(shape);
        ArmConvLayerCommon common;
        // Given straight to the common class, since the acc hands grouped layers to the group
        // class. With 6 channels in 2 groups, the second group owns channels 3 to 5, which lie in
        // two different blocks of four; the 8-channel shape is the contrast, with groups that are
        // whole blocks.
        ASSERT_EQ(run.RunWith(common), KRN_OK) << shape.Name();
        run.ExpectMatchesDirect(1e-5);
    }
}

TEST(ArmConvNumericsTest, GeneralDepthwiseHandlesAnEmptyInnerRectangle) {
    ConvCase shape = ConvCase().In(4, 1, 1).Out(4).Group(4).Pads(1, 1, 1, 1).Act(2);
    ArmConvRun run(shape);
    ArmConvLayerDepthwise general;
    // The acc would choose the stride-1 class for this shape. The single 3x3 window spans rows and
    // columns -1 to 1 around a 1x1 input, so every output is a border output and the loop over the
    // inner part has nothing to do.
    ASSERT_EQ(run.RunWith(general), KRN_OK);
    run.ExpectMatchesDirect(1e-5);
}

TEST(ArmConvNumericsTest, Bfloat16StaysWithinAFewUlps) {
    const ConvCase shapes[] = {
        ConvCase().In(5, 7, 10).Out(6).Pads(1, 1, 1, 1).Flag("arm_fp32_gemm").Act(1),
        ConvCase().In(8, 5, 6, 2).Out(8).Kernel(1, 1),
        ConvCase().In(6, 5, 5).Out(8).Kernel(1, 1).Stride(2, 2).Pads(1, 1, 0, 0).Act(2),
        ConvCase().In(16, 7, 7).Out(16).Pads(1, 1, 1, 1),
        ConvCase().In(16, 7, 7).Out(16).Pads(1, 1, 1, 1).Flag("arm_fp32_winograd_unit2").Act(256),
        ConvCase().In(3, 9, 11).Out(16).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(8, 7, 9).Out(8).Group(8).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(6, 6, 7).Out(6).Group(6).Pads(1, 1, 1, 1),
        ConvCase().In(4, 8, 9).Out(4).Group(4).Kernel(5, 5).Pads(2, 2, 2, 2),
    };
    for (const ConvCase& shape : shapes) {
        ArmConvRun run(shape, DATA_TYPE_BFP16);
        ASSERT_EQ(run.Init(), KRN_OK) << shape.Name();
        ASSERT_EQ(run.Forward(), KRN_OK) << shape.Name();
        // The layer must write bfloat16 and leave the output blob's type as it was, not switch it
        // to float.
        EXPECT_EQ(run.output->GetBlobDesc().data_type, DATA_TYPE_BFP16);
        run.ExpectMatchesDirect(3e-2);
    }
}

TEST(ArmConvNumericsTest, Bfloat16LongSumsMatchTheCpuDevice) {
    // A 7x7 three-channel first layer (147 terms per output) and a 5x5
    // stride-1 depthwise layer: sums that drift when rounded after each term.
    const ConvCase shapes[] = {ConvCase().In(3, 20, 18).Out(8).Kernel(7, 7).Stride(2, 2).Pads(3, 3, 3, 3),
                               ConvCase().In(8, 9, 11).Out(8).Group(8).Kernel(5, 5).Pads(2, 2, 2, 2)};
    // The type applies to the input and output blobs; weights and bias come from MakeConvResource
    // with its default type.
    for (const ConvCase& c : shapes) arm_conv_test::ExpectArmMatchesCpu(c, DATA_TYPE_BFP16);
}

TEST(ArmConvNumericsTest, SwishIsTheSameAtEitherPrecision) {
    for (const ConvCase& shape : {ConvCase().In(5, 6, 9).Out(8).Act(256).Flag("arm_fp32_gemm"),
                                  ConvCase().In(8, 6, 9).Out(8).Kernel(1, 1).Act(256)}) {
        std::vector<float> outputs[2];
        for (int precision = 0; precision < 2; ++precision) {
            ArmConvRun run(shape);
            // Must come before Init so that the whole setup sees the precision. Each pass builds a
            // new run with its own context, so the setting cannot carry over to the next.
            run.context->SetPrecision(precision == 0 ? PRECISION_NORMAL : PRECISION_HIGH);
            ASSERT_EQ(run.Init(), KRN_OK);
            ASSERT_EQ(run.Forward(), KRN_OK);
            outputs[precision] = run.Output();
        }
        EXPECT_EQ(outputs[0], outputs[1]) << shape.Name();
    }
}

TEST(ArmConvNumericsTest, ForwardAllocatesNothingOnceTheWorkspaceFits) {
    if (!nimbo_test::AllocationCounter::Available()) {
        GTEST_SKIP() << "allocation hooks need the sanitizer runtime";
    }
    for (const NumericsRow& row : NumericsRows()) {
        for (DataType data_type : {DATA_TYPE_FLOAT, DATA_TYPE_BFP16}) {
            ArmConvRun run(row.shape, data_type);
            ASSERT_EQ(run.Init(), KRN_OK);
            // Lets the workspace reach its size and one-time work finish. A count above 0
            // afterwards means that every later inference would allocate too.
            ASSERT_EQ(run.Forward(), KRN_OK);
            nimbo_test::AllocationCounter allocations;
            allocations.Start();
            const Status status = run.Forward();
            // Read before the assertions, whose own allocations would otherwise count.
            const int count = allocations.Stop();
            ASSERT_EQ(status, KRN_OK);
            EXPECT_EQ(count, 0) << row.shape.Name();
        }
    }
}

TEST(ArmConvNumericsTest, TwoLayersShareAGrowingWorkspace) {
    // Declared before the runs so that it is destroyed after them; both hold a pointer to it.
    ArmContext context;
    ArmConvRun small(ConvCase().In(4, 4, 5).Out(4).Flag("arm_fp32_gemm"), DATA_TYPE_FLOAT, &context);
    ArmConvRun large(ConvCase().In(16, 12, 13).Out(16).Pads(1, 1, 1, 1), DATA_TYPE_FLOAT, &context);
    ASSERT_EQ(small.Init(), KRN_OK);
    ASSERT_EQ(large.Init(), KRN_OK);
    // The second round matters most: the small layer runs again after the large one has used the
    // shared workspace. An address kept from its first Forward, or a reliance on old contents,
    // would show up here.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(small.Forward(), KRN_OK);
        small.ExpectMatchesDirect(1e-5);
        ASSERT_EQ(large.Forward(), KRN_OK);
        large.ExpectMatchesDirect(1e-5);
    }
}

#ifdef NIMBO_HAVE_OPENCV_DNN
TEST(ArmConvNumericsTest, AgreesWithOpenCvDnn) {
    // Pads are equal on opposite sides because OpenCvConvLayer passes on only the top and left
    // ones. No row sets an activation, since neither reference here applies one.
    const ConvCase shapes[] = {
        ConvCase().In(3, 24, 32).Out(16).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(16, 12, 16).Out(16).Group(16).Pads(1, 1, 1, 1),
        ConvCase().In(16, 12, 16).Out(32).Kernel(1, 1),
        ConvCase().In(32, 14, 14).Out(32).Pads(1, 1, 1, 1),
        ConvCase().In(16, 10, 12).Out(16).Dilation(2, 2).Pads(2, 2, 2, 2).Flag("arm_fp32_gemm"),
    };
    for (const ConvCase& shape : shapes) {
        ArmConvRun run(shape);
        ASSERT_EQ(run.Init(), KRN_OK);
        ASSERT_EQ(run.Forward(), KRN_OK);
        const std::vector<float> w =
            arm_conv_test::ConvWave(static_cast<size_t>(shape.oc) * (shape.ic / shape.group) * shape.kh * shape.kw, 0.5f, 1);
        const std::vector<float> want =
            arm_conv_test::OpenCvConvLayer(shape, false, run.x, w, arm_conv_test::ConvWave(shape.oc, 0.8f, 2));
        const std::vector<float> got = run.Output();
        ASSERT_EQ(got.size(), want.size()) << shape.Name();
        // Both sides round in float, in different orders: judged against the
        // sum of the magnitudes of each output's terms.
        const arm_conv_test::DirectResult direct =
            arm_conv_test::DirectConvolution(shape, run.x, w, arm_conv_test::ConvWave(shape.oc, 0.8f, 2));
        for (size_t i = 0; i < got.size(); ++i) {
            // An output whose terms add up to 5 in magnitude may differ by 1e-4, even if the terms
            // cancel and the result is close to zero.
            ASSERT_NEAR(got[i], want[i], 2e-5 * direct.magnitude[i]) << shape.Name() << " " << i;
        }
    }
}
#endif

}  // namespace
}  // namespace krni
