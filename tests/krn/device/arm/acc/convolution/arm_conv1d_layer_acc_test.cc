/*
 * Tests the ARM one-dimensional convolution, which runs as a plane convolution of width 1. Test
 * cases are written as plane cases whose height is the sequence length, and Conv1DParamOf cuts
 * them down to one-dimensional parameters. One test compares whole layers with the CPU device; the
 * others drive ArmConv1DLayerAcc directly through ArmConv1DRun, which bundles the blobs,
 * parameters and weights. In that fixture Init also runs Reshape, and Forward has to follow both.
 * The reference is a double-precision convolution over the same generated input and weights.
 */
#include "krn/device/arm/acc/convolution/arm_conv1d_layer_acc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arm_conv_test_kit.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/half.h"
#include "support/arm_layer_harness.h"
#include "support/blob_factory.h"

namespace krni {
namespace {

using arm_conv_test::ConvCase;

// The one-dimensional layer of a plane case: length ih, width 1, pads top and
// bottom as [begin, end].
std::shared_ptr<ConvLayerParam> Conv1DParamOf(const ConvCase& c) {
    auto p = arm_conv_test::MakeConvParam(c);
    // Each list is cut to the single height-axis value, with two pads; the layer rejects lists of
    // other lengths.
    p->kernels = {c.kh};
    p->strides = {c.sh};
    p->dilations = {c.dh};
    p->pads = {c.pt, c.pb};
    return p;
}

// Sequences of length 10 with k3 and pads [1, 1], stride 2 and dilation 2
// along the sequence, groups, a channel count leaving pad lanes, batch 2.
std::vector<ConvCase> Conv1DCases() {
    return {
        ConvCase().In(4, 10, 1).Out(4).Kernel(3, 1).Pads(1, 1, 0, 0),
        ConvCase().In(5, 11, 1).Out(7).Kernel(3, 1).Stride(2, 1).Pads(1, 0, 0, 0).Act(1),
        ConvCase().In(3, 12, 1, 2).Out(6).Kernel(3, 1).Dilation(2, 1).Pads(2, 2, 0, 0).Act(2),
        ConvCase().In(8, 9, 1).Out(4).Group(2).Kernel(5, 1).Pads(2, 1, 0, 0).Act(256),
        ConvCase().In(13, 7, 1).Out(9).Kernel(1, 1).NoBias(),
    };
}

TEST(ArmConv1DLayerAccTest, MatchesTheCpuDevice) {
    for (const ConvCase& c : Conv1DCases()) {
        SCOPED_TRACE(c.Name());
        // The width is 1, so n * ic * ih values fill the whole input.
        const std::vector<float> x = arm_conv_test::ConvWave(static_cast<size_t>(c.n) * c.ic * c.ih, 1.5f, 4);
        nimbo_test::ExpectArmMatchesNaive(
            LAYER_CONVOLUTION_1D, Conv1DParamOf(c),
            [&](nimbo_test::LayerHarness& h) {
                // Packed rank-3 data is the packed [N, C, L, 1].
                if (auto* arm = dynamic_cast<nimbo_test::ArmLayerHarness*>(&h)) {
                    arm->AddInput({c.n, c.ic, c.ih}, DATA_TYPE_FLOAT, x, "", DATA_FORMAT_NC4HW4);
                } else {
                    h.AddInput({c.n, c.ic, c.ih}, DATA_TYPE_FLOAT, x);
                }
                h.AddOutput();
            },
            arm_conv_test::MakeConvResource(c));
    }
}

// An ArmConv1DLayerAcc on packed rank-3 blobs.
struct ArmConv1DRun {
    explicit ArmConv1DRun(const ConvCase& c, DataType data_type = DATA_TYPE_FLOAT,
                          DataType filter_type = DATA_TYPE_FLOAT)
        : shape(c), param(Conv1DParamOf(c)), resource(arm_conv_test::MakeConvResource(c, filter_type)) {
        MakeBlobs(data_type);
    }

    // Rebuilds both blobs and the input values from the current shape, so a test that changes the
    // shape must do so before calling this.
    void MakeBlobs(DataType data_type) {
        x = arm_conv_test::ConvWave(static_cast<size_t>(shape.n) * shape.ic * shape.ih, 1.5f, 4);
        input = nimbo_test::MakeArmBlob(blobs, {shape.n, shape.ic, shape.ih}, DATA_FORMAT_NC4HW4, data_type, x);
        output = nimbo_test::MakeArmBlob(blobs, {shape.n, shape.oc, shape.OutH()}, DATA_FORMAT_NC4HW4, data_type);
        inputs = {input};
        outputs = {output};
    }

