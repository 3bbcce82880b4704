/*
 * Builds int8 convolutions with repeatable data and computes what they should return. The
 * constructor fills param, resource, weights, bias and inputs from a case and hands them to the
 * harness; h->Init must follow before any method that touches the output blob. From there a test
 * can run the harness's layer, a class of its own choice or the class the layer would pick, all on
 * the same blobs. Reference works from the rig's own vectors and never reads a blob, so it stays
 * independent of the code under test.
 */
#include "arm_conv_int8_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "krn/device/arm/acc/convolution/arm_conv_layer_acc.h"
#include "krn/utils/naive_compute/float2int8.h"
#include "support/test_values.h"

namespace arm_conv_int8_test {

using namespace krni;

namespace {

// The fixed seed makes equal sizes give equal bytes, which tests that move an implementation
// between two rigs depend on. Bytes above 127 become negative, such as 200 to -56.
std::vector<int8_t> Int8ConvBytes(size_t n, unsigned seed) {
    const std::vector<uint8_t> b = nimbo_test::RandomBytes(n, seed);
    return std::vector<int8_t>(b.begin(), b.end());
}

// A list of any length but one is indexed directly, so it must reach past channel c.
float Int8ConvScaleAt(const std::vector<float>& s, int c) {
    return s[s.size() == 1 ? 0 : c];
}

}  // namespace

Int8ConvRig::Int8ConvRig(const Int8ConvCase& c) : cs(c) {
    param = std::make_shared<ConvLayerParam>();
    param->input_channel = c.ic;
    param->output_channel = c.oc;
    param->kernels = {c.k, c.k};
    param->strides = {c.stride, c.stride};
    param->pads = {c.pad, c.pad, c.pad, c.pad};
    param->dilations = {c.dilation, c.dilation};
    param->group = c.group;
    param->has_bias = 1;
    param->activation_type = c.activation;
    param->fusion_type = c.fusion;
    resource = std::make_shared<ConvLayerResource>();
    weights = Int8ConvBytes(size_t(c.oc) * c.ic / c.group * c.k * c.k, 3);
    resource->filter_handle = RawBuffer(static_cast<int>(weights.size()), reinterpret_cast<char*>(weights.data()));
    resource->filter_handle.SetDataType(DATA_TYPE_INT8);
    bias.resize(c.oc);
    // Gives -300, 0, 300, 600 and so on, so that a negative and a zero bias are covered and
    // swapped channels show up.
    for (int o = 0; o < c.oc; ++o) bias[o] = 300 * (o - 1);
    resource->bias_handle = RawBuffer(c.oc * 4, reinterpret_cast<char*>(bias.data()));
    resource->bias_handle.SetDataType(DATA_TYPE_INT32);
    resource->scale_handle = nimbo_test::BlobFactory::Buffer(c.w_scale);
    h = std::make_unique<nimbo_test::ArmLayerHarness>(LAYER_CONVOLUTION, param, resource);
    x = Int8ConvBytes(size_t(c.batch) * c.ic * c.h * c.w, 5);
    h->AddInt8Input({c.batch, c.ic, c.h, c.w}, x, {0.1f});
    // The addend has the output's shape and must be added second, since fused layers take it as
    // input 1. Its scale 0.2 is repeated as a literal in Reference(), so the two have to change
    // together.
    if (c.fusion) {
        add = Int8ConvBytes(size_t(c.batch) * c.oc * c.OutH() * c.OutW(), 7);
        h->AddInt8Input({c.batch, c.oc, c.OutH(), c.OutW()}, add, {0.2f});
    }
    h->AddOutput(h->blobs.MakeInt8({}, {}, c.y_scale, {0}, "conv_int8_out"));
}

std::vector<krni::Blob*> Int8ConvRig::Inputs() {
    std::vector<Blob*> inputs;
    for (size_t i = 0; i < h->InputCount(); ++i) inputs.push_back(h->input(i));
    return inputs;
}

// Stops at the first step that fails, and *status then holds that step's error. The result lands
// in the harness's output blob and replaces what an earlier run left there.
std::vector<float> Int8ConvRig::RunImpl(ArmLayerAcc& impl, Status* status) {
    const std::vector<Blob*> inputs = Inputs(), outputs = {h->output(0)};
    Status s = impl.Init(&context, param.get(), resource.get(), inputs, outputs);
    if (s == KRN_OK) s = impl.Reshape(inputs, outputs);
    if (s == KRN_OK) s = impl.Forward(inputs, outputs);
    if (status) *status = s;
    return s == KRN_OK ? nimbo_test::ArmBlobValues(h->output(0)) : std::vector<float>();
}

// Skips Init on purpose: impl keeps the weights, bias and context of the rig that set it up. That
// rig must still be alive, and must have the same ic, oc and k for this rig's Reference() to
// apply.
std::vector<float> Int8ConvRig::RunReshaped(ArmLayerAcc& impl) {
    const std::vector<Blob*> inputs = Inputs(), outputs = {h->output(0)};
    Status s = impl.Reshape(inputs, outputs);
    if (s == KRN_OK) s = impl.Forward(inputs, outputs);
    return s == KRN_OK ? nimbo_test::ArmBlobValues(h->output(0)) : std::vector<float>();
}

void Int8ConvRig::ExpectLayerMatchesReference() {
    Blob* out = h->output(0);
    const int oc4 = (cs.oc + 3) / 4 * 4, pixels = cs.batch * cs.OutH() * cs.OutW();
    // Without the fill, a lane that Forward forgot could hold zero by chance and pass. For oc 5
    // there are 8 lanes a pixel, and lanes 5 to 7 must change from 0x5a to 0.
    std::memset(nimbo_test::BlobFactory::Data(out), 0x5a, size_t(pixels) * oc4);
    ASSERT_EQ(h->Forward(), KRN_OK);
    EXPECT_EQ(h->OutputValues(), Reference());
    const int8_t* bytes = reinterpret_cast<const int8_t*>(nimbo_test::BlobFactory::Data(out));
    for (int p = 0; p < pixels; ++p) {
        for (int lane = cs.oc; lane < oc4; ++lane) EXPECT_EQ(bytes[p * oc4 + lane], 0) << p;
    }
}

std::shared_ptr<ArmLayerAcc> Int8ConvRig::ChosenImpl(Status* status) {
    auto acc = std::make_shared<ArmConvLayerAcc>();
    // The rig holds on to the layer, so the returned implementation does not outlive its owner
    // while the rig exists. As the last member, kept is destroyed first, before the context and
    // the blobs that the layer was given.
    kept.push_back(acc);
    const Status s = acc->Init(&context, param.get(), resource.get(), Inputs(), {h->output(0)});
    if (status) *status = s;
    return s == KRN_OK ? acc->implementation() : nullptr;
}

std::vector<float> Int8ConvRig::Reference() const {
    const Int8ConvCase& c = cs;
    const int oh = c.OutH(), ow = c.OutW();
    const int icg = c.ic / c.group, ocg = c.oc / c.group;
    std::vector<float> out;
    for (int n = 0; n < c.batch; ++n) {
        for (int o = 0; o < c.oc; ++o) {
            // With 8 channels in 2 groups, output channel 5 belongs to group 1 and sums input
            // channels 4 to 7 only.
            const int g = o / ocg;
            for (int y = 0; y < oh; ++y) {
                for (int xo = 0; xo < ow; ++xo) {
                    int64_t acc = bias[o];
                    for (int i = 0; i < icg; ++i) {
                        for (int ky = 0; ky < c.k; ++ky) {
                            for (int kx = 0; kx < c.k; ++kx) {
                                const int iy = y * c.stride - c.pad + ky * c.dilation;
                                const int ix = xo * c.stride - c.pad + kx * c.dilation;
                                // Skipping a tap outside the image is the same as padding with
                                // zeros. With stride 1 and pad 1, output 0 has its first tap at -1
                                // and loses it.
                                if (iy < 0 || ix < 0 || iy >= c.h || ix >= c.w) continue;
                                acc += int64_t(x[((size_t(n) * c.ic + g * icg + i) * c.h + iy) * c.w + ix]) *
                                       weights[((size_t(o) * icg + i) * c.k + ky) * c.k + kx];
                            }
                        }
                    }
                    const float ys = Int8ConvScaleAt(c.y_scale, o);
                    // w_scale is the scale of the whole sum, so the input's 0.1 does not appear.
                    // The defaults give 0.0005 / 0.5 = 0.001, and a sum of 1000 becomes 1. A zero
                    // output scale gives the factor 0 instead of a division by zero.
                    const float s = ys >= 1.17549435e-38f ? Int8ConvScaleAt(c.w_scale, o) / ys : 0.0f;
                    float v = static_cast<float>(acc) * s;
                    // -1 clamps at zero before the add, so the final value may still be negative.
                    // 1 clamps after the add, 2 is relu6 and 0 leaves the value alone.
                    const long relu = c.activation == 1 ? (c.fusion == 2 ? -1 : 1) : (c.activation == 2 ? 2 : 0);
                    if (relu == -1) v = std::max(v, 0.0f);
                    if (c.fusion) {
                        const float a = ys >= 1.17549435e-38f ? 0.2f / ys : 0.0f;
                        v += float(add[((size_t(n) * c.oc + o) * oh + y) * ow + xo]) * a;
                    }
                    int8_t q;
                    if (relu == 2) {
                        // The upper limit is applied to converted values, not to v: at scale 0.05
                        // it is 6 / 0.05 = 120. The cast of the sum above is single precision too,
                        // so the rounding follows the kernels.
                        q = std::max<int8_t>(std::min(float2int8(v), float2int8(6.0f / ys)), 0);
                    } else if (relu == 1) {
                        q = float2int8(std::max(v, 0.0f));
                    } else {
                        q = float2int8(v);
                    }
                    out.push_back(q);
                }
            }
        }
    }
    return out;
}

}  // namespace arm_conv_int8_test
