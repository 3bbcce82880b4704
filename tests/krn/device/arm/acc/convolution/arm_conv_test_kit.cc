/*
 * Turns a compact ConvCase into everything a convolution test needs: layer parameters, weights,
 * ARM blobs and reference results. All data comes from ConvWave with fixed scales and seeds, so
 * ExpectMatchesDirect can regenerate the weights instead of reading them back from the layer.
 * ArmConvRun ties a shape to its blobs and drives the acc through Init, Reshape and Forward.
 * References come from a plain loop in double precision, the CPU device or OpenCV.
 */
#include "arm_conv_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/arm_layer_harness.h"

#ifdef NIMBO_HAVE_OPENCV_DNN
#include <opencv2/dnn.hpp>
#endif

namespace arm_conv_test {

// Like the other setters, returns the object itself so that calls chain. A chain on a temporary
// has to be copied into a ConvCase before the statement ends.
ConvCase& ConvCase::In(int channels, int height, int width, int batch) {
    ic = channels, ih = height, iw = width, n = batch;
    return *this;
}
ConvCase& ConvCase::Out(int channels) {
    oc = channels;
    return *this;
}
ConvCase& ConvCase::Kernel(int height, int width) {
    kh = height, kw = width;
    return *this;
}
ConvCase& ConvCase::Stride(int height, int width) {
    sh = height, sw = width;
    return *this;
}
// Takes top, bottom, left, right, whereas the layer's record wants left, right, top, bottom;
// MakeConvParam reorders them. A negative pad crops the input.
ConvCase& ConvCase::Pads(int top, int bottom, int left, int right) {
    pt = top, pb = bottom, pl = left, pr = right;
    return *this;
}
ConvCase& ConvCase::Dilation(int height, int width) {
    dh = height, dw = width;
    return *this;
}
ConvCase& ConvCase::Group(int g) {
    group = g;
    return *this;
}
ConvCase& ConvCase::Act(int a) {
    activation = a;
    return *this;
}
ConvCase& ConvCase::NoBias() {
    bias = false;
    return *this;
}
ConvCase& ConvCase::Flag(const std::string& flag) {
    flags.insert(flag);
    return *this;
}

int ConvCase::OutH() const {
    // The kernel spans dh * (kh - 1) + 1 rows. For 16 rows, pads 3 and 3, kernel 7 and dilation 2,
    // that is (22 - 12 - 1) / 1 + 1 = 10. The division drops a last partial stride: 8 rows with
    // pads 1 and 1, kernel 3 and stride 2 give 7 / 2 + 1 = 4. The span must fit into the padded
    // input.
    return (ih + pt + pb - dh * (kh - 1) - 1) / sh + 1;
}
int ConvCase::OutW() const {
    return (iw + pl + pr - dw * (kw - 1) - 1) / sw + 1;
}

std::string ConvCase::Name() const {
    std::ostringstream s;
    s << "n" << n << " ic" << ic << " " << ih << "x" << iw << " oc" << oc << " k" << kh << "x" << kw << " s" << sh
      << "," << sw << " p" << pt << "," << pb << "," << pl << "," << pr << " d" << dh << "," << dw << " g" << group
      << " act" << activation << (bias ? " bias" : "");
    return s.str();
}

// Repeatable test data with both signs: equal arguments give equal values, so the reference and
// the layer can each build their own copy. Element 0 at scale 0.8 and seed 2 is 0.8 * sin(0.2) +
// 0.05 * 2 - 0.1, about 0.159.
std::vector<float> ConvWave(size_t count, float scale, int seed) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i) {
        v[i] = scale * std::sin(0.37f * static_cast<float>(i) + 0.1f * static_cast<float>(seed)) +
               0.05f * static_cast<float>((i + seed) % 5) - 0.1f;
    }
    return v;
}

void ExpectArmMatchesCpu(const ConvCase& c, krni::DataType data_type) {
    SCOPED_TRACE(c.Name());
    const std::vector<float> x = ConvWave(static_cast<size_t>(c.n) * c.ic * c.ih * c.iw, 1.5f, 6);
    // The lambda captures x and c by reference, so it may only run during this call.
    nimbo_test::ExpectArmMatchesNaive(
        krni::LAYER_CONVOLUTION, MakeConvParam(c),
        [&](nimbo_test::LayerHarness& h) {
            h.AddInput({c.n, c.ic, c.ih, c.iw}, data_type, x);
            h.AddOutput("", data_type);
        },
        MakeConvResource(c));
}

