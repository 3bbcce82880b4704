#ifndef KRN_INTERPRETER_LAYER_PARAM_BATCH_NORM_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_BATCH_NORM_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Filled by the ncnn batch-norm coder; the own-format batch norm layers carry
// no parameters.
struct BatchNormLayerParam : public LayerParam {
    int channels = 0;
    // Added to the variance.
    float eps = 1e-5f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "BatchNormLayerParam"); }
};

// Per-channel scale and bias, x * scale[c] + bias[c]: the weights of batch
// norm, scale and instance norm layers.
struct BatchNormLayerResource : public LayerResource {
    RawBuffer scale_handle;
    RawBuffer bias_handle;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_BATCH_NORM_LAYER_PARAM_H_
