/*
 * Builds a deconvolution layer with repeatable weights and ARM blobs from a ConvCase, drives it,
 * and checks the output against a plain scatter loop in double precision. The constructor and
 * Reshape both go through MakeBlobs, which keeps the blobs, the reference input x and the cached
 * blob vectors in step with shape. ExpectMatchesDirect reads that shared state, so it judges
 * whichever implementation wrote the output last and needs a successful forward first.
 */
#include "arm_deconv_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/arm_layer_harness.h"

namespace arm_deconv_test {

using arm_conv_test::ConvCase;

// The last input row lands at (ih - 1) * sh and the dilated kernel reaches dh * (kh - 1) further;
// pads crop the result. For ih 5, kh 4, sh 2 and pads of 1 this is 8 + 3 + 1 - 2 = 10.
int DeconvOutH(const ConvCase& c) {
    return (c.ih - 1) * c.sh + c.dh * (c.kh - 1) + 1 - c.pt - c.pb;
}
int DeconvOutW(const ConvCase& c) {
    return (c.iw - 1) * c.sw + c.dw * (c.kw - 1) + 1 - c.pl - c.pr;
}

ArmDeconvRun::ArmDeconvRun(const ConvCase& c, krni::DataType data_type, krni::DataType filter_type)
    : shape(c),
      param(arm_conv_test::MakeConvParam(c)),
      resource(std::make_shared<krni::ConvLayerResource>()),
      data_type_(data_type) {
    w = arm_conv_test::ConvWave(static_cast<size_t>(c.ic) * (c.oc / c.group) * c.kh * c.kw, 0.5f, 1);
    b = arm_conv_test::ConvWave(c.oc, 0.8f, 2);
    resource->filter_handle = nimbo_test::BlobFactory::Buffer(w, filter_type);
    // b is filled either way, but without bias the handle stays empty and the reference ignores b.
    if (c.bias) resource->bias_handle = nimbo_test::BlobFactory::Buffer(b);
    MakeBlobs();
}

void ArmDeconvRun::MakeBlobs() {
    const ConvCase& c = shape;
    auto make = [&](const krni::DimsVector& dims, const std::vector<float>& values) {
        return nimbo_test::MakeArmBlob(blobs_, dims, krni::DATA_FORMAT_NC4HW4, data_type_, values);
    };
    x = arm_conv_test::ConvWave(static_cast<size_t>(c.n) * c.ic * c.ih * c.iw, 1.0f, 3);
    input = make({c.n, c.ic, c.ih, c.iw}, x);
    // Bfloat16 inputs: the reference sees the values the layer sees.
    x = nimbo_test::ArmBlobValues(input);
    output = make({c.n, c.oc, DeconvOutH(c), DeconvOutW(c)}, {});
    // A resize makes new blobs, so the cached pointers must be replaced too.
    inputs = {input};
    outputs = {output};
}

krni::Status ArmDeconvRun::Init() {
    krni::Status status = acc.Init(&context, param.get(), resource.get(), inputs, outputs);
    return status != krni::KRN_OK ? status : acc.Reshape(inputs, outputs);
}

// Leaves acc alone but overwrites the shared output, which the checks then read.
krni::Status ArmDeconvRun::RunWith(krni::ArmLayerAcc& impl) {
    krni::Status status = impl.Init(&context, param.get(), resource.get(), inputs, outputs);
    if (status == krni::KRN_OK) status = impl.Reshape(inputs, outputs);
    return status != krni::KRN_OK ? status : impl.Forward(inputs, outputs);
}

krni::Status ArmDeconvRun::Forward() {
    return acc.Forward(inputs, outputs);
}

// Does not repeat Init, so an earlier successful Init is required; the new output holds no result
// until the next Forward.
krni::Status ArmDeconvRun::Reshape(int ih, int iw) {
    shape.ih = ih;
    shape.iw = iw;
    MakeBlobs();
    return acc.Reshape(inputs, outputs);
}

void ArmDeconvRun::ExpectMatchesDirect(double rel) {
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
                                // Positions cropped by the pads are dropped. With stride 2 and pad
                                // 1, y 0 with ky 0 gives -1 and is skipped, while y 0 with ky 2
                                // and y 1 with ky 0 both add to row 1.
                                if (oy < 0 || oy >= oh || ox < 0 || ox >= ow) continue;
                                // With 12 inputs, 6 outputs and 2 groups, input channel 7 is in
                                // group 1 and feeds outputs 3 to 5.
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
        // The quotient counts channels across batches: with 4 channels of 35 values, index 180
        // gives 5, which is channel 1 of batch 1.
        const int co = static_cast<int>(i / (size_t(oh) * ow) % c.oc);
        const double bias = c.bias ? b[co] : 0.0;
        const double want = arm_conv_test::ActivateDouble(value[i] + bias, c.activation);
        // The floor of 1e-3 keeps the tolerance above zero where no term lands and there is no
        // bias.
        const double tolerance = 1.1 * rel * std::max(magnitude[i] + std::fabs(bias), 1e-3);
        ASSERT_NEAR(got[i], want, tolerance) << c.Name() << " output " << i;
    }
}

}  // namespace arm_deconv_test
