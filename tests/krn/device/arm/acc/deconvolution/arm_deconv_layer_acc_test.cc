#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../convolution/arm_conv_test_kit.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_acc.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_common.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_depthwise.h"
#include "krn/utils/half.h"
#include "support/arm_layer_harness.h"
#include "support/blob_factory.h"

namespace krni {
namespace {

using arm_conv_test::ConvCase;

int DeconvOutH(const ConvCase& c) {
    return (c.ih - 1) * c.sh + c.dh * (c.kh - 1) + 1 - c.pt - c.pb;
}
int DeconvOutW(const ConvCase& c) {
    return (c.iw - 1) * c.sw + c.dw * (c.kw - 1) + 1 - c.pl - c.pr;
}

// An ArmDeconvLayerAcc on ARM blobs with a GIOHW filter of deterministic values.
struct ArmDeconvRun {
    explicit ArmDeconvRun(const ConvCase& c, DataType data_type = DATA_TYPE_FLOAT,
                          DataType filter_type = DATA_TYPE_FLOAT)
        : shape(c), param(arm_conv_test::MakeConvParam(c)), resource(std::make_shared<ConvLayerResource>()) {
        w = arm_conv_test::ConvWave(static_cast<size_t>(c.ic) * (c.oc / c.group) * c.kh * c.kw, 0.5f, 1);
        b = arm_conv_test::ConvWave(c.oc, 0.8f, 2);
        resource->filter_handle = nimbo_test::BlobFactory::Buffer(w, filter_type);
        if (c.bias) resource->bias_handle = nimbo_test::BlobFactory::Buffer(b);
        auto make = [&](const DimsVector& dims, const std::vector<float>& values) {
            Blob* blob = blobs.Make(dims, data_type);
            blob->GetBlobDesc().device_type = DEVICE_ARM;
            blob->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
            blobs.Allocate(blob, nimbo_test::ArmBlobBytes(blob));
            nimbo_test::FillArmBlob(blob, values);
            return blob;
        };
        x = arm_conv_test::ConvWave(static_cast<size_t>(c.n) * c.ic * c.ih * c.iw, 1.0f, 3);
        input = make({c.n, c.ic, c.ih, c.iw}, x);
        x = nimbo_test::ArmBlobValues(input);
        output = make({c.n, c.oc, DeconvOutH(c), DeconvOutW(c)}, {});
        inputs = {input};
        outputs = {output};
    }

    Status Init() {
        Status status = acc.Init(&context, param.get(), resource.get(), inputs, outputs);
        return status != KRN_OK ? status : acc.Reshape(inputs, outputs);
    }

    // The transposed convolution in double precision, with bias and activation.
    void ExpectMatchesDirect(double rel) {
        const ConvCase& c = shape;
        const int oh = DeconvOutH(c), ow = DeconvOutW(c), icg = c.ic / c.group, ocg = c.oc / c.group;
        const size_t count = static_cast<size_t>(c.n) * c.oc * oh * ow;
        std::vector<double> value(count, 0.0), magnitude(count, 0.0);
        for (int n = 0; n < c.n; ++n)
            for (int ci = 0; ci < c.ic; ++ci)
                for (int y = 0; y < c.ih; ++y)
                    for (int xx = 0; xx < c.iw; ++xx)
                        for (int o = 0; o < ocg; ++o)
                            for (int ky = 0; ky < c.kh; ++ky)
                                for (int kx = 0; kx < c.kw; ++kx) {
                                    const int oy = y * c.sh + ky * c.dh - c.pt, ox = xx * c.sw + kx * c.dw - c.pl;
                                    if (oy < 0 || oy >= oh || ox < 0 || ox >= ow) continue;
                                    const int co = ci / icg * ocg + o;
                                    const double t = double(x[((size_t(n) * c.ic + ci) * c.ih + y) * c.iw + xx]) *
                                                     w[((size_t(ci) * ocg + o) * c.kh + ky) * c.kw + kx];
                                    const size_t at = ((size_t(n) * c.oc + co) * oh + oy) * ow + ox;
                                    value[at] += t;
                                    magnitude[at] += std::fabs(t);
                                }
        const std::vector<float> got = nimbo_test::ArmBlobValues(output);
        ASSERT_EQ(got.size(), count);
        for (size_t i = 0; i < count; ++i) {
            const int co = static_cast<int>(i / (size_t(oh) * ow) % c.oc);
            const double bias = c.bias ? b[co] : 0.0;
            const double want = arm_conv_test::ActivateDouble(value[i] + bias, c.activation);
            const double tolerance = 1.1 * rel * std::max(magnitude[i] + std::fabs(bias), 1e-3);
            ASSERT_NEAR(got[i], want, tolerance) << c.Name() << " output " << i;
        }
    }

