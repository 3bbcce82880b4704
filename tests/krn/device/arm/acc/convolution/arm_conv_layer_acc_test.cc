/*
 * Exercises the convolution acc held by ArmConvRun: which implementation class it picks for a
 * shape, what it keeps across Reshape, how it handles half-precision weights and what it refuses.
 * A run builds param, resource and blobs from a ConvCase; its Init calls the acc's Init and then
 * Reshape, after which Forward can be compared with a direct loop through ExpectMatchesDirect.
 * Tests that need an error from one step call the acc or an implementation class directly, so no
 * later step can hide the status.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc.h"

#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "arm_conv_test_kit.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_1x1.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_3x3.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_c3.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_depthwise_s1.h"
#include "support/blob_factory.h"

namespace krni {
namespace {

using arm_conv_test::ArmConvRun;
using arm_conv_test::ConvCase;

std::type_index ConvImplType(ArmConvRun& run) {
    // Binding a reference first lets typeid report the dynamic class of the object. The pointer is
    // not checked, so callers must have seen Init succeed.
    const ArmLayerAcc& impl = *run.acc.implementation();
    return typeid(impl);
}

TEST(ArmConvLayerAccTest, ChoosesTheImplementationOnceByTheTable) {
    struct Row {
        ConvCase shape;
        std::type_index impl;
    };
    // Neighbouring rows differ in the one property that moves the choice. Three input channels
    // give the C3 class even for a 1x1 kernel, but with group 3 the layer counts as depthwise. A
    // 1x1 kernel with 8 outputs gets the 1x1 class, with 6 outputs the common one. Stride 2,
    // dilation 2, a 7x7 or a 5x3 kernel each move a depthwise layer off the S1 class. One input
    // and one output channel are depthwise without any Group call.
    const Row rows[] = {
        {ConvCase().In(3, 6, 6).Out(8).Kernel(1, 1), typeid(ArmConvLayerC3)},
        {ConvCase().In(3, 56, 56).Out(64).Stride(2, 2).Pads(1, 1, 1, 1), typeid(ArmConvLayerC3)},
        {ConvCase().In(3, 16, 16).Out(8).Kernel(7, 7).Dilation(2, 2), typeid(ArmConvLayerC3)},
        {ConvCase().In(3, 8, 8).Out(3).Group(3).Stride(2, 2), typeid(ArmConvLayerDepthwise)},
        {ConvCase().In(8, 6, 6).Out(6).Kernel(1, 1), typeid(ArmConvLayerCommon)},
        {ConvCase().In(8, 6, 6).Out(8).Kernel(1, 1), typeid(ArmConvLayer1x1)},
        {ConvCase().In(8, 6, 6).Out(8).Group(8), typeid(ArmConvLayerDepthwiseS1)},
        {ConvCase().In(8, 6, 6).Out(8).Group(8).Stride(2, 2), typeid(ArmConvLayerDepthwise)},
        {ConvCase().In(8, 9, 9).Out(8).Group(8).Dilation(2, 2), typeid(ArmConvLayerDepthwise)},
        {ConvCase().In(8, 9, 9).Out(8).Group(8).Kernel(7, 7), typeid(ArmConvLayerDepthwise)},
        {ConvCase().In(8, 9, 9).Out(8).Group(8).Kernel(5, 3), typeid(ArmConvLayerDepthwise)},
        {ConvCase().In(64, 56, 56).Out(64).Pads(1, 1, 1, 1), typeid(ArmConvLayer3x3)},
        {ConvCase().In(64, 56, 56).Out(64).Pads(1, 1, 1, 1).Flag("arm_fp32_gemm"), typeid(ArmConvLayerCommon)},
        {ConvCase().In(1, 6, 6).Out(1), typeid(ArmConvLayerDepthwiseS1)},
    };
    for (const Row& row : rows) {
        ArmConvRun run(row.shape);
        // A failed Init has to end the test here, because the next line dereferences the
        // implementation; a wrong class only records a failure and lets the other rows run.
        ASSERT_EQ(run.Init(), KRN_OK) << row.shape.Name();
        EXPECT_EQ(ConvImplType(run), row.impl) << row.shape.Name();
    }
}

TEST(ArmConvLayerAccTest, ReshapeKeepsTheClassAndTheWinogradUnit) {
    ArmConvRun run(ConvCase().In(32, 7, 7).Out(16).Pads(1, 1, 1, 1));
    ASSERT_EQ(run.Init(), KRN_OK);
    // The acc still owns this object. The raw pointer doubles as its identity: if Reshape built a
    // new implementation, the comparison below would fail.
    auto* winograd = dynamic_cast<ArmConvLayer3x3*>(run.acc.implementation().get());
    ASSERT_NE(winograd, nullptr);
    EXPECT_EQ(winograd->dst_unit(), 4);
    // At 3x3 the cost model would refuse Winograd; the layer keeps it.
    ASSERT_EQ(run.Reshape(3, 3), KRN_OK);
    EXPECT_EQ(run.acc.implementation().get(), winograd);
    EXPECT_EQ(winograd->dst_unit(), 4);
    ASSERT_EQ(run.Forward(), KRN_OK);
    run.ExpectMatchesDirect(1e-5);
    ASSERT_EQ(run.Reshape(12, 9), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    run.ExpectMatchesDirect(1e-5);
}

TEST(ArmConvLayerAccTest, SelectWinogradFollowsTheCostModel) {
    struct Row {
        int channels, size;
        const char* flag;
        int unit;
    };
    // A unit of 0 means Winograd is refused. Size and channels both count: 64 channels get unit 4
    // at 56x56 but 2 at 6x6, and at 8x8 eight channels get 4 while four get 0. The unit2 flag
    // lowers a unit that was granted, 4 to 2, yet does not force Winograd where the model refuses
    // it, as the 4-channel row shows.
    const Row rows[] = {
        {64, 56, nullptr, 4}, {64, 6, nullptr, 2}, {8, 8, nullptr, 4}, {4, 8, nullptr, 0},
        {4, 112, nullptr, 0}, {16, 3, nullptr, 0}, {64, 56, "arm_fp32_winograd_unit2", 2},
        {4, 8, "arm_fp32_winograd_unit2", 0}, {64, 56, "arm_fp32_gemm", 0},
    };
    nimbo_test::BlobFactory blobs;
    for (const Row& row : rows) {
        ConvCase shape = ConvCase().In(row.channels, row.size, row.size).Out(row.channels).Pads(1, 1, 1, 1);
        if (row.flag) shape.Flag(row.flag);
        auto param = arm_conv_test::MakeConvParam(shape);
        Blob* in = blobs.MakeEmpty("in");
        Blob* out = blobs.MakeEmpty("out");
        in->GetBlobDesc().dims = {1, row.channels, row.size, row.size};
        out->GetBlobDesc().dims = {1, row.channels, row.size, row.size};
        EXPECT_EQ(ArmConvLayer3x3::SelectWinograd(param.get(), {in}, {out}), row.unit)
            << row.channels << " " << row.size << " " << (row.flag ? row.flag : "");
    }
    // Only 3-wide kernels.
    auto five = arm_conv_test::MakeConvParam(ConvCase().Kernel(5, 5));
    Blob* big = blobs.MakeEmpty("big");
    // These are the dims of the first table row, which got unit 4, so the size cannot be what
    // makes the result 0.
    big->GetBlobDesc().dims = {1, 64, 56, 56};
    EXPECT_EQ(ArmConvLayer3x3::SelectWinograd(five.get(), {big}, {big}), 0);
}

TEST(ArmConvLayerAccTest, HalfFilterIsConvertedOnceAndReleasedAtTheFirstForward) {
    ConvCase shape = ConvCase().In(5, 6, 7).Out(6).Act(1);
    ArmConvRun run(shape, DATA_TYPE_FLOAT, nullptr, DATA_TYPE_HALF);
    ASSERT_EQ(run.Init(), KRN_OK);
    // The float copy lives from Init to the end of the first Forward. The second Forward below
    // runs without it and must give identical output, so nothing may still depend on the converted
    // resource by then. The caller's own handles stay half throughout.
    ASSERT_NE(run.acc.converted_resource(), nullptr);
    ASSERT_EQ(run.Forward(), KRN_OK);
    EXPECT_EQ(run.acc.converted_resource(), nullptr);
    EXPECT_EQ(run.resource->filter_handle.GetDataType(), DATA_TYPE_HALF);
    EXPECT_EQ(run.resource->bias_handle.GetDataType(), DATA_TYPE_HALF);
    const std::vector<float> first = run.Output();
    ASSERT_EQ(run.Forward(), KRN_OK);
    EXPECT_EQ(run.Output(), first);
    // Half weights are the float ones rounded to 11 bits.
    run.ExpectMatchesDirect(2e-3);
}

TEST(ArmConvLayerAccTest, HalfBiasBesideAFloatFilterIsWidened) {
    ConvCase shape = ConvCase().In(4, 5, 5).Out(4).Kernel(1, 1);
    ArmConvRun run(shape);
    // Holds the same wave MakeConvResource used for the float bias, so the direct loop's reference
    // stays valid. It has to be swapped in before Init, which reads the resource.
    run.resource->bias_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(4, 0.8f, 2), DATA_TYPE_HALF);
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    run.ExpectMatchesDirect(2e-3);
}

TEST(ArmConvLayerAccTest, RefusesRecordsTheKernelsCannotFollow) {
    struct Row {
        const char* name;
        void (*spoil)(ConvLayerParam&, ConvLayerResource&);
    };
    const Row rows[] = {
        {"group zero", [](ConvLayerParam& p, ConvLayerResource&) { p.group = 0; }},
        {"group not dividing", [](ConvLayerParam& p, ConvLayerResource&) { p.group = 3; }},
        {"zero kernel", [](ConvLayerParam& p, ConvLayerResource&) { p.kernels[1] = 0; }},
        {"one kernel entry", [](ConvLayerParam& p, ConvLayerResource&) { p.kernels.resize(1); }},
        {"zero stride", [](ConvLayerParam& p, ConvLayerResource&) { p.strides[0] = 0; }},
        {"zero dilation", [](ConvLayerParam& p, ConvLayerResource&) { p.dilations[1] = 0; }},
        {"three pads", [](ConvLayerParam& p, ConvLayerResource&) { p.pads.resize(3); }},
        {"short filter", [](ConvLayerParam&, ConvLayerResource& r) {
             // One value short of the 4 * 4 * 9 = 144 weights the layer needs.
             r.filter_handle = nimbo_test::BlobFactory::Buffer(std::vector<float>(4 * 4 * 9 - 1, 1.0f));
         }},
        {"short bias", [](ConvLayerParam&, ConvLayerResource& r) {
             r.bias_handle = nimbo_test::BlobFactory::Buffer(std::vector<float>(3, 1.0f));
         }},
    };
    for (const Row& row : rows) {
        ArmConvRun run(ConvCase().In(4, 6, 6).Out(4));
        // The run is built from a valid shape and only its param or resource is spoiled
        // afterwards. OutH divides by the stride and MakeConvResource by the group, so a zero
        // placed in the ConvCase itself would break the fixture before Init could refuse it.
        row.spoil(*run.param, *run.resource);
        const Status status = run.acc.Init(run.context, run.param.get(), run.resource.get(), {run.input},
                                           {run.output});
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << row.name;
        EXPECT_EQ(run.acc.implementation(), nullptr) << row.name;
    }
    ArmConvRun run(ConvCase().In(4, 6, 6).Out(4));
    LayerParam plain;
    EXPECT_EQ(run.acc.Init(run.context, &plain, run.resource.get(), {run.input}, {run.output}).message(),
              "Error: param is nil");
    // No Init has succeeded on this acc, so it has no implementation; both calls must return an
    // error instead of reaching through the null pointer.
    EXPECT_EQ(run.acc.Forward({run.input}, {run.output}), KRNERR_CONTEXT_ERR);
    EXPECT_EQ(run.acc.Reshape({run.input}, {run.output}).message(), "conv_acc_impl_ is nil");
}

TEST(ArmConvLayerAccTest, ReshapeRefusesOtherChannelCounts) {
    ArmConvRun run(ConvCase().In(4, 6, 6).Out(8).Kernel(1, 1));
    ASSERT_EQ(run.Init(), KRN_OK);
    // Edited in place because the run's own Reshape changes only height and width. The filter was
    // made for 4 input channels and cannot serve 8.
    run.input->GetBlobDesc().dims[1] = 8;
    EXPECT_EQ(run.acc.Reshape({run.input}, {run.output}).message(), "Error: ConvLayerParam is invalid");
}

TEST(ArmConvLayerAccTest, StrideOneDepthwiseWithoutKernelOrWithATallTopPad) {
    ConvCase shape = ConvCase().In(4, 6, 6).Out(4).Group(4);
    {
        ArmConvRun run(shape);
        ArmConvLayerDepthwiseS1 s1;
        // Reshape is left out on purpose: Init alone succeeds, and Forward must then report the
        // missing slide function. ArmConvRun::RunWith shows the full order of Init, Reshape,
        // Forward.
        ASSERT_EQ(s1.Init(run.context, run.param.get(), run.resource.get(), {run.input}, {run.output}), KRN_OK);
        const Status status = s1.Forward({run.input}, {run.output});
        EXPECT_EQ(status, KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "Error: ConvDw slide func is nil");
    }
    {
        // A top pad of the kernel's height runs the general path (the
        // cross-device table holds its values).
        ArmConvRun run(ConvCase(shape).Pads(3, 0, 1, 1).In(4, 8, 6));
        // With three pad rows on top, the first output row covers input rows -3 to -1, so no input
        // reaches it and only the bias is left. The output is 8 + 3 - 2 - 1 + 1 = 9 rows high.
        ASSERT_EQ(run.Init(), KRN_OK);
        EXPECT_EQ(run.Forward(), KRN_OK);
    }
}

TEST(ArmConvLayerAccTest, DepthwiseRefusesANonFloatFilter) {
    ArmConvRun run(ConvCase().In(4, 6, 6).Out(4).Group(4).Stride(2, 2));
    run.resource->filter_handle.SetDataType(DATA_TYPE_INT8);
    ArmConvLayerDepthwise depthwise;
    // Calling the class itself, not the acc, shows that its own Init checks the filter type.
    const Status status = depthwise.Init(run.context, run.param.get(), run.resource.get(), {run.input}, {run.output});
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "conv_res DataType is not supported");
}

TEST(ArmConvLayerAccTest, EveryClassRefusesDataItCannotCompute) {
    const ConvCase shapes[] = {
        ConvCase().In(5, 6, 6).Out(4).Flag("arm_fp32_gemm"), ConvCase().In(8, 6, 6).Out(8).Kernel(1, 1),
        ConvCase().In(3, 6, 6).Out(4), ConvCase().In(4, 6, 6).Out(4).Group(4).Stride(2, 2),
        ConvCase().In(4, 6, 6).Out(4).Group(4), ConvCase().In(16, 7, 7).Out(16).Pads(1, 1, 1, 1),
    };
    for (const ConvCase& shape : shapes) {
        ArmConvRun run(shape);
        ASSERT_EQ(run.Init(), KRN_OK);
        // The acc's own check passes int32; the class refuses it.
        run.input->GetBlobDesc().data_type = DATA_TYPE_INT32;
        const Status status = run.Forward();
        EXPECT_EQ(status, KRNERR_LAYER_ERR) << shape.Name();
        EXPECT_NE(status.message().find("int32 is not supported"), std::string::npos) << status.description();
    }
}

}  // namespace
}  // namespace krni
