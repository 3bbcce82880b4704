#ifndef KRN_INTERPRETER_LAYER_PARAM_INT_SCALE_RESOURCE_H_
#define KRN_INTERPRETER_LAYER_PARAM_INT_SCALE_RESOURCE_H_

#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Quantisation of an int8 blob, and the weights of the blob-scale layer. A
// single scale serves every channel.
struct IntScaleResource : public LayerResource {
    // Float, one per channel.
    RawBuffer scale_handle;
    // Int8, one per channel.
    RawBuffer zero_point_handle;
    // Int32, one per channel.
    RawBuffer bias_handle;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_INT_SCALE_RESOURCE_H_