std::shared_ptr<krni::ConvLayerParam> MakeConvParam(const ConvCase& c) {
    auto p = std::make_shared<krni::ConvLayerParam>();
    // The record lists width before height: Kernel(5, 3) becomes {3, 5}. The strides and dilations
    // follow the same order.
    p->kernels = {c.kw, c.kh};
    p->strides = {c.sw, c.sh};
    p->pads = {c.pl, c.pr, c.pt, c.pb};
    p->dilations = {c.dw, c.dh};
    p->group = c.group;
    p->has_bias = c.bias ? 1 : 0;
    p->activation_type = c.activation;
    p->input_channel = c.ic;
    p->output_channel = c.oc;
    p->extra_config = c.flags;
    return p;
}

std::shared_ptr<krni::ConvLayerResource> MakeConvResource(const ConvCase& c, krni::DataType filter_type) {
    auto r = std::make_shared<krni::ConvLayerResource>();
    // Each output channel sees only its own group's inputs: 15 outputs from 10 inputs in 5 groups
    // with a 3x3 kernel need 15 * 2 * 9 = 270 weights.
    const size_t weights = static_cast<size_t>(c.oc) * (c.ic / c.group) * c.kh * c.kw;
    r->filter_handle = nimbo_test::BlobFactory::Buffer(ConvWave(weights, 0.5f, 1), filter_type);
    if (c.bias) {
        r->bias_handle = nimbo_test::BlobFactory::Buffer(ConvWave(c.oc, 0.8f, 2), filter_type);
    }
    return r;
}

double ActivateDouble(double v, int activation) {
    if (activation == 1) return std::max(v, 0.0);
    if (activation == 2) return std::min(std::max(v, 0.0), 6.0);
    if (activation == 256) return v / (1.0 + std::exp(-v));
    return v;
}

// Appends results by batch, channel, row and column, before any activation. Beside each sum it
// records the magnitude, the sum of absolute terms including the bias, which callers use to scale
// tolerances. An empty b means no bias, and the group must divide both channel counts.
DirectResult DirectConvolution(const ConvCase& c, const std::vector<float>& x, const std::vector<float>& w,
                               const std::vector<float>& b) {
    DirectResult r;
    const int oh = c.OutH(), ow = c.OutW(), icg = c.ic / c.group, ocg = c.oc / c.group;
    for (int n = 0; n < c.n; ++n)
        for (int o = 0; o < c.oc; ++o)
            for (int y = 0; y < oh; ++y)
                for (int xo = 0; xo < ow; ++xo) {
                    double sum = b.empty() ? 0.0 : b[o];
                    double mag = std::fabs(sum);
                    for (int i = 0; i < icg; ++i)
                        for (int ky = 0; ky < c.kh; ++ky)
                            for (int kx = 0; kx < c.kw; ++kx) {
                                // With stride 2 and top pad 1, the first window starts at row -1.
                                // Such positions are skipped, which equals padding with zeros; a
                                // negative pad moves the start inward instead.
                                const int iy = y * c.sh - c.pt + ky * c.dh;
                                const int ix = xo * c.sw - c.pl + kx * c.dw;
                                if (iy < 0 || iy >= c.ih || ix < 0 || ix >= c.iw) continue;
                                // Maps an output channel to its group's inputs. With 10 inputs, 15
                                // outputs and 5 groups, output 7 is in group 7 / 3 = 2 and reads
                                // channels 4 and 5.
                                const int ch = o / ocg * icg + i;
                                const double term = static_cast<double>(x[((n * c.ic + ch) * c.ih + iy) * c.iw + ix]) *
                                                    w[((o * icg + i) * c.kh + ky) * c.kw + kx];
                                sum += term;
                                mag += std::fabs(term);
                            }
                    r.value.push_back(sum);
                    r.magnitude.push_back(mag);
                }
    return r;
}

// Without a shared context the run uses its own. A shared one is only pointed to and must outlive
// the run.
ArmConvRun::ArmConvRun(const ConvCase& c, krni::DataType data_type, krni::ArmContext* shared_context,
                       krni::DataType filter_type)
    : shape(c),
      param(MakeConvParam(c)),
      resource(MakeConvResource(c, filter_type)),
      context(shared_context ? shared_context : &own_context_),
      data_type_(data_type) {
    MakeBlobs();
}

void ArmConvRun::MakeBlobs() {
    x = ConvWave(static_cast<size_t>(shape.n) * shape.ic * shape.ih * shape.iw, 2.0f, 3);
    auto make = [&](const krni::DimsVector& dims, const std::vector<float>& values) {
        krni::Blob* blob = blobs_.Make(dims, data_type_);
        blob->GetBlobDesc().device_type = krni::DEVICE_ARM;
        blob->GetBlobDesc().data_format = krni::DATA_FORMAT_NC4HW4;
        blobs_.Allocate(blob, nimbo_test::ArmBlobBytes(blob));
        nimbo_test::FillArmBlob(blob, values);
        return blob;
    };
    input = make({shape.n, shape.ic, shape.ih, shape.iw}, x);
    // Bfloat16 inputs: the reference sees the values the layer sees.
    x = nimbo_test::ArmBlobValues(input);
    output = make({shape.n, shape.oc, shape.OutH(), shape.OutW()}, {});
    // The lists must follow the new blobs, or Init, Reshape and Forward would go on using the
    // previous ones.
    inputs = {input};
    outputs = {output};
}