    ConvCase shape;
    std::shared_ptr<ConvLayerParam> param;
    std::shared_ptr<ConvLayerResource> resource;
    std::vector<float> x, w, b;
    nimbo_test::BlobFactory blobs;
    Blob* input = nullptr;
    Blob* output = nullptr;
    std::vector<Blob*> inputs, outputs;
    ArmContext context;
    ArmDeconvLayerAcc acc;
};

// Column blocks of 0/8/16 and 8/1, asymmetric pads, regrouped groups, phase
// sub-kernels of k3 s2, pads beyond the stride, dilation and a one-row input.
std::vector<ConvCase> DeconvCases() {
    return {
        ConvCase().In(4, 3, 16).Out(4).Stride(2, 2),
        ConvCase().In(5, 3, 17).Out(6).Stride(2, 1).Pads(1, 0, 0, 1),
        ConvCase().In(12, 4, 5).Out(6).Group(2).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(8, 5, 6, 2).Out(8).Group(2).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(6, 5, 5).Out(3).Stride(2, 2).Pads(3, 3, 3, 3).Kernel(5, 5),
        ConvCase().In(4, 5, 6).Out(4).Group(4).Dilation(2, 2).Stride(2, 2),
        ConvCase().In(3, 1, 7).Out(5).Pads(2, 2, 0, 0).Kernel(5, 3),
        ConvCase().In(64, 3, 4).Out(8).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(3, 4, 4).Out(5).Kernel(1, 1).Stride(2, 2),
        ConvCase().In(6, 5, 6).Out(6).Group(6).Kernel(4, 4).Stride(2, 2).Pads(1, 1, 1, 1),
        ConvCase().In(4, 5, 7, 2).Out(4).Group(4).Stride(2, 2),
        ConvCase().In(5, 1, 1).Out(5).Group(5).Kernel(3, 3),
        ConvCase().In(4, 6, 5).Out(4).Group(4).Dilation(2, 2).Pads(1, 2, 0, 1),
        ConvCase().In(4, 1, 6).Out(4).Group(4).Pads(2, 2, 0, 0).Kernel(5, 3),
        ConvCase().In(1, 4, 4).Out(1).Group(1).Stride(2, 2).Pads(1, 0, 0, 1),
    };
}

TEST(ArmDeconvLayerAccTest, CommonScatterMatchesTheTransposedLoop) {
    for (const ConvCase& base : DeconvCases()) {
        for (int variant = 0; variant < 5; ++variant) {
            ConvCase shape = base;
            const int activations[] = {0, 1, 2, 256, 1};
            shape.Act(activations[variant]);
            if (variant == 4) shape.NoBias();
            ArmDeconvRun run(shape);
            ASSERT_EQ(run.Init(), KRN_OK) << shape.Name();
            ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK) << shape.Name();
            run.ExpectMatchesDirect(1e-5);
        }
    }
}

TEST(ArmDeconvLayerAccTest, Bfloat16StaysWithinAFewUlps) {
    for (const ConvCase& shape : DeconvCases()) {
        ArmDeconvRun run(shape, DATA_TYPE_BFP16);
        ASSERT_EQ(run.Init(), KRN_OK) << shape.Name();
        ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
        run.ExpectMatchesDirect(3e-2);
    }
}

TEST(ArmDeconvLayerAccTest, HalfWeightsReleasedAtFirstForwardAndSecondInitKeepsPacking) {
    const ConvCase shape = ConvCase().In(6, 4, 5).Out(4).Stride(2, 2).Pads(1, 1, 1, 1).Act(1);
    ArmDeconvRun run(shape, DATA_TYPE_FLOAT, DATA_TYPE_HALF);
    // The reference sees the weights the layer sees.
    for (float& v : run.w) v = static_cast<float>(half_float::half(v));
    ASSERT_EQ(run.Init(), KRN_OK);
    EXPECT_NE(run.acc.converted_resource(), nullptr);
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
    EXPECT_EQ(run.acc.converted_resource(), nullptr);
    run.ExpectMatchesDirect(1e-5);
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
    run.ExpectMatchesDirect(1e-5);
}

TEST(ArmDeconvLayerAccTest, ChoiceAndErrors) {
    for (const ConvCase& shape : DeconvCases()) {
        ArmDeconvRun run(shape);
        ASSERT_EQ(run.Init(), KRN_OK);
        const ArmLayerAcc& impl = *run.acc.implementation();
        const bool depthwise = shape.group == shape.ic && shape.group == shape.oc;
        EXPECT_EQ(depthwise, typeid(impl) == typeid(ArmDeconvLayerDepthwise)) << shape.Name();
        EXPECT_EQ(!depthwise, typeid(impl) == typeid(ArmDeconvLayerCommon)) << shape.Name();
    }
    {
        ArmDeconvRun run(ConvCase().In(4, 3, 3).Out(4).Stride(2, 2));
        run.input->GetBlobDesc().data_type = DATA_TYPE_INT8;
        const Status status = run.acc.Init(&run.context, run.param.get(), run.resource.get(), run.inputs, run.outputs);
        EXPECT_EQ(status, KRNERR_UNSUPPORT_NET);
        EXPECT_EQ(status.message(), "int8 deconv impl is not supported");
    }
    {
        ArmDeconvRun run(ConvCase().In(4, 3, 3).Out(4).Stride(2, 2), DATA_TYPE_FLOAT, DATA_TYPE_INT8);
        const Status status = run.Init();
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), "conv_res DataType is not supported");
    }
    {
        // The filter must hold IC * OC/G * kh * kw values.
        ArmDeconvRun run(ConvCase().In(8, 3, 3).Out(4).Group(2).Stride(2, 2));
        run.resource->filter_handle = nimbo_test::BlobFactory::Buffer(std::vector<float>(8 * 2 * 9 - 1, 0.5f));
        EXPECT_EQ(run.Init(), KRNERR_PARAM_ERR);
    }
    {
        ArmDeconvRun run(ConvCase().In(4, 3, 3).Out(4).Stride(2, 2));
        run.param->strides = {0, 2};
        EXPECT_EQ(run.Init(), KRNERR_PARAM_ERR);
    }
    {
        ArmDeconvRun run(ConvCase().In(4, 3, 3).Out(4));
        EXPECT_EQ(run.acc.Reshape(run.inputs, run.outputs).message(), "deconv_acc_impl_ is nil");
        EXPECT_EQ(run.acc.Forward(run.inputs, run.outputs), KRNERR_CONTEXT_ERR);
        LayerParam plain;
        EXPECT_EQ(run.acc.Init(&run.context, &plain, run.resource.get(), run.inputs, run.outputs).message(),
                  "Error: param is nil");
    }
}

TEST(ArmDeconvLayerAccTest, AnOutputSmallerThanTheScatterReachStaysInTheWorkspace) {
    // Pads claim 0 but the output blob is smaller than the kernel's reach:
    // the column buffer still covers every scattered position.
    ConvCase shape = ConvCase().In(4, 4, 9).Out(4).Kernel(3, 3).Stride(2, 2);
    ArmDeconvRun run(shape);
    run.output->GetBlobDesc().dims = {1, 4, 3, 3};
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.acc.Forward(run.inputs, run.outputs), KRN_OK);
}

}  // namespace
}  // namespace krni