    Status Init() {
        // A failed Init is returned as it is and Reshape is skipped, so a caller sees the first
        // error.
        const Status status = acc.Init(&context, param.get(), resource.get(), inputs, outputs);
        return status != KRN_OK ? status : acc.Reshape(inputs, outputs);
    }

    // The output against the plane convolution of L x 1 in double precision.
    void ExpectMatchesDirect(const std::vector<float>& w, const std::vector<float>& b) {
        // The reference reads x, the plain float values, not the contents of the input blob.
        const arm_conv_test::DirectResult want = arm_conv_test::DirectConvolution(shape, x, w, b);
        const std::vector<float> got = nimbo_test::ArmBlobValues(output);
        // A failed ASSERT leaves this method alone, and the calling test carries on; the size
        // check keeps the loop below within both vectors.
        ASSERT_EQ(got.size(), want.value.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // The allowed error scales with the magnitude reported for each output: 2 allows
            // 2.2e-5. The floor of 1e-3 keeps at least 1.1e-8 when the magnitude is near 0.
            ASSERT_NEAR(got[i], arm_conv_test::ActivateDouble(want.value[i], shape.activation),
                        1.1e-5 * std::max(want.magnitude[i], 1e-3))
                << shape.Name() << " output " << i;
        }
    }

    ConvCase shape;
    std::shared_ptr<ConvLayerParam> param;
    std::shared_ptr<ConvLayerResource> resource;
    std::vector<float> x;
    nimbo_test::BlobFactory blobs;
    Blob* input = nullptr;
    Blob* output = nullptr;
    std::vector<Blob*> inputs, outputs;
    ArmContext context;
    // Declared last and therefore destroyed first, while the context, parameters, resource and
    // blobs handed to it still exist.
    ArmConv1DLayerAcc acc;
};

// The values MakeConvResource gives the case.
std::vector<float> Conv1DWeights(const ConvCase& c) {
    // Each output channel sees ic / group inputs: 8 inputs in 2 groups, 4 outputs and kernel 5
    // make 4 * 4 * 5 = 80 weights.
    return arm_conv_test::ConvWave(static_cast<size_t>(c.oc) * (c.ic / c.group) * c.kh, 0.5f, 1);
}
std::vector<float> Conv1DBias(const ConvCase& c) {
    // An empty vector stands for a layer without bias.
    return c.bias ? arm_conv_test::ConvWave(c.oc, 0.8f, 2) : std::vector<float>();
}

TEST(ArmConv1DLayerAccTest, RunsAsAPlaneOfWidthOneAndFollowsANewLengthAndItsPads) {
    ArmConv1DRun run(ConvCase().In(4, 10, 1).Out(6).Kernel(3, 1).Stride(2, 1).Dilation(2, 1).Pads(1, 2, 0, 0));
    ASSERT_EQ(run.Init(), KRN_OK);
    const ConvLayerParam& plane = run.acc.conv_2d_param();
    // The plane lists put width before height, so the added width axis gets kernel, stride and
    // dilation 1 in front, and pads 0, 0 ahead of the sequence's begin and end.
    EXPECT_EQ(plane.kernels, (std::vector<int>{1, 3}));
    EXPECT_EQ(plane.strides, (std::vector<int>{1, 2}));
    EXPECT_EQ(plane.dilations, (std::vector<int>{1, 2}));
    EXPECT_EQ(plane.pads, (std::vector<int>{0, 0, 1, 2}));
    ASSERT_NE(run.acc.implementation(), nullptr);
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
    run.ExpectMatchesDirect(Conv1DWeights(run.shape), Conv1DBias(run.shape));

    // The layer's shape step derives the pads of a SAME layer anew for each
    // length: the plane record follows them.
    run.shape.In(4, 17, 1).Pads(2, 1, 0, 0);
    run.param->pads = {2, 1};
    run.MakeBlobs(DATA_TYPE_FLOAT);
    // Reshape alone must pick up the new length and pads; Init is not repeated, so the weights are
    // those of the first run.
    ASSERT_EQ(run.acc.Reshape(run.inputs, run.outputs), KRN_OK);
    EXPECT_EQ(run.acc.conv_2d_param().pads, (std::vector<int>{0, 0, 2, 1}));
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
    run.ExpectMatchesDirect(Conv1DWeights(run.shape), Conv1DBias(run.shape));
}

TEST(ArmConv1DLayerAccTest, AHalfFilterIsWidenedAndReleasedByTheFirstForward) {
    const ConvCase c = ConvCase().In(5, 10, 1).Out(4).Kernel(3, 1).Pads(1, 1, 0, 0).Act(1);
    ArmConv1DRun run(c, DATA_TYPE_FLOAT, DATA_TYPE_HALF);
    std::vector<float> w = Conv1DWeights(c);
    // The filter is stored as half, so the reference weights take the same rounding; otherwise the
    // tight tolerance would count the lost bits as an error.
    for (float& v : w) v = static_cast<float>(half_float::half(v));
    ASSERT_EQ(run.Init(), KRN_OK);
    // Init creates the widened copy, and it has to live until the first Forward has used it.
    EXPECT_NE(run.acc.converted_resource(), nullptr);
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
    EXPECT_EQ(run.acc.converted_resource(), nullptr);
    const std::vector<float> first = nimbo_test::ArmBlobValues(run.output);
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
    // The second run has no widened copy left, so identical output shows that the layer kept what
    // it needs from the first.
    EXPECT_EQ(nimbo_test::ArmBlobValues(run.output), first);
    std::vector<float> b = Conv1DBias(c);
    // The bias of this resource is rounded through half like the filter.
    for (float& v : b) v = static_cast<float>(half_float::half(v));
    run.ExpectMatchesDirect(w, b);
}

TEST(ArmConv1DLayerAccTest, RefusesOtherDataAndOtherLists) {
    const ConvCase c = ConvCase().In(4, 10, 1).Out(4).Kernel(3, 1).Pads(1, 1, 0, 0);
    // A layer refuses these when the instance is made; handed to the acc on
    // its own, the inner convolution's forward refuses them by type, before
    // it reads a byte.
    for (DataType data_type : {DATA_TYPE_INT8, DATA_TYPE_HALF}) {
        ArmConv1DRun run(c, data_type);
        // Init and Reshape accept the unsupported type; the refusal comes from Forward, so a
        // caller has to check that status too.
        ASSERT_EQ(run.Init(), KRN_OK) << data_type;
        const Status status = run.acc.Forward(run.inputs, run.outputs);
        EXPECT_EQ(status, KRNERR_LAYER_ERR) << data_type;
        EXPECT_EQ(status.message(),
                  std::string("ARM Convolution: ") + DataTypeUtils::GetDataTypeString(data_type) + " is not supported");
    }
    struct ListRow {
        std::vector<int> kernels, strides, dilations, pads;
    };
    // The first three rows have a list of the wrong length, in kernels, strides and pads; the last
    // three hold a 0 as kernel, stride and dilation.
    const std::vector<ListRow> rows = {
        {{1, 3}, {1}, {1}, {1, 1}}, {{3}, {1, 1}, {1}, {1, 1}}, {{3}, {1}, {1}, {1, 1, 0, 0}},
        {{0}, {1}, {1}, {1, 1}},    {{3}, {0}, {1}, {1, 1}},    {{3}, {1}, {0}, {1, 1}},
    };
    for (const ListRow& row : rows) {
        // A fresh run per row keeps one refused setup from affecting the next.
        ArmConv1DRun run(c);
        run.param->kernels = row.kernels;
        run.param->strides = row.strides;
        run.param->dilations = row.dilations;
        run.param->pads = row.pads;
        EXPECT_EQ(run.Init().message(), "Error: ConvLayerParam is invalid");
    }
    {
        ArmConv1DRun run(c);
        // Before Init there is no inner implementation, so Reshape and Forward must return errors
        // and not touch it.
        EXPECT_EQ(run.acc.Reshape(run.inputs, run.outputs), KRNERR_CONTEXT_ERR);
        EXPECT_EQ(run.acc.Forward(run.inputs, run.outputs).message(), "conv_acc_impl_ is nil");
        // A plain LayerParam is not a ConvLayerParam, and the layer reports it the same way as a
        // missing one.
        LayerParam plain;
        EXPECT_EQ(run.acc.Init(&run.context, &plain, run.resource.get(), run.inputs, run.outputs).message(),
                  "Error: param is nil");
        // The filter must hold OC * IC/group * k values.
        run.resource->filter_handle = nimbo_test::BlobFactory::Buffer(std::vector<float>(4 * 4 * 3 - 1, 0.5f));
        EXPECT_EQ(run.Init(), KRNERR_PARAM_ERR);
    }
}

}  // namespace
}  // namespace krni
