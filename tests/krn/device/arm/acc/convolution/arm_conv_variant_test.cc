// Each float kernel variant forced in turn, the packed convolution classes
// against the CPU device through the cross-device harness, over shapes that
// reach every remainder of the register blocking: output channels 4, 12, 20
// and 68 (one to seventeen blocks, partial panels of 16 and 32 channels),
// widths 1, 7 and 33 (single positions, part tiles, several full tiles),
// strides 1 and 2, with and without bias and each fused activation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arm_conv_test_kit.h"
#include "krn/core/layer_type.h"
#include "krn/device/arm/acc/compute/float_kernel_variant.h"
#include "support/arm_layer_harness.h"
#include "support/float_kernel_variants.h"

namespace {

using arm_conv_test::ConvCase;

class ArmConvVariantTest : public ::testing::TestWithParam<krni::FloatKernelVariant> {
protected:
    void SetUp() override {
        if (!krni::ForceFloatKernelVariant(GetParam())) GTEST_SKIP() << "this processor lacks the variant";
    }
    void TearDown() override { krni::ResetFloatKernelVariant(); }
};

// 1x1 (the panel product; stride 2 gathers first), 3x3 (the common class;
// Winograd at stride 1 from 32 input or output channels), the
// three-input-channel first layer and depthwise 3x3.
std::vector<ConvCase> RemainderShapes() {
    std::vector<ConvCase> shapes;
    for (const int oc : {4, 12, 20, 68}) {
        for (const int width : {1, 7, 33}) {
            for (const int stride : {1, 2}) {
                const int ic = oc == 20 ? 6 : 8;
                shapes.push_back(ConvCase().In(ic, 3, width).Out(oc).Kernel(1, 1).Stride(stride, stride));
                shapes.push_back(ConvCase().In(ic, 5, width).Out(oc).Stride(stride, stride).Pads(1, 1, 1, 1));
                // F(2x2, 3x3): within the harness's float tolerance at any
                // depth, and the same product as F(4x4, 3x3).
                if (stride == 1)
                    shapes.push_back(
                        ConvCase().In(32, 5, width).Out(oc).Pads(1, 1, 1, 1).Flag("arm_fp32_winograd_unit2"));
                if (oc <= 20) {
                    shapes.push_back(ConvCase().In(3, 5, width).Out(oc).Stride(stride, stride).Pads(1, 1, 1, 1));
                    shapes.push_back(
                        ConvCase().In(oc, 4, width).Out(oc).Group(oc).Stride(stride, stride).Pads(1, 1, 1, 1));
                }
            }
        }
    }
    return shapes;
}

TEST_P(ArmConvVariantTest, EveryClassMatchesTheCpuDevice) {
    for (const ConvCase& base : RemainderShapes()) {
        for (const bool bias : {true, false}) {
            for (const int activation : {0, 1, 2, 256}) {
                ConvCase shape = base;
                shape.Act(activation);
                if (!bias) shape.NoBias();
                SCOPED_TRACE(shape.Name());
                nimbo_test::ExpectArmMatchesNaive(
                    krni::LAYER_CONVOLUTION, arm_conv_test::MakeConvParam(shape),
                    [&](nimbo_test::LayerHarness& h) {
                        h.AddInput({shape.n, shape.ic, shape.ih, shape.iw}, krni::DATA_TYPE_FLOAT,
                                   arm_conv_test::ConvWave(size_t(shape.n) * shape.ic * shape.ih * shape.iw, 2.0f, 3));
                        h.AddOutput();
                    },
                    arm_conv_test::MakeConvResource(shape));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ArmConvVariantTest, ::testing::ValuesIn(nimbo_test::AllFloatKernelVariants()),
                         nimbo_test::FloatKernelVariantName);

}  // namespace
