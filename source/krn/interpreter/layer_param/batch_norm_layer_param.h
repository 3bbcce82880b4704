#ifndef KRN_INTERPRETER_LAYER_PARAM_BATCH_NORM_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_BATCH_NORM_LAYER_PARAM_H_

#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Per-channel scale and bias: the weights of batch norm, scale and instance
// norm layers.
struct BatchNormLayerResource : public LayerResource {
    RawBuffer scale_handle;
    RawBuffer bias_handle;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_BATCH_NORM_LAYER_PARAM_H_
