/*
 * Builds single convolution-family layers from a ConvCase, runs them through the Metal harness and
 * exposes what they dispatched. The constructor settles parameters, weights and the input blob.
 * Init must then succeed before Forward, which fills `dispatches`; Kernels, Words, InlineWord and
 * ExpectDispatchGrid read those records. Weights, bias and input use different ConvWave scales and
 * seeds.
 */
#include "metal_conv_test_kit.h"

#include <utility>

#include <gtest/gtest.h>

#include "krn/utils/dims_vector_utils.h"
#include "support/blob_factory.h"

namespace metal_conv_test {

namespace {

krni::DimsVector InputDims(krni::LayerType type, const ConvCase& c) {
    if (type == krni::LAYER_CONVOLUTION_1D) {
        return {c.n, c.ic, c.ih};
    }
    return {c.n, c.ic, c.ih, c.iw};
}

}  // namespace

std::shared_ptr<krni::ConvLayerResource> MakeConvResource(const ConvCase& c, bool transposed,
                                                          krni::DataType filter_type) {
    auto r = std::make_shared<krni::ConvLayerResource>();
    // The divisions come first, so a depthwise 5-channel case with group 5 holds 5 x (5 / 5) x 3 x
    // 3 = 45 weights.
    const size_t weights = static_cast<size_t>(transposed ? c.ic * (c.oc / c.group) : c.oc * (c.ic / c.group)) *
                           c.kh * c.kw;
    r->filter_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(weights, 0.5f, 1), filter_type);
    if (c.bias) {
        r->bias_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(c.oc, 0.8f, 2), filter_type);
    }
    return r;
}

// Starts from the 2-D record, so whatever is not replaced here stays as the case set it.
std::shared_ptr<krni::ConvLayerParam> MakeConv1DParam(const ConvCase& c) {
    auto p = arm_conv_test::MakeConvParam(c);
    p->kernels = {c.kh};
    p->strides = {c.sh};
    p->dilations = {c.dh};
    p->pads = {c.pt, c.pb};
    return p;
}

krni::DimsVector ConvOutputDims(const ConvCase& c, bool transposed) {
    if (!transposed) {
        return {c.n, c.oc, c.OutH(), c.OutW()};
    }
    // Input 3, stride 2, kernel 3, pads 1 and 1 give (3 - 1) x 2 - 1 - 1 + 1 x 2 + 1 = 5.
    return {c.n, c.oc, (c.ih - 1) * c.sh - c.pt - c.pb + c.dh * (c.kh - 1) + 1,
            (c.iw - 1) * c.sw - c.pl - c.pr + c.dw * (c.kw - 1) + 1};
}

// `param` and `resource` are declared before `probe_`, so the defaults are already in place when
// the probe takes them. Reordering those members would hand it unset pointers.
MetalConvRun::MetalConvRun(krni::LayerType type, const ConvCase& c, std::shared_ptr<krni::LayerParam> p,
                           std::shared_ptr<krni::LayerResource> r)
    : shape(c),
      type(type),
      param(p ? std::move(p)
              : (type == krni::LAYER_CONVOLUTION_1D ? MakeConv1DParam(c) : arm_conv_test::MakeConvParam(c))),
      resource(r ? std::move(r) : MakeConvResource(c, type == krni::LAYER_DECONVOLUTION)),
      probe_(type, param, resource) {
    const krni::DimsVector dims = InputDims(type, c);
    h.AddInput(dims, krni::DATA_TYPE_FLOAT,
               arm_conv_test::ConvWave(static_cast<size_t>(krni::DimsVectorUtils::Count(dims)), 2.0f, 3));
    h.AddOutput();
}

krni::Status MetalConvRun::Init() {
    return h.Init();
}

krni::Status MetalConvRun::Forward() {
    krni::Status status;
    dispatches = h.RecordForward(&status);
    return status;
}

// Changes only the harness input; `shape` still describes the constructor's case.
krni::Status MetalConvRun::Reshape(const krni::DimsVector& input_dims) {
    h.SetInputDims(0, input_dims,
                   arm_conv_test::ConvWave(static_cast<size_t>(krni::DimsVectorUtils::Count(input_dims)), 2.0f, 3));
    return h.Reshape();
}

std::vector<std::string> MetalConvRun::Kernels() const {
    std::vector<std::string> kernels;
    for (const mtl_standin::Dispatch& dispatch : dispatches) {
        kernels.push_back(dispatch.kernel);
    }
    return kernels;
}

void ExpectDispatchGrid(const mtl_standin::Dispatch& dispatch, NSUInteger w, NSUInteger h, NSUInteger d) {
    const MTLSize grid = nimbo_test::DispatchGrid(dispatch);
    EXPECT_EQ(grid.width, w) << dispatch.kernel;
    EXPECT_EQ(grid.height, h) << dispatch.kernel;
    EXPECT_EQ(grid.depth, d) << dispatch.kernel;
}

std::vector<int32_t> Words(const mtl_standin::Dispatch& dispatch, NSUInteger index) {
    auto binding = dispatch.buffers.find(index);
    return binding == dispatch.buffers.end() ? std::vector<int32_t>() : binding->second.Words();
}

// Returns -1 when nothing is bound at the index, which a group index from 0 up can't be mistaken
// for.
int32_t InlineWord(const mtl_standin::Dispatch& dispatch, NSUInteger index) {
    const std::vector<int32_t> words = Words(dispatch, index);
    return words.empty() ? -1 : words[0];
}

}  // namespace metal_conv_test
