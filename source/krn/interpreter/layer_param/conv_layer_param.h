#ifndef KRN_INTERPRETER_LAYER_PARAM_CONV_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_CONV_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Convolution, deconvolution, 1-D and 3-D convolution. Spatial lists hold one
// entry per axis, innermost first (width, height, depth); `pads` holds a begin
// and an end pad per axis: width begin, width end, height begin, ...
struct ConvLayerParam : public LayerParam {
    // -1: explicit `pads`; 0 and 1 (deconvolution also 2 and 3): computed by
    // the layer from the input size.
    int pad_type = -1;
    int input_channel = 0;
    int output_channel = 0;
    std::vector<int> pads;
    std::vector<int> kernels;
    std::vector<int> strides;
    std::vector<int> dilations;
    int group = 1;
    int has_bias = 0;
    // Fused activation: 0 none, 1 ReLU, 2 ReLU6, 256 sigmoid times input.
    int activation_type = 0;
    // Fused residual add; set by the graph passes, never carried in the text.
    int fusion_type = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ConvLayerParam"); }
};

struct ConvLayerResource : public LayerResource {
    // 0: output channel, input channel, kernel axes outermost first (1-D and
    // 2-D); 2: output, input, depth, height, width (3-D).
    int filter_format = 0;
    // Float, half or int8 weights.
    RawBuffer filter_handle;
    // One per output channel; empty when the layer has none.
    RawBuffer bias_handle;
    // Per-channel float scales and int8 zero points of int8 weights.
    RawBuffer scale_handle;
    RawBuffer zero_point_handle;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_CONV_LAYER_PARAM_H_