krni::Status ArmConvRun::Init() {
    krni::Status status = acc.Init(context, param.get(), resource.get(), inputs, outputs);
    // Reshape runs only after a successful Init, and the first error is the one returned.
    return status != krni::KRN_OK ? status : acc.Reshape(inputs, outputs);
}

// Runs a given class through the same three steps, past the choice the acc would make.
krni::Status ArmConvRun::RunWith(krni::ArmLayerAcc& impl) {
    krni::Status status = impl.Init(context, param.get(), resource.get(), inputs, outputs);
    if (status == krni::KRN_OK) status = impl.Reshape(inputs, outputs);
    return status != krni::KRN_OK ? status : impl.Forward(inputs, outputs);
}

krni::Status ArmConvRun::Forward() {
    return acc.Forward(inputs, outputs);
}

krni::Status ArmConvRun::Reshape(int ih, int iw) {
    shape.ih = ih;
    shape.iw = iw;
    // Rebuilds input, output and x from the updated shape, so a later comparison uses the new
    // size.
    MakeBlobs();
    return acc.Reshape(inputs, outputs);
}

std::vector<float> ArmConvRun::Output() {
    return nimbo_test::ArmBlobValues(output);
}

void ArmConvRun::ExpectMatchesDirect(double rel) {
    const size_t weights = static_cast<size_t>(shape.oc) * (shape.ic / shape.group) * shape.kh * shape.kw;
    // Always the float wave, even if the layer was given half weights; the caller's tolerance has
    // to cover that rounding.
    const std::vector<float> w = ConvWave(weights, 0.5f, 1);
    const std::vector<float> b = shape.bias ? ConvWave(shape.oc, 0.8f, 2) : std::vector<float>();
    const DirectResult want = DirectConvolution(shape, x, w, b);
    const std::vector<float> got = Output();
    ASSERT_EQ(got.size(), want.value.size()) << shape.Name();
    for (size_t i = 0; i < got.size(); ++i) {
        // Every activation moves values by at most 1.1 times as much as its input.
        const double tolerance = 1.1 * rel * std::max(want.magnitude[i], 1e-3);
        // A failure here leaves only this helper, and the calling test goes on. With rel 1e-5 and
        // magnitude 10 the tolerance is 1.1e-4; the floor of 1e-3 keeps it above zero when all
        // terms vanish.
        ASSERT_NEAR(got[i], ActivateDouble(want.value[i], shape.activation), tolerance)
            << shape.Name() << " output " << i;
    }
}

#ifdef NIMBO_HAVE_OPENCV_DNN
std::vector<float> OpenCvConvLayer(const ConvCase& c, bool transposed, const std::vector<float>& x,
                                   const std::vector<float>& w, const std::vector<float>& b) {
    cv::dnn::LayerParams lp;
    lp.type = transposed ? "Deconvolution" : "Convolution";
    lp.name = "layer";
    lp.set("kernel_h", c.kh);
    lp.set("kernel_w", c.kw);
    lp.set("stride_h", c.sh);
    lp.set("stride_w", c.sw);
    lp.set("pad_h", c.pt);
    lp.set("pad_w", c.pl);
    lp.set("dilation_h", c.dh);
    lp.set("dilation_w", c.dw);
    lp.set("group", c.group);
    lp.set("num_output", c.oc);
    lp.set("bias_term", c.bias);
    const std::vector<int> filter_dims = transposed ? std::vector<int>{c.ic, c.oc / c.group, c.kh, c.kw}
                                                    : std::vector<int>{c.oc, c.ic / c.group, c.kh, c.kw};
    // cv::Mat wants a mutable pointer but does not copy; clone gives the layer its own data, so w
    // is neither changed nor kept.
    lp.blobs.push_back(cv::Mat(filter_dims, CV_32F, const_cast<float*>(w.data())).clone());
    if (c.bias) lp.blobs.push_back(cv::Mat(std::vector<int>{1, c.oc}, CV_32F, const_cast<float*>(b.data())).clone());
    cv::dnn::Net net;
    net.addLayerToPrev(lp.name, lp.type, lp);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    cv::setNumThreads(1);
    net.setInput(cv::Mat(std::vector<int>{c.n, c.ic, c.ih, c.iw}, CV_32F, const_cast<float*>(x.data())).clone());
    cv::Mat out = net.forward();
    // Copies the values out, since the Mat may share memory with the net, which ends with this
    // function.
    return std::vector<float>(out.ptr<float>(), out.ptr<float>() + out.total());
}
#endif

}  // namespace arm_conv_test
