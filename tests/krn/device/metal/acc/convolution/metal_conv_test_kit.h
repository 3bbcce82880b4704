#ifndef NIMBO_TESTS_KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_TEST_KIT_H_
#define NIMBO_TESTS_KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_TEST_KIT_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_test_kit.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"

namespace metal_conv_test {

using arm_conv_test::ConvCase;

// The case's weights as a layer stores them: [OC][IC / group][kh][kw], or
// transposed (deconvolution) [IC][OC / group][kh][kw]; values ConvWave, bias
// one per output channel when the case has one.
std::shared_ptr<krni::ConvLayerResource> MakeConvResource(const ConvCase& c, bool transposed,
                                                          krni::DataType filter_type = krni::DATA_TYPE_FLOAT);
// A 1-D record along the case's height: kernels {kh}, strides {sh},
// dilations {dh}, pads {pt, pb}.
std::shared_ptr<krni::ConvLayerParam> MakeConv1DParam(const ConvCase& c);
// Output dims of the case: [n, oc, oh, ow] of the convolution, or of the
// transposed convolution.
krni::DimsVector ConvOutputDims(const ConvCase& c, bool transposed);

// One convolution-family layer on the Metal device (the harness kit's
// MetalDispatchProbe: threadgroups of one thread for its lifetime, so that a
// recorded dispatch's grid is the one asked for), its input [n, ic, ih, iw]
// (or [n, ic, ih] for the 1-D layer) filled with ConvWave values.
class MetalConvRun {
public:
    // param and resource default to the case's (MakeConvParam, and the
    // weights of MakeConvResource transposed for a deconvolution; 1-D layers
    // take MakeConv1DParam).
    MetalConvRun(krni::LayerType type, const ConvCase& c, std::shared_ptr<krni::LayerParam> param = nullptr,
                 std::shared_ptr<krni::LayerResource> resource = nullptr);

    krni::Status Init();
    // Forward with the dispatches recorded into `dispatches`.
    krni::Status Forward();
    // New input dims (ConvWave values), then the layer's Reshape.
    krni::Status Reshape(const krni::DimsVector& input_dims);
    // The kernels of the last Forward in order.
    std::vector<std::string> Kernels() const;

    ConvCase shape;
    krni::LayerType type;
    std::shared_ptr<krni::LayerParam> param;
    std::shared_ptr<krni::LayerResource> resource;
    std::vector<mtl_standin::Dispatch> dispatches;

private:
    nimbo_test::MetalDispatchProbe probe_;

public:
    nimbo_test::MetalLayerHarness& h = probe_.harness;
};

// Expects the grid the dispatch covers (DispatchGrid) to be w x h x d.
void ExpectDispatchGrid(const mtl_standin::Dispatch& dispatch, NSUInteger w, NSUInteger h, NSUInteger d);

// dispatch.buffers[index] as words; the first word of inline bytes.
std::vector<int32_t> Words(const mtl_standin::Dispatch& dispatch, NSUInteger index);
int32_t InlineWord(const mtl_standin::Dispatch& dispatch, NSUInteger index);

}  // namespace metal_conv_test

#endif  // NIMBO_TESTS_KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_TEST_KIT_H_
