#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_stride.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "arm_deconv_test_kit.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_common.h"
#include "support/arm_layer_harness.h"
#include "support/blob_factory.h"
#include "support/test_values.h"

namespace krni {
namespace {

using arm_conv_test::ConvCase;
using arm_deconv_test::ArmDeconvRun;

// Strided layers the phase split takes: sub-kernels of 2x2 (k4 s2), mixed
// 2x2/1x2/2x1/1x1 (k3 s2), 1x1 (k2 s2), 3x3 (k6 s2), stride 3 with pads
// beyond it, unequal strides, odd channel counts that leave pad lanes, batch 2.
std::vector<ConvCase> StrideDeconvCases() {
    return {
        ConvCase().In(64, 5, 6).Out(8).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(67, 4, 7).Out(5).Kernel(3, 3).Stride(2, 2).Act(1),
        ConvCase().In(64, 3, 5).Out(16).Kernel(2, 2).Stride(2, 2).Act(2),
        ConvCase().In(65, 3, 4, 2).Out(13).Kernel(2, 2).Stride(2, 2).NoBias(),
        ConvCase().In(64, 5, 5).Out(4).Kernel(6, 6).Stride(2, 2).Pads(2, 2, 2, 2).Act(256),
        ConvCase().In(66, 4, 3).Out(7).Kernel(5, 5).Stride(3, 3).Pads(4, 3, 4, 3),
        ConvCase().In(64, 3, 4).Out(6).Kernel(4, 3).Stride(3, 2).Pads(0, 1, 1, 0),
    };
}

TEST(ArmDeconvLayerStrideTest, MatchesTheCpuDevice) {
    for (const ConvCase& c : StrideDeconvCases()) {
        SCOPED_TRACE(c.Name());
        ArmDeconvRun chosen(c);
        ASSERT_EQ(chosen.Init(), KRN_OK);
        ASSERT_NE(dynamic_cast<ArmDeconvLayerStride*>(chosen.acc.implementation().get()), nullptr);
        const std::vector<float> x = nimbo_test::RandomFloats(static_cast<size_t>(c.n) * c.ic * c.ih * c.iw, 7);
        nimbo_test::ExpectArmMatchesNaive(
            LAYER_DECONVOLUTION, arm_conv_test::MakeConvParam(c),
            [&](nimbo_test::LayerHarness& h) {
                h.AddInput({c.n, c.ic, c.ih, c.iw}, DATA_TYPE_FLOAT, x);
                h.AddOutput();
            },
            chosen.resource);
    }
}

TEST(ArmDeconvLayerStrideTest, UnitsFollowTheStridePhases) {
    struct PhaseRow {
        int phase_x, phase_y, kernel_w, kernel_h;
    };
    // k3 s2: sub-kernels (w x h) 2x2, 1x2, 2x1, 1x1 in phase_y-major order.
    ArmDeconvRun run(ConvCase().In(64, 4, 5).Out(6).Kernel(3, 3).Stride(2, 2));
    ASSERT_EQ(run.Init(), KRN_OK);
    auto* stride = dynamic_cast<ArmDeconvLayerStride*>(run.acc.implementation().get());
    ASSERT_NE(stride, nullptr);
    const std::vector<PhaseRow> want = {{0, 0, 2, 2}, {1, 0, 1, 2}, {0, 1, 2, 1}, {1, 1, 1, 1}};
    ASSERT_EQ(stride->units().size(), want.size());
    for (size_t u = 0; u < want.size(); ++u) {
        const StrideConvUnit& unit = stride->units()[u];
        EXPECT_EQ(unit.phase_x, want[u].phase_x);
        EXPECT_EQ(unit.phase_y, want[u].phase_y);
        EXPECT_EQ(unit.kernel_w, want[u].kernel_w);
        EXPECT_EQ(unit.kernel_h, want[u].kernel_h);
        EXPECT_EQ(unit.blob->GetBlobDesc().dims, (DimsVector{1, 6, 4 + unit.kernel_h - 1, 5 + unit.kernel_w - 1}));
        // Packed by the phase convolution, then released.
        EXPECT_EQ(unit.resource, nullptr);
        ASSERT_NE(unit.conv_acc_impl, nullptr);
    }
    // A new input size re-shapes every phase before the next forward.
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.Reshape(7, 3), KRN_OK);
    for (const StrideConvUnit& unit : stride->units()) {
        EXPECT_EQ(unit.blob->GetBlobDesc().dims, (DimsVector{1, 6, 7 + unit.kernel_h - 1, 3 + unit.kernel_w - 1}));
    }
    ASSERT_EQ(run.Forward(), KRN_OK);
    run.ExpectMatchesDirect(1e-5);
}

TEST(ArmDeconvLayerStrideTest, EqualsTheCommonScatter) {
    for (ConvCase c : StrideDeconvCases()) {
        for (int act : {0, 1, 2, 256}) {
            c.Act(act);
            ArmDeconvRun phases(c);
            ASSERT_EQ(phases.Init(), KRN_OK);
            ASSERT_EQ(phases.Forward(), KRN_OK);
            ArmDeconvRun scatter(c);
            ArmDeconvLayerCommon common;
            ASSERT_EQ(scatter.RunWith(common), KRN_OK);
            const std::vector<float> got = nimbo_test::ArmBlobValues(phases.output);
            const std::vector<float> want = nimbo_test::ArmBlobValues(scatter.output);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_NEAR(got[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i]))) << c.Name() << " " << i;
            }
        }
    }
}

TEST(ArmDeconvLayerStrideTest, RefusalsAreReported) {
    const ConvCase c = ConvCase().In(64, 3, 3).Out(4).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1);
    {
        // The phases run on float data, but the output is of a type the
        // scatter cannot write: an error, not an unwritten success.
        ArmDeconvRun run(c);
        ArmDeconvLayerStride stride;
        ASSERT_EQ(stride.Init(&run.context, run.param.get(), run.resource.get(), run.inputs, run.outputs), KRN_OK);
        run.output->GetBlobDesc().data_type = DATA_TYPE_HALF;
        const Status status = stride.Forward(run.inputs, run.outputs);
        EXPECT_EQ(status, KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "Error: stride conv not support data type");
    }
    {
        ArmDeconvRun run(c);
        ArmDeconvLayerStride stride;
        EXPECT_EQ(stride.Reshape(run.inputs, run.outputs).message(), "Error: group conv impl is nil");
        EXPECT_EQ(stride.Forward(run.inputs, run.outputs).message(), "Error: param is nil");
        LayerParam plain;
        EXPECT_EQ(stride.Init(&run.context, &plain, run.resource.get(), run.inputs, run.outputs).message(),
                  "Error: param is nil");
        run.resource->filter_handle.SetDataType(DATA_TYPE_INT8);
        EXPECT_EQ(stride.Init(&run.context, run.param.get(), run.resource.get(), run.inputs, run.outputs).message(),
                  "Error: stride conv resource not support data type");
    }
    {
        // An output reaching past the uncropped result has pixels no phase
        // writes: the common scatter takes it, and a reshape to it is refused.
        ArmDeconvRun run(c);
        ASSERT_EQ(run.Init(), KRN_OK);
        ArmDeconvRun wide(c);
        wide.output->GetBlobDesc().dims[3] += 2;
        EXPECT_FALSE(ArmDeconvLayerStride::isPrefered(wide.param.get(), wide.inputs, wide.outputs));
        EXPECT_EQ(run.acc.implementation()->Reshape(wide.inputs, wide.outputs), KRNERR_PARAM_ERR);
    }
}

}  // namespace
}  // namespace krni
